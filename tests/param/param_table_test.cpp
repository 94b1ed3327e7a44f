/*
 * Checks the parameter table by its stored values, its read and write marks, and the calls its UI
 * hooks record. Local changes go in through param_set, which can spread to linked, paired or
 * grouped parameters, while param_store and param_incoming_notify take the path of a value that
 * arrives. Tests that arrange state through marking calls run clear_marks before the action, so
 * that what remains comes from the action alone. Value-parameterized suites hold the routing, mute
 * and meter rules as case tables.
 */
#include <algorithm>
#include <cstring>
#include <string>

#include "param_fixture.h"
#include "param/strips.h"

namespace {

ParamId in(int i, int p) { return param_id_of(BLOCK_INPUT, i, p); }
ParamId bus(int i, int p) { return param_id_of(BLOCK_BUS, i, p); }

}  // namespace

TEST_F(ParamTest, IdentifiersAboveTheTableAreAbsent) {
    EXPECT_EQ(param_get(5742), 0);
    EXPECT_EQ(param_default(5742), 0);
    // 5741 is the last valid identifier, so 5742 is the first one out of range. Comparing the
    // bytes of the whole table also catches a stray mark, retry byte or flag that reading one
    // value back would miss.
    const ParamTable before = param_table();
    param_write(5742, 1);
    param_set(5742, 1);
    param_store(5742, 1);
    param_request(5742);
    EXPECT_EQ(std::memcmp(&before, &param_table(), sizeof before), 0);
    EXPECT_TRUE(hook_log().changed.empty());
    EXPECT_TRUE(hook_log().indicators.empty());
}

// Scenes are numbered from 1 and start with names, while name slots count from 0 and slot 0 starts
// empty. Filling in the defaults must leave nothing pending, or a fresh table would already have
// transfers queued.
TEST_F(ParamTest, InitialTableHoldsDefaultsAndSceneNames) {
    for (int id = 0; id < PARAM_COUNT; ++id) ASSERT_EQ(param_get(id), param_default(id)) << id;
    EXPECT_STREQ(scene_name_get(1), "Scene1");
    EXPECT_STREQ(scene_name_get(16), "Scene16");
    EXPECT_STREQ(name_get(0), "");
    EXPECT_FALSE(param_table().write_set.pending);
    EXPECT_FALSE(param_table().read_set.pending);
}

TEST_F(ParamTest, WriteStoresMarksAndRefreshesIndicators) {
    param_write(100, 0x1234);
    EXPECT_EQ(param_get(100), 0x1234);
    EXPECT_TRUE(write_marked(100));
    // The retry byte is zero in a fresh table, so marking leaves exactly RETRY_MARKED here. The
    // next test covers a byte that already has bits set.
    EXPECT_EQ(param_table().write_set.retry[100], RETRY_MARKED);
    EXPECT_TRUE(param_table().write_set.pending);
    ASSERT_EQ(hook_log().indicators.size(), 1u);
    EXPECT_TRUE(hook_log().changed.empty());  // the primitive notifies nobody
}

// Marking keeps the top two bits and replaces the lower six: 0xC5 has 0xC0 on top, its low 0x05 is
// dropped and the marker 0x20 goes in, which gives 0xE0. The acknowledgement then removes the
// marker and the write mark but leaves 0xC0.
TEST_F(ParamTest, MarkKeepsTheTopRetryBits) {
    param_table().write_set.retry[7] = 0xC5;
    param_write(7, 1);
    EXPECT_EQ(param_table().write_set.retry[7], 0xE0);
    tracked_ack(param_table().write_set, 7);
    EXPECT_EQ(param_table().write_set.retry[7], 0xC0);
    EXPECT_FALSE(write_marked(7));
}

// param_store changes the value and nothing else, so code that uses it must follow with
// param_incoming_notify to bring the indicators up to date.
TEST_F(ParamTest, StoreDoesNotMarkAndWaitsForTheDispatcherToPublish) {
    param_store(100, 9);
    EXPECT_EQ(param_get(100), 9);
    EXPECT_FALSE(write_marked(100));
    EXPECT_TRUE(hook_log().indicators.empty());
    param_incoming_notify(100, 9, 0);
    EXPECT_EQ(hook_log().indicators.size(), 1u);
}

TEST_F(ParamTest, PanelFaderOnlyWhileTakenOverAndOnlyForFaders) {
    param_write(in(0, 12), 1000);
    EXPECT_TRUE(hook_log().panel.empty());
    run_settings().take_over_panel = 1;
    param_write(in(0, 11), 100);  // pan: not a fader
    EXPECT_TRUE(hook_log().panel.empty());
    // The new value 1001 shows that the entry belongs to this write. The 1000 written before
    // takeover is not replayed once the setting is turned on.
    param_write(in(0, 12), 1001);
    ASSERT_EQ(hook_log().panel.size(), 1u);
    EXPECT_EQ(hook_log().panel[0].id, in(0, 12));
    EXPECT_EQ(hook_log().panel[0].value, 1001);
}

TEST_F(ParamTest, LinkedInputsWriteBothHalvesExceptPan) {
    // Bit k of 5056 links inputs 2k and 2k+1, so bit 2 joins 4 and 5.
    param_set(5056, 1u << 2);  // inputs 4 and 5
    clear_marks();
    param_set(in(4, 12), 1100);
    EXPECT_EQ(param_get(in(4, 12)), 1100);
    EXPECT_EQ(param_get(in(5, 12)), 1100);
    EXPECT_EQ(notified(), (std::vector<ParamId>{in(4, 12), in(5, 12)}));
    EXPECT_TRUE(write_marked(in(4, 12)) && write_marked(in(5, 12)));

    // Writing the right half also writes left first.
    clear_marks();
    param_set(in(5, 8), 30);
    EXPECT_EQ(notified(), (std::vector<ParamId>{in(4, 8), in(5, 8)}));

    clear_marks();
    // Pan stays separate for the two halves of a linked pair, so the right value is saved
    // beforehand to prove that it does not move.
    const uint16_t right_pan = param_get(in(5, 11));
    param_set(in(4, 11), 120);
    EXPECT_EQ(param_get(in(4, 11)), 120);
    EXPECT_EQ(param_get(in(5, 11)), right_pan);
    EXPECT_EQ(notified(), (std::vector<ParamId>{in(4, 11)}));
}

TEST_F(ParamTest, UnlinkedInputWritesOnlyItself) {
    const uint16_t other = param_get(in(5, 12));
    param_set(in(4, 12), 1100);
    EXPECT_EQ(param_get(in(5, 12)), other);
    EXPECT_FALSE(write_marked(in(5, 12)));
}

// The route of parameters 13 to 28 is a two-bit field numbered p - 13, with eight fields to a
// word: fields 0 to 7 sit in 5058 and 8 to 15 in 5059. Modes 0 and 3 give the value to both
// inputs, mode 1 to the input being set, mode 2 to its partner. The input left out is written as
// 0.
struct DigitalCase {
    int p;
    uint16_t modes58;  // identifier 5058
    uint16_t modes59;  // identifier 5059
    bool own_gets_value;
    bool partner_gets_value;
    bool notify_partner;
};

class DigitalPairTest : public ParamTest, public ::testing::WithParamInterface<DigitalCase> {};

// Inputs 32 and 33 act as a pair here although the test sets no link bit for them.
TEST_P(DigitalPairTest, PartnerFollowsTheRoute) {
    const DigitalCase c = GetParam();
    param_store(5058, c.modes58);
    param_store(5059, c.modes59);
    // Both start at 777, so a 0 read back later must have been written by param_set and cannot be
    // a leftover.
    param_store(in(32, c.p), 777);
    param_store(in(33, c.p), 777);
    clear_marks();
    param_set(in(32, c.p), 1111);
    EXPECT_EQ(param_get(in(32, c.p)), c.own_gets_value ? 1111 : 0);
    EXPECT_EQ(param_get(in(33, c.p)), c.partner_gets_value ? 1111 : 0);
    // Both inputs are marked in all cases, because the one that loses the route has its 0 to send
    // as well.
    EXPECT_TRUE(write_marked(in(32, c.p)));
    EXPECT_TRUE(write_marked(in(33, c.p)));
    // One notification goes out even though two values are written. It names the partner when the
    // partner alone gets the value, and otherwise the input that was set.
    EXPECT_EQ(notified(), (std::vector<ParamId>{c.notify_partner ? in(33, c.p) : in(32, c.p)}));
}

// For parameter 20 with 0x8000, field 20 - 13 = 7 occupies bits 14 and 15, and 0x8000 >> 14 is 2,
// so input 32 gets 0, input 33 gets 1111 and 33 is notified. Parameters 29 to 32 do not follow the
// words: with both at zero, 29 and 31 stay on the input being set while 30 and 32 go to the
// partner. Parameters 12 and 8 go to both.
INSTANTIATE_TEST_SUITE_P(
    Routes, DigitalPairTest,
    ::testing::Values(DigitalCase{13, 0x0000, 0, true, true, false},    // mode 0
                      DigitalCase{13, 0x0002, 0, false, true, true},    // mode 2
                      DigitalCase{13, 0x0003, 0, true, true, false},    // mode 3
                      DigitalCase{14, 0x0004, 0, true, false, false},   // field 1 = mode 1
                      DigitalCase{20, 0x8000, 0, false, true, true},    // field 7 = mode 2
                      DigitalCase{22, 0x0000, 0x0008, false, true, true},  // field 9 in 5059
                      DigitalCase{22, 0x0008, 0x0000, true, true, false},  // 5058 bits are field 1
                      DigitalCase{26, 0, 0x0400, true, false, false},   // field 13 = mode 1
                      DigitalCase{29, 0, 0, true, false, false}, DigitalCase{31, 0, 0, true, false, false},
                      DigitalCase{30, 0, 0, false, true, true}, DigitalCase{32, 0, 0, false, true, true},
                      DigitalCase{12, 0, 0, true, true, false}, DigitalCase{8, 0xFFFF, 0xFFFF, true, true, false}));

// written lists the pairs in the order their notifications are expected. When notify is false that
// order does not matter, since the list is then used just to look up which values changed.
struct BusCase {
    int instance;
    int p;
    std::vector<std::pair<int, int>> written;  // (bus, param)
    bool notify;
};

class BusLinkTest : public ParamTest, public ::testing::WithParamInterface<BusCase> {};

TEST_P(BusLinkTest, LinkedPairWrites) {
    const BusCase c = GetParam();
    // Bit k of 5057 links buses 2k and 2k+1, as 5056 does for inputs.
    param_set(5057, 1u << 1);  // buses 2 and 3
    for (int b = 2; b <= 3; ++b)
        for (int p : {72, 84, 85}) param_store(bus(b, p), 5);
    clear_marks();
    param_set(bus(c.instance, c.p), 900);
    std::vector<ParamId> expect_written;
    for (auto [b, p] : c.written) expect_written.push_back(bus(b, p));
    for (int b = 2; b <= 3; ++b)
        for (int p : {72, 84, 85}) {
            const bool w = std::find(expect_written.begin(), expect_written.end(), bus(b, p)) != expect_written.end();
            EXPECT_EQ(param_get(bus(b, p)), w ? 900 : 5) << "bus " << b << " param " << p;
            EXPECT_EQ(write_marked(bus(b, p)), w);
        }
    // With notify false not even the bus being set is reported, although both writes are stored
    // and marked.
    EXPECT_EQ(notified(), c.notify ? expect_written : std::vector<ParamId>{});
}

// Parameters 84 and 85 cross over between linked buses: setting 84 on bus 2 also writes 85 on bus
// 3. The other diagonal, 84 on bus 3 with 85 on bus 2, is written the same way but silently.
// Parameter 72 is copied straight across, with the even bus first even when bus 3 was the one set.
INSTANTIATE_TEST_SUITE_P(Pairs, BusLinkTest,
                         ::testing::Values(BusCase{2, 84, {{2, 84}, {3, 85}}, true},
                                           BusCase{3, 85, {{2, 84}, {3, 85}}, true},
                                           BusCase{3, 84, {{3, 84}, {2, 85}}, false},
                                           BusCase{2, 85, {{2, 85}, {3, 84}}, false},
                                           BusCase{3, 72, {{2, 72}, {3, 72}}, true}));

// The same write in a linked pair would also change parameter 85 of bus 2 and notify nobody.
// Without the link it stays on bus 3 and is reported.
TEST_F(ParamTest, UnlinkedBusWritesOnlyItself) {
    clear_marks();
    param_set(bus(3, 84), 900);
    EXPECT_EQ(notified(), (std::vector<ParamId>{bus(3, 84)}));
    EXPECT_NE(param_get(bus(2, 85)), 900);
}

TEST_F(ParamTest, MuteGroupSwitchMutesAndUnmutesMembers) {
    // Member numbers run on through the kinds of strip, so 35 is FX 1, 40 is bus 2 and 56 is DCA
    // 0.
    set_mute_member(0, 4, true);   // input 4
    set_mute_member(0, 40, true);  // bus 2
    set_mute_member(0, 35, true);  // FX 1
    set_mute_member(0, 56, true);  // DCA 0 takes no part
    const uint16_t dca_on = param_get(param_id_of(BLOCK_DCA, 0, PARAM_ON));
    clear_marks();
    param_set(param_id_of(BLOCK_MUTE_GROUP, 0, 244), 1);
    EXPECT_EQ(param_get(in(4, 10)), 0);
    EXPECT_EQ(param_get(bus(2, 74)), 0);
    EXPECT_EQ(param_get(param_id_of(BLOCK_FX, 1, 182)), 0);
    EXPECT_EQ(param_get(param_id_of(BLOCK_DCA, 0, PARAM_ON)), dca_on);
    // The group switch is reported first, then its members by ascending member number, so FX 1
    // (35) comes before bus 2 (40) although it was added later. The DCA keeps its value and is not
    // reported.
    EXPECT_EQ(notified(), (std::vector<ParamId>{param_id_of(BLOCK_MUTE_GROUP, 0, 244), in(4, 10),
                                                param_id_of(BLOCK_FX, 1, 182), bus(2, 74)}));
    param_set(param_id_of(BLOCK_MUTE_GROUP, 0, 244), 0);
    EXPECT_EQ(param_get(in(4, 10)), 1);
    EXPECT_EQ(param_get(bus(2, 74)), 1);
}

// Group 0 is switched off while group 2 is the other group that may hold input 4. expect_on is the
// input's on value afterwards, where 0 means muted.
struct MuteOffCase {
    bool other_on;
    bool other_holds;
    bool member_muted;
    uint16_t expect_on;
};

class MuteOffTest : public ParamTest, public ::testing::WithParamInterface<MuteOffCase> {};

TEST_P(MuteOffTest, OtherGroupKeepsMemberMuted) {
    const MuteOffCase c = GetParam();
    set_mute_member(0, 4, true);
    if (c.other_holds) set_mute_member(2, 4, true);
    // The switch and the input are stored directly, which allows states such as group 2 on and
    // holding an input that is nevertheless unmuted.
    param_store(param_id_of(BLOCK_MUTE_GROUP, 2, 244), c.other_on ? 1 : 0);
    param_store(in(4, 10), c.member_muted ? 0 : 1);
    clear_marks();
    param_set(param_id_of(BLOCK_MUTE_GROUP, 0, 244), 0);
    EXPECT_EQ(param_get(in(4, 10)), c.expect_on);
    // When group 2 keeps the input muted, nothing is written and so nothing is marked. In the
    // other cases 1 is written and marked, even if the input was on already.
    EXPECT_EQ(write_marked(in(4, 10)), !(c.other_on && c.other_holds && c.member_muted));
}

INSTANTIATE_TEST_SUITE_P(Cases, MuteOffTest,
                         ::testing::Values(MuteOffCase{true, true, true, 0}, MuteOffCase{false, true, true, 1},
                                           MuteOffCase{true, false, true, 1}, MuteOffCase{true, true, false, 1}));

TEST_F(ParamTest, MemberWordWriteDoesNotTouchMembers) {
    set_mute_member(1, 4, true);
    EXPECT_EQ(param_get(in(4, 10)), 1);
}

// The polarity is opposite to mute groups: switching a phantom group on writes 1 to its members,
// where a mute group writes 0.
TEST_F(ParamTest, PhantomGroupSwitchesPhantomPower) {
    set_phantom_member(1, 3, true);
    set_phantom_member(1, 20, true);
    clear_marks();
    param_set(param_id_of(BLOCK_PHANTOM_GROUP, 1, 249), 1);
    EXPECT_EQ(param_get(in(3, 1)), 1);
    EXPECT_EQ(param_get(in(20, 1)), 1);
    EXPECT_EQ(notified(), (std::vector<ParamId>{param_id_of(BLOCK_PHANTOM_GROUP, 1, 249), in(3, 1), in(20, 1)}));

    // Group 0 is on and holds input 3: switching group 1 off leaves it powered.
    set_phantom_member(0, 3, true);
    param_set(param_id_of(BLOCK_PHANTOM_GROUP, 0, 249), 1);
    // Input 20 belongs to group 1 alone and drops to 0, while input 3 is still held by group 0.
    param_set(param_id_of(BLOCK_PHANTOM_GROUP, 1, 249), 0);
    EXPECT_EQ(param_get(in(3, 1)), 1);
    EXPECT_EQ(param_get(in(20, 1)), 0);
}

TEST_F(ParamTest, QuietSetWritesWithoutNotifying) {
    param_set_quiet(in(0, 12), 1000);
    EXPECT_EQ(param_get(in(0, 12)), 1000);
    EXPECT_TRUE(write_marked(in(0, 12)));
    EXPECT_TRUE(hook_log().changed.empty());
    EXPECT_TRUE(hook_log().global_bar.empty());
    // quiet must be back at 0 when the call returns, or later calls to param_set would stay silent
    // too. The ordinary set below confirms that notifications work again.
    EXPECT_EQ(param_table().quiet, 0);
    param_set(in(0, 12), 1001);
    EXPECT_EQ(hook_log().changed.size(), 1u);
}

// Both writes reach param_changed, but the pan write does not move the bar. A local param_set
// reports remote as 0.
TEST_F(ParamTest, NotifyMovesGlobalBarForFadersOnly) {
    param_set(in(0, 12), 1000);
    param_set(in(0, 11), 90);
    ASSERT_EQ(hook_log().global_bar.size(), 1u);
    EXPECT_EQ(hook_log().global_bar[0].id, in(0, 12));
    EXPECT_EQ(hook_log().changed.size(), 2u);
    EXPECT_EQ(hook_log().changed[0].remote, 0);
}

TEST_F(ParamTest, NullHooksAreSkipped) {
    ui_hooks() = UiHooks{};
    // Takeover is switched on so that the fader write also reaches the point where the panel hook
    // would be called.
    run_settings().take_over_panel = 1;
    param_set(in(0, 12), 1000);
    param_incoming_notify(in(0, 12), 1000, 1);
    EXPECT_EQ(param_get(in(0, 12)), 1000);
}

// Meter words are identifiers 2 to 52 and 2820 to 2845. Any one of the three blockers is enough to
// hold their requests back.
struct MeterCase {
    ParamId id;
    int blocker;  // 0 none, 1 disable spectrum, 2 mixer locked, 3 scene call pending
    bool marked;
};

class MeterRuleTest : public ParamTest, public ::testing::WithParamInterface<MeterCase> {};

TEST_P(MeterRuleTest, MeterWordsAreHeldBack) {
    const MeterCase c = GetParam();
    if (c.blocker == 1) run_settings().disable_spectrum = 1;
    if (c.blocker == 2) param_table().mixer_locked = 1;
    if (c.blocker == 3) scene_call(2);
    param_table().read_set.retry[c.id] = 0xC3;
    param_request(c.id);
    EXPECT_EQ(read_marked(c.id), c.marked);
    EXPECT_EQ(param_table().read_set.pending, c.marked ? 1 : 0);
    // The retry byte changes from 0xC3 to 0xE0 even for a request that is held back, so a byte
    // carrying the marker does not prove that a read is pending. The mark itself has to be tested.
    EXPECT_EQ(param_table().read_set.retry[c.id], 0xE0);
}

// The cases sit on the borders of both ranges: 2, 52, 2820 and 2845 are held back under a blocker,
// while their neighbours 1, 53, 2819 and 2846 are requested despite one. With no blocker, 2 is
// requested as well.
INSTANTIATE_TEST_SUITE_P(Cases, MeterRuleTest,
                         ::testing::Values(MeterCase{2, 0, true}, MeterCase{2, 1, false}, MeterCase{52, 2, false},
                                           MeterCase{2820, 3, false}, MeterCase{2845, 1, false},
                                           MeterCase{1, 1, true}, MeterCase{53, 1, true}, MeterCase{2819, 2, true},
                                           MeterCase{2846, 3, true}));

TEST_F(ParamTest, RequestAllDropsWritesAndRespectsMeterRule) {
    run_settings().disable_spectrum = 1;
    param_write(500, 3);
    // Top bits are added so that the later check can tell an untouched retry byte from one that
    // was marked afresh.
    param_table().write_set.retry[500] = 0xC0 | RETRY_MARKED;
    param_table().read_finished = 1;
    param_table().read_finished_announced = 1;
    request_all_params();
    EXPECT_FALSE(write_marked(500));
    EXPECT_EQ(param_table().write_set.retry[500], 0xC0 | RETRY_MARKED);
    // Both flags go back to 0 because a new full read starts. read_finished is set again when a
    // notification for 5741, the last identifier, comes in.
    EXPECT_EQ(param_table().read_finished, 0);
    EXPECT_EQ(param_table().read_finished_announced, 0);
    EXPECT_TRUE(read_marked(53));
    EXPECT_TRUE(read_marked(0));
    EXPECT_TRUE(read_marked(5741));
    EXPECT_FALSE(read_marked(52));
    EXPECT_FALSE(read_marked(2845));
    EXPECT_FALSE(read_marked(2));
    // Identifier 52 is held back as a meter word, yet its retry byte gets the marker just like
    // that of 1000.
    EXPECT_EQ(param_table().read_set.retry[52], RETRY_MARKED);
    EXPECT_EQ(param_table().read_set.retry[1000], RETRY_MARKED);
}

// Both ends of the range are included. A first identifier above the last is an empty range that
// marks nothing.
TEST_F(ParamTest, RequestRange) {
    param_request_range(10, 9);
    EXPECT_FALSE(param_table().read_set.pending);
    param_request_range(5740, 5741);
    EXPECT_TRUE(read_marked(5740));
    EXPECT_TRUE(read_marked(5741));
    EXPECT_FALSE(read_marked(5739));
}

TEST_F(ParamTest, ClearTrackingKeepsRetryBytes) {
    param_write(10, 1);
    param_request(11);
    scene_name_set(3, "x");
    name_set(59, "y");
    request_scene_names();
    request_names();
    clear_tracking();
    const ParamTable& t = param_table();
    EXPECT_FALSE(write_marked(10));
    EXPECT_FALSE(read_marked(11));
    // Scene 3 is tracked in slot 2, because scene numbers start at 1 and slots at 0. Name slots
    // are used as they are.
    EXPECT_FALSE(tracked_test(t.scene_name_write, 2));
    EXPECT_FALSE(tracked_test(t.scene_name_read, 15));
    EXPECT_FALSE(tracked_test(t.name_write, 59));
    EXPECT_FALSE(tracked_test(t.name_read, 0));
    // The sum covers the pending flags of all six tracked sets, so one left standing would make it
    // nonzero.
    EXPECT_EQ(t.write_set.pending + t.read_set.pending + t.scene_name_read.pending + t.scene_name_write.pending +
                  t.name_read.pending + t.name_write.pending,
              0);
    EXPECT_EQ(t.write_set.retry[10], RETRY_MARKED);
    EXPECT_EQ(t.name_write.retry[59], RETRY_MARKED);
}

TEST_F(ParamTest, RequestNamesMarksAllSlots) {
    param_table().scene_name_read.retry[4] = 0x41;
    request_scene_names();
    request_names();
    for (int k = 0; k < SCENE_COUNT; ++k) EXPECT_TRUE(tracked_test(param_table().scene_name_read, k));
    for (int k = 0; k < NAME_SLOT_COUNT; ++k) EXPECT_TRUE(tracked_test(param_table().name_read, k));
    // Names follow the same retry rule as parameters: 0x41 keeps 0x40, loses its low bit and gains
    // the marker 0x20, which gives 0x60.
    EXPECT_EQ(param_table().scene_name_read.retry[4], 0x60);
    EXPECT_TRUE(param_table().name_read.pending);
}

TEST_F(ParamTest, NamesAreCutAndOutOfRangeSlotsIgnored) {
    const ParamTable before = param_table();
    name_set(60, "nope");
    name_set(-1, "nope");
    scene_name_set(0, "nope");
    scene_name_set(17, "nope");
    EXPECT_EQ(std::memcmp(&before, &param_table(), sizeof before), 0);
    // A lookup out of range yields an empty string and not a null pointer, so callers can print
    // the result directly.
    EXPECT_STREQ(name_get(60), "");
    EXPECT_STREQ(scene_name_get(0), "");
    EXPECT_STREQ(scene_name_get(17), "");

    const std::string forty(40, 'a');
    // A name holds at most 31 bytes. With 31 times b followed by c, a cut one byte too late would
    // show a c and one too early would lose a b.
    scene_name_set(16, (std::string(31, 'b') + std::string(9, 'c')).c_str());
    EXPECT_EQ(std::string(scene_name_get(16)), std::string(31, 'b'));
    EXPECT_TRUE(tracked_test(param_table().scene_name_write, 15));
    name_set(59, forty.c_str());
    EXPECT_EQ(std::strlen(name_get(59)), 31u);
    EXPECT_TRUE(tracked_test(param_table().name_write, 59));
    name_set(0, "Vox");
    EXPECT_STREQ(name_get(0), "Vox");
}

// The store calls take an explicit length and apply the same 31-byte limit. Like param_store they
// leave no write mark, so a stored name is not queued for sending.
TEST_F(ParamTest, StoredNamesAreNotMarked) {
    name_store(5, "Kick drum and more than thirty-one bytes", 40);
    scene_name_store(2, "Intro", 5);
    EXPECT_EQ(std::strlen(name_get(5)), 31u);
    EXPECT_STREQ(scene_name_get(2), "Intro");
    EXPECT_FALSE(param_table().name_write.pending);
    EXPECT_FALSE(param_table().scene_name_write.pending);
}

// A cut at 31 bytes would keep one byte of the eleventh character, so the name is shortened
// further, to the ten whole characters that fill 30 bytes.
TEST_F(ParamTest, LongNamesAreCutOnACharacterBoundary) {
    std::string zh;
    for (int i = 0; i < 11; ++i) zh += "\xE9\x9F\xB3";  // 33 bytes of 3-byte characters
    name_set(3, zh.c_str());
    EXPECT_EQ(std::string(name_get(3)), zh.substr(0, 30));
    scene_name_set(1, ("a" + zh).c_str());  // 31 bytes end exactly after the tenth character
    EXPECT_EQ(std::string(scene_name_get(1)), "a" + zh.substr(0, 30));
    // A length of 32 ends two bytes into the eleventh character. Those two bytes are dropped as
    // well.
    name_store(4, zh.c_str(), 32);
    EXPECT_EQ(std::string(name_get(4)), zh.substr(0, 30));
}

// Calls and saves treat a second request differently: a new call replaces the pending one, while a
// new save is ignored until the first is done. An accepted request clears its old success flag, so
// an earlier result cannot be taken for the new one.
TEST_F(ParamTest, SceneCallAndSave) {
    param_table().call_succeeded = 1;
    scene_call(3);
    EXPECT_EQ(scene_call_pending(), 3);
    EXPECT_FALSE(scene_call_succeeded());
    EXPECT_EQ(param_table().pending_call.tries, 3);
    EXPECT_EQ(param_table().pending_call.countdown, 0);
    scene_call(5);  // replaces
    EXPECT_EQ(scene_call_pending(), 5);

    param_table().save_succeeded = 1;
    scene_save(4);
    EXPECT_EQ(scene_save_pending(), 4);
    EXPECT_FALSE(scene_save_succeeded());
    // Raised by hand once more to show that an ignored save leaves the flag alone as well as the
    // pending number.
    param_table().save_succeeded = 1;
    scene_save(6);  // ignored while a save is pending
    EXPECT_EQ(scene_save_pending(), 4);
    EXPECT_TRUE(scene_save_succeeded());
    // Scenes run from 1 to 16, so 0 and 17 are ignored and the call for scene 5 stays pending.
    scene_call(0);
    scene_call(17);
    EXPECT_EQ(scene_call_pending(), 5);
}

namespace {
// The lock watcher and the page hook append to this one list, which shows their order relative to
// each other. Separate lists could not. It outlives a test, so it is cleared before use.
std::vector<std::string> g_order;
}

TEST_F(ParamTest, IncomingNotificationOrder) {
    g_order.clear();
    param_set_lock_watcher([](uint16_t v) { g_order.push_back("lock " + std::to_string(v)); });
    ui_hooks().param_changed = [](ParamId id, uint16_t v, int remote) {
        g_order.push_back("page " + std::to_string(id) + " " + std::to_string(remote));
    };
    // For 5092 the lock watcher must hear the value before the page does. 5741 does not reach the
    // watcher but sets read_finished.
    param_incoming_notify(5092, 1, 0);
    param_incoming_notify(5741, 7, 1);
    EXPECT_EQ(g_order, (std::vector<std::string>{"lock 1", "page 5092 0", "page 5741 1"}));
    EXPECT_EQ(param_table().read_finished, 1);
}

// Incoming meter words never reach param_changed here, even with no blocker set, unlike requests,
// which are held back only under a blocker.
TEST_F(ParamTest, IncomingSkipsMeterWordsAndLargeIds) {
    param_incoming_notify(2, 5, 0);
    param_incoming_notify(2845, 5, 1);
    param_incoming_notify(5742, 5, 0);
    EXPECT_TRUE(hook_log().changed.empty());
    param_incoming_notify(53, 5, 0);
    EXPECT_EQ(hook_log().changed.size(), 1u);
}

TEST_F(ParamTest, IncomingNeedsACurrentPage) {
    hook_log().page = false;
    param_incoming_notify(5741, 1, 0);
    param_incoming_notify(100, 1, 0);
    EXPECT_TRUE(hook_log().changed.empty());
    // Without a current page even the arrival of 5741 leaves read_finished at 0. A missing
    // has_current_page hook counts as having no page.
    EXPECT_EQ(param_table().read_finished, 0);
    ui_hooks().has_current_page = nullptr;
    param_incoming_notify(100, 1, 0);
    EXPECT_TRUE(hook_log().changed.empty());
}

// A change of 4927 flagged as remote starts a full read: the unsent write to 600 is dropped and
// 600 is requested instead, along with the scene names but not the channel names.
TEST_F(ParamTest, RemoteSceneChangeResyncs) {
    param_write(600, 1);
    param_table().read_finished = 1;
    param_incoming_notify(4927, 2, 0);  // from the mixer itself: no resync
    EXPECT_TRUE(write_marked(600));
    param_incoming_notify(4927, 3, 1);
    EXPECT_FALSE(write_marked(600));
    EXPECT_TRUE(read_marked(600));
    EXPECT_EQ(param_table().read_finished, 0);
    EXPECT_TRUE(tracked_test(param_table().scene_name_read, 0));
    EXPECT_FALSE(param_table().name_read.pending);
    // Both changes are still reported to the page, the resync adding to the notification and not
    // replacing it.
    ASSERT_EQ(hook_log().changed.size(), 2u);
    EXPECT_EQ(hook_log().changed[1].remote, 1);
}

// Incoming faders move the bar whether remote is 1 or 0. Of the three notifications the pan is
// left out, so two entries remain.
TEST_F(ParamTest, IncomingFaderMovesGlobalBar) {
    param_incoming_notify(param_id_of(BLOCK_BUS, 16, PARAM_FADER), 1100, 1);
    param_incoming_notify(2514, 1000, 0);  // generator level, a global fader kind
    param_incoming_notify(in(0, 11), 100, 0);
    ASSERT_EQ(hook_log().global_bar.size(), 2u);
    EXPECT_EQ(hook_log().global_bar[0].id, 4600);
    EXPECT_EQ(hook_log().global_bar[1].id, 2514);
}
