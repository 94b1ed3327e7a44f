// The media link end to end against the virtual mixer over loopback.
#include <gtest/gtest.h>

#include "media/player_claim.h"
#include "scan_driver.h"

namespace {

// Runs the media client against a virtual mixer and compares what the client collected with what
// the mixer's disk holds. Each test calls start() first, which brings up the mixer, then opens the
// link to the port it got. Callbacks record files, scan results and positions in the shared
// drive(), and the client moves on only while media_scan or media_run_until turns its loop.
// TearDown closes the link before it stops the mixer.
class MediaE2e : public ::testing::Test {
protected:
    Sim* sim = nullptr;

    void start(const SimMediaOptions& media) {
        SimOptions o = sim_loopback_options();
        o.live_meters = false;
        o.media = media;
        sim = sim_start(o);
        ASSERT_NE(sim, nullptr);
        media_link_open(sim_udp_port(sim));
    }
    void TearDown() override {
        media_link_close();
        sim_stop(sim);
    }
    void expect_list_equals_disk() {
        // The comparison goes index by index over folders and files, so the order has to match as
        // well as the names and ids.
        std::string why;
        Playlist want = media_expected(sim_media_disk(sim_media(sim)));
        EXPECT_TRUE(media_same(drive().list, want, &why)) << why;
    }
};

TEST_F(MediaE2e, ThousandFilesWithTenPercentOfReportsLost) {
    SimMediaOptions m;
    m.files = 1000;
    m.lost_percent = 10;
    start(m);
    // With true the resend waits are skipped on the program's clock, so a lost report costs about
    // 20 ms of test time instead of 2 s. The limit of 180000 is in real milliseconds.
    ScanFigures f = media_scan(true, 180000);
    ASSERT_TRUE(f.finished);
    EXPECT_EQ(drive().done_code, SCAN_COMPLETE);
    EXPECT_EQ(drive().done_count, 1000);
    EXPECT_EQ(playlist_file_count(drive().list), 1000);
    expect_list_equals_disk();
    EXPECT_GT(f.resends, 0u);  // the losses were felt
    EXPECT_GT(sim_media_state(sim_media(sim)).reports_lost, 0u);
    EXPECT_EQ(scanner().nodes, 0);
}

TEST_F(MediaE2e, LateDuplicatesGarbledAnswersAndBadChecksums) {
    SimMediaOptions m;
    m.files = 200;
    m.late_percent = 15;
    m.late_ms = 2300;  // after the resend
    m.garbled_percent = 5;
    m.bad_sum_percent = 5;
    start(m);
    ScanFigures f = media_scan(true, 120000);
    ASSERT_TRUE(f.finished);
    EXPECT_EQ(drive().done_code, SCAN_COMPLETE);
    // A late answer taken twice would add files to a folder, and the file counts would then differ
    // here.
    expect_list_equals_disk();
    EXPECT_GT(f.resends, 0u);
}

TEST_F(MediaE2e, PlayAFileAndThePositionMoves) {
    SimMediaOptions m;
    m.files = 30;
    start(m);
    SimDisk disk = sim_media_disk(sim_media(sim));
    Playlist want = media_expected(disk);
    // No scan runs in this test, so the id comes from the mixer's disk and not from drive().list.
    uint32_t id = want.folders.back().files.front().id;
    media_play_file(id);
    ASSERT_TRUE(media_run_until([] { return drive().positions.size() >= 5; }, 6000));
    EXPECT_EQ(drive().last_position_id, id);
    EXPECT_GT(drive().positions.back(), drive().positions.front());
    EXPECT_EQ(media_play_state(), MEDIA_STATE_PLAYING);
    EXPECT_EQ(media_play_device(), MEDIA_DEV_PLAYER);
    EXPECT_EQ(sim_media_state(sim_media(sim)).playing_id, id);
    media_command(MEDIA_OP_PAUSE);
    ASSERT_TRUE(media_run_until([] { return media_play_state() == MEDIA_STATE_IDLE; }, 3000));
}

TEST_F(MediaE2e, AnotherClientClaimsThePlayer) {
    start(SimMediaOptions{});
    media_player_claim();
    param_request_range(MEDIA_OWNER_ID, MEDIA_CLAIM_ID);
    ASSERT_TRUE(media_run_until([&] { return sim_media_state(sim_media(sim)).owner_peer >= 0; }, 3000));
    // Our identity and the owner words come back with the next read.
    param_request_range(MEDIA_OWNER_ID, MEDIA_CLAIM_ID);
    ASSERT_TRUE(media_run_until([] { return !param_table().read_set.pending; }, 3000));
    EXPECT_TRUE(media_player_available());
    EXPECT_NE(param_get(MEDIA_SELF_ID + 2), 0);  // 127.0.0.1 in the identity

    SimClient* other = sim_client_open(sim_udp_port(sim));
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(sim_client_write(other, MEDIA_CLAIM_ID, 1, 1000));
    // The change reaches this client as a type-37 frame: in use elsewhere.
    EXPECT_TRUE(media_run_until([] { return !media_player_available(); }, 3000));
    // A release by a client that does not hold the player changes nothing.
    media_player_release();
    // The predicate is never true, so this just turns the loop for 300 ms, time for a release to
    // reach the mixer if one was sent.
    media_run_until([] { return false; }, 300);
    EXPECT_NE(sim_get(sim, MEDIA_CLAIM_ID), 0);
    ASSERT_TRUE(sim_client_write(other, MEDIA_CLAIM_ID, 0, 1000));
    EXPECT_EQ(sim_get(sim, MEDIA_CLAIM_ID), 0);
    EXPECT_TRUE(media_run_until([] { return media_player_available(); }, 3000));
    sim_client_close(other);
}

TEST_F(MediaE2e, DiskPulledMidScanAndPluggedAgain) {
    SimMediaOptions m;
    m.files = 1000;
    start(m);
    // Started directly, because media_scan would turn the loop until the walk ends and leave no
    // moment to pull the disk.
    scanner_start();
    ASSERT_TRUE(media_run_until([] { return scanner().songs >= 100; }, 20000));
    sim_media_plug(sim_media(sim), false);
    // The walk ends through the disk_pulled callback, which calls scanner_stop with SCAN_STOPPED.
    ASSERT_TRUE(media_run_until([] { return !scanner_running(); }, 3000));
    EXPECT_EQ(drive().pulled, 1);
    EXPECT_EQ(drive().done_code, SCAN_STOPPED);
    EXPECT_EQ(playlist_file_count(drive().list), drive().done_count);
    EXPECT_LT(drive().done_count, 1000);
    EXPECT_EQ(scanner().nodes, 0);
    EXPECT_FALSE(media_disk_present());

    sim_media_plug(sim_media(sim), true);
    ASSERT_TRUE(media_run_until([] { return media_disk_present(); }, 3000));
    // Found files are added to the list already there, so the partial list of the first walk has
    // to go before the second.
    drive().list = Playlist{};
    ScanFigures f = media_scan(false, 60000);
    ASSERT_TRUE(f.finished);
    EXPECT_EQ(drive().done_count, 1000);
    expect_list_equals_disk();
}

TEST_F(MediaE2e, SilenceTripsTheWatchdog) {
    start(SimMediaOptions{});
    media_command(MEDIA_OP_SELECT_PLAYER);  // makes this client heard
    ASSERT_TRUE(media_run_until([] { return media_disk_present(); }, 3000));
    sim_media_silence(sim_media(sim), 6000);
    EXPECT_TRUE(media_run_until([] { return !media_disk_present() && media_play_device() == 0; }, 6000));
    // The watchdog reports the loss through the same callback as a pulled disk, and once only.
    EXPECT_EQ(drive().pulled, 1);
}

}  // namespace
