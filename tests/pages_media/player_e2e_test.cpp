// The media page against the virtual mixer over loopback, in English and in
// Chinese, with screenshots of each state (build/player_shots/).
#include <sys/stat.h>

#include <QComboBox>
#include <QElapsedTimer>

#include "player_fixture.h"
#include "sim.h"
#include "sim_client.h"
#include "widgets/disc.h"
#include "window.h"

namespace {

// The parameter is the locale name; it selects the language and prefixes the screenshot files. The
// test calls start_all itself, after PlayerTest::SetUp has made the temporary directory and reset
// the media state.
class PlayerE2e : public PlayerTest, public ::testing::WithParamInterface<const char*> {
protected:
    Sim* sim = nullptr;

    void start_all() {
        // Static, so the extra start and stop happen once per process; without them the first real
        // start would overwrite the locale chosen below.
        static bool warmed = false;
        if (!warmed) {  // the first start-up sets the locale to "en"
            pages_app_start(nullptr, 0);
            pages_app_stop();
            warmed = true;
        }
        locale_set(GetParam());
        // SetUp left the clock manual at 100000 ms and nothing here advances it, so time read from
        // it would stand still during the waits.
        clock_set_manual(false);
        SimOptions o = sim_loopback_options();
        o.live_meters = false;
        o.media.files = 40;
        sim = sim_start(o);
        ASSERT_NE(sim, nullptr);
        pages_app_start("127.0.0.1", sim_udp_port(sim));
        settle();
        tap(brief_cont_tab(BRIEF_TAB_MEDIA));
        settle();
        ASSERT_NE(player_view(), nullptr);
    }
    // The base class stops the app first, so the simulator outlives the client talking to it; then
    // "en" is restored for the tests that follow.
    void TearDown() override {
        PlayerTest::TearDown();
        sim_stop(sim);
        locale_set("en");
    }
    // Steps the app until pred holds, or returns false once more than ms of real time has passed.
    // pred is tested before the first step, so a condition that already holds returns at once, and
    // a pred that is never true makes a plain wait.
    template <typename Pred>
    bool run_until(Pred pred, int ms) {
        QElapsedTimer t;
        t.start();
        while (!pred()) {
            if (t.elapsed() > ms) return false;
            pages_app_step();
        }
        return true;
    }
    void shot(const char* name) {
        settle();
        std::string d = std::string(QUVAR_BINARY_DIR) + "/player_shots";
        // The result is ignored because the directory already exists after the first shot; a
        // failed save is reported below with its path, which ends in a name such as
        // en_browser.png.
        mkdir(d.c_str(), 0755);
        std::string f = d + "/" + GetParam() + "_" + name + ".png";
        EXPECT_TRUE(driver_window()->grab().save(QString::fromStdString(f), "PNG")) << f;
    }
};

TEST_P(PlayerE2e, ScanPlayRecordBluetoothAndInUse) {
    start_all();
    const PlayerView* v = player_view();
    // The mixer counts 40 songs, the page has no list: it walks the disk.
    ASSERT_TRUE(run_until([] { return player_playlist_count() == 40 && !scanner_running(); }, 20000));
    Playlist saved;
    EXPECT_EQ(playlist_load(saved, PLAYLIST_FILE), 40);
    Playlist want;
    // Builds the expected list from the simulator's own disk; its folder order also gives the
    // index used to choose a folder on the page.
    for (const auto& f : sim_disk_expected(sim_media_disk(sim_media(sim)))) {
        PlaylistFolder& pf = playlist_add_folder(want, f.name.c_str());
        for (const auto& file : f.files) playlist_add_file(pf, file.first, file.second.c_str());
    }
    ASSERT_EQ(saved.folders.size(), want.folders.size());
    EXPECT_EQ(v->folders->count(), static_cast<int>(want.folders.size()));

    // Browser: a folder with Chinese names open.
    // The folder with the most Chinese file names.
    int album = -1;
    size_t best = 0;
    for (size_t i = 0; i < want.folders.size(); ++i) {
        size_t n = 0;
        for (const auto& f : want.folders[i].files) n += std::string(f.name).find("\xE6\xAD\x8C") == 0 ||
                                                     std::string(f.name).find("\xE5\x91\xA8") == 0;
        // A tie keeps the earlier folder, and folders with fewer than two files are passed over
        // because file index 1 is played below.
        if (n > best && want.folders[i].files.size() >= 2) best = n, album = static_cast<int>(i);
    }
    ASSERT_GE(album, 0);
    player_choose_folder(album);
    run_until([] { return false; }, 300);
    EXPECT_TRUE(v->files->isVisible());
    shot("browser");

    // Play the second file of that folder: the position moves.
    player_choose_file(1);
    ASSERT_TRUE(run_until([] { return player_progress() > 0 && player_view()->disc->playing(); }, 8000));
    EXPECT_EQ(sim_media_state(sim_media(sim)).playing_id, want.folders[static_cast<size_t>(album)].files[1].id);
    QString before = player_text("elapsed");
    EXPECT_TRUE(run_until([&] { return player_text("elapsed") != before; }, 3000));
    shot("playing");

    // Recorder.
    v->source->setCurrentIndex(1);
    ASSERT_TRUE(run_until([&] { return sim_media_state(sim_media(sim)).device == 5; }, 3000));
    player_button("record");
    ASSERT_TRUE(run_until([] { return player_text("record") == QString::fromUtf8(tr("stop")); }, 4000));
    // Only waits for a running time in the picture; the outcome does not decide the test.
    run_until([] { return player_text("record_time") != "00:00"; }, 4000);
    shot("recorder");
    player_button("record");

    // Bluetooth.
    v->source->setCurrentIndex(2);
    ASSERT_TRUE(run_until([] { return media_bt_connected(); }, 4000));
    player_button("bt_play");
    ASSERT_TRUE(run_until([] { return media_bt_playing(); }, 4000));
    EXPECT_EQ(player_text("bt_state"), QString::fromUtf8(tr("Connected")));
    shot("bluetooth");

    // Another client takes the player: the notice covers the page.
    v->source->setCurrentIndex(0);
    run_until([] { return false; }, 500);
    SimClient* other = sim_client_open(sim_udp_port(sim));
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(sim_client_write(other, MEDIA_CLAIM_ID, 1, 1000));
    EXPECT_TRUE(run_until([] { return player_view()->in_use->isVisible(); }, 4000));
    EXPECT_FALSE(player_available_flag());
    shot("in_use");
    sim_client_close(other);
}

// GoogleTest allows only letters, digits and underscores in these names, so "zh-cn" becomes zh_cn.
INSTANTIATE_TEST_SUITE_P(Locales, PlayerE2e, ::testing::Values("en", "zh-cn"),
                         [](const auto& info) { return std::string(info.param) == "en" ? "en" : "zh_cn"; });

}  // namespace
