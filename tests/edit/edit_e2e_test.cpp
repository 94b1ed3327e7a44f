// The channel editor against the virtual mixer over real UDP sockets on
// 127.0.0.1: opened from a strip's name, its writes reach the mixer, a
// second client's changes reach the screen; screenshots in both languages.
#include <QDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "pages/edit/dyn_panel.h"
#include "pages/edit/edit_cont.h"
#include "pages/edit/eq_panel.h"
#include "pages/edit/edit_frame.h"
#include "pages/edit/edit_groups.h"
#include "pages/edit/edit_input.h"
#include "pages/edit/edit_thumbs.h"
#include "pages/edit/input_channel_panel.h"
#include "pages/edit/edit_output.h"
#include "pages_e2e_util.h"
#include "pages_fixture.h"
#include "shell/page.h"
#include "sim.h"
#include "sim_client.h"
#include "widgets/channel_strip.h"
#include "widgets/dynamics_graph.h"
#include "widgets/eq_curve.h"
#include "widgets/mini_strip.h"
#include "widgets/param_tile.h"
#include "widgets/button.h"
#include "widgets/card.h"
#include "window.h"

namespace {

// Goes through the midpoint, so the widget sees a movement in two steps before the release at the
// target.
void drag(QWidget* w, QPoint from, QPoint to) {
    send_mouse(w, QEvent::MouseButtonPress, from);
    send_mouse(w, QEvent::MouseMove, (from + to) / 2);
    send_mouse(w, QEvent::MouseMove, to);
    send_mouse(w, QEvent::MouseButtonRelease, to);
}

// The first write frame that carries the watched identifier after each drag.
struct WireTap {
    // Guards the fields below, which the pointer thread and on_send both use.
    std::mutex m;
    ParamId watch = 0;
    // Set at the start of a drag and cleared by the first matching frame, so a drag adds at most
    // one time.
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
    // Entries are four bytes long from offset 3, starting with the identifier, high byte first.
    // The last two bytes of the frame belong to no entry: with n = 9 just k = 3 fits, since 3 + 4
    // = 9 - 2.
    for (int k = 3; k + 4 <= n - 2; k += 4)
        if (ParamId(bytes[k] << 8 | bytes[k + 1]) == g_tap.watch) {
            g_tap.ms.push_back(double(now_ns() - g_tap.t0_ns) / 1e6);
            g_tap.armed = false;
            return;
        }
}

class EditE2E : public ::testing::Test {
protected:
    Sim* sim = nullptr;
    uint16_t port = 0;
    // Called from SetUp and not from a constructor, so the override in a derived fixture takes
    // effect.
    virtual const char* lang() const { return "en"; }

    void SetUp() override {
        // Real sockets need the running clock, not one advanced by hand.
        clock_set_manual(false);
        run_settings_reset();
        SimOptions o = sim_loopback_options();
        o.demo = true;
        o.verbose = getenv("SIM_VERBOSE") != nullptr;
        sim = sim_start(o);
        ASSERT_NE(sim, nullptr);
        // The port is known once the mixer runs, and both the app and a second client connect to
        // it.
        port = sim_udp_port(sim);
        pages_app_lang(lang());
        ASSERT_TRUE(pages_app_start_synced(port)) << "no sync with the virtual mixer";
        run_for(500);
    }
    void TearDown() override {
        // The tap goes first, so that nothing sent while stopping reaches on_send. The app then
        // stops before the mixer it talks to. This also runs after a failed SetUp, hence the null
        // check on sim.
        link_set_send_tap(nullptr, nullptr);
        pages_app_stop();
        pages_app_lang("en");
        settle();
        if (sim) sim_stop(sim);
    }
    static QString shot_dir() {
        const QString dir = QStringLiteral(QUVAR_BINARY_DIR "/edit_screens");
        QDir().mkpath(dir);
        return dir;
    }
    void shoot(const QString& file) {
        // Lets the page finish its pending updates before it is grabbed.
        run_for(800);
        QImage img = driver_window()->grab().toImage();
        // The image is measured in device pixels, so a scaled display would show up here.
        EXPECT_EQ(img.width(), DISPLAY_WIDTH);
        EXPECT_TRUE(img.save(shot_dir() + "/" + file)) << qPrintable(file);
    }
    // Every container tab, the bus page with each panel, LEFT.
    void shoot_all(const char* suffix) {
        for (int t = 0; t < EDIT_CONT_TABS; ++t) {
            tap(edit_cont_tab(t));
            shoot(QStringLiteral("edit_tab%1_%2.png").arg(t).arg(suffix));
        }
        // CH5 with a record and a playback track routed to it.
        sim_remote_change(sim, 2533 + 2, 5);
        sim_remote_change(sim, 2597 + 2, 65);
        sim_remote_change(sim, 2661 + 4, 0);  // track 5 plays back to CH5 from the recorder
        sim_remote_change(sim, 2629 + 4, 80);
        edit_channel(BLOCK_INPUT, 4);
        run_for(300);
        edit_input_channel_panel()->source_refresh();
        shoot(QStringLiteral("input_channel_%1.png").arg(suffix));
        edit_channel(BLOCK_BUS, 2);
        EditFrame* f = edit_output_frame();
        f->show_panel(edit_output_eq_index());
        shoot(QStringLiteral("bus_eq_%1.png").arg(suffix));
        f->show_panel(edit_output_comp_index());
        shoot(QStringLiteral("bus_comp_%1.png").arg(suffix));
        tap(f->fader_toggle());
        shoot(QStringLiteral("bus_faders_%1.png").arg(suffix));
        edit_channel(BLOCK_BUS, 16);
        shoot(QStringLiteral("bus_left_%1.png").arg(suffix));
    }
};

class EditE2EZh : public EditE2E {
protected:
    const char* lang() const override { return "zh-cn"; }
};

TEST_F(EditE2E, EditorFromAStripNameWritesTheMixer) {
    tap(brief_cont_tab(3));  // AUX1-14
    run_for(300);
    // The tab starts at AUX1, so index 2 is AUX3, bus instance 2.
    ChannelStrip* aux3 = brief_channel_strip(2);
    ASSERT_TRUE(aux3);
    tap(aux3->name_button());
    run_for(300);
    ASSERT_EQ(pages_home_shown_type(), PAGE_EDIT_CONT);
    EXPECT_EQ(edit_cont_slot(), 40);
    EXPECT_EQ(edit_output_current_instance(), 2);
    EditFrame* f = edit_output_frame();

    // The level through the strip's fader.
    const ParamId level = param_id_of(BLOCK_BUS, 2, PARAM_FADER);
    drag_fader(f->strip()->fader(), 300);
    // The drag is given in pixels, so no fixed value is expected: the app's own table says what
    // the mixer must end up with.
    const uint16_t want = param_get(level);
    EXPECT_TRUE(run_until([&] { return sim_get(sim, level) == want; }, 5000)) << sim_get(sim, level) << " " << want;
    // The delay through the value dial.
    const ParamId delay = param_id_of(BLOCK_BUS, 2, 77);
    // The tap binds the strip's fader to the delay; the same fader now writes another parameter.
    tap(edit_output_delay());
    drag_fader(f->strip()->fader(), 500);
    const uint16_t want_delay = param_get(delay);
    // Without movement both sides could agree on 0 and the wait below would prove nothing.
    EXPECT_GT(want_delay, 0);
    EXPECT_TRUE(run_until([&] { return sim_get(sim, delay) == want_delay; }, 5000))
        << sim_get(sim, delay) << " " << want_delay;
    // A group membership.
    tap(f->groups()->dca_button(4));
    // Members are bits in 16-bit words, one bit per slot: slot 40 is in word 40 / 16 = 2,
    // parameter 241, at bit 40 % 16 = 8.
    const ParamId member = param_id_of(BLOCK_DCA, 4, 239 + 40 / 16);
    EXPECT_TRUE(f->groups()->dca_button(4)->is_checked());
    EXPECT_TRUE(run_until([&] { return (sim_get(sim, member) >> (40 % 16)) & 1; }, 5000))
        << "local " << param_get(member) << " mixer " << sim_get(sim, member);

    // An EQ handle and the compressor threshold dragged on the bus page.
    EqCurve* c = edit_output_eq_panel()->curve();
    const QPoint from = c->handle_center(c->bell(3));
    // x_of_freq counts from the plot's left edge while mouse positions count from the widget's, so
    // the plot offset is added. A quarter down from the top is well above 0 dB.
    const QPoint to(c->x_of_freq(2500) + c->plot_rect().left(), c->plot_rect().top() + c->plot_rect().height() / 4);
    drag(c, from, to);
    // A band takes four parameters from 94 on, frequency first and gain next, so bell(3) starts at
    // 94 + 4 * 3 = 106.
    const ParamId bfreq = param_id_of(BLOCK_BUS, 2, 94 + 12), bgain = bfreq + 1;
    const uint16_t want_f = param_get(bfreq), want_g = param_get(bgain);
    EXPECT_GT(raw_to_display(22, want_g), 3.0);
    EXPECT_TRUE(run_until([&] { return sim_get(sim, bfreq) == want_f && sim_get(sim, bgain) == want_g; }, 5000));
    f->show_panel(edit_output_comp_index());
    run_for(200);
    CompPanel* comp = edit_output_comp_panel();
    const ParamId on = param_id_of(BLOCK_BUS, 2, 78), thr = param_id_of(BLOCK_BUS, 2, 82);
    // Tapped just when it is off, since the mixer's demo state decides how the compressor starts.
    if (param_get(on) == 0) {
        tap(comp->on_button());
        ASSERT_TRUE(run_until([&] { return sim_get(sim, on) != 0; }, 5000));
    }
    DynamicsGraph* g = comp->graph();
    // Keeps the height and moves sideways to -45 dB; the tolerance of 0.6 below leaves room for
    // whole pixels.
    drag(g, g->point(1), QPoint(g->px_x(-45), g->point(1).y()));
    const uint16_t want_t = param_get(thr);
    EXPECT_NEAR(raw_to_display(10, want_t), -45, 0.6);
    EXPECT_TRUE(run_until([&] { return sim_get(sim, thr) == want_t; }, 5000));
    EXPECT_NEAR(edit_output_comp_thumb_graph()->threshold(), -45, 0.6);  // the strip follows

    // A second client's EQ change moves the curve on screen.
    SimClient* other = sim_client_open(port);
    ASSERT_NE(other, nullptr);
    const ParamId gain = param_id_of(BLOCK_BUS, 2, 95 + 4 * 3);  // band 4 gain
    f->show_panel(edit_output_eq_index());
    run_for(200);
    EqCurve* thumb = c;  // the panel's curve, on screen
    // Brings the heights up to date before they are copied. Despite its name, flat is merely the
    // state before the change: band 4 was already raised by the drag above.
    thumb->run_update();
    const std::vector<int16_t> flat = thumb->sum_heights();
    // 590 is (590 - 500) / 10 = +9.0 dB.
    ASSERT_TRUE(sim_client_write(other, gain, 590, 2000));    // +9.0 dB
    EXPECT_TRUE(run_until([&] { return std::abs(thumb->bell(3)->gain - 9.0) < 0.01; }, 5000)) << thumb->bell(3)->gain;
    thumb->run_update();
    EXPECT_NE(thumb->sum_heights(), flat) << "the curve did not move";
    // And a second client's level change reaches the VOL text and the bar.
    ASSERT_TRUE(sim_client_write(other, level, 1100, 2000));
    EXPECT_TRUE(run_until([&] { return f->vol_tile()->value_text().startsWith("-10"); }, 5000))
        << qPrintable(f->vol_tile()->value_text());
    sim_client_close(other);
}

TEST_F(EditE2E, EqHandleDragToWireFigure) {
    edit_channel(BLOCK_BUS, 2);
    run_for(300);
    EqCurve* c = edit_output_eq_panel()->curve();
    EqBand* bell = c->bell(4);
    g_tap.watch = param_id_of(BLOCK_BUS, 2, 94 + 16);
    link_set_send_tap(on_send, nullptr);
    const QPoint a = c->handle_center(bell);
    const QPoint b(c->x_of_freq(700) + c->plot_rect().left(), a.y() - c->plot_rect().height() / 5);
    std::atomic<bool> finished{false};
    // Window coordinates: the events go to the window, whose hit test finds the curve.
    QWindow* win = window_input_window(c);
    // Worked out here, on the main thread, so that the pointer thread just posts events and does
    // not touch the widget.
    const WindowPlace origin = window_origin(c);
    // The pointer events arrive from another thread at any point of the
    // main loop's wait, as the window system delivers them.
    std::thread pointer([&] {
        // The fixed seed gives the same pauses of 40 to 79 ms in every run.
        std::mt19937 rnd(11);
        for (int i = 0; i < 100; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40 + rnd() % 40));
            // Drags alternate in direction, so the next press lands on the handle where the last
            // drag left it.
            const QPoint from = i % 2 ? b : a, to = i % 2 ? a : b;
            auto post = [&](QEvent::Type t, QPoint p) { window_post_left(win, origin, t, p); };
            post(QEvent::MouseButtonPress, from);
            {
                // Armed after the press and just before the move, so the time runs from the
                // movement and a frame caused by the press is not counted.
                std::lock_guard<std::mutex> lock(g_tap.m);
                g_tap.armed = true;
                g_tap.t0_ns = now_ns();
            }
            post(QEvent::MouseMove, to);
            post(QEvent::MouseButtonRelease, to);
            for (int w = 0; w < 500; ++w) {
                {
                    std::lock_guard<std::mutex> lock(g_tap.m);
                    if (!g_tap.armed) break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // When the wait ran out, a late frame must not be counted for this drag.
            std::lock_guard<std::mutex> lock(g_tap.m);
            g_tap.armed = false;
        }
        finished = true;
    });
    // The posted events are handled by this thread, so its loop has to keep running while the
    // pointer thread works.
    run_until([&] { return finished.load(); }, 90000);
    // Needed even after a timeout: the thread uses local variables, and destroying a thread that
    // was not joined ends the program.
    pointer.join();
    std::vector<double> ms;
    {
        std::lock_guard<std::mutex> lock(g_tap.m);
        ms = g_tap.ms;
        g_tap.ms.clear();
    }
    // Up to five of the 100 drags may go without a time. Stopping here also keeps the median below
    // from reading an empty list.
    ASSERT_GE(ms.size(), 95u);
    std::sort(ms.begin(), ms.end());
    // The times are printed and not held to a limit.
    printf("editor page: EQ handle drag-to-wire over %zu drags: median %.2f ms, worst %.2f ms\n", ms.size(),
           ms[ms.size() / 2], ms.back());
}

// The input page against the mixer: gain, an AUX send with its pre-fader
// flag and the gate threshold reach the mixer; a recorder routing made
// elsewhere shows on the channel panel.
TEST_F(EditE2E, InputPageWritesGainSendAndGateThreshold) {
    edit_channel(BLOCK_INPUT, 2);
    run_for(300);
    ASSERT_EQ(edit_input_current_instance(), 2);
    EditFrame* f = edit_input_frame();
    auto reaches = [&](ParamId id) {
        // Read once, so the wait has a fixed target even if the local value changes meanwhile.
        const uint16_t want = param_get(id);
        return run_until([&] { return sim_get(sim, id) == want; }, 5000);
    };
    const ParamId gain = param_id_of(BLOCK_INPUT, 2, 8);
    tap(edit_input_gain());
    drag_fader(f->strip()->fader(), 700);
    EXPECT_NE(param_get(gain), param_default(gain));
    EXPECT_TRUE(reaches(gain)) << sim_get(sim, gain) << " " << param_get(gain);

    const ParamId aux2 = param_id_of(BLOCK_INPUT, 2, 14);
    // send_tile takes the parameter number, not the AUX number: 14 is the send to AUX2.
    tap(f->send_tile(14));
    drag_fader(f->strip()->fader(), 600);
    EXPECT_TRUE(reaches(aux2));
    // The long press sets the top bit of the send word, and the mixer has to receive it together
    // with the level.
    long_press(f->send_tile(14));
    EXPECT_TRUE(flag15_of(param_get(aux2)));
    EXPECT_TRUE(reaches(aux2));
    EXPECT_TRUE(flag15_of(sim_get(sim, aux2)));

    tap(edit_input_gate_thumb());
    const ParamId thr = param_id_of(BLOCK_INPUT, 2, GATE_THRESHOLD);
    tap(edit_input_gate_panel()->button_of(GATE_THRESHOLD));
    // Checked before dragging, because a fader still bound to AUX2 would write the send again.
    EXPECT_EQ(f->dial().id, thr);
    drag_fader(f->strip()->fader(), 250);
    EXPECT_TRUE(reaches(thr)) << sim_get(sim, thr) << " " << param_get(thr);

    // Another client moves CH3's recording from track 3 to track 1.
    tap(f->param_toggle());
    InputChannelPanel* p = edit_input_channel_panel();
    EXPECT_EQ(p->record_track_text(), "REC3\nIN");
    // 0 takes the source away from track 3, and the row must hide before track 1 is set, so that
    // REC1 can come from the second change alone.
    sim_remote_change(sim, 2533 + 2, 0);
    EXPECT_TRUE(run_until([&] { return p->record_row()->isHidden(); }, 5000));
    // Track 1 now records channel 3, counted from 1, which is the open instance 2.
    sim_remote_change(sim, 2533, 3);
    EXPECT_TRUE(run_until([&] { return !p->record_row()->isHidden(); }, 5000));
    EXPECT_EQ(p->record_track_text(), "REC1\nIN");
}

TEST_F(EditE2E, ScreensEnglish) {
    edit_channel(BLOCK_INPUT, 0);
    // The pictures are for viewing: just their width and the saving are checked, not their
    // content.
    shoot_all("en");
    printf("screenshots in %s\n", qPrintable(shot_dir()));
}

TEST_F(EditE2EZh, ScreensChinese) {
    edit_channel(BLOCK_INPUT, 0);
    shoot_all("zh");
}

}  // namespace
