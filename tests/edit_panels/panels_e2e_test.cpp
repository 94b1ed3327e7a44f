// The EQ and compressor panels against the virtual mixer over UDP on
// 127.0.0.1, hosted the way a page hosts them (notifications routed to the
// panels): drags reach the mixer, a second client's EQ change moves the
// curve, and the EQ-handle-drag-to-wire figure.
#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "pages/edit/dyn_panel.h"
#include "pages/edit/eq_panel.h"
#include "pages/pages_e2e_util.h"
#include "panel_fixture.h"
#include "param/param_desc.h"
#include "protocol/link.h"
#include "sim.h"
#include "sim_client.h"
#include "widgets/button.h"
#include "widgets/dynamics_graph.h"
#include "widgets/eq_curve.h"

namespace {

// Drags handles on an EQ and a compressor panel while the application is linked to a virtual
// mixer, then compares the local parameter table with the values the mixer holds. The fixture puts
// route() in the place of the param_changed hook, so a notification runs through the earlier hook
// and then reaches both panels by these pointers. The timing test adds a second path: a thread
// posts pointer events, the main loop handles them, and a tap on outgoing frames records when the
// change leaves.
EqPanel* g_eq = nullptr;
CompPanel* g_comp = nullptr;
// The hook that was in place before route(). It is still called first, and TearDown puts it back.
void (*g_page_hook)(ParamId, uint16_t, int) = nullptr;

// What the hosting page does with its notifications.
void route(ParamId id, uint16_t v, int remote) {
    if (g_page_hook) g_page_hook(id, v, remote);
    if (g_eq) g_eq->param_changed(id, v);
    if (g_comp) g_comp->param_changed(id, v);
}

// Shared by the pointer thread, which arms it and stamps the start, and on_send(), which records
// the time and disarms it. The mutex guards armed, t0_ns and ms; one arming gives at most one
// sample.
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
    // Entries of four bytes, two of id and two of value, follow a three-byte header, and the last
    // two bytes are not entries. A frame of 9 bytes thus holds one entry at k = 3, and one of 13
    // bytes holds two, at 3 and 7.
    for (int k = 3; k + 4 <= n - 2; k += 4)
        if (ParamId(bytes[k] << 8 | bytes[k + 1]) == g_tap.watch) {
            g_tap.ms.push_back(double(now_ns() - g_tap.t0_ns) / 1e6);
            // Disarming here keeps later frames of the same drag from adding more samples.
            g_tap.armed = false;
            return;
        }
}

class PanelsE2E : public ::testing::Test {
protected:
    Sim* sim = nullptr;
    uint16_t port = 0;
    std::unique_ptr<EqPanel> eq;
    std::unique_ptr<CompPanel> comp;

    void SetUp() override {
        clock_set_manual(false);
        run_settings_reset();
        SimOptions o = sim_loopback_options();
        sim = sim_start(o);
        ASSERT_NE(sim, nullptr);
        port = sim_udp_port(sim);
        pages_app_start("127.0.0.1", port);
        // The panels are built only after the full read, so they start from the mixer's values.
        ASSERT_TRUE(run_until([] { return link_state().online && param_table().read_finished; }, 30000));
        eq = std::make_unique<EqPanel>(nullptr, BLOCK_BUS);
        eq->set_instance(2);
        eq->resize(960, 500);
        eq->show();
        comp = std::make_unique<CompPanel>(nullptr, BLOCK_BUS);
        comp->set_instance(2);
        comp->resize(700, 420);
        comp->show();
        panel_settle();
        g_eq = eq.get();
        g_comp = comp.get();
        g_page_hook = ui_hooks().param_changed;
        ui_hooks().param_changed = route;
        // Opening the page pushes the channel's values.
        for (int n = 72; n <= 143; ++n) param_notify(param_id_of(BLOCK_BUS, 2, n));
        eq->curve()->run_update();
    }
    void TearDown() override {
        link_set_send_tap(nullptr, nullptr);
        // The hook and pointers go back before the panels are destroyed; otherwise a notification
        // during shutdown would reach a deleted panel through route().
        ui_hooks().param_changed = g_page_hook;
        g_eq = nullptr;
        g_comp = nullptr;
        eq.reset();
        comp.reset();
        pages_app_stop();
        panel_settle();
        if (sim) sim_stop(sim);
    }
};

TEST_F(PanelsE2E, DragsReachTheMixerAndARemoteEqChangeMovesTheCurve) {
    EqCurve* c = eq->curve();
    EqBand* bell = c->bell(3);
    const QPoint from = c->handle_center(bell);
    // x_of_freq() counts from the left edge of the plot, while the drag needs widget coordinates,
    // hence the added offset.
    const QPoint to(c->x_of_freq(2500) + c->plot_rect().left(), c->plot_rect().top() + c->plot_rect().height() / 4);
    panel_drag(c, from, to);
    // Band index 3 starts at number 94 + 4 * 3 = 106, with its gain at 107.
    const ParamId freq = param_id_of(BLOCK_BUS, 2, 94 + 12), gain = freq + 1;
    const uint16_t want_f = param_get(freq), want_g = param_get(gain);
    EXPECT_TRUE(run_until([&] { return sim_get(sim, freq) == want_f && sim_get(sim, gain) == want_g; }, 5000))
        << sim_get(sim, freq) << " " << want_f << " " << sim_get(sim, gain) << " " << want_g;
    // Equality with the mixer would also hold if the drag had changed nothing, so the gain itself
    // is checked too.
    EXPECT_GT(raw_to_display(22, want_g), 3.0);

    DynamicsGraph* g = comp->graph();
    const ParamId on = param_id_of(BLOCK_BUS, 2, 78), thr = param_id_of(BLOCK_BUS, 2, 82);
    if (param_get(on) == 0) {
        panel_click(comp->on_button());
        ASSERT_TRUE(run_until([&] { return sim_get(sim, on) != 0; }, 5000));
    }
    panel_drag(g, g->point(1), QPoint(g->px_x(-45), g->point(1).y()));
    const uint16_t want_t = param_get(thr);
    EXPECT_NEAR(raw_to_display(10, want_t), -45, 0.6);
    EXPECT_TRUE(run_until([&] { return sim_get(sim, thr) == want_t; }, 5000));

    // A second client changes band 1's frequency and gain on the mixer.
    SimClient* other = sim_client_open(port);
    ASSERT_NE(other, nullptr);
    const ParamId f1 = param_id_of(BLOCK_BUS, 2, 94), g1 = f1 + 1;
    ASSERT_TRUE(sim_client_write(other, f1, uint16_t(display_to_raw(21, 150)), 2000));
    ASSERT_TRUE(sim_client_write(other, g1, uint16_t(display_to_raw(22, -7.5)), 2000));
    // The frequency is rounded because its raw step need not land on exactly 150, while -7.5 has
    // an exact binary form and can be compared directly.
    EXPECT_TRUE(run_until([&] { return std::lround(eq_band_get_freq(c->bell(0))) == 150 &&
                                       eq_band_get_gain(c->bell(0)) == -7.5; }, 5000));
    // The curve recomputes on its 100 ms timer, then shows the cut.
    run_until([] { return false; }, 250);
    const int col = c->x_of_freq(150);
    // Heights here grow with gain, unlike widget y coordinates, so a cut lies below the zero
    // line's value.
    EXPECT_LT(c->sum_heights()[col], c->zero_line());
    sim_client_close(other);
}

TEST_F(PanelsE2E, EqHandleDragToWireFigure) {
    EqCurve* c = eq->curve();
    EqBand* bell = c->bell(4);
    const ParamId freq = param_id_of(BLOCK_BUS, 2, 94 + 16);
    // Set without the lock, because neither the tap nor the pointer thread is running yet.
    g_tap.watch = freq;
    link_set_send_tap(on_send, nullptr);
    const QPoint a = c->handle_center(bell);
    // Above the 0 dB row, clear of the other handles.
    const QPoint b(c->x_of_freq(700) + c->plot_rect().left(), a.y() - c->plot_rect().height() / 5);
    std::atomic<bool> finished{false};
    // Window and origin are looked up here, on the main thread, so that the pointer thread only
    // posts events.
    QWindow* win = window_input_window(c);
    const WindowPlace origin = window_origin(c);
    std::thread pointer([&] {
        std::mt19937 rnd(11);
        for (int i = 0; i < 100; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40 + rnd() % 40));
            // Odd drags go back from b to a, so each starts where the previous one left the
            // handle.
            const QPoint from = i % 2 ? b : a, to = i % 2 ? a : b;
            auto post = [&](QEvent::Type t, QPoint p) { window_post_left(win, origin, t, p); };
            post(QEvent::MouseButtonPress, from);
            {
                std::lock_guard<std::mutex> lock(g_tap.m);
                g_tap.armed = true;
                // The time runs from just before the move is posted, so waiting in the event queue
                // is part of the figure.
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
            std::lock_guard<std::mutex> lock(g_tap.m);
            // A frame that arrives after the wait must not be recorded against this drag's old
            // start time.
            g_tap.armed = false;
        }
        finished = true;
    });
    // The main loop has to turn here, as it handles the posted events. If every drag ran out its
    // wait, the total would be about 100 * (79 + 500) ms, or 58 s, which is within the limit.
    run_until([&] { return finished.load(); }, 90000);
    pointer.join();
    std::vector<double> ms;
    {
        std::lock_guard<std::mutex> lock(g_tap.m);
        ms = g_tap.ms;
    }
    // Up to five of the 100 drags may go without a sample. The times are printed but not held to a
    // limit.
    ASSERT_GE(ms.size(), 95u);
    std::sort(ms.begin(), ms.end());
    printf("EQ handle drag-to-wire over %zu drags: median %.2f ms, worst %.2f ms\n", ms.size(), ms[ms.size() / 2],
           ms.back());
}

}  // namespace
