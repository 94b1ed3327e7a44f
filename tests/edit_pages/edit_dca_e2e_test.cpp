// The DCA page against quvar32-sim over UDP on 127.0.0.1: members assigned
// on the page and a DCA fader move reach the mixer.
#include <chrono>

#include "pages/edit/edit_dca.h"
#include "pages_fixture.h"
#include "param/dca_edit.h"
#include "sim.h"
#include "widgets/mini_strip.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

template <typename F>
bool run_until(F done, int timeout_ms) {
    const auto end = SteadyClock::now() + std::chrono::milliseconds(timeout_ms);
    while (SteadyClock::now() < end) {
        pages_app_step();
        if (done()) return true;
    }
    return false;
}

ParamId dca(int d, int n) { return param_id_of(BLOCK_DCA, d, n); }

TEST(EditDcaE2E, MembersAndFaderReachTheMixer) {
    clock_set_manual(false);
    run_settings_reset();
    SimOptions o;
    o.udp_port = 0;
    o.discoverable = false;
    o.live_meters = false;
    Sim* sim = sim_start(o);
    ASSERT_NE(sim, nullptr);
    pages_app_lang("en");
    pages_app_start("127.0.0.1", sim_udp_port(sim));
    ASSERT_TRUE(run_until(
        [] { return link_state().online && link_state().resync_done_once && param_table().read_finished; }, 30000));

    edit_channel(BLOCK_DCA, 2);
    settle();
    tap(edit_dca_member(4));   // CH5
    tap(edit_dca_member(32));  // DIGI: slots 32 and 33
    tap(edit_dca_member(37));  // AUX1: slot 38
    const auto member_words_agree = [sim] {
        for (int n = 239; n <= 242; ++n)
            if (sim_get(sim, dca(2, n)) != param_get(dca(2, n))) return false;
        return !param_table().write_set.pending;
    };
    ASSERT_TRUE(run_until(member_words_agree, 5000));
    EXPECT_EQ(sim_get(sim, dca(2, 239)), 1u << 4);
    // DIGI is slots 32 and 33, AUX1 slot 38: bits 0, 1 and 6 of the third word.
    EXPECT_EQ(sim_get(sim, dca(2, 241)), (1u << 0) | (1u << 1) | (1u << 6));

    tap(edit_dca_fader_toggle());
    settle();
    drag_fader(edit_dca_strip(2)->fader(), 700);
    const uint16_t level = param_get(dca(2, 236));
    ASSERT_TRUE(run_until([&] { return sim_get(sim, dca(2, 236)) == level && !param_table().write_set.pending; },
                          5000));
    EXPECT_NE(level, param_default(dca(2, 236)));
    // The mixer heard DCA 3 only.
    EXPECT_EQ(sim_get(sim, dca(1, 239)), param_default(dca(1, 239)));

    pages_app_stop();
    settle();
    sim_stop(sim);
}

}  // namespace
