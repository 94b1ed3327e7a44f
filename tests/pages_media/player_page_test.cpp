#include <QComboBox>

#include "player_fixture.h"
#include "widgets/disc.h"

namespace {

const Bytes kTakeList = {5, 0, 0xD0};
const Bytes kEnterRoot = {0, 0, 0xD1, 0, 0, 0xD2, 2, 0, 0xD0};

// A play command (arguments, then item operation 1) among the sent commands.
bool play_command_sent() {
    for (const auto& b : media_sent()) {
        if (b.size() == 9 && b[6] == MEDIA_ITEM_PLAY && b[8] == MEDIA_OP_ITEM_OP) return true;
    }
    return false;
}

// One walk answer as the mixer sends it: in 10-byte 0x82 reports.
void stream_item(uint16_t item, uint8_t flags, uint32_t id, const char* name) {
    uint8_t p[SCANNER_PACKET_MAX];
    int n = scanner_build_packet(p, sizeof p, 1, item, flags, id, reinterpret_cast<const uint8_t*>(name),
                                 static_cast<int>(strlen(name)));
    for (int k = 0; k < n; k += 10) {
        std::vector<uint8_t> f = {0x82, uint8_t(n - k < 10 ? n - k : 10)};
        f.insert(f.end(), p + k, p + k + f[1]);
        media_frame(f);
    }
}

TEST_F(PlayerTest, CoaxInTheDropDownSelectsTheCoaxialInput) {
    open_page();
    media_sent().clear();
    player_view()->source->setCurrentIndex(3);
    EXPECT_TRUE(sent(Bytes{3, 0, 0xC3}));
    EXPECT_EQ(player_current_kind(), 0x20A);
    EXPECT_EQ(player_text("path"), "/");
}

TEST_F(PlayerTest, SourceFollowsTheMixerAfterTheHold) {
    open_page();
    player_view()->source->setCurrentIndex(1);  // recorder, starts the hold
    media_report(2, 9, 1);  // USB audio: no slot
    EXPECT_EQ(player_current_kind(), 5);  // held
    clock_advance_ms(3000);
    media_report(2, 9, 1);
    EXPECT_EQ(player_current_kind(), 2);  // the player slot
    struct Case {
        int dev, state, kind;
    } cases[] = {{6, 1, 6}, {5, 1, 5}, {10, 2, 0x20A}, {10, 0, 0x20A}, {2, 1, 2}};
    for (const Case& c : cases) {
        media_report(2, c.dev, c.state);
        EXPECT_EQ(player_current_kind(), c.kind) << c.dev << "/" << c.state;
    }
}

TEST_F(PlayerTest, FileChosenTwiceSendsOnePlayCommand) {
    write_playlist(2, 3);
    open_page();
    media_report(2, 2, 1, 6, 1);  // count equals the cached list: it is taken into use
    ASSERT_TRUE(sent(kTakeList));
    player_choose_folder(1);
    EXPECT_TRUE(player_view()->files->isVisible());
    EXPECT_EQ(player_text("path"), "专辑2");
    EXPECT_STREQ(player_view()->files->item(0)->text, "1.歌曲1.mp3");
    media_sent().clear();
    player_choose_file(0);
    player_choose_file(2);
    EXPECT_TRUE(media_sent().empty());
    player_play_timer_fire();
    ASSERT_EQ(media_sent().size(), 1u);
    uint32_t id = 1005;  // second folder, third file
    EXPECT_EQ(media_sent()[0], (Bytes{0, 0, 0xD1, uint8_t(id), uint8_t(id >> 8), 0xD2, 1, 0, 0xD0}));
}

TEST_F(PlayerTest, CachedListTakenWhenCountsMatchElseAScan) {
    struct Case {
        int count;
        bool scan;
    } cases[] = {{120, false}, {121, true}};
    for (const Case& c : cases) {
        write_playlist(4, 30);
        open_page();
        EXPECT_EQ(player_playlist_count(), 120);
        media_sent().clear();
        media_report(2, 2, 1, c.count, 1);
        EXPECT_EQ(scanner_running(), c.scan) << c.count;
        EXPECT_EQ(sent(kEnterRoot), c.scan);
        EXPECT_EQ(sent(kTakeList), !c.scan);
        EXPECT_EQ(player_view()->folders->count(), c.scan ? 0 : 4);
        EXPECT_EQ(player_view()->scan_box->isVisible(), c.scan);
        scanner_stop(SCAN_STOPPED);
        pages_app_stop();
        settle();
    }
    pages_app_start(nullptr, 0);  // for TearDown
}

TEST_F(PlayerTest, MinuteWrapAndProgressLimits) {
    open_page();
    media_report(2, 2, 2, 5, 1, 3, 58);
    media_position(58, 10, 0, 7);
    media_position(59, 10, 0, 7);
    media_position(0, 10, 0, 7);
    EXPECT_EQ(player_progress(), 40);  // 4:00 of 10:00
    media_position(0, 10, 0, 7);       // once per wrap
    EXPECT_EQ(player_progress(), 40);
    media_report(2, 2, 2, 5, 1, 3, 1);  // the mixer's minutes again
    media_position(1, 10, 0, 7);
    EXPECT_EQ(player_progress(), 30);
    EXPECT_EQ(player_text("total_time"), "10:00");
    media_position(5, 0, 0, 7);  // no length: the bar keeps its value
    EXPECT_EQ(player_progress(), 30);
    media_report(2, 2, 2, 5, 1, 9, 0);  // minutes past the song's end
    media_position(30, 3, 0, 7);
    EXPECT_EQ(player_progress(), 100);
}

TEST_F(PlayerTest, StatusReportsDriveTheView) {
    write_playlist(10, 30);  // the mixer's 300 songs are known: no scan clears the view
    open_page();
    media_report(2, 2, 2, 300, 12, 1, 5, 0x58);
    EXPECT_EQ(player_text("current"), "12");
    EXPECT_EQ(player_text("total"), "300");
    EXPECT_EQ(player_text("elapsed"), "01:05");
    EXPECT_EQ(player_text("format"), "FLAC");
    EXPECT_EQ(player_text("repeat_icon"), "res/media/png_icon_repeat_one.png");
    EXPECT_EQ(player_text("play_icon"), "res/media/png_icon_pause.png");
    EXPECT_TRUE(player_view()->disc->playing());
    media_sent().clear();
    player_button("play");
    EXPECT_TRUE(sent(Bytes{0, 0, 0xA1}));  // pause while playing
    media_report(2, 2, 1, 300, 12, 1, 5, 0x60);
    EXPECT_EQ(player_text("format"), "");
    EXPECT_FALSE(player_view()->disc->playing());
    media_sent().clear();
    player_button("play");
    EXPECT_TRUE(sent(Bytes{0, 0, 0xA0}));
}

TEST_F(PlayerTest, RecorderAndBluetooth) {
    open_page();
    media_report(0, 5, 5, 0, 0, 0, 7);
    EXPECT_EQ(player_text("record"), "stop");
    EXPECT_EQ(player_text("record_time"), "00:07");
    media_report(0, 5, 1);
    EXPECT_EQ(player_text("record"), "start");
    EXPECT_EQ(player_text("record_time"), "00:00");
    media_report(0, 6, 1, 0, 0, 0, 0, 0);
    EXPECT_EQ(player_text("bt_state"), "Connected");
    EXPECT_EQ(player_text("bt_icon"), "res/media/png_icon_pause.png");
    media_report(0, 6, 1, 0, 0, 0, 1, 0);
    EXPECT_EQ(player_text("bt_state"), "Disconnected");
    EXPECT_EQ(player_text("bt_icon"), "res/media/png_icon_play.png");
}

TEST_F(PlayerTest, InUseNoticeAndInertButtons) {
    open_page();
    EXPECT_TRUE(player_available_flag());
    EXPECT_EQ(param_get(MEDIA_CLAIM_ID), 1);  // claimed on entering
    // The mixer says another client holds it.
    for (auto [id, v] : {std::pair{5087, 5}, {5088, 0}, {5089, 0x7F00}, {5090, 1}, {5083, 0x8000 | 9},
                         {5084, 0}, {5085, 0x7F00}, {5086, 1}, {5091, 1}}) {
        param_store(static_cast<ParamId>(id), static_cast<uint16_t>(v));
        param_incoming_notify(static_cast<ParamId>(id), static_cast<uint16_t>(v), 1);
    }
    EXPECT_FALSE(player_available_flag());
    EXPECT_TRUE(player_view()->in_use->isVisible());
    media_sent().clear();
    player_button("next");
    EXPECT_TRUE(media_sent().empty());
}

TEST_F(PlayerTest, ClaimReleasedWhenThePageIsLeft) {
    open_page();
    param_store(MEDIA_CLAIM_ID, 0);
    player_claim_tick();
    EXPECT_EQ(param_get(MEDIA_CLAIM_ID), 1);
    tap(brief_cont_tab(0));
    settle();
    player_claim_tick();
    EXPECT_EQ(param_get(MEDIA_CLAIM_ID), 0);
    EXPECT_TRUE(tracked_test(param_table().write_set, MEDIA_CLAIM_ID));
}

TEST_F(PlayerTest, DiskPulledKeepsTheListForItsReturn) {
    write_playlist(2, 2);
    open_page();
    media_report(2, 2, 1, 4, 1);
    ASSERT_EQ(player_view()->folders->count(), 2);
    media_report(0, 2, 1);
    EXPECT_EQ(player_view()->folders->count(), 0);
    EXPECT_EQ(player_view()->standby->count(), 2);
    EXPECT_FALSE(player_view()->standby->isVisible());
    media_sent().clear();
    media_report(2, 2, 1, 4, 1);  // the same disk comes back
    EXPECT_EQ(player_view()->folders->count(), 2);
    EXPECT_TRUE(sent(kTakeList));
}

TEST_F(PlayerTest, ScanResultIsSavedAndTooManyFilesStopTheScan) {
    open_page();
    media_report(2, 2, 1, 2, 1);  // no cached list: a scan starts
    ASSERT_TRUE(scanner_running());
    uint8_t p[64];
    const char* names[] = {"a.mp3", "b.mp3", "c.mp3"};
    for (int i = 0; i < 3; ++i) {
        int n = scanner_build_packet(p, sizeof p, 1, uint16_t(i + 1), 0x01, uint32_t(50 + i),
                                     reinterpret_cast<const uint8_t*>(names[i]), 5);
        for (int k = 0; k < n; k += 10) {
            std::vector<uint8_t> f = {0x82, uint8_t(n - k < 10 ? n - k : 10)};
            f.insert(f.end(), p + k, p + k + f[1]);
            media_frame(f);
        }
        scanner_step(clock_ms());
    }
    // Three files while the mixer counts two: stopped, and the list is kept.
    EXPECT_FALSE(scanner_running());
    EXPECT_EQ(player_playlist_count(), 3);
    EXPECT_FALSE(player_view()->scan_box->isVisible());
    Playlist saved;
    EXPECT_EQ(playlist_load(saved, PLAYLIST_FILE), 3);
    EXPECT_STREQ(player_view()->folders->item(0)->text, "ROOT (3)");
}

// The page follows playback by selecting the playing file itself: after the
// browse timer, when a new song starts and when a scan finds the playing
// file. None of that is the user's choice, so no play command goes out and
// the song is not restarted.
TEST_F(PlayerTest, FollowingPlaybackSendsNoPlayCommand) {
    write_playlist(2, 3);
    open_page();
    media_report(2, 2, 2, 6, 1);  // the cached list is taken into use
    ASSERT_TRUE(sent(kTakeList));
    media_sent().clear();
    media_position(1, 3, 0, 1004);  // second folder, second file
    player_browse_timer_fire();      // the browse timer selects the playing file
    EXPECT_EQ(player_text("path"), "专辑2");
    EXPECT_EQ(player_view()->files->selected(), 1);
    player_play_timer_fire();
    EXPECT_FALSE(play_command_sent());
    clock_advance_ms(1000);
    media_position(1, 3, 0, 1000);  // the next song starts: first folder
    EXPECT_EQ(player_text("path"), "专辑1");
    EXPECT_EQ(player_view()->files->selected(), 0);
    player_play_timer_fire();
    EXPECT_FALSE(play_command_sent());
    // The user's own choice still plays.
    player_choose_file(2);
    player_play_timer_fire();
    EXPECT_TRUE(play_command_sent());
}

TEST_F(PlayerTest, ScanFindingThePlayingFileSendsNoPlayCommand) {
    open_page();
    media_report(2, 2, 2, 2, 1);  // no cached list: a scan starts
    ASSERT_TRUE(scanner_running());
    media_position(1, 3, 0, 51);
    clock_advance_ms(SCANNER_HOLD_MS);
    media_sent().clear();
    stream_item(1, PACKET_FLAG_FILE, 50, "a.mp3");
    scanner_step(clock_ms());
    stream_item(2, PACKET_FLAG_FILE | PACKET_FLAG_LAST, 51, "b.mp3");
    scanner_step(clock_ms());
    EXPECT_FALSE(scanner_running());
    EXPECT_EQ(player_view()->files->selected(), 1);
    player_play_timer_fire();
    EXPECT_FALSE(play_command_sent());
}

// More files on the disk than the mixer counts: the page stops the walk
// from its file callback, keeps what was found and does not walk again for
// the same count.
TEST_F(PlayerTest, TooManyFilesStopTheScanOnceWhereverTheExtraFileLies) {
    for (uint8_t last_flags : {uint8_t(PACKET_FLAG_FILE), uint8_t(PACKET_FLAG_FILE | PACKET_FLAG_LAST)}) {
        open_page();
        media_sent().clear();
        media_report(2, 2, 1, 2, 1);
        ASSERT_TRUE(scanner_running());
        const char* names[] = {"a.mp3", "b.mp3", "c.mp3"};
        for (int i = 0; i < 3; ++i) {
            stream_item(uint16_t(i + 1), i == 2 ? last_flags : PACKET_FLAG_FILE, uint32_t(50 + i), names[i]);
            scanner_step(clock_ms());
        }
        EXPECT_FALSE(scanner_running());
        EXPECT_EQ(player_playlist_count(), 3);
        // Only the enter request and two read requests went out.
        EXPECT_EQ(media_sent().size(), 3u) << int(last_flags);
        media_sent().clear();
        for (int i = 0; i < 3; ++i) {
            clock_advance_ms(500);
            media_report(2, 2, 1, 2, 1);
        }
        EXPECT_FALSE(scanner_running()) << int(last_flags);
        EXPECT_TRUE(media_sent().empty()) << int(last_flags);
        // A refresh asks for a walk again.
        player_button("refresh");
        media_report(2, 2, 1, 2, 1);
        EXPECT_TRUE(scanner_running()) << int(last_flags);
        scanner_stop(SCAN_STOPPED);
        pages_app_stop();
        settle();
        media_sent().clear();
    }
    pages_app_start(nullptr, 0);  // for TearDown
}

// A mixer reporting a file of another folder in every position report:
// the file list is rebuilt a few times a second at most, and the last
// playing file is shown once the reports calm down.
TEST_F(PlayerTest, PositionReportsFromEverOtherFoldersRebuildTheListRarely) {
    write_playlist(50, 40);
    open_page();
    media_report(2, 2, 2, 2000, 1);  // the cached list is taken into use
    player_browse_timer_fire();       // not browsing
    int before = player_file_list_fills();
    for (int i = 0; i < 500; ++i) {  // 500 reports in one second
        clock_advance_ms(2);
        media_position(1, 3, 0, uint32_t(1000 + (i % 50) * 40 + 3));  // 4th file of folder i % 50
    }
    EXPECT_LE(player_file_list_fills() - before, 5);
    clock_advance_ms(500);
    media_report(2, 2, 2, 2000, 1);
    EXPECT_EQ(player_text("path"), "专辑50");
    EXPECT_EQ(player_view()->files->selected(), 3);
    EXPECT_EQ(player_view()->files->count(), 40);
}

TEST_F(PlayerTest, FormatBadgeOnlyWithASongLoaded) {
    write_playlist(10, 30);
    open_page();
    EXPECT_FALSE(player_format_shown());  // nothing reported yet
    struct Case {
        int state, count, b14;
        bool shown;
        const char* text;
    } cases[] = {
        {1, 300, 0x50, false, "FLAC"},  // stopped: the mixer names a format, no song is loaded
        {2, 0, 0x50, false, "FLAC"},    // no song on the disk
        {2, 300, 0x50, true, "FLAC"},   // playing
        {3, 300, 0x10, true, "MP3"},    // paused
        {2, 300, 0x60, false, ""},      // unknown format: no empty badge
        {1, 300, 0x10, false, "MP3"},
    };
    for (const Case& c : cases) {
        media_report(2, 2, c.state, c.count, c.count ? 1 : 0, 0, 0, c.b14);
        EXPECT_EQ(player_format_shown(), c.shown) << c.state << "/" << c.count << "/" << c.b14;
        EXPECT_EQ(player_text("format"), c.text) << c.state << "/" << c.count << "/" << c.b14;
    }
}

TEST_F(PlayerTest, FoldersOfTheSameNameShowTheirParent) {
    Playlist l;
    uint32_t id = 1;
    struct Folder {
        const char* name;
        const char* parent;
    } folders[] = {{"Disc 1", "Album A"}, {"Disc 1", "Album B"}, {"Live", "Album B"}, {"Disc 1", nullptr}};
    for (const Folder& f : folders) {
        PlaylistFolder& pf = playlist_add_folder(l, f.name);
        if (f.parent) snprintf(pf.parent, sizeof pf.parent, "%s", f.parent);
        playlist_add_file(pf, id++, "a.mp3");
    }
    ASSERT_EQ(playlist_save(l, PLAYLIST_FILE), 0);
    open_page();
    media_report(2, 2, 1, 4, 1);  // the cached list is taken into use
    ListView* rows = player_view()->folders;
    ASSERT_EQ(rows->count(), 4);
    EXPECT_STREQ(rows->item(0)->text, "Album A/Disc 1 (1)");
    EXPECT_STREQ(rows->item(1)->text, "Album B/Disc 1 (1)");
    EXPECT_STREQ(rows->item(2)->text, "Live (1)");  // its name is its own
    EXPECT_STREQ(rows->item(3)->text, "Disc 1 (1)");  // at the top: no parent
    player_choose_folder(1);
    EXPECT_EQ(player_text("path"), "Album B/Disc 1");
}

}  // namespace
