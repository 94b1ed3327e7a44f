// The mixer's own panel against quvar32-sim over UDP on 127.0.0.1: keys,
// motor faders and encoders pressed on the virtual mixer's panel drive the
// program, and the lamps and motor-fader positions it sends back arrive
// there; without the takeover no lamp frame goes out at all.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "pages/edit/edit_cont.h"
#include "pages/pages_internal.h"
#include "pages/system/system_pages.h"
#include "pages_e2e_util.h"
#include "pages_fixture.h"
#include "panel/panel.h"
#include "param/param_desc.h"
#include "param/strips.h"
#include "shell/page.h"
#include "sim.h"
#include "sim_panel.h"

namespace {

ParamId bank_param(int bank, int position, int number) {
    StripRef r{};
    if (!bank_entry(bank, position, &r)) return PARAM_ID_NONE;
    return param_id_of(r.block, r.instance, number);
}

class PanelE2E : public ::testing::Test {
protected:
    Sim* sim = nullptr;

    bool start(bool take_over) {
        clock_set_manual(false);
        run_settings_reset();
        run_settings().take_over_panel = take_over;
        SimOptions o = sim_loopback_options();
        o.live_meters = false;
        o.demo = true;
        sim = sim_start(o);
        if (!sim) return false;
        pages_app_lang("en");
        return pages_app_start_synced(sim_udp_port(sim));
    }
    void TearDown() override {
        pages_app_stop();
        settle();
        if (sim) sim_stop(sim);
    }
    bool lamps_reach(std::vector<int> on, std::vector<int> off, int ms = 3000) {
        return run_until(
            [&] {
                for (int l : on)
                    if (!sim_panel_lamp(sim, l)) return false;
                for (int l : off)
                    if (sim_panel_lamp(sim, l)) return false;
                return true;
            },
            ms);
    }
    // Every motor fader of the bank, LEFT and RIGHT stand where the program's faders are.
    bool faders_follow(int bank) {
        return run_until(
            [&] {
                for (int i = 0; i < 14; ++i) {
                    const ParamId id = bank_param(bank, i, PARAM_FADER);
                    if (id != PARAM_ID_NONE && sim_panel_fader_pos(sim, i) != (param_get(id) & 0x3FFF)) return false;
                }
                return sim_panel_fader_pos(sim, 14) == (param_get(param_id_of(BLOCK_BUS, 16, PARAM_FADER)) & 0x3FFF) &&
                       sim_panel_fader_pos(sim, 15) == (param_get(param_id_of(BLOCK_BUS, 17, PARAM_FADER)) & 0x3FFF);
            },
            3000);
    }
};

TEST_F(PanelE2E, KeysFadersAndEncodersDriveTheProgramAndItsLampsComeBack) {
    ASSERT_TRUE(start(true)) << "no sync with the virtual mixer";
    // After the read: the always-on lamps, layer 0 and its motor faders.
    EXPECT_TRUE(lamps_reach({8, 21, 83, 96, 99, 102}, {84}));
    EXPECT_TRUE(faders_follow(0));

    // Layer key 50: bank 1 on screen, its lamps and faders on the panel.
    ASSERT_GT(sim_panel_key(sim, 50), 0);
    EXPECT_TRUE(lamps_reach({84, 95, 98, 101}, {83, 96, 99, 102}));
    EXPECT_EQ(pages_home_shown_type(), PAGE_BRIEF_CONT);
    EXPECT_EQ(brief_channel_bank_shown(), 1);
    EXPECT_TRUE(faders_follow(1));

    // A motor fader moved by hand writes its strip and keeps the top bits.
    const ParamId level = bank_param(1, 0, PARAM_FADER);
    const uint16_t want = uint16_t(5000 | (param_get(level) & 0xC000));
    ASSERT_GT(sim_panel_fader(sim, 0, 5000), 0);
    EXPECT_TRUE(run_until([&] { return sim_get(sim, level) == want && param_get(level) == want; }, 3000))
        << sim_get(sim, level) << " " << param_get(level);

    // Mute key of position 1 toggles that strip, and its lamp follows.
    const ParamId on = bank_param(1, 1, PARAM_ON);
    const bool was_on = sim_get(sim, on) != 0;
    ASSERT_GT(sim_panel_key(sim, 18), 0);
    EXPECT_TRUE(run_until([&] { return (sim_get(sim, on) != 0) != was_on; }, 3000));
    if (was_on) {
        EXPECT_TRUE(lamps_reach({37 + 3}, {}));
    }
    else EXPECT_TRUE(lamps_reach({}, {37 + 3}));

    // Select key of position 2 opens its editor and lights its select lamp.
    ASSERT_GT(sim_panel_key(sim, 3), 0);
    EXPECT_TRUE(run_until([] { return pages_home_shown_type() == PAGE_EDIT_CONT; }, 3000));
    StripRef r{};
    ASSERT_TRUE(bank_entry(1, 2, &r));
    EXPECT_EQ(edit_cont_slot(), slot_of(r.block, r.instance));
    EXPECT_TRUE(lamps_reach({35 + 3 * 2}, {35 + 3 * 1}));

    // Encoder 1 is the headphone level, shown in its popup.
    const ParamId phones = 4819;
    const uint16_t phones_before = sim_get(sim, phones);
    ASSERT_GT(sim_panel_encoder(sim, 1, phones_before > 0 ? -1 : 1), 0);
    EXPECT_TRUE(run_until([&] { return sim_get(sim, phones) != phones_before; }, 3000));
    EXPECT_TRUE(phones_popup() && phones_popup()->isVisible());

    // The settings key opens the settings and lights its lamp.
    ASSERT_GT(sim_panel_key(sim, 75), 0);
    EXPECT_TRUE(run_until([] { return pages_brief_shown_type() == PAGE_SETTING; }, 3000));
    EXPECT_TRUE(lamps_reach({7}, {3}));
}

TEST_F(PanelE2E, WithoutTakeOverKeysActButNoLampFrameGoesOut) {
    ASSERT_TRUE(start(false)) << "no sync with the virtual mixer";
    const ParamId on = bank_param(0, 1, PARAM_ON);
    const uint16_t before = sim_get(sim, on);
    ASSERT_GT(sim_panel_key(sim, 18), 0);
    EXPECT_TRUE(run_until([&] { return sim_get(sim, on) != before; }, 3000));
    run_for(300);  // well past the lamp and refresh timers
    const SimPanelStats s = sim_panel_stats(sim);
    EXPECT_EQ(s.type99_frames, 0u);
    EXPECT_EQ(sim_panel_fader_pos(sim, 0), -1);
}

// Key on the panel to the lamp frame that shows its effect, through the
// refresh and lamp timers: a printed figure, not a limit.
TEST_F(PanelE2E, KeyToLampFigure) {
    ASSERT_TRUE(start(true)) << "no sync with the virtual mixer";
    ASSERT_TRUE(lamps_reach({8, 21}, {}));
    const ParamId on = bank_param(0, 0, PARAM_ON);
    std::vector<double> ms;
    for (int i = 0; i < 100; ++i) {
        const bool lit_after = param_get(on) != 0;  // muting lights the lamp
        const auto t0 = SteadyClock::now();
        ASSERT_GT(sim_panel_key(sim, 17), 0);
        ASSERT_TRUE(run_until([&] { return sim_panel_lamp(sim, 37) == lit_after; }, 3000)) << i;
        ms.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    printf("panel: key to lamp frame over %zu presses: median %.1f ms, worst %.1f ms\n", ms.size(), ms[ms.size() / 2],
           ms.back());
}

}  // namespace
