// The DCA and FX pages against quvar32-sim over UDP on 127.0.0.1: members
// assigned on the page and a DCA fader move reach the mixer; an FX type
// chosen while the mixer loses that frame ends with screen and mixer agreeing.
#include <chrono>

#include "pages/edit/edit_dca.h"
#include "pages/edit/edit_efx.h"
#include "protocol/fx_type.h"
#include "widgets/button.h"
#include "pages_e2e_util.h"
#include "pages_fixture.h"
#include "param/dca_edit.h"
#include "sim.h"
#include "widgets/mini_strip.h"
#include "widgets/param_tile.h"

namespace {

ParamId dca(int d, int n) { return param_id_of(BLOCK_DCA, d, n); }
ParamId fx(int i, int n) { return param_id_of(BLOCK_FX, i, n); }

struct Mixer {
    Sim* sim = nullptr;
    bool start() {
        clock_set_manual(false);
        run_settings_reset();
        SimOptions o = sim_loopback_options();
        o.live_meters = false;
        sim = sim_start(o);
        if (!sim) return false;
        pages_app_lang("en");
        return pages_app_start_synced(sim_udp_port(sim));
    }
    ~Mixer() {
        pages_app_stop();
        settle();
        if (sim) sim_stop(sim);
    }
};

TEST(EditEfxE2E, LostTypeChoiceEndsWithScreenAndMixerAgreeing) {
    Mixer m;
    ASSERT_TRUE(m.start());
    Sim* sim = m.sim;
    edit_channel(BLOCK_FX, 0);
    settle();
    const uint16_t before = sim_get(sim, fx(0, 229));
    ASSERT_NE(before, 13);
    sim_drop_next_write(sim, fx(0, 234));
    tap(edit_efx_type_button(13));  // CHORUS, lost on the way
    EXPECT_TRUE(edit_efx_type_button(13)->is_checked());
    const auto agree = [sim] {
        for (int n = 229; n <= 233; ++n)
            if (param_get(fx(0, n)) != sim_get(sim, fx(0, n))) return false;
        return !param_table().read_set.pending;
    };
    run_until([] { return false; }, FX_TYPE_VERIFY_MS + 200);
    ASSERT_TRUE(run_until(agree, 5000));
    EXPECT_EQ(sim_get(sim, fx(0, 229)), before);
    EXPECT_FALSE(edit_efx_type_button(13)->is_checked());
    EXPECT_TRUE(edit_efx_type_button(before)->is_checked());

    tap(edit_efx_type_button(13));  // this time it arrives
    run_until([] { return false; }, FX_TYPE_VERIFY_MS + 200);
    ASSERT_TRUE(run_until(agree, 5000));
    EXPECT_EQ(sim_get(sim, fx(0, 229)), 13);
    EXPECT_TRUE(edit_efx_type_button(13)->is_checked());
    EXPECT_EQ(edit_efx_param1()->title(), "Freq");
}

TEST(EditDcaE2E, MembersAndFaderReachTheMixer) {
    clock_set_manual(false);
    run_settings_reset();
    SimOptions o = sim_loopback_options();
    o.live_meters = false;
    Sim* sim = sim_start(o);
    ASSERT_NE(sim, nullptr);
    pages_app_lang("en");
    ASSERT_TRUE(pages_app_start_synced(sim_udp_port(sim)));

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
