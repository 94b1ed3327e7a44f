// Home page, bank page and overview page: bank loading, strip adaptation,
// selection, the parameter write of every element, the phantom confirmation,
// the MAIN box, names, and the tab row.
#include <cstring>
#include <string>
#include <vector>

#include "display/value_format.h"
#include "pages_fixture.h"
#include "panel/panel_lamps.h"
#include "param/ui_hooks.h"
#include "pages/edit/edit_cont.h"
#include "pages/edit/edit_output.h"
#include "protocol/link_hooks.h"
#include "widgets/bank_strip.h"
#include "widgets/channel_strip.h"
#include "widgets/eq_curve.h"
#include "widgets/level_meter.h"
#include "widgets/mini_strip.h"
#include "widgets/sends_panel.h"

namespace {

// Instances count from zero while the labels count from one: in_id(4, 10) is number 10 of the
// strip titled CH5. For inputs the instance is also the slot, which is why some tests pass a plain
// 2 or 30 as the slot.
ParamId in_id(int instance, int number) { return param_id_of(BLOCK_INPUT, instance, number); }
// Buses count from zero too: instance 4 is AUX5, and its slot is 38 + 4. Instances 16 and 17 are
// LEFT and RIGHT, at slots 54 and 55.
ParamId bus_id(int instance, int number) { return param_id_of(BLOCK_BUS, instance, number); }

// Checks the state that start-up alone leaves behind, before any tap. The other tests build on it,
// for example when they count on bank 0 being the current one.
TEST_F(PagesTest, StartsOnTheFirstBankWithItsTabSelected) {
    EXPECT_EQ(test_root_page_type(), PAGE_HOME);
    EXPECT_EQ(pages_home_shown_type(), PAGE_BRIEF_CONT);
    EXPECT_EQ(pages_brief_shown_type(), PAGE_BRIEF_CHANNEL);
    EXPECT_EQ(brief_channel_bank_shown(), 0);
    EXPECT_TRUE(brief_cont_tab(0)->is_checked());
    for (int t = 1; t < BRIEF_TAB_COUNT; ++t) EXPECT_FALSE(brief_cont_tab(t)->is_checked()) << t;
    // The bridge is one widget that moves to the bottom area of the page being shown, so its
    // parent tells which page holds it. Later tests use the same check after a page switch.
    EXPECT_EQ(bridge_root()->parentWidget(), brief_channel_bottom());
    EXPECT_EQ(brief_channel_bottom()->height(), 180);
}

// One bank and what it should hold. The order list may be a sample: its entries are looked up by
// slot, and only bank 2 lists each used strip, so only there is the position compared as well.
struct BankCase {
    int bank;
    int used;
    std::vector<std::pair<int, int>> order;  // (block, instance) of strips 0..
    int second_row_first;                    // strip index that starts row 2, -1 none
};

TEST_F(PagesTest, BankLoadingSortsByTypeAndStartsTheSecondTypeOnRowTwo) {
    const BankCase cases[] = {
        {0, 14, {{1, 0}, {1, 6}, {1, 7}, {1, 13}}, -1},
        {1, 14, {{1, 14}, {1, 27}}, -1},
        {2, 9, {{1, 28}, {1, 29}, {1, 30}, {1, 31}, {1, 32}, {2, 0}, {2, 1}, {2, 2}, {2, 3}}, 5},
        {3, 14, {{3, 0}, {3, 13}}, -1},
    };
    for (const auto& c : cases) {
        show_bank(c.bank);
        ASSERT_EQ(brief_channel_bank_shown(), c.bank);
        int used = 0;
        for (int i = 0; i < 14; ++i) {
            BankStripInfo info = brief_channel_strip_info(i);
            // isHidden() reads the widget's own hidden flag, so the result does not depend on
            // whether the parent window is on screen.
            EXPECT_EQ(!brief_channel_strip(i)->isHidden(), info.used) << c.bank << ":" << i;
            used += info.used;
        }
        EXPECT_EQ(used, c.used) << c.bank;
        for (auto [block, instance] : c.order) {
            int i = brief_channel_strip_of_slot(slot_of(block, instance));
            // The lookup gives -1 for a slot that the bank does not show. The test has to stop
            // here then, because i is used as a strip index just below.
            ASSERT_GE(i, 0) << c.bank << " " << block << "/" << instance;
            EXPECT_EQ(brief_channel_strip_info(i).block, block);
            EXPECT_EQ(brief_channel_strip_info(i).instance, instance);
        }
        // Bank 2 is the mixed one: inputs 28 to 32 take strips 0 to 4 and FX 0 to 3 take strips 5
        // to 8, which makes the nine used strips.
        if (c.bank == 2) {
            for (int i = 0; i < 9; ++i) {
                auto info = brief_channel_strip_info(i);
                EXPECT_EQ(info.block, c.order[i].first) << i;
                EXPECT_EQ(info.instance, c.order[i].second) << i;
            }
            // FX 1 starts the second row in the first column.
            ChannelStrip* first = brief_channel_strip(0);
            // second_row_first is 5 here, the strip of FX 0. The same x as strip 0 puts it in the
            // first column, and a y below the last pixel row of strip 0 puts it in a lower row,
            // although the first row still has free columns.
            ChannelStrip* fx = brief_channel_strip(c.second_row_first);
            EXPECT_EQ(fx->x(), first->x());
            EXPECT_GT(fx->y(), first->y() + first->height() - 1);
            EXPECT_EQ(brief_channel_strip_of_slot(33), -1);  // input 33 is shown through DIGI
        }
    }
}

// The flags say which parts a strip should show for its block, and bells is the number of bells in
// its EQ curve. Mute and main have no flag because the loop expects them in each case.
struct AdaptCase {
    const char* what;
    int bank;
    int block, instance;
    bool gain, c_lamp, phantom, pan, comp, meter2;
    int bells;
};

// The order of the cases matters. Strips are addressed by position, so position 0 holds bus 0 in
// bank 3 and then input 0 in the last case: parts hidden for the bus have to come back, and the
// bell count has to drop from 7 to 4.
TEST_F(PagesTest, StripsAdaptToTheirBlock) {
    const AdaptCase cases[] = {
        {"input", 0, BLOCK_INPUT, 3, true, true, true, true, false, false, 4},
        {"DIGI", 2, BLOCK_INPUT, 32, false, true, false, true, false, true, 4},
        {"FX", 2, BLOCK_FX, 1, false, false, false, false, false, false, 4},
        {"input where DIGI was", 0, BLOCK_INPUT, 8, true, true, true, true, false, false, 4},
        {"bus", 3, BLOCK_BUS, 5, false, false, false, false, true, false, 7},
        {"input after bus", 0, BLOCK_INPUT, 0, true, true, true, true, false, false, 4},
    };
    for (const auto& c : cases) {
        show_bank(c.bank);
        int i = brief_channel_strip_of_slot(slot_of(c.block, c.instance));
        ASSERT_GE(i, 0) << c.what;
        EXPECT_EQ(brief_channel_strip_part_visible(i, "gain"), c.gain) << c.what;
        EXPECT_EQ(brief_channel_strip_part_visible(i, "c_lamp"), c.c_lamp) << c.what;
        EXPECT_EQ(brief_channel_strip_part_visible(i, "48v"), c.phantom) << c.what;
        EXPECT_EQ(brief_channel_strip_part_visible(i, "pan"), c.pan) << c.what;
        EXPECT_EQ(brief_channel_strip_part_visible(i, "comp"), c.comp) << c.what;
        EXPECT_EQ(brief_channel_strip_part_visible(i, "meter2"), c.meter2) << c.what;
        EXPECT_TRUE(brief_channel_strip_part_visible(i, "mute")) << c.what;
        EXPECT_TRUE(brief_channel_strip_part_visible(i, "main")) << c.what;
        EXPECT_EQ(brief_channel_strip(i)->eq_curve()->bell_count(), c.bells) << c.what;
        // The limit is on the maximum height, so a layout cannot stretch the curve past 90 pixels
        // in strips that show fewer parts.
        EXPECT_LE(brief_channel_strip(i)->eq_curve()->maximumHeight(), 90) << c.what;
    }
}

TEST_F(PagesTest, DcaBankShowsTheDcaColumnAndHidesTheSends) {
    // Only DCA instance 2 gets a name. Instance 7 is left alone to show the default, which counts
    // from one: DCA8.
    name_set(slot_of(BLOCK_DCA, 2), "Drums");
    show_bank(4);
    EXPECT_TRUE(brief_channel_grid()->isHidden());
    EXPECT_FALSE(brief_channel_dca_column()->isHidden());
    EXPECT_TRUE(brief_channel_sends()->isHidden());
    EXPECT_EQ(brief_channel_dca(2)->name_label()->text(), "Drums");
    EXPECT_EQ(brief_channel_dca(7)->name_label()->text(), "DCA8");
    // A DCA strip is switched with its off button instead, which DcaStripsWriteOffAndFader covers.
    EXPECT_TRUE(brief_channel_dca(0)->mute_button()->isHidden());
    EXPECT_TRUE(brief_channel_dca(0)->solo_button()->isHidden());
    // Going back to an input bank must undo all three changes, or the grid would stay hidden
    // behind the DCA column.
    show_bank(0);
    EXPECT_FALSE(brief_channel_grid()->isHidden());
    EXPECT_TRUE(brief_channel_dca_column()->isHidden());
    EXPECT_FALSE(brief_channel_sends()->isHidden());
}

TEST_F(PagesTest, SelectionChecksTheLinkedPartnerAndTitlesThePair) {
    name_set(0, "Kick");
    name_set(1, "Snare");
    // One bit stands for a pair of neighbours: bit 0 links instances 0 and 1, and bit 1, used as
    // 0x0002 in another test, links 2 and 3.
    param_set(ID_INPUT_LINKS, 0x0001);  // inputs 1 and 2
    show_bank(0);
    // The second half of the pair is tapped on purpose: the title must still read in channel
    // order, Kick before Snare.
    tap(brief_channel_strip(1));
    EXPECT_TRUE(brief_channel_strip(0)->is_checked());
    EXPECT_TRUE(brief_channel_strip(1)->is_checked());
    EXPECT_EQ(brief_channel_sends_title(), "Kick/Snare");
    tap(brief_channel_strip(4));
    EXPECT_EQ(brief_channel_sends_title(), "CH5");
    EXPECT_FALSE(brief_channel_strip(0)->is_checked());
    EXPECT_FALSE(brief_channel_strip(1)->is_checked());
    EXPECT_TRUE(brief_channel_strip(4)->is_checked());
    // Unlinking while the pair is selected re-runs the selection.
    tap(brief_channel_strip(0));
    EXPECT_TRUE(brief_channel_strip(1)->is_checked());
    param_set(ID_INPUT_LINKS, 0);
    // The strip that was tapped keeps the selection and its former partner loses it, without
    // another tap.
    EXPECT_TRUE(brief_channel_strip(0)->is_checked());
    EXPECT_FALSE(brief_channel_strip(1)->is_checked());
}

// The selection is kept per bank: strip 3 in bank 0 and strip 6 in bank 1 do not disturb each
// other. A bank that has not been touched starts on strip 0.
TEST_F(PagesTest, EachBankRemembersItsSelection) {
    show_bank(0);
    tap(brief_channel_strip(3));
    show_bank(1);
    EXPECT_TRUE(brief_channel_strip(0)->is_checked());  // first strip by default
    tap(brief_channel_strip(6));
    show_bank(0);
    EXPECT_TRUE(brief_channel_strip(3)->is_checked());
    EXPECT_FALSE(brief_channel_strip(0)->is_checked());
    show_bank(1);
    EXPECT_TRUE(brief_channel_strip(6)->is_checked());
    // A slot argument wins over the remembered strip.
    show_slot(20);
    EXPECT_EQ(brief_channel_bank_shown(), 1);
    EXPECT_TRUE(brief_channel_strip(6)->is_checked());  // input 21 is strip 6 of bank 1
    // Slot 42 is bus 4, so strip 4 of bank 3. That bank has no remembered strip yet and would fall
    // back to strip 0, so a checked strip 4 can only come from the slot argument.
    show_slot(38 + 4);                             // AUX5
    EXPECT_EQ(brief_channel_bank_shown(), 3);
    EXPECT_TRUE(brief_cont_tab(3)->is_checked());
    EXPECT_TRUE(brief_channel_strip(4)->is_checked());
    EXPECT_TRUE(brief_channel_sends()->isHidden());  // buses have no sends panel
}

TEST_F(PagesTest, SendsPanelFollowsTheSelectedStripOnly) {
    show_bank(0);
    tap(brief_channel_strip(2));
    SendsPanel* sends = brief_channel_sends();
    // The AUX sends of an input start at number 13, so 13 + 2 is the send to AUX3, which is bar 2
    // of the AUX group.
    const ParamId aux3_of_ch3 = in_id(2, 13 + 2);
    param_set(aux3_of_ch3, 1200);
    // The bar holds the position derived from the value, not the raw 1200, so the two sides are
    // compared through param_position().
    EXPECT_EQ(sends->bar_value(SENDS_AUX, 2), param_position(aux3_of_ch3));
    const int before = sends->bar_value(SENDS_AUX, 2);
    // Same send number, but of input instance 5. The panel has to compare the instance as well as
    // the number, or this 0 would move the bar of the selected strip.
    param_set(in_id(5, 13 + 2), 0);  // another strip's send: ignored
    EXPECT_EQ(sends->bar_value(SENDS_AUX, 2), before);
}

// One tap: before is put in as if the mixer had sent it, the element is tapped, and expect is the
// raw value that must be stored afterwards.
struct ElementCase {
    const char* what;
    int element;  // CHANNEL_STRIP_*
    ParamId id;
    uint16_t before;
    uint16_t expect;
};

// Covers the buttons through the table and then the fader by a drag. In both parts the stored
// value and the write mark are checked, since a changed value without a mark would not show that
// it is due to go to the mixer.
TEST_F(PagesTest, EveryStripElementWritesItsParameter) {
    const ElementCase cases[] = {
        {"M mutes", CHANNEL_STRIP_MUTE, in_id(4, 10), 1, 0},
        {"M unmutes", CHANNEL_STRIP_MUTE, in_id(4, 10), 0, 1},
        {"S on", CHANNEL_STRIP_MAIN, in_id(4, 31), 0, 1200},
        {"S off keeps the flag", CHANNEL_STRIP_MAIN, in_id(4, 31), 0x8000 | 1200, 0x8000},
        {"48v off needs no confirmation", CHANNEL_STRIP_PHANTOM, in_id(4, 1), 1, 0},
    };
    show_bank(0);
    ChannelStrip* s = brief_channel_strip(4);
    for (const auto& c : cases) {
        incoming(c.id, c.before);
        // Clears marks left by earlier steps, so that a mark found after the tap was made by the
        // tap. It has to come after incoming() and before tap().
        clear_writes();
        // An element that is neither mute nor main falls through to the phantom button, so a new
        // kind of element in the table needs its own branch here.
        Button* b = c.element == CHANNEL_STRIP_MUTE   ? s->mute_button()
                    : c.element == CHANNEL_STRIP_MAIN ? s->main_button()
                                                      : s->phantom_button();
        tap(b);
        EXPECT_EQ(param_get(c.id), c.expect) << c.what;
        EXPECT_TRUE(write_marked(c.id)) << c.what;
    }
    // The shown state follows the value: "M" lit while the channel is off.
    incoming(in_id(4, 10), 1);
    tap(s->mute_button());
    EXPECT_TRUE(s->mute_button()->is_checked());
    // The tap stored 0 and lit the button. A 1 from the mixer must put it out again, so the lamp
    // follows the value and not the last touch.
    incoming(in_id(4, 10), 1);
    EXPECT_FALSE(s->mute_button()->is_checked());
    // The fader writes the level of its new position.
    clear_writes();
    drag_fader(s->fader(), 800);  // 0 dB on the fader ladder
    EXPECT_TRUE(write_marked(in_id(4, 12)));
    // The expected raw value is worked out from where the fader ended up, which makes this check
    // exact whatever pixel the drag reached.
    EXPECT_EQ(param_get(in_id(4, 12)), uint16_t(display_to_raw(15, s->fader()->value())));
    // A drag ends on a whole pixel, so the level is only close to 0 dB; the tolerance of 0.6 dB
    // allows for that.
    EXPECT_NEAR(raw_to_display(15, param_get(in_id(4, 12))), 0.0, 0.6);
    // The label is compared with the text of the stored value, so it has to agree with what is
    // written and not just with the knob.
    EXPECT_EQ(s->db_label()->text(), QString::fromUtf8(format_value(15, param_get(in_id(4, 12)))));
}

TEST_F(PagesTest, LinkedInputsWriteBothHalves) {
    param_set(ID_INPUT_LINKS, 0x0002);  // inputs 3 and 4
    show_bank(0);
    // Both halves start at 1 (on), so a half that the tap failed to reach would still read 1
    // below.
    incoming(in_id(2, 10), 1);
    incoming(in_id(3, 10), 1);
    tap(brief_channel_strip(2)->mute_button());
    EXPECT_EQ(param_get(in_id(2, 10)), 0);
    EXPECT_EQ(param_get(in_id(3, 10)), 0);
    // Strip 3 was not tapped: its button has to follow the value that the link wrote for it.
    EXPECT_TRUE(brief_channel_strip(3)->mute_button()->is_checked());
}

// Switching 48v on goes through a question, switching it off does not. Until yes is tapped the
// button stays unchecked, the value stays 0 and no write is marked; the test checks this for the
// button and for the panel key, then for no, yes and a bank change.
TEST_F(PagesTest, PhantomNeedsYesBeforeAnyWrite) {
    show_bank(0);
    ChannelStrip* s = brief_channel_strip(6);
    const ParamId ph = in_id(6, 1);
    incoming(ph, 0);
    clear_writes();
    tap(s->phantom_button());
    EXPECT_FALSE(brief_channel_phantom_overlay()->isHidden());
    EXPECT_FALSE(s->phantom_button()->is_checked());
    EXPECT_EQ(param_get(ph), 0);
    EXPECT_FALSE(write_marked(ph));
    tap(brief_channel_phantom_no());
    EXPECT_TRUE(brief_channel_phantom_overlay()->isHidden());
    EXPECT_EQ(param_get(ph), 0);
    EXPECT_FALSE(write_marked(ph));
    // Key 77 of the panel acts on the selected strip's "48v".
    tap(s);
    brief_channel_panel_key(nullptr, 77);
    EXPECT_FALSE(brief_channel_phantom_overlay()->isHidden());
    EXPECT_FALSE(write_marked(ph));
    tap(brief_channel_phantom_yes());
    EXPECT_TRUE(brief_channel_phantom_overlay()->isHidden());
    EXPECT_EQ(param_get(ph), 1);
    EXPECT_TRUE(write_marked(ph));
    EXPECT_TRUE(s->phantom_button()->is_checked());
    // A bank change forgets a pending confirmation.
    incoming(ph, 0);
    tap(s->phantom_button());
    show_bank(1);
    EXPECT_TRUE(brief_channel_phantom_overlay()->isHidden());
    EXPECT_EQ(param_get(ph), 0);
}

// Linking copies LEFT to RIGHT once and then mirrors writes for as long as the link lasts. The two
// faders start apart, at 1100 and 700, so the result shows the direction of the copy.
TEST_F(PagesTest, LinkLeftRightCopiesLeftBeforeLinking) {
    show_bank(0);
    param_set(bus_id(16, 72), 1100);
    param_set(bus_id(17, 72), 700);
    param_set(bus_id(16, 78), 0);
    // The main send is a pair of values per side, and the sides are crossed: LEFT uses the first
    // of its pair and RIGHT the second. A copy from number to number would put LEFT's level into
    // the wrong half of RIGHT.
    param_set(ID_LEFT_MAIN_SEND, 0x8000 | 1200);
    param_set(ID_RIGHT_MAIN_SEND, 1200);
    // Membership in a mute group is not a bus parameter like the others, so its copy is checked
    // separately, with group 2.
    set_mute_member(2, slot_of(BLOCK_BUS, 16), true);
    Button* link = brief_channel_main_link();
    tap(link);
    EXPECT_TRUE(link_of(BLOCK_BUS, 16));
    EXPECT_TRUE(link->is_checked());
    EXPECT_EQ(param_get(bus_id(17, 72)), 1100);
    EXPECT_EQ(param_get(bus_id(17, 78)), 0);
    EXPECT_EQ(param_get(ID_RIGHT_MAIN_SEND + 1), 0x8000 | 1200);  // 4722 takes 4612
    EXPECT_EQ(param_get(ID_RIGHT_MAIN_SEND), 0);                   // 4721 cleared
    EXPECT_TRUE(mute_member(2, slot_of(BLOCK_BUS, 17)));
    // Unlinking copies nothing back.
    param_set(bus_id(16, 72), 900);
    tap(link);
    EXPECT_FALSE(link_of(BLOCK_BUS, 16));
    EXPECT_FALSE(link->is_checked());
    EXPECT_EQ(param_get(bus_id(17, 72)), 900);  // written while linked
    param_set(bus_id(16, 72), 800);
    EXPECT_EQ(param_get(bus_id(17, 72)), 900);
}

TEST_F(PagesTest, MainBoxSoloFollowsTheMainSendPairOfEachSide) {
    show_bank(0);
    Button* left = brief_channel_main_solo(0);
    Button* right = brief_channel_main_solo(1);
    // LEFT gets its value with the top bit set and RIGHT without it. Both buttons must light, so
    // the state comes from the level bits and not from the flag.
    incoming(ID_LEFT_MAIN_SEND, 0x8000 | 1200);
    incoming(ID_RIGHT_MAIN_SEND + 1, 1200);
    EXPECT_TRUE(left->is_checked());
    EXPECT_TRUE(right->is_checked());
    // RIGHT shows 4722 (number 85 of bus 17), not 4721.
    incoming(ID_RIGHT_MAIN_SEND, 0);
    EXPECT_TRUE(right->is_checked());
    clear_writes();
    // Switching off clears the level bits only: 0x8000 | 1200 becomes 0x8000. The other half of
    // the pair reads 0 as well.
    tap(left);
    EXPECT_EQ(param_get(ID_LEFT_MAIN_SEND), 0x8000);  // level 0, flag kept
    EXPECT_EQ(param_get(ID_LEFT_MAIN_SEND + 1), 0);
    EXPECT_FALSE(left->is_checked());
    tap(right);
    // Masking off the flag leaves just the level to compare: 0 after the first tap and LEVEL_UNITY
    // after the second.
    EXPECT_EQ(param_get(ID_RIGHT_MAIN_SEND + 1) & LEVEL_MASK, 0);
    EXPECT_EQ(param_get(ID_RIGHT_MAIN_SEND), 0);
    tap(right);
    EXPECT_EQ(param_get(ID_RIGHT_MAIN_SEND + 1) & LEVEL_MASK, LEVEL_UNITY);
    EXPECT_TRUE(right->is_checked());
    // M and the faders.
    incoming(bus_id(17, 74), 1);
    tap(brief_channel_main_mute(1));
    EXPECT_EQ(param_get(bus_id(17, 74)), 0);
    EXPECT_TRUE(brief_channel_main_mute(1)->is_checked());
    drag_fader(brief_channel_main_fader(0), 1000);
    // The top of the travel is +10 dB. The mask keeps the flag bit of the stored value out of the
    // comparison.
    EXPECT_EQ(param_get(ID_LEFT_FADER) & LEVEL_MASK, display_to_raw(15, 10.0));
}

// Uses DCA instance 3, with number 235 for its on state and 236 for its fader. Unlike "M", this
// button is checked while the DCA is on, and its text names the present state.
TEST_F(PagesTest, DcaStripsWriteOffAndFader) {
    show_bank(4);
    MiniStrip* d = brief_channel_dca(3);
    const ParamId off = param_id_of(BLOCK_DCA, 3, 235);
    // The button reads the DCA's state, as in the DCA editor: "OFF" while off.
    incoming(off, 0);
    EXPECT_FALSE(d->off_button()->is_checked());
    EXPECT_EQ(d->off_button()->text(), "OFF");
    tap(d->off_button());
    EXPECT_EQ(param_get(off), 1);
    EXPECT_TRUE(d->off_button()->is_checked());
    EXPECT_EQ(d->off_button()->text(), "ON");
    drag_fader(d->fader(), 800);
    const ParamId fader = param_id_of(BLOCK_DCA, 3, 236);
    EXPECT_TRUE(write_marked(fader));
    EXPECT_NEAR(raw_to_display(15, param_get(fader)), 0.0, 0.6);
    // EDIT opens the channel editor on the DCA.
    tap(d->enter_button());
    EXPECT_EQ(pages_home_shown_type(), PAGE_EDIT_CONT);
    EXPECT_EQ(edit_cont_slot(), slot_of(BLOCK_DCA, 3));
    EXPECT_EQ(edit_cont_caption(), "DCA");
}

// Changes made elsewhere must reach the shown strip without a touch: muted, 48v on, fader at 1200
// and main send at 1200, then the gate lamp and the gain text.
TEST_F(PagesTest, RemoteChangesReachTheStrips) {
    show_bank(0);
    ChannelStrip* s = brief_channel_strip(9);
    struct {
        ParamId id;
        uint16_t value;
    } changes[] = {{in_id(9, 10), 0}, {in_id(9, 1), 1}, {in_id(9, 12), 1200}, {in_id(9, 31), 1200}};
    for (auto c : changes) incoming(c.id, c.value);
    EXPECT_TRUE(s->mute_button()->is_checked());
    EXPECT_TRUE(s->phantom_button()->is_checked());
    EXPECT_TRUE(s->main_button()->is_checked());
    // Raw 1200 is 0 dB. The fader is set from the value and not by a drag, so no pixel rounding
    // comes in and the comparison needs no wide tolerance.
    EXPECT_FLOAT_EQ(s->fader()->value(), 0.0f);
    EXPECT_EQ(s->db_label()->text(), QString::fromUtf8(format_value(15, 1200)));
    incoming(in_id(9, 2), 1);
    EXPECT_TRUE(s->gain_box()->gate());
    incoming(in_id(9, 2), 0);
    EXPECT_FALSE(s->gain_box()->gate());
    // The raw value is made from 12 dB with the parameter's own kind, so the test does not depend
    // on the gain's raw scale.
    incoming(in_id(9, 8), uint16_t(display_to_raw(param_kind(in_id(9, 8)), 12.0)));
    EXPECT_EQ(s->gain_box()->text(), QStringLiteral("GAIN\n12dB"));  // whole decibels, as on the input page
}

TEST_F(PagesTest, NamesFromTheMixerAndByLongPress) {
    show_bank(0);
    // A name from the mixer takes two steps: it is stored first and the hook then tells the pages.
    // The last argument is the length of the text.
    name_store(5, "Vox", 3);
    ui_hooks().name_changed(5, "Vox");
    EXPECT_EQ(brief_channel_strip(5)->name_button()->text(), "Vox");
    ChannelStrip* s = brief_channel_strip(2);
    long_press(s->name_button());
    ASSERT_TRUE(test_text_entry_pending());
    test_text_entry_type("Bass DI");
    EXPECT_STREQ(name_get(2), "Bass DI");
    // A name typed by the user must also be marked for writing to the mixer; changing the local
    // copy and the button is not enough.
    EXPECT_TRUE(tracked_test(param_table().name_write, 2));
    EXPECT_EQ(s->name_button()->text(), "Bass DI");
    EXPECT_EQ(pages_home_shown_type(), PAGE_BRIEF_CONT);  // the long press swallowed the click
    // An empty name gives the default name back.
    long_press(s->name_button());
    test_text_entry_type("");
    EXPECT_STREQ(name_get(2), "CH3");
    EXPECT_EQ(s->name_button()->text(), "CH3");
}

TEST_F(PagesTest, NameClickAndMainLabelOpenTheEditor) {
    show_bank(0);
    tap(brief_channel_strip(2)->name_button());
    EXPECT_EQ(pages_home_shown_type(), PAGE_EDIT_CONT);
    EXPECT_EQ(edit_cont_slot(), 2);
    EXPECT_EQ(edit_cont_name(), "CH3");
    EXPECT_EQ(bridge_root()->parentWidget(), edit_cont_bottom());
    // Close goes back to the bank of the channel.
    tap(edit_cont_close());
    EXPECT_EQ(pages_home_shown_type(), PAGE_BRIEF_CONT);
    EXPECT_EQ(pages_brief_shown_type(), PAGE_BRIEF_CHANNEL);
    // The MAIN label stands for both sides but opens LEFT: slot 54 is 38 + 16, bus instance 16.
    tap(brief_channel_main_label());
    EXPECT_EQ(pages_home_shown_type(), PAGE_EDIT_CONT);
    EXPECT_EQ(edit_cont_slot(), 54);
    EXPECT_EQ(edit_cont_caption(), "OUTPUT");
    EXPECT_EQ(edit_output_current_instance(), 16);
}

TEST_F(PagesTest, TabsOpenTheirPages) {
    show_bank(2);
    tap(brief_cont_tab(BRIEF_TAB_MEDIA));  // the media player
    EXPECT_EQ(pages_brief_shown_type(), PAGE_PLAYER);
    EXPECT_TRUE(brief_cont_tab(BRIEF_TAB_MEDIA)->is_checked());
    tap(brief_cont_tab(BRIEF_TAB_FADER));
    EXPECT_EQ(pages_brief_shown_type(), PAGE_BRIEF_FADER);
    EXPECT_TRUE(brief_cont_tab(BRIEF_TAB_FADER)->is_checked());
    EXPECT_EQ(bridge_root()->parentWidget(), brief_fader_bottom());
    // The settings menu is built in: SYSTEM shows it.
    tap(brief_cont_tab(BRIEF_TAB_SYSTEM));
    EXPECT_EQ(pages_brief_shown_type(), PAGE_SETTING);
    EXPECT_TRUE(brief_cont_tab(BRIEF_TAB_SYSTEM)->is_checked());
    // Tapping a bank tab must leave the settings page and bring the bridge back from the page that
    // held it last.
    show_bank(2);
    EXPECT_EQ(bridge_root()->parentWidget(), brief_channel_bottom());
}

TEST_F(PagesTest, OverviewShowsAndWritesEveryStrip) {
    // Both values arrive before the overview is opened, so the page has to pick up the stored
    // state when it is shown and cannot rely on change notices alone.
    incoming(in_id(30, 10), 0);
    incoming(bus_id(9, 72), 1200);
    tap(brief_cont_tab(BRIEF_TAB_FADER));
    BankStrip* ch31 = brief_fader_strip_of_slot(30);
    BankStrip* aux10 = brief_fader_strip_of_slot(38 + 9);
    // The lookup can return null, and the pointers are used throughout the test. They are fetched
    // once, so paging must keep the same strip widgets alive.
    ASSERT_TRUE(ch31 && aux10);
    EXPECT_TRUE(ch31->mute_button()->is_checked());
    EXPECT_FLOAT_EQ(aux10->fader()->value(), 0.0f);
    EXPECT_EQ(brief_fader_panel(), 0);
    EXPECT_EQ(brief_fader_paging_text(), "CH29-FX-AUX14");
    tap(brief_fader_paging_box());
    EXPECT_EQ(brief_fader_panel(), 1);
    EXPECT_EQ(brief_fader_paging_text(), "CH1-CH28");
    // Paging moves between panels without setting the hidden flag of the single strips.
    EXPECT_FALSE(ch31->isHidden());
    tap(brief_fader_paging_box());
    tap(brief_fader_paging_box());
    // Paging keeps the values.
    EXPECT_TRUE(ch31->mute_button()->is_checked());
    EXPECT_FLOAT_EQ(aux10->fader()->value(), 0.0f);
    // Touches.
    tap(ch31->mute_button());
    EXPECT_EQ(param_get(in_id(30, 10)), 1);
    EXPECT_FALSE(ch31->mute_button()->is_checked());
    clear_writes();
    // The bottom of the travel is -120 dB, the lowest level of the scale; the flag bit is masked
    // off before comparing.
    drag_fader(aux10->fader(), 0);
    EXPECT_TRUE(write_marked(bus_id(9, 72)));
    EXPECT_EQ(param_get(bus_id(9, 72)) & LEVEL_MASK, display_to_raw(15, -120.0));
    tap(aux10->solo_button());
    // For an AUX bus the "S" writes number 84. RIGHT is the exception and uses 85, which the next
    // block checks by giving 84 and 85 opposite values.
    EXPECT_TRUE(level_is_live(param_get(bus_id(9, 84))));
    // RIGHT's "S" follows number 85 of bus 17.
    BankStrip* right = brief_fader_strip_of_slot(55);
    ASSERT_TRUE(right);
    EXPECT_EQ(right->name_button()->text(), "R");
    incoming(ID_RIGHT_MAIN_SEND + 1, 1200);
    incoming(ID_RIGHT_MAIN_SEND, 0);
    EXPECT_TRUE(right->solo_button()->is_checked());
    incoming(ID_RIGHT_MAIN_SEND + 1, 0);
    EXPECT_FALSE(right->solo_button()->is_checked());
    // Names.
    name_store(30, "Keys", 4);
    ui_hooks().name_changed(30, "Keys");
    EXPECT_EQ(ch31->name_button()->text(), "Keys");
    // A name click opens the channel editor on that channel.
    tap(ch31->name_button());
    EXPECT_EQ(pages_home_shown_type(), PAGE_EDIT_CONT);
    EXPECT_EQ(edit_cont_slot(), 30);
    EXPECT_EQ(edit_cont_name(), "Keys");
}

// The hook lambdas in the next test capture nothing, so they count in these globals. The test sets
// both to 0 before it installs the hooks.
int g_led_refreshes = 0;
int g_fader_sends = 0;

// Start-up leaves bank 0 current. Tab 1 is a change, 1 again is not, 4 is. The fader tab is not a
// bank, so bank 4 stays current behind it and tapping 4 again tells nothing; 0 is a change once
// more.
TEST_F(PagesTest, BankTabTellsTheControlSurfaceOnlyWhenTheBankChanges) {
    struct {
        int tab;
        bool told;
    } steps[] = {{1, true}, {1, false}, {4, true}, {BRIEF_TAB_FADER, false}, {4, false}, {0, true}};
    g_led_refreshes = g_fader_sends = 0;
    link_hooks().led_refresh_all = [] { ++g_led_refreshes; };
    link_hooks().panel_faders_send = [] { ++g_fader_sends; };
    for (const auto& step : steps) {
        // Counts are compared with their values before the tap, so a step is judged only by the
        // calls it caused.
        const int leds = g_led_refreshes, faders = g_fader_sends;
        tap(brief_cont_tab(step.tab));
        // Lamps also follow every page switch; the motor faders only a new bank.
        if (step.told) { EXPECT_GE(g_led_refreshes - leds, 1) << step.tab; }
        EXPECT_EQ(g_fader_sends - faders, step.told ? 1 : 0) << step.tab;
        // Tabs below FADER_BANK_COUNT are banks, and the tab index is then also the bank and the
        // layer of the panel. Other tabs leave both alone, so there is nothing to compare.
        if (step.tab < FADER_BANK_COUNT) {
            EXPECT_EQ(brief_current_bank(), step.tab);
            EXPECT_EQ(panel_layer(), step.tab);
        }
    }
    // The hooks outlive the test. Left in place, they would go on counting during the tests that
    // follow.
    link_hooks().led_refresh_all = nullptr;
    link_hooks().panel_faders_send = nullptr;
}

TEST_F(PagesTest, FxAndBusNamesRefreshTheSendRowsWhileAnotherPageIsShown) {
    tap(brief_cont_tab(BRIEF_TAB_FADER));
    // The hook is called directly further down, so the test must stop here if it was not
    // installed.
    ASSERT_NE(link_hooks().bank_names_refresh_later, nullptr);
    EXPECT_FALSE(brief_channel_names_pending());
    // What the link does when a bus name arrives: the name hook reaches the
    // overview only, the bank page is asked for a later refresh.
    name_store(38 + 2, "Drums", 5);
    ui_hooks().name_changed(38 + 2, "Drums");
    link_hooks().bank_names_refresh_later();
    EXPECT_TRUE(brief_channel_names_pending());
    // The tick is run by hand in place of waiting for the delayed refresh; it must use up the
    // pending request.
    brief_channel_names_tick();
    EXPECT_FALSE(brief_channel_names_pending());
}

TEST_F(PagesTest, LinkIconFollowsTheLink) {
    brief_cont_set_online(true);
    EXPECT_TRUE(brief_cont_online_icon());
    brief_cont_set_online(false);
    EXPECT_FALSE(brief_cont_online_icon());
}

}  // namespace

namespace {

// Before the first full read the bank pages hold preset defaults: a veil says
// so, and only every value and every name having come lifts it (the answers
// of a read come in any order: the last identifier may come first).
TEST_F(PagesTest, NoMixerValuesVeilUntilTheFirstFullRead) {
    param_first_read_restart();
    show_bank(0);
    QWidget* veil = brief_channel_no_values_veil();
    ASSERT_NE(veil, nullptr);
    // isVisibleTo() answers whether the veil would show if its parent did, so the check holds even
    // when the window itself is not on screen.
    EXPECT_TRUE(veil->isVisibleTo(veil->parentWidget()));
    EXPECT_EQ(veil->geometry(), veil->parentWidget()->rect());
    // Values of a read still going on keep the veil; a strip below still
    // takes them.
    incoming(in_id(0, PARAM_FADER), 1075);
    EXPECT_TRUE(veil->isVisibleTo(veil->parentWidget()));
    EXPECT_EQ(brief_channel_strip(0)->db_label()->text(), QStringLiteral("-12.5dB"));
    param_read_arrived(PARAM_ID_LAST);
    incoming(PARAM_ID_LAST, param_get(PARAM_ID_LAST));
    EXPECT_TRUE(veil->isVisibleTo(veil->parentWidget())) << "lifted by the last identifier alone";
    // The bound is inclusive because PARAM_ID_LAST is itself an identifier. It is reported a
    // second time here, which must do no harm.
    for (int id = 0; id <= PARAM_ID_LAST; ++id) param_read_arrived(static_cast<ParamId>(id));
    incoming(PARAM_ID_LAST, param_get(PARAM_ID_LAST));
    EXPECT_TRUE(veil->isVisibleTo(veil->parentWidget())) << "lifted before the names came";
    for (int s = 0; s < NAME_SLOT_COUNT; ++s) name_read_arrived(s);
    // The names are marked as arrived one by one above; this notice is what lets the page look
    // again and lift the veil.
    ui_hooks().name_changed(0, name_get(0));
    EXPECT_FALSE(veil->isVisibleTo(veil->parentWidget()));
    // The overview is opened only after the read is complete, so its own veil must already be
    // lifted when the page appears.
    tap(brief_cont_tab(BRIEF_TAB_FADER));
    settle();
    ASSERT_NE(brief_fader_no_values_veil(), nullptr);
    EXPECT_FALSE(brief_fader_no_values_veil()->isVisibleTo(brief_fader_no_values_veil()->parentWidget()));
    // The link dropping later keeps the values: they were the mixer's.
    brief_cont_set_online(false);
    show_bank(0);
    EXPECT_FALSE(veil->isVisibleTo(veil->parentWidget()));
}

TEST_F(PagesTest, TabsKeepTheirPlaceWhenTheLinkGoesAndComes) {
    show_bank(0);
    brief_cont_set_online(true);
    settle();
    const QRect last_tab = brief_cont_tab(BRIEF_TAB_COUNT - 1)->geometry();
    const QRect box = brief_cont_link_box()->geometry();
    // Guards the comparisons below: before a layout has run the rectangles could be empty, and
    // equal empty rectangles would prove nothing.
    ASSERT_GT(last_tab.width(), 0);
    // The link starts online, so each of the three rounds is a real change: off, on, off.
    for (bool online : {false, true, false}) {
        brief_cont_set_online(online);
        // Layout changes are handled through posted events, so these have to run before the
        // geometry is read; otherwise a shift would go unseen.
        settle();
        EXPECT_EQ(brief_cont_tab(BRIEF_TAB_COUNT - 1)->geometry(), last_tab) << online;
        EXPECT_EQ(brief_cont_link_box()->geometry(), box) << online;
    }
}

}  // namespace
