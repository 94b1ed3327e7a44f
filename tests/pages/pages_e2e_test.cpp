// The program's pages against the virtual mixer over real UDP sockets on
// 127.0.0.1: sync, a fader dragged on screen reaches the mixer, a mute
// changed by a second client reaches the strip, screenshots of every bank
// with live meters, and the drag-to-wire latency.
#include <QDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "pages_e2e_util.h"
#include "pages_fixture.h"
#include "sim.h"
#include "sim_client.h"
#include "widgets/bank_strip.h"
#include "widgets/channel_strip.h"
#include "widgets/level_meter.h"
#include "window.h"

namespace {

// The first write frame carrying the watched fader after each drag.
struct WireTap {
    std::mutex m;
    ParamId watch = 0;
    bool armed = false;
    int64_t t0_ns = 0;
    std::vector<double> ms;
};
WireTap g_tap;

int64_t now_ns() { return SteadyClock::now().time_since_epoch().count(); }

void on_send(const uint8_t* bytes, int n, void*) {
    if (n < 5 || bytes[0] != 0x80 || bytes[2] != 3) return;
    std::lock_guard<std::mutex> lock(g_tap.m);
    if (!g_tap.armed) return;
    for (int k = 3; k + 4 <= n - 2; k += 4)
        if (ParamId(bytes[k] << 8 | bytes[k + 1]) == g_tap.watch) {
            g_tap.ms.push_back(double(now_ns() - g_tap.t0_ns) / 1e6);
            g_tap.armed = false;
            return;
        }
}

class PagesE2E : public ::testing::Test {
protected:
    Sim* sim = nullptr;
    uint16_t port = 0;

    void SetUp() override {
        clock_set_manual(false);
        run_settings_reset();
        SimOptions o = sim_loopback_options();
        o.live_meters = true;
        sim = sim_start(o);
        ASSERT_NE(sim, nullptr);
        port = sim_udp_port(sim);
        // What `quvar32 --connect 127.0.0.1` does: peer set, no device list.
        param_table().synced_once = 0;  // the values are the preset's until the sync
        pages_app_start("127.0.0.1", port);
        ASSERT_TRUE(run_until([] { return link_state().online && param_table().read_finished; }, 30000))
            << "no sync with the virtual mixer";
        // Let the names and the last reads settle: every value and name came.
        ASSERT_TRUE(run_until([] { return param_values_from_mixer(); }, 10000)) << "the names never all came";
        run_until([] { return false; }, 300);
    }
    void TearDown() override {
        link_set_send_tap(nullptr, nullptr);
        pages_app_stop();
        settle();
        if (sim) sim_stop(sim);
    }
};

// Started before the mixer: once the veil is gone, every strip shows the
// mixer's name and level, at every step of the main loop (the answers of a
// read resent while the mixer was away come in any order).
TEST(PagesE2EStart, VeilStaysUntilTheMixersValuesAndNamesAreRead) {
    clock_set_manual(false);
    run_settings_reset();
    SimOptions o = sim_loopback_options();
    o.demo = true;
    o.live_meters = false;
    Sim* probe = sim_start(o);
    ASSERT_NE(probe, nullptr);
    o.udp_port = sim_udp_port(probe);  // a port nobody answers on for now
    sim_stop(probe);
    param_first_read_restart();
    pages_app_start("127.0.0.1", o.udp_port);
    tap(brief_cont_tab(0));
    run_for(2500);
    ASSERT_FALSE(link_state().online);
    EXPECT_TRUE(brief_channel_no_values_veil()->isVisible());
    Sim* sim = sim_start(o);
    ASSERT_NE(sim, nullptr);
    std::string wrong;
    const bool lifted = run_until(
        [&] {
            if (brief_channel_no_values_veil()->isVisible()) return false;
            for (int i = 0; i < 14 && wrong.empty(); ++i) {
                char name[32];
                sim_name_get(sim, i, name);
                const ParamId fader = param_id_of(BLOCK_INPUT, i, PARAM_FADER);
                const QString shown = brief_channel_strip(i)->name_button()->text();
                if (shown != QString::fromUtf8(name) || param_get(fader) != sim_get(sim, fader))
                    wrong = "strip " + std::to_string(i + 1) + " shows " + shown.toStdString() + " at " +
                            std::to_string(param_get(fader)) + ", the mixer holds " + name + " at " +
                            std::to_string(sim_get(sim, fader));
            }
            return true;
        },
        20000);
    EXPECT_TRUE(lifted) << "the veil never lifted";
    EXPECT_EQ(wrong, "") << "the veil lifted before the mixer's values and names were read";
    pages_app_stop();
    settle();
    sim_stop(sim);
}

TEST_F(PagesE2E, FaderDragReachesTheMixerAndARemoteMuteReachesTheStrip) {
    tap(brief_cont_tab(0));
    // The full read lifted the no-values veil.
    ASSERT_NE(brief_channel_no_values_veil(), nullptr);
    EXPECT_TRUE(brief_channel_no_values_veil()->isHidden());
    ChannelStrip* ch2 = brief_channel_strip(1);
    const ParamId fader = param_id_of(BLOCK_INPUT, 1, PARAM_FADER);
    drag_fader(ch2->fader(), 700);
    const uint16_t want = param_get(fader);
    ASSERT_NE(want, sim_get(sim, fader)) << "the drag did not change the level";
    EXPECT_TRUE(run_until([&] { return sim_get(sim, fader) == want; }, 5000))
        << "mixer holds " << sim_get(sim, fader) << ", screen " << want;
    // The mixer's echo takes the write out of the send set.
    EXPECT_TRUE(run_until([&] { return !tracked_test(param_table().write_set, fader); }, 3000))
        << "write not acknowledged";

    // A second client mutes channel 4 on the mixer.
    const ParamId on = param_id_of(BLOCK_INPUT, 3, PARAM_ON);
    ChannelStrip* ch4 = brief_channel_strip(3);
    const uint16_t before = param_get(on);
    SimClient* other = sim_client_open(port);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(sim_client_write(other, on, before ? 0 : 1, 2000));
    EXPECT_TRUE(run_until([&] { return ch4->mute_button()->is_checked() == (before != 0); }, 5000));
    EXPECT_EQ(param_get(on), before ? 0 : 1);
    // And the second client moves a bus fader: the overview follows.
    tap(brief_cont_tab(BRIEF_TAB_FADER));
    BankStrip* aux3 = brief_fader_strip_of_slot(38 + 2);
    ASSERT_TRUE(aux3);
    ASSERT_TRUE(sim_client_write(other, param_id_of(BLOCK_BUS, 2, PARAM_FADER), 1100, 2000));
    EXPECT_TRUE(run_until([&] { return aux3->fader()->value() == -10.0f; }, 5000)) << aux3->fader()->value();
    sim_client_close(other);
}

TEST_F(PagesE2E, MetersMoveAndEveryBankIsShown) {
    const QString dir = QStringLiteral(QUVAR_BINARY_DIR "/pages_screens");
    QDir().mkpath(dir);
    // A working scene: faders up around unity so that signal shows, and a
    // few states a sound engineer looks for (mutes, sends off, phantom).
    for (int i = 0; i < 34; ++i)
        sim_remote_change(sim, param_id_of(BLOCK_INPUT, i, PARAM_FADER), uint16_t(1200 - 40 * (i % 6)));
    for (int i = 0; i < 18; ++i) sim_remote_change(sim, param_id_of(BLOCK_BUS, i, PARAM_FADER), 1200);
    for (int i = 0; i < 4; ++i) sim_remote_change(sim, param_id_of(BLOCK_FX, i, PARAM_FADER), 1150);
    for (int d = 0; d < 8; ++d) sim_remote_change(sim, param_id_of(BLOCK_DCA, d, 236), uint16_t(1200 - 50 * d));
    sim_remote_change(sim, param_id_of(BLOCK_INPUT, 2, PARAM_ON), 0);
    sim_remote_change(sim, param_id_of(BLOCK_INPUT, 5, PARAM_MAIN_SEND), 0);
    sim_remote_change(sim, param_id_of(BLOCK_INPUT, 4, 1), 1);
    sim_remote_change(sim, param_id_of(BLOCK_INPUT, 6, 11), 60);
    sim_remote_change(sim, param_id_of(BLOCK_BUS, 4, PARAM_ON), 0);
    sim_remote_change(sim, param_id_of(BLOCK_DCA, 1, 235), 1);
    sim_remote_change(sim, ID_INPUT_LINKS, 0x0100);  // inputs 17 and 18
    run_until([] { return false; }, 1500);
    struct {
        int tab;
        const char* file;
    } shots[] = {{0, "bank_ch1_14.png"},  {1, "bank_ch15_28.png"}, {2, "bank_ch29_fx.png"},
                 {3, "bank_aux1_14.png"}, {4, "bank_dca1_8.png"},  {BRIEF_TAB_FADER, "overview.png"}};
    for (auto& s : shots) {
        tap(brief_cont_tab(s.tab));
        run_until([] { return false; }, 1200);
        int lit = 0;
        for (int e = 0; e < BRIDGE_ENTRIES; ++e) lit += bridge_meter(e)->value() > 0;
        EXPECT_GT(lit, 10) << s.file << ": meters do not move";
        QImage img = driver_window()->grab().toImage();
        EXPECT_EQ(img.width(), DISPLAY_WIDTH);
        EXPECT_TRUE(img.save(dir + "/" + s.file)) << s.file;
    }
    // The overview's second panel as well.
    brief_fader_page_flip();
    run_until([] { return false; }, 500);
    driver_window()->grab().save(dir + "/overview_page2.png");
    printf("screenshots in %s\n", qPrintable(dir));
}

// The mixer goes (cable pulled): its meter reports stop at once, the link
// counts as lost only after seconds. The meters must not freeze on the last
// levels meanwhile.
TEST_F(PagesE2E, MetersFallWithinASecondWhenTheMixerStopsReporting) {
    for (int i = 0; i < 14; ++i) sim_remote_change(sim, param_id_of(BLOCK_INPUT, i, PARAM_FADER), 1200);
    tap(brief_cont_tab(0));
    auto lit = [] {
        int n = 0;
        for (int i = 0; i < 14; ++i) n += brief_channel_strip(i)->meter(0)->value() > 0;
        for (int e = 0; e < BRIDGE_ENTRIES; ++e) n += bridge_meter(e)->value() > 0;
        return n;
    };
    ASSERT_TRUE(run_until([&] { return lit() > 10; }, 5000)) << "meters do not move";
    sim_stop(sim);
    sim = nullptr;
    EXPECT_TRUE(run_until([&] { return lit() == 0; }, 1000)) << lit() << " meters still lit after a second";
    EXPECT_TRUE(link_state().online) << "the link counted as lost already: the test shows nothing";
}

TEST_F(PagesE2E, DragToWireLatency) {
    tap(brief_cont_tab(0));
    ChannelStrip* s = brief_channel_strip(0);
    Fader* f = s->fader();
    const ParamId fader = param_id_of(BLOCK_INPUT, 0, PARAM_FADER);
    g_tap.watch = fader;
    link_set_send_tap(on_send, nullptr);
    const int x = f->knob_rect().center().x();
    const int ya = f->y_of_per_mille(750), yb = f->y_of_per_mille(450);
    drag_fader(f, 750);  // knob starts at ya
    run_until([] { return false; }, 300);
    std::atomic<bool> finished{false};
    QWindow* win = window_input_window(f);
    const WindowPlace origin = window_origin(f);
    // The pointer moves arrive from the window system at any point of the
    // main loop's wait, as they do on screen.
    std::thread pointer([&] {
        std::mt19937 rnd(7);
        for (int i = 0; i < 100; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40 + rnd() % 40));
            const int from = i % 2 ? yb : ya, to = i % 2 ? ya : yb;
            auto post = [&](QEvent::Type t, int y) { window_post_left(win, origin, t, QPointF(x, y)); };
            post(QEvent::MouseButtonPress, from);
            {
                std::lock_guard<std::mutex> lock(g_tap.m);
                g_tap.armed = true;
                g_tap.t0_ns = now_ns();
            }
            post(QEvent::MouseMove, to);
            post(QEvent::MouseButtonRelease, to);
            // The next drag starts once this one has gone out (or 500 ms later).
            for (int w = 0; w < 500; ++w) {
                {
                    std::lock_guard<std::mutex> lock(g_tap.m);
                    if (!g_tap.armed) break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::lock_guard<std::mutex> lock(g_tap.m);
            g_tap.armed = false;
        }
        finished = true;
    });
    run_until([&] { return finished.load(); }, 90000);
    pointer.join();
    std::vector<double> ms;
    {
        std::lock_guard<std::mutex> lock(g_tap.m);
        ms = g_tap.ms;
    }
    // Every drag must reach the wire; the timing itself is a printed figure.
    ASSERT_GE(ms.size(), 95u);
    std::sort(ms.begin(), ms.end());
    printf("drag-to-wire latency over %zu drags: median %.2f ms, worst %.2f ms\n", ms.size(), ms[ms.size() / 2],
           ms.back());
}

}  // namespace

namespace {

// What a sound engineer checks on the bank pages: long names (31 bytes,
// Chinese too, cut inside a character), extreme pans and fader positions,
// DIGI, and the offline state. Pictures go to build/pages_screens.
TEST_F(PagesE2E, RoughEdgesScreenshots) {
    const QString dir = QStringLiteral(QUVAR_BINARY_DIR "/pages_screens");
    QDir().mkpath(dir);
    // 31 bytes each; the Chinese one ends inside a character.
    const char* names[] = {"Lead Vocal Wireless 1 Stage Lft", "\xe4\xb8\xbb\xe5\x94\xb1\xe6\x97\xa0\xe7\xba\xbf\xe8\xaf\x9d\xe7\xad\x92\xe5\xb7\xa6\xe4\xbe\xa7\xe8\x88\x9e\xe5\x8f\xb0\xe4",
                           "Kick In", "Acoustic Guitar DI Left Channel"};
    for (int i = 0; i < 14; ++i) name_set(i, names[i % 4]);
    for (int i = 0; i < 14; ++i) {
        const ParamId pan = param_id_of(BLOCK_INPUT, i, 11);
        // Extremes and the steps in between, whatever the raw range.
        sim_remote_change(sim, pan, uint16_t(i % 7 == 0 ? 0 : i % 7 == 6 ? 0xFFFF : (i % 7) * 25));
        sim_remote_change(sim, param_id_of(BLOCK_INPUT, i, PARAM_FADER), uint16_t(i % 2 ? 0 : 1300));
    }
    for (int i = 0; i < 34; ++i) sim_remote_change(sim, param_id_of(BLOCK_INPUT, i, PARAM_FADER), uint16_t(i % 3 == 0 ? 0 : i % 3 == 1 ? 1300 : 1200));
    run_until([] { return false; }, 1500);
    struct {
        int tab;
        const char* file;
    } shots[] = {{0, "edges_ch1_14.png"}, {2, "edges_ch29_fx.png"}, {BRIEF_TAB_FADER, "edges_overview.png"}};
    for (auto& s : shots) {
        tap(brief_cont_tab(s.tab));
        run_until([] { return false; }, 800);
        EXPECT_TRUE(driver_window()->grab().save(dir + "/" + s.file)) << s.file;
    }
    // The mixer stops answering: offline after 5.1 s; meters fall to zero.
    tap(brief_cont_tab(0));
    sim_stall(sim, 9000);
    EXPECT_TRUE(run_until([] { return link_state().online == 0; }, 8000));
    run_until([] { return false; }, 1500);
    int lit = 0;
    for (int e = 0; e < BRIDGE_ENTRIES; ++e) lit += bridge_meter(e)->value() > 0;
    for (int i = 0; i < 14; ++i) lit += brief_channel_strip(i)->meter(0)->value() > 0;
    EXPECT_EQ(lit, 0) << "meters still show signal while offline";
    EXPECT_TRUE(driver_window()->grab().save(dir + "/edges_offline.png"));
    printf("screenshots in %s\n", qPrintable(dir));
}

}  // namespace
