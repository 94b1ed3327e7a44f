// Channel editor on the offscreen window without a link: the container's
// header, tabs and arrows, the shared frame (value dial, sends, group rows,
// renaming, encoder filter), the bus page, and the --page start option.
#include <QSignalSpy>
#include <set>

#include <QImage>

#include "core/i18n.h"
#include "display/value_format.h"
#include "pages/edit/copy_tool_ui.h"
#include "pages/edit/dyn_panel.h"
#include "pages/edit/edit_bank_faders.h"
#include "pages/edit/edit_cont.h"
#include "pages/edit/edit_frame.h"
#include "pages/edit/edit_groups.h"
#include "pages/edit/edit_input.h"
#include "pages/edit/edit_output.h"
#include "pages/edit/edit_thumbs.h"
#include "pages/edit/eq_panel.h"
#include "param/channel_copy.h"
#include "pages_fixture.h"
#include "protocol/link_hooks.h"
#include "panel/panel.h"
#include "shell/page.h"
#include "shell/page_open.h"
#include "widgets/channel_selector.h"
#include "widgets/dynamics_graph.h"
#include "widgets/eq_curve.h"
#include "widgets/mini_strip.h"
#include "widgets/param_tile.h"
#include "widgets/level_meter.h"
#include "widgets/strip_base.h"
#include "widgets/title_bars.h"
#include "window.h"

namespace {

// A bus's slot is 38 plus its instance, so bus 2 is AUX3 at 40, bus 16 is LEFT at 54 and bus 17 is
// RIGHT at 55. The tests open buses by instance but check the header, names and memberships by
// slot.
constexpr int kSlotAux3 = 40, kSlotLeft = 54, kSlotRight = 55;

// The helpers all address the shared output page. frame() returns the same page's frame whichever
// bus is open, so a test that calls open_bus() again goes on working with widgets that now show
// the new bus.
class EditTest : public PagesTest {
protected:
    static void open_bus(int instance) {
        edit_channel(BLOCK_BUS, instance);
        settle();
    }
    static EditFrame* frame() { return edit_output_frame(); }
    static ParamId bus(int instance, int number) { return param_id_of(BLOCK_BUS, instance, number); }
};

// One case or more for each tab, navigated one after another without closing the editor, so each
// step also checks that the previous channel's caption, name, tab and sub-page were replaced.
TEST_F(EditTest, ContainerOpensEveryChannelType) {
    struct {
        int slot;
        const char* caption;
        const char* name;
        int tab;
        int page;  // sub-page shown
    } cases[] = {
        {0, "INPUT", "CH1", 0, PAGE_EDIT_INPUT},      {32, "INPUT", "DIGI", 2, PAGE_EDIT_INPUT},
        {35, "EFFECT", "FX2", 2, PAGE_EDIT_EFX},      {kSlotAux3, "OUTPUT", "AUX3", 3, PAGE_EDIT_OUTPUT},
        {59, "DCA", "DCA4", 4, PAGE_EDIT_DCA},         {kSlotLeft, "OUTPUT", "LEFT", EDIT_CONT_MAIN_TAB, PAGE_EDIT_OUTPUT},
        {kSlotRight, "OUTPUT", "RIGHT", EDIT_CONT_MAIN_TAB, PAGE_EDIT_OUTPUT},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.slot);
        home_navigate(PAGE_EDIT_CONT, c.slot);
        settle();
        EXPECT_EQ(pages_home_shown_type(), PAGE_EDIT_CONT);
        EXPECT_EQ(edit_cont_caption(), c.caption);
        EXPECT_EQ(edit_cont_name(), c.name);
        EXPECT_EQ(edit_cont_selector()->name(), c.name);
        EXPECT_EQ(edit_cont_tab_selected(), c.tab);
        EXPECT_EQ(container_current_type(edit_cont_container()), c.page);
        // The bridge root has to hang under the editor's bottom area after every navigation,
        // whichever sub-page is shown.
        EXPECT_EQ(bridge_root()->parentWidget(), edit_cont_bottom());
    }
    // Slots that map to no block change nothing.
    for (int bad : {52, 64, -1}) {
        // The last good case was RIGHT, so a refused slot must leave both the slot number and the
        // name on RIGHT. Slot 52 would be bus 14, which has no block; 64 and -1 lie outside the
        // slot range.
        home_navigate(PAGE_EDIT_CONT, bad);
        EXPECT_EQ(edit_cont_slot(), kSlotRight);
        EXPECT_EQ(edit_cont_name(), "RIGHT");
    }
}

// Starts from bank 0 so that the change to bank 3, the bank of AUX3, can only come from opening
// the bus.
TEST_F(EditTest, OpeningABankOfAnotherLayerMakesItCurrent) {
    show_bank(0);
    EXPECT_EQ(brief_current_bank(), 0);
    open_bus(2);
    EXPECT_EQ(brief_current_bank(), 3);
    open_bus(16);  // LEFT belongs to no bank: the layer stays
    EXPECT_EQ(brief_current_bank(), 3);
}

TEST_F(EditTest, ThePanelLayerFollowsEveryBankTheEditorMakesCurrent) {
    // The lamps and faders are recomputed by the panel itself (no link here).
    show_bank(0);
    ASSERT_EQ(panel_layer(), 0);
    StripRef r{};
    ASSERT_TRUE(bank_entry(3, 2, &r));
    // Checks the assumption behind the lamp numbers below: AUX3 is entry 2 of bank 3. If the bank
    // layout changes, the test stops here instead of failing on a lamp.
    ASSERT_EQ(slot_of(r.block, r.instance), kSlotAux3);
    open_bus(2);  // AUX3, bank 3
    EXPECT_EQ(brief_current_bank(), 3);
    EXPECT_EQ(panel_layer(), 3);
    // Called directly through the hook, because without a link nothing else in this test asks for
    // the lamps to be recomputed.
    link_hooks().led_refresh_all();
    EXPECT_TRUE(led_get(84 + 2));     // layer 3's lamp
    EXPECT_FALSE(led_get(83));
    // The select lamps are three numbers apart from strip to strip, starting at 35, so entry 2 has
    // lamp 35 + 6 = 41.
    EXPECT_TRUE(led_get(35 + 3 * 2)); // AUX3's select lamp
    // Closing the editor keeps the bank and the layer together.
    tap(edit_cont_close());
    settle();
    EXPECT_EQ(brief_current_bank(), 3);
    EXPECT_EQ(panel_layer(), 3);
    // A bank tab of the editor: panel fader 0 is that bank's first strip.
    open_bus(2);
    tap(edit_cont_tab(4));
    settle();
    EXPECT_EQ(brief_current_bank(), 4);
    EXPECT_EQ(panel_layer(), 4);
    ASSERT_TRUE(bank_entry(4, 0, &r));
    const ParamId first = param_id_of(r.block, r.instance, PARAM_FADER);
    const ParamId ch1 = param_id_of(BLOCK_INPUT, 0, PARAM_FADER);
    const uint16_t ch1_before = param_get(ch1);
    // Clears the marks left by the navigation, so that write_marked() below reports only what the
    // fader event caused.
    clear_writes();
    // CH1 is the first strip of bank 0. If the panel had stayed on the old layer, this event would
    // move CH1 while the screen shows bank 4, which is why CH1's value and write mark are both
    // checked.
    link_hooks().panel_fader_event(0, 1234);
    EXPECT_EQ(param_get(first) & LEVEL_MASK, 1234);
    EXPECT_EQ(param_get(ch1), ch1_before);
    EXPECT_FALSE(write_marked(ch1));
}

// The memory is per tab and follows the arrows too: after the arrow moved LEFT to RIGHT, leaving
// the main tab and coming back must give RIGHT. The selector's signal carries 1 for next and 0 for
// previous, while edit_nav_step() takes 1 and -1.
TEST_F(EditTest, TabsRememberTheirSlotAndArrowsWrap) {
    open_bus(2);
    tap(edit_cont_tab(0));  // never visited: its first entry
    EXPECT_EQ(edit_cont_slot(), 0);
    tap(edit_cont_tab(3));
    EXPECT_EQ(edit_cont_slot(), kSlotAux3);
    tap(edit_cont_tab(EDIT_CONT_MAIN_TAB));
    EXPECT_EQ(edit_cont_slot(), kSlotLeft);
    emit edit_cont_selector()->arrowClicked(1);
    EXPECT_EQ(edit_cont_slot(), kSlotRight);
    tap(edit_cont_tab(1));
    tap(edit_cont_tab(EDIT_CONT_MAIN_TAB));
    EXPECT_EQ(edit_cont_slot(), kSlotRight);
    emit edit_cont_selector()->arrowClicked(1);  // next on RIGHT wraps to input 0
    EXPECT_EQ(edit_cont_slot(), 0);
    emit edit_cont_selector()->arrowClicked(0);  // previous on input 0 wraps to RIGHT
    EXPECT_EQ(edit_cont_slot(), kSlotRight);

    // The walk is not in slot order. It skips 33, goes from the last AUX (51) to the first DCA
    // (56), and reaches LEFT and RIGHT only after DCA 63. A start slot outside the walk, such as
    // 52 or 33, gives 0 in either direction.
    struct {
        int slot, dir, want;
    } steps[] = {{32, 1, 34}, {37, 1, 38}, {51, 1, 56}, {63, 1, kSlotLeft}, {56, -1, 51},
                 {kSlotLeft, -1, 63}, {52, 1, 0}, {33, -1, 0}};
    for (auto& s : steps) EXPECT_EQ(edit_nav_step(s.slot, s.dir), s.want) << s.slot << " " << s.dir;
}

// The bars belong to the container's tabs, not to the page shown, so input, main and DCA levels
// must arrive while AUX3 is open. A bar's index is the strip's place in its tab: CH5 is 4, RIGHT
// is 1 on the main tab.
TEST_F(EditTest, LevelBarsFollowEvenWhileTheBusPageIsShown) {
    open_bus(2);
    const ParamId ch5 = param_id_of(BLOCK_INPUT, 4, PARAM_FADER);
    incoming(ch5, 1200);
    EXPECT_EQ(edit_cont_tab_bars(0)->value(4), param_position(ch5));
    EXPECT_GT(edit_cont_tab_bars(0)->value(4), 0);
    incoming(ch5, 0);
    EXPECT_EQ(edit_cont_tab_bars(0)->value(4), param_position(ch5));
    incoming(bus(17, PARAM_FADER), 1200);
    EXPECT_EQ(edit_cont_tab_bars(EDIT_CONT_MAIN_TAB)->value(1), param_position(bus(17, PARAM_FADER)));
    // A DCA's level is parameter 236 of its block, not PARAM_FADER, so the bars need a separate
    // case for it.
    incoming(param_id_of(BLOCK_DCA, 2, 236), 1200);
    EXPECT_EQ(edit_cont_tab_bars(4)->value(2), param_position(param_id_of(BLOCK_DCA, 2, 236)));
    // Not a level: no bar moves.
    const int before = edit_cont_tab_bars(0)->value(4);
    // Parameter 13 of an input is its send to the first AUX bus. It carries a level-like value,
    // yet it must not be taken for the channel's fader.
    incoming(param_id_of(BLOCK_INPUT, 4, 13), 1200);
    EXPECT_EQ(edit_cont_tab_bars(0)->value(4), before);
}

// The hook is a plain function pointer, so the lambda installed below can't capture anything. The
// set and the previous hook are passed to it through these globals.
std::set<ParamId>* g_seen = nullptr;
void (*g_prev_changed)(ParamId, uint16_t, int) = nullptr;

TEST_F(EditTest, EnterPushesTheFadersOfAllSlots) {
    show_bank(0);
    std::set<ParamId> seen;
    g_seen = &seen;
    g_prev_changed = ui_hooks().param_changed;
    // Records the id and then passes the call on, so the pages still get each change while the
    // test listens.
    ui_hooks().param_changed = [](ParamId id, uint16_t v, int f) {
        g_seen->insert(id);
        g_prev_changed(id, v, f);
    };
    open_bus(0);
    // The hook must be put back before the test ends, because g_seen points to a set on this
    // function's stack.
    ui_hooks().param_changed = g_prev_changed;
    int shown = 0;
    for (int s = 0; s < STRIP_SLOT_COUNT; ++s) {
        StripRef r{};
        // Slots without a block have no fader to push. The count of 62 after the loop keeps this
        // skip honest: if slot_block() began refusing more slots, the loop alone would still pass.
        if (!slot_block(s, &r) || r.block == BLOCK_NONE) continue;
        ++shown;
        EXPECT_TRUE(seen.count(param_id_of(r.block, r.instance, PARAM_FADER))) << "slot " << s;
    }
    EXPECT_EQ(shown, 62);
}

// RIGHT differs from the AUX buses in two ways: it has no bottom bar, and its solo is parameter 85
// instead of 84.
TEST_F(EditTest, RightHidesTheBottomBarAndTakesSoloFrom85) {
    open_bus(2);
    EXPECT_TRUE(frame()->bottom_bar_visible());
    // The faders panel is opened on AUX3 first, because the frame is shared. Without a bottom bar
    // the user could not leave that panel on RIGHT, so opening RIGHT has to fall back to the EQ
    // panel and set both toggles to match.
    tap(frame()->fader_toggle());
    EXPECT_EQ(frame()->visible_panel(), frame()->faders_panel());
    open_bus(17);
    EXPECT_FALSE(frame()->bottom_bar_visible());
    EXPECT_EQ(frame()->visible_panel(), edit_output_eq_index());  // faders panel left
    EXPECT_TRUE(frame()->param_toggle()->is_checked());
    EXPECT_FALSE(frame()->fader_toggle()->is_checked());
    incoming(bus(17, 85), 1200);
    EXPECT_TRUE(frame()->strip()->solo_button()->is_checked());
    incoming(bus(17, 84), 0);  // 84 is not RIGHT's solo
    EXPECT_TRUE(frame()->strip()->solo_button()->is_checked());
    // The solo word holds a level and an off flag in bit 14. The level is still 1200 here, so the
    // button must follow the flag and not just test for a value other than zero.
    incoming(bus(17, 85), 0x4000 | 1200);  // off flag
    EXPECT_FALSE(frame()->strip()->solo_button()->is_checked());
    // AUX buses take it from 84.
    open_bus(2);
    EXPECT_TRUE(frame()->bottom_bar_visible());
    incoming(bus(2, 84), 1200);
    EXPECT_TRUE(frame()->strip()->solo_button()->is_checked());
}

// The parameter says on, the button says mute, so the two are opposite: writing 0 checks the
// button.
TEST_F(EditTest, StripWritesMuteSoloAndTheLevel) {
    open_bus(4);
    const ParamId on = bus(4, PARAM_ON);
    incoming(on, 1);
    tap(frame()->strip()->mute_button());
    EXPECT_EQ(param_get(on), 0);
    EXPECT_TRUE(frame()->strip()->mute_button()->is_checked());
    incoming(bus(4, PARAM_FADER), 1000);
    EXPECT_EQ(frame()->vol_tile()->value_text(), QString::fromUtf8(format_value(15, 1000)));
    // Raw levels near the top run in tenths of a dB below 1200, so 1000 is (1000 - 1200) / 10 =
    // -20 dB.
    EXPECT_FLOAT_EQ(frame()->strip()->fader()->value(), -20.0f);  // bound level follows the mixer
    clear_writes();
    drag_fader(frame()->strip()->fader(), 900);
    EXPECT_TRUE(write_marked(bus(4, PARAM_FADER)));
    EXPECT_NE(param_get(bus(4, PARAM_FADER)), 1000);
}

// The strip's fader moves whatever parameter the dial is bound to. Tapping the delay tile moves
// the binding away from the level, and the tile that is checked shows which one the fader now
// writes.
TEST_F(EditTest, DelayBindsTheDialAndTheEncoderFilterHolds) {
    open_bus(1);
    const ParamId delay = bus(1, 77);
    incoming(delay, 50);
    EXPECT_EQ(edit_output_delay()->value_text(), QString::fromUtf8(format_value(35, 50)));
    tap(edit_output_delay());
    EXPECT_EQ(frame()->dial().id, delay);
    EXPECT_EQ(frame()->dial().scale, DIAL_DELAY);
    EXPECT_TRUE(edit_output_delay()->is_checked());
    EXPECT_FALSE(frame()->vol_tile()->is_checked());
    // The delay is stored in tenths of a millisecond, so raw 50 puts the fader at 5.0.
    EXPECT_FLOAT_EQ(frame()->strip()->fader()->value(), 5.0f);
    drag_fader(frame()->strip()->fader(), 1000);
    EXPECT_EQ(param_get(delay), 400);  // top of the 0.0 .. 40.0 ms steps
    // Encoder 0 steps whatever is bound; encoder 3 only the pass frequencies.
    EXPECT_FALSE(frame()->encoder(3, -1));
    EXPECT_EQ(param_get(delay), 400);
    EXPECT_TRUE(frame()->encoder(0, -1));
    EXPECT_LT(param_get(delay), 400);
    // A panel switch rebinds the level.
    tap(frame()->fader_toggle());
    EXPECT_EQ(frame()->dial().id, bus(1, PARAM_FADER));
    EXPECT_TRUE(frame()->vol_tile()->is_checked());
    EXPECT_FALSE(edit_output_delay()->is_checked());
}

TEST_F(EditTest, PhaseAndThumbnailsFollowTheBus) {
    open_bus(3);
    const ParamId phase = bus(3, 73);
    incoming(phase, 0);
    tap(edit_output_phase());
    EXPECT_EQ(param_get(phase), 1);
    EXPECT_TRUE(edit_output_phase_negative());
    // The threshold is stored as a sign in bit 15 and a size in tenths of a dB: 0x8000 | 300 is
    // -30.0. It is not two's complement. The ratio below is in hundredths, so 400 is 4.0.
    incoming(bus(3, 82), 0x8000 | 300);  // threshold -30 dB
    EXPECT_DOUBLE_EQ(edit_output_comp_thumb_graph()->threshold(), -30.0);
    incoming(bus(3, 79), 400);
    EXPECT_DOUBLE_EQ(edit_output_comp_thumb_graph()->ratio(), 4.0);
    // Each EQ band takes four parameters from 94 on, with the gain second. Band 7 has index 6, so
    // its gain is 94 + 24 + 1 = 119, and the curve's bell(6) must show it.
    incoming(bus(3, 94 + 4 * 6 + 1), 620);  // band 7 gain +12 dB
    EXPECT_NEAR(edit_output_eq_thumb_curve()->bell(6)->gain, 12.0, 0.01);
    incoming(bus(3, 90), 1000);
    EXPECT_NEAR(edit_output_eq_thumb_curve()->high_pass()->freq, 1000.0, 0.5);
    tap(edit_output_comp_thumb());
    EXPECT_EQ(frame()->visible_panel(), edit_output_comp_index());
    tap(edit_output_eq_thumb());
    EXPECT_EQ(frame()->visible_panel(), edit_output_eq_index());
}

// A tap writes the membership at once, while a change from outside only marks the rows as pending.
// The test calls refresh() itself, so it doesn't depend on the timer.
TEST_F(EditTest, GroupRowsWriteMembershipAndRefreshLater) {
    open_bus(2);
    EditGroupRows* g = frame()->groups();
    tap(g->dca_button(2));
    EXPECT_TRUE(dca_member(2, kSlotAux3));
    tap(g->mute_button(5));
    EXPECT_TRUE(mute_member(5, kSlotAux3));
    tap(g->mute_button(5));
    EXPECT_FALSE(mute_member(5, kSlotAux3));
    // Another client's membership change shows after the 50 ms refresh.
    g->refresh();
    EXPECT_FALSE(g->refresh_pending());
    // Membership is one bit per slot in 16-bit words starting at 239. For slot 40 the word is 239
    // + 40 / 16 = 241 and the bit is 40 % 16 = 8.
    const ParamId word = param_id_of(BLOCK_DCA, 6, 239 + kSlotAux3 / 16);
    incoming(word, uint16_t(1u << (kSlotAux3 % 16)));
    EXPECT_TRUE(g->refresh_pending());
    // Still unchecked at this point: the change has been stored, but the button is only updated by
    // the refresh.
    EXPECT_FALSE(g->dca_button(6)->is_checked());
    g->refresh();
    EXPECT_TRUE(g->dca_button(6)->is_checked());
    incoming(5012, 0);  // any mute-group parameter
    EXPECT_TRUE(g->refresh_pending());
    g->refresh();
    incoming(bus(2, 77), 10);  // not a membership
    EXPECT_FALSE(g->refresh_pending());
    // The edges of both ranges. The four words 239 to 242 cover 64 slots of a DCA, and the mute
    // groups take 5012 to 5041; the ids just outside, and the DCA's fader 236, must not cause a
    // refresh.
    struct {
        ParamId id;
        bool concerns;
    } ids[] = {{param_id_of(BLOCK_DCA, 0, 239), true}, {param_id_of(BLOCK_DCA, 7, 242), true},
               {param_id_of(BLOCK_DCA, 0, 236), false}, {5011, false}, {5041, true}, {5042, false}};
    for (auto& c : ids) EXPECT_EQ(edit_groups_concerns(c.id), c.concerns) << c.id;
}

// Buses 0 and 1 are linked, which are slots 38 and 39. Only bus 0 is open, yet a tap must write
// both memberships, or the two halves of the pair would be muted or controlled apart.
TEST_F(EditTest, GroupRowsOfALinkedBusSetBothHalves) {
    set_link_bus(0, true);
    open_bus(0);
    tap(frame()->groups()->mute_button(1));
    EXPECT_TRUE(mute_member(1, 38));
    EXPECT_TRUE(mute_member(1, 39));
    tap(frame()->groups()->dca_button(0));
    EXPECT_TRUE(dca_member(0, 38));
    EXPECT_TRUE(dca_member(0, 39));
}

TEST_F(EditTest, BankFadersShowTheBankOfTheBus) {
    open_bus(5);
    EditBankFaders* bf = frame()->bank_faders();
    EXPECT_EQ(bf->shown(), 14);
    // Slot 43 is AUX6, the sixth strip of the bank, so its index is 5. The 14 strips are the buses
    // 0 to 13.
    EXPECT_EQ(bf->strip_of_slot(38 + 5), 5);
    EXPECT_TRUE(bf->spacer()->isHidden());
    incoming(bus(7, PARAM_ON), 0);
    EXPECT_TRUE(bf->strip(7)->mute_button()->is_checked());
    incoming(bus(7, PARAM_FADER), 1100);
    EXPECT_FLOAT_EQ(bf->strip(7)->fader()->value(), -10.0f);
    // The bank's strips are on the faders panel, so it has to be shown before one of them can be
    // tapped. Bus 7 was switched off above, so the tap turns it on again.
    tap(frame()->fader_toggle());
    clear_writes();
    tap(bf->strip(7)->mute_button());
    EXPECT_EQ(param_get(bus(7, PARAM_ON)), 1);
    // LEFT is in no bank: no strips.
    open_bus(16);
    // The strips left from the AUX bank must go when LEFT is opened, and the spacer takes their
    // place.
    EXPECT_EQ(bf->shown(), 0);
    EXPECT_FALSE(bf->spacer()->isHidden());
}

// One rename has to reach the stored name, the tile, the header and the bank's strip. An empty
// text is not kept as a name: it brings back the default, AUX3.
TEST_F(EditTest, RenameThroughTheFaderTitle) {
    open_bus(2);
    long_press(frame()->vol_tile());
    ASSERT_TRUE(test_text_entry_pending());
    test_text_entry_type("Monitors");
    EXPECT_STREQ(name_get(kSlotAux3), "Monitors");
    EXPECT_EQ(frame()->vol_tile()->title(), "Monitors");
    EXPECT_EQ(edit_cont_name(), "Monitors");
    EXPECT_EQ(frame()->bank_faders()->strip(2)->name_label()->text(), "Monitors");
    long_press(frame()->vol_tile());
    test_text_entry_type("");
    EXPECT_STREQ(name_get(kSlotAux3), "AUX3");
    EXPECT_EQ(edit_cont_name(), "AUX3");
}

// The frame outlives the editor's visit, so its timers have to be stopped on close; they would
// otherwise keep running behind the bank page.
TEST_F(EditTest, LeavingTheEditorStopsTheTimers) {
    open_bus(2);
    EXPECT_TRUE(frame()->timers_running());
    tap(edit_cont_close());
    EXPECT_EQ(pages_home_shown_type(), PAGE_BRIEF_CONT);
    EXPECT_FALSE(frame()->timers_running());
    EXPECT_EQ(brief_current_bank(), 3);  // back to the bank of AUX3
}

TEST_F(EditTest, MetersArePostFaderAndFallBackByTenPerTick) {
    open_bus(2);
    // Set online first, because offline the tick ignores the meter word and only lets the bar
    // fall.
    link_state().online = 1;
    LevelMeter* m = frame()->meter(0);
    const ParamId word = ID_METER_BUSES + 1;  // bus 2: low byte of 2821
    incoming(bus(2, PARAM_FADER), 1200);
    // A meter word holds two buses, one signed byte each. The low byte 0xFA is 250 - 256 = -6, and
    // 0x80 further down is -128.
    param_store(word, 0x00FA);                // -6
    m->set_value(0);
    frame()->meter_tick();
    const int at_unity = m->value();
    EXPECT_EQ(at_unity, 10 * meter_segments(meter_bus_post_fader(-6, 1200)));
    EXPECT_GT(at_unity, 0);
    incoming(bus(2, PARAM_FADER), 900);       // fader at -30 dB
    // Reset to zero before the second reading. The bar falls by only ten a tick, so without this
    // it would still show most of the louder value and hide the effect of the fader.
    m->set_value(0);
    frame()->meter_tick();
    EXPECT_LT(m->value(), at_unity);
    m->set_value(120);
    param_store(word, 0x0080);                // silence
    frame()->meter_tick();
    EXPECT_EQ(m->value(), 110);
    // Offline the last level is no signal: the meter falls to zero by ten a
    // tick, whatever the stale meter word still holds.
    param_store(word, 0x00FA);
    link_state().online = 0;
    for (int expect : {100, 90, 80}) {
        frame()->meter_tick();
        EXPECT_EQ(m->value(), expect);
    }
    // From 80 the bar reaches zero after eight ticks. The two extra ticks check that it stops
    // there and does not go below.
    for (int i = 0; i < 10; ++i) frame()->meter_tick();
    EXPECT_EQ(m->value(), 0);
}

TEST_F(EditTest, HeaderShowsTheOfflineStateAsTheBankPageDoes) {
    open_bus(2);
    QWidget* box = edit_cont_link_box();
    ASSERT_NE(box, nullptr);
    // Offline comes first and last, so both the change to online and the change back are checked.
    const struct {
        bool online;
        bool text_shown;
    } cases[] = {{false, true}, {true, false}, {false, true}};
    for (const auto& c : cases) {
        edit_cont_set_online(c.online);
        settle();
        EXPECT_EQ(edit_cont_online(), c.online);
        EXPECT_EQ(edit_cont_offline_text()->isVisible(), c.text_shown) << c.online;
        EXPECT_EQ(static_cast<ValueLabel*>(edit_cont_offline_text())->text(), QString::fromUtf8(tr("OFFLINE")));
        // The box holds the icon and the whole text, inside the header.
        const QRect text = edit_cont_offline_text()->geometry();
        if (c.text_shown) {
            EXPECT_TRUE(box->rect().contains(text)) << text.x() << "," << text.width();
            // A label squeezed below its size hint would cut the word off even though its
            // rectangle lies inside the box.
            EXPECT_GE(text.width(), edit_cont_offline_text()->sizeHint().width());
        }
        EXPECT_TRUE(box->parentWidget()->rect().contains(box->geometry()));
        // Red box offline, the header's dark box online.
        const QImage img = box->grab().toImage();
        // Samples the box's background close to the right edge at half height. Clearly red means
        // strong red with little green.
        const QColor mid = img.pixelColor(img.width() - 3, img.height() / 2);
        EXPECT_EQ(mid.red() > 200 && mid.green() < 60, !c.online) << mid.name().toStdString();
    }
}

// A frame built for an input channel: send tiles keep their flags.
TEST_F(EditTest, SendTilesKeepTheirTopTwoBits) {
    QWidget host;
    host.resize(1200, 500);
    // This frame belongs to the test and not to the input page, so changes are passed to it by
    // calling param_changed(). The host is its parent and deletes it at the end.
    auto* f = new EditFrame(&host, BLOCK_INPUT, 14, 1);
    f->resize(1200, 500);
    ParamTile* aux1 = f->add_send(13, BLOCK_BUS, 0, 0, 0);
    f->open(0);
    host.show();
    settle();
    const ParamId send = param_id_of(BLOCK_INPUT, 0, 13);
    // The top two bits are flags and the rest is the level, here 700. Both flags are set so that a
    // write which drops either one is noticed.
    param_store(send, 0xC000 | 700);
    f->param_changed(send, param_get(send));
    EXPECT_TRUE(aux1->badge_visible());
    tap(aux1);
    EXPECT_EQ(f->dial().id, send);
    EXPECT_EQ(f->dial().kind, 16);
    drag_fader(f->strip()->fader(), 1000);
    EXPECT_EQ(param_get(send) & 0xC000, 0xC000);
    EXPECT_NE(param_get(send) & LEVEL_MASK, 700);
    const uint16_t level = param_get(send) & LEVEL_MASK;
    long_press(aux1);  // flips bit 15 only
    // From 0xC000 the long press clears bit 15 and leaves bit 14, which gives 0x4000 with the
    // level as it was. The badge follows bit 15.
    EXPECT_EQ(param_get(send), uint16_t(0x4000 | level));
    f->param_changed(send, param_get(send));
    EXPECT_FALSE(aux1->badge_visible());
    EXPECT_EQ(aux1->title(), "AUX1");
}

TEST_F(EditTest, JumpShowsThePanelAndSelectsTheControl) {
    open_bus(2);
    // Starts from the faders panel, so that the first jump really has to switch the panel.
    tap(frame()->fader_toggle());
    EXPECT_TRUE(edit_output_jump(87));
    EXPECT_EQ(frame()->visible_panel(), edit_output_eq_index());
    EXPECT_TRUE(edit_output_jump(78));
    EXPECT_EQ(frame()->visible_panel(), edit_output_comp_index());
    struct {
        int number, panel, kind;
        DialScale scale;
    } jumps[] = {{82, edit_output_comp_index(), 10, DIAL_LADDER}, {79, edit_output_comp_index(), 12, DIAL_LADDER},
                 {80, edit_output_comp_index(), 11, DIAL_LINEAR}, {81, edit_output_comp_index(), 13, DIAL_LINEAR},
                 {90, edit_output_eq_index(), 19, DIAL_LADDER}, {92, edit_output_eq_index(), 20, DIAL_LADDER},
                 {118, edit_output_eq_index(), 21, DIAL_LADDER}};
    for (auto& j : jumps) {
        SCOPED_TRACE(j.number);
        EXPECT_TRUE(edit_output_jump(j.number));
        EXPECT_EQ(frame()->visible_panel(), j.panel);
        EXPECT_EQ(frame()->dial().id, bus(2, j.number));
        EXPECT_EQ(frame()->dial().kind, j.kind);
        EXPECT_EQ(frame()->dial().scale, j.scale);
        EXPECT_TRUE(frame()->selected_control()->is_checked());
    }
    // Parameter 73 is the phase, which is no target for a jump. The call reports false and the
    // open bus stays.
    EXPECT_FALSE(edit_output_jump(73));
    EXPECT_EQ(edit_output_current_instance(), 2);
}

// Each encoder serves one group of parameters and acts only when the bound one belongs to it: 3
// the pass frequencies 90 and 92, 4 the band frequencies such as 94 and 118, 5 the compressor's 82
// and 79. Encoder 0 takes whatever is bound.
TEST_F(EditTest, EncodersStepOnlyTheirParameters) {
    open_bus(2);
    struct {
        int bound, encoder;
        bool steps;
    } cases[] = {{90, 3, true}, {92, 3, true}, {94, 3, false}, {94, 4, true}, {118, 4, true}, {95, 4, false},
                 {82, 5, true}, {79, 5, true}, {83, 5, false}, {90, 5, false}, {95, 0, true}, {83, 0, true}};
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bound << " on encoder " << c.encoder);
        // The button is looked up on the panel that owns it: parameters from 87 on are on the EQ
        // panel, lower ones on the compressor panel.
        PressWidget* control = c.bound >= 87 ? static_cast<PressWidget*>(edit_output_eq_panel()->button_of(c.bound))
                                             : static_cast<PressWidget*>(edit_output_comp_panel()->button_of(c.bound));
        ASSERT_TRUE(control);
        frame()->select_control(control);
        const ParamId id = bus(2, c.bound);
        // Starting each case from the default keeps the steps of one case out of the next, since
        // 90, 94, 95 and 83 occur more than once.
        incoming(id, param_default(id));
        const uint16_t before = param_get(id);
        EXPECT_EQ(frame()->encoder(c.encoder, 1), c.steps);
        if (!c.steps) { EXPECT_EQ(param_get(id), before); }
    }
    // The panel's value button moves the fader through the dial.
    frame()->select_control(edit_output_eq_panel()->button_of(95));
    drag_fader(frame()->strip()->fader(), 1000);
    EXPECT_NEAR(raw_to_display(22, param_get(bus(2, 95))), 12.0, 0.01);
}

TEST_F(EditTest, CopyAndPasteBetweenBuses) {
    // The pending copy is kept outside the page and would carry over between tests, so it is
    // cleared at the start and again at the end.
    copy_reset();
    open_bus(2);
    incoming(bus(2, 77), 123);
    tap(frame()->copy_button());
    int type = 0, inst = 0;
    ASSERT_TRUE(copy_pending(&type, &inst));
    EXPECT_EQ(type, BLOCK_BUS);
    EXPECT_EQ(inst, 2);
    // A paste onto the source must leave the copy pending. Only the paste on another bus uses it
    // up, as the check after bus 5 shows.
    tap(frame()->paste_button());  // onto itself: nothing
    EXPECT_TRUE(copy_pending(&type, &inst));
    open_bus(5);
    tap(frame()->paste_button());
    EXPECT_EQ(param_get(bus(5, 77)), 123);
    EXPECT_FALSE(copy_pending(&type, &inst));
    // COPY twice on the same bus cancels; the control panel's keys do the same.
    tap(frame()->copy_button());
    tap(frame()->copy_button());
    EXPECT_FALSE(copy_pending(&type, &inst));
    // Key 62 acts as COPY and key 65 as PASTE. On RIGHT the paste key must do nothing, so the copy
    // taken from bus 5 is still pending afterwards.
    edit_output_panel_key(nullptr, 62);
    EXPECT_TRUE(copy_pending(&type, &inst));
    open_bus(17);
    edit_output_panel_key(nullptr, 65);  // RIGHT has no PASTE
    EXPECT_TRUE(copy_pending(&type, &inst));
    copy_reset();
}

// The armed copy's badge sits on the COPY button: it hides no send tile (the
// top-right corner it had covered the AUX4 tile's title and the settings'
// close button), it stays through every blink, and a touch on it is a touch
// on COPY.
TEST_F(EditTest, TheArmedCopyBadgeSitsOnCopyAndStaysThroughTheBlink) {
    copy_reset();
    edit_channel(BLOCK_INPUT, 0);
    settle();
    EditFrame* frame = edit_input_frame();
    tap(frame->copy_button());
    ASSERT_TRUE(copy_pending(nullptr, nullptr));
    QWidget* badge = copy_ui_badge();
    ASSERT_NE(badge, nullptr);
    QWidget* copy = frame->copy_button();
    // Twelve steps of 100 ms take the clock through 1.2 seconds. The clock is advanced by hand,
    // but the badge runs on a real timer, so each step also waits for the event loop.
    for (int tick = 0; tick < 12; ++tick) {
        clock_advance_ms(100);
        copy_tick();
        QTest::qWait(120);  // the badge's own tick follows the page
        SCOPED_TRACE(tick);
        ASSERT_TRUE(badge->isVisible()) << "nothing shows the armed copy";
        // Badge and button may have different parents, so the button's rectangle is mapped into
        // the coordinates of the badge's parent before the two are compared.
        const QRect on = QRect(copy->mapTo(badge->parentWidget(), QPoint(0, 0)), copy->size());
        EXPECT_EQ(badge->geometry(), on);
    }
    int tiles = 0;
    for (ParamTile* t : frame->findChildren<ParamTile*>()) {
        if (!t->isVisible()) continue;
        ++tiles;
        const QRect tile(t->mapTo(badge->parentWidget(), QPoint(0, 0)), t->size());
        EXPECT_FALSE(badge->geometry().intersects(tile)) << "a tile is covered";
    }
    // Without enough visible tiles the loop above would pass while checking nothing.
    EXPECT_GT(tiles, 10);
    tap(badge);  // on COPY: the copy is cancelled
    EXPECT_FALSE(copy_pending(nullptr, nullptr));
    copy_reset();
}

// The PEQ thumbnail is small: the frame, the decades and the labelled gains
// only (a line at every grid mark made it a dense grid), and the curve's own
// line shows even a flat curve.
TEST_F(EditTest, ThePeqThumbnailShowsTheCurveOverAFewLines) {
    open_bus(2);
    EqCurve* c = edit_output_eq_thumb_curve();
    ASSERT_NE(c, nullptr);
    settle();
    const QImage img = driver_window()->grab(QRect(c->mapTo(driver_window(), QPoint(0, 0)), c->size())).toImage();
    const int y = c->height() / 4;  // clear of the 0 dB line and of the curve
    int lines = 0;
    bool on = false;
    // The background is read a few pixels off the scan row and off the centre column, and the scan
    // compares each pixel's brightness with it.
    const int bg = qGray(img.pixel(c->width() / 2 + 3, y + 3));
    for (int x = 0; x < img.width(); ++x) {
        const bool lit = std::abs(qGray(img.pixel(x, y)) - bg) > 12;
        // Counts only the change from dark to lit, so a vertical line several pixels wide counts
        // once.
        if (lit && !on) ++lines;
        on = lit;
    }
    EXPECT_LE(lines, 6) << "a dense grid";
    // The flat curve's line at 0 dB, across the middle.
    int curve = 0;
    // Looks down a single column through the middle third, where a flat curve runs, and counts
    // strongly blue pixels. The column at a third of the width is enough, as a flat curve crosses
    // every column.
    for (int yy = c->height() / 3; yy < 2 * c->height() / 3; ++yy)
        curve += qBlue(img.pixel(c->width() / 3, yy)) > 150;
    EXPECT_GT(curve, 0) << "no curve to see";
}

TEST_F(EditTest, PageOptionParsesChecksAndOpens) {
    // A name alone means argument 0, and a negative argument is allowed. An empty name, a colon
    // with no number, text after the number and a null pointer are refused.
    struct {
        const char* text;
        bool ok;
        const char* name;
        int arg;
    } cases[] = {{"edit_cont:2", true, "edit_cont", 2}, {"set_scene", true, "set_scene", 0},
                 {"edit_output:-1", true, "edit_output", -1}, {"", false, "", 0}, {":3", false, "", 0},
                 {"edit_cont:", false, "", 0}, {"edit_cont:2x", false, "", 0}, {nullptr, false, "", 0}};
    for (auto& s : cases) {
        std::string name;
        // Preset to 99 so that the argument 0 for a bare name has to be written by the parser.
        int32_t arg = 99;
        EXPECT_EQ(page_spec_parse(s.text, &name, &arg), s.ok) << (s.text ? s.text : "null");
        if (s.ok) {
            EXPECT_EQ(name, s.name);
            EXPECT_EQ(arg, s.arg);
        }
    }
    // A null result means the page can be opened; otherwise the result is the text of the error.
    EXPECT_EQ(page_open_check("edit_cont"), nullptr);
    EXPECT_EQ(page_open_check("edit_output"), nullptr);
    EXPECT_EQ(page_open_check("brief_fader"), nullptr);
    EXPECT_STREQ(page_open_check("no_such_page"), "unknown page name");
    EXPECT_EQ(page_open_check("edit_input"), nullptr);
    EXPECT_EQ(page_open_check("set_sys"), nullptr);  // built: the system pages
    EXPECT_TRUE(page_open_by_name("edit_input", 0));
    // The name passes the check but the argument does not: 34 is the first effect slot, not an
    // input, so opening has to fail.
    EXPECT_FALSE(page_open_by_name("edit_input", 34));

    // The argument depends on the page: edit_output takes a bus instance, so 17 leads to slot 55,
    // while edit_cont below takes the slot itself.
    EXPECT_TRUE(page_open_by_name("edit_output", 17));
    EXPECT_EQ(edit_cont_slot(), kSlotRight);
    EXPECT_EQ(edit_output_current_instance(), 17);
    EXPECT_FALSE(page_open_by_name("edit_output", 15));  // no such bus
    EXPECT_TRUE(page_open_by_name("edit_cont", 2));
    EXPECT_EQ(edit_cont_slot(), 2);
    EXPECT_EQ(container_current_type(edit_cont_container()), PAGE_EDIT_INPUT);
    EXPECT_EQ(edit_input_current_instance(), 2);
    EXPECT_TRUE(page_open_by_name("brief_fader", 0));
    EXPECT_EQ(pages_brief_shown_type(), PAGE_BRIEF_FADER);
    EXPECT_TRUE(page_open_by_name("brief_cont", 2));
    EXPECT_EQ(brief_channel_bank_shown(), 2);
}

}  // namespace
