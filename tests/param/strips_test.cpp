/*
 * Checks how a block and instance map to a strip slot, how slots fall into five banks, and how
 * links, group memberships, the selection, main sends and meters are packed into parameter words.
 * The mappings and the meter arithmetic are tested with plain inputs and expected results. The
 * tests on ParamTest work through the shared parameter table: they store a starting word, call a
 * setter, then read back the words it should and should not have touched. Where notifications are
 * compared, the marks are cleared after the preparation, so that only the setter's own effects
 * count.
 */
#include <algorithm>
#include "param/strips.h"
#include "param_fixture.h"

namespace {
ParamId in(int i, int p) { return param_id_of(BLOCK_INPUT, i, p); }
ParamId bus(int i, int p) { return param_id_of(BLOCK_BUS, i, p); }
}  // namespace

struct SlotCase {
    int block;
    int instance;
    int slot;
};

class SlotOfTest : public ::testing::TestWithParam<SlotCase> {};

TEST_P(SlotOfTest, Slot) {
    const SlotCase c = GetParam();
    EXPECT_EQ(slot_of(c.block, c.instance), c.slot);
}

// Inputs start at slot 0, effects at 34, buses at 38 and DCAs at 56; blocks without a strip give
// slot 0, which is also input 0, so a result of 0 alone does not prove a valid block. The last two
// rows pin odd instances: an input passes through unchanged, while a bus keeps only its low byte
// before the offset is added, so 0x1F0 becomes 0xF0 + 38 = 0x116.
INSTANTIATE_TEST_SUITE_P(Table, SlotOfTest,
                         ::testing::Values(SlotCase{BLOCK_INPUT, 0, 0}, SlotCase{BLOCK_INPUT, 33, 33},
                                           SlotCase{BLOCK_FX, 3, 37}, SlotCase{BLOCK_BUS, 0, 38},
                                           SlotCase{BLOCK_BUS, 16, 54}, SlotCase{BLOCK_BUS, 17, 55},
                                           SlotCase{BLOCK_DCA, 7, 63}, SlotCase{BLOCK_MUTE_GROUP, 2, 0},
                                           SlotCase{BLOCK_NONE, 5, 0}, SlotCase{BLOCK_INPUT, 0x105, 0x105},
                                           SlotCase{BLOCK_BUS, 0x1F0, 0x116}));

struct SlotInfoCase {
    int slot;
    bool has_block;
    int block;
    int instance;
    int bank;
};

class SlotInfoTest : public ::testing::TestWithParam<SlotInfoCase> {};

TEST_P(SlotInfoTest, BlockAndBank) {
    const SlotInfoCase c = GetParam();
    // 99 is no valid block or instance, so a call that returns true without filling in the
    // reference fails the checks below.
    StripRef s{99, 99};
    EXPECT_EQ(slot_block(c.slot, &s), c.has_block);
    if (c.has_block) {
        EXPECT_EQ(s.block, c.block);
        EXPECT_EQ(s.instance, c.instance);
    }
    EXPECT_EQ(slot_bank(c.slot), c.bank);
}

// Having a block and being in a bank are separate questions. Slots 33, 54 and 55 name a strip but
// belong to no bank (-1), while 52 and 53, where buses 14 and 15 would fall, have neither. Bank 2
// continues past the gap at 33, so slot 34 is in it again.
INSTANTIATE_TEST_SUITE_P(
    Table, SlotInfoTest,
    ::testing::Values(SlotInfoCase{0, true, 1, 0, 0}, SlotInfoCase{13, true, 1, 13, 0}, SlotInfoCase{14, true, 1, 14, 1},
                      SlotInfoCase{28, true, 1, 28, 2}, SlotInfoCase{32, true, 1, 32, 2},
                      SlotInfoCase{33, true, 1, 33, -1}, SlotInfoCase{34, true, 2, 0, 2},
                      SlotInfoCase{38, true, 3, 0, 3}, SlotInfoCase{51, true, 3, 13, 3},
                      SlotInfoCase{52, false, 0, 0, -1}, SlotInfoCase{53, false, 0, 0, -1},
                      SlotInfoCase{54, true, 3, 16, -1}, SlotInfoCase{55, true, 3, 17, -1},
                      SlotInfoCase{56, true, 4, 0, 4}, SlotInfoCase{63, true, 4, 7, 4},
                      SlotInfoCase{64, false, 0, 0, -1}, SlotInfoCase{-1, false, 0, 0, -1}));

TEST(BankTest, Entries) {
    EXPECT_EQ(bank_count(), 5);
    EXPECT_EQ(bank_max_size(), 14);
    const char* titles[] = {"CH1-14", "CH15-28", "CH29-FX", "AUX1-14", "DCA1-8"};
    const int counts[] = {14, 14, 9, 14, 8};
    for (int b = 0; b < 5; ++b) {
        EXPECT_STREQ(bank_title(b), titles[b]);
        EXPECT_EQ(bank_get(b)->count, counts[b]);
    }
    StripRef s{};
    // Entry order in a bank is not slot order: the effects start at entry 4 of bank 2, and input
    // 32, whose slot comes before theirs, sits at entry 8, the last of nine.
    ASSERT_TRUE(bank_entry(2, 8, &s));
    EXPECT_EQ(s.block, BLOCK_INPUT);
    EXPECT_EQ(s.instance, 32);
    ASSERT_TRUE(bank_entry(2, 4, &s));
    EXPECT_EQ(s.block, BLOCK_FX);
    EXPECT_EQ(s.instance, 0);
    EXPECT_FALSE(bank_entry(2, 9, &s));
    EXPECT_FALSE(bank_entry(4, 8, &s));
    EXPECT_FALSE(bank_entry(5, 0, &s));
    EXPECT_FALSE(bank_entry(-1, 0, &s));
    EXPECT_FALSE(bank_entry(0, -1, &s));
    // An index out of range gives a null bank but an empty title, so a title can be shown
    // unchecked while a bank pointer has to be tested first.
    EXPECT_EQ(bank_get(5), nullptr);
    EXPECT_STREQ(bank_title(5), "");
}

TEST_F(ParamTest, LinksAreBitsOfTheLinkWords) {
    // One bit stands for a pair, at position instance / 2: input 5 gives bit 2, and bus 16 gives
    // bit 8 of the next word. Either half may be named, which is why clearing through input 4
    // below undoes what input 5 set.
    set_link_input(5, true);
    EXPECT_EQ(param_get(5056), 1u << 2);
    EXPECT_TRUE(link_of(BLOCK_INPUT, 4));
    EXPECT_TRUE(link_of(BLOCK_INPUT, 5));
    EXPECT_FALSE(link_of(BLOCK_INPUT, 6));
    set_link_bus(16, true);
    EXPECT_EQ(param_get(5057), 1u << 8);
    EXPECT_TRUE(link_of(BLOCK_BUS, 17));
    EXPECT_FALSE(link_of(BLOCK_FX, 0));
    EXPECT_FALSE(link_of(BLOCK_DCA, 0));
    set_link_input(4, false);
    EXPECT_EQ(param_get(5056), 0);
    // A word that has become zero must still be marked for writing, or the mixer would keep the
    // old link.
    EXPECT_TRUE(write_marked(5056));
}

// One membership change, with the links that are on beforehand and the full set of slots expected
// to carry the bit afterwards. An empty set means that the call must be refused.
struct MemberCase {
    const char* what;
    int kind;  // 0 dca, 1 mute, 2 phantom
    int group;
    int slot;
    bool link_inputs_4_5;
    bool link_buses_2_3;
    std::vector<int> slots;  // slots whose bit ends set
};

// ParamTest is already a test fixture, so the case values come in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class MemberTest : public ParamTest, public ::testing::WithParamInterface<MemberCase> {};

TEST_P(MemberTest, PartnerFollows) {
    const MemberCase c = GetParam();
    if (c.link_inputs_4_5) set_link_input(4, true);
    if (c.link_buses_2_3) set_link_bus(2, true);
    using Set = void (*)(int, int, bool);
    using Get = bool (*)(int, int);
    const Set set[] = {set_dca_member, set_mute_member, set_phantom_member};
    const Get get[] = {dca_member, mute_member, phantom_member};
    set[c.kind](c.group, c.slot, true);
    // Scanning all 64 slots also catches a bit set on a strip that should have been left alone,
    // not just a missing partner.
    for (int slot = 0; slot < 64; ++slot) {
        const bool expect = std::find(c.slots.begin(), c.slots.end(), slot) != c.slots.end();
        EXPECT_EQ(get[c.kind](c.group, slot), expect) << c.what << " slot " << slot;
    }
    // Clearing names one slot only, so the partner's bit has to go through the link as well.
    set[c.kind](c.group, c.slot, false);
    for (int slot = 0; slot < 64; ++slot) EXPECT_FALSE(get[c.kind](c.group, slot)) << c.what << " slot " << slot;
}

// Slot 40 is bus 2 (38 + 2), so the bus link brings in slot 41. Slot 35 is an effect and stays
// alone even with both links on, since effects have no link bits. Phantom membership does not
// reach slot 40, and group 8 or slot 64 is out of range; these three cases must set nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemberTest,
    ::testing::Values(MemberCase{"mute linked input", 1, 0, 4, true, false, {4, 5}},
                      MemberCase{"mute right half", 1, 5, 5, true, false, {4, 5}},
                      MemberCase{"mute unlinked", 1, 0, 4, false, false, {4}},
                      MemberCase{"dca linked bus", 0, 7, 40, false, true, {40, 41}},
                      MemberCase{"dca fx", 0, 1, 35, true, true, {35}},
                      MemberCase{"dca last slot", 0, 1, 63, false, false, {63}},
                      MemberCase{"phantom linked", 2, 3, 5, true, false, {4, 5}},
                      MemberCase{"phantom beyond its words", 2, 0, 40, false, true, {}},
                      MemberCase{"dca bad group", 0, 8, 4, false, false, {}},
                      MemberCase{"mute bad slot", 1, 0, 64, false, false, {}}));

TEST_F(ParamTest, MemberWordLayout) {
    // Slot n is bit n % 16 of word n / 16 in the group's bitmap. Slot 17 is bit 1 of the second
    // mute word, slot 63 is bit 15 of the fourth DCA word (239 + 3 = 242), and slot 31 is bit 15
    // of the second phantom word.
    set_mute_member(2, 17, true);
    EXPECT_EQ(param_get(param_id_of(BLOCK_MUTE_GROUP, 2, 246)), 1u << 1);
    set_dca_member(3, 63, true);
    EXPECT_EQ(param_get(param_id_of(BLOCK_DCA, 3, 242)), 1u << 15);
    set_phantom_member(1, 31, true);
    EXPECT_EQ(param_get(param_id_of(BLOCK_PHANTOM_GROUP, 1, 251)), 1u << 15);
}

TEST_F(ParamTest, TwoBitFieldsOfTheDigitalPair) {
    // Eight fields of two bits share a word, and inputs 32 and 33 share the fields. Field 9 is the
    // second field of the second word, so value 2 is stored as 2 << 2 in 5059, and either input
    // reads it back.
    set_two_bit_field(32, 9, 2);
    EXPECT_EQ(param_get(5059), 2u << 2);
    EXPECT_EQ(two_bit_field(33, 9), 2);
    EXPECT_EQ(two_bit_field(32, 9), 2);
    set_two_bit_field(33, 0, 7);  // only two bits are kept
    EXPECT_EQ(param_get(5058), 3u);
    clear_marks();
    // Another input or a field outside 0 to 15 is ignored on writing and reads as 0; nothing may
    // be left pending for the mixer.
    set_two_bit_field(31, 1, 1);
    set_two_bit_field(32, 16, 1);
    EXPECT_FALSE(param_table().write_set.pending);
    EXPECT_EQ(two_bit_field(31, 9), 0);
    EXPECT_EQ(two_bit_field(32, -1), 0);
}

TEST_F(ParamTest, SelectChannelWritesBothWords) {
    clear_marks();
    select_channel(BLOCK_BUS, 2);
    // The stored number is 1-based, with the buses directly after the 34 inputs: bus 2 becomes 34
    // + 2 + 1 = 37. Input 36 would give the same number, so is_selected has to reject it by range.
    EXPECT_EQ(param_get(57), 37);
    EXPECT_EQ(param_get(2850), 37);
    EXPECT_EQ(notified(), (std::vector<ParamId>{57, 2850}));
    EXPECT_TRUE(is_selected(BLOCK_BUS, 2));
    EXPECT_FALSE(is_selected(BLOCK_INPUT, 36));
    select_channel(BLOCK_INPUT, 0);
    EXPECT_EQ(param_get(57), 1);
    EXPECT_TRUE(is_selected(BLOCK_INPUT, 0));
    // None of these three can be selected, so the word keeps the 1 from input 0.
    select_channel(BLOCK_INPUT, 34);
    select_channel(BLOCK_BUS, 18);
    select_channel(BLOCK_FX, 0);
    EXPECT_EQ(param_get(57), 1);
}

TEST_F(ParamTest, MainSendOfLeftAndRight) {
    param_store(4612, 0x8000 | 5);
    param_store(4613, 700);
    clear_marks();
    // Only the low bits take the level 1200; the flag 0x8000 survives. The word for the opposite
    // side is cleared, so bus 16 feeds just one side.
    set_main_send_on(BLOCK_BUS, 16, true);
    EXPECT_EQ(param_get(4612), 0x8000 | 1200);
    EXPECT_EQ(param_get(4613), 0);
    EXPECT_TRUE(write_marked(4613));
    EXPECT_EQ(notified(), (std::vector<ParamId>{4612}));  // 4613 goes quietly

    param_store(4721, 700);
    clear_marks();
    // For bus 17 the roles are swapped: 4722 is its own word and is notified, and 4721 is the one
    // cleared quietly.
    set_main_send_on(BLOCK_BUS, 17, false);
    EXPECT_EQ(param_get(4722), 0);
    EXPECT_EQ(param_get(4721), 0);
    EXPECT_EQ(notified(), (std::vector<ParamId>{4722}));
}

TEST_F(ParamTest, MainSendOfChannels) {
    param_store(in(3, 31), 0x4000);
    set_main_send_on(BLOCK_INPUT, 3, true);
    EXPECT_EQ(param_get(in(3, 31)), 0x4000 | 1200);
    // The second word receives a copy of the first, flag bits included: 0x4000 was stored in word
    // 31 only.
    EXPECT_EQ(param_get(in(3, 32)), 0x4000 | 1200);
    set_main_send_on(BLOCK_BUS, 5, true);
    EXPECT_EQ(param_get(bus(5, 84)), 1200);
    EXPECT_EQ(param_get(bus(5, 85)), 1200);
    set_main_send_on(BLOCK_FX, 1, true);
    EXPECT_EQ(param_get(param_id_of(BLOCK_FX, 1, 202)), 1200);

    // A DCA has a single send word: its member bitmap next to it stays.
    param_store(param_id_of(BLOCK_DCA, 2, 239), 0x0011);
    set_main_send_on(BLOCK_DCA, 2, true);
    EXPECT_EQ(param_get(param_id_of(BLOCK_DCA, 2, 238)), 1200);
    EXPECT_EQ(param_get(param_id_of(BLOCK_DCA, 2, 239)), 0x0011);

    clear_marks();
    set_main_send_on(BLOCK_MUTE_GROUP, 0, true);
    set_main_send_on(BLOCK_NONE, 0, true);
    EXPECT_FALSE(param_table().write_set.pending);
}

TEST_F(ParamTest, MainSendFlag) {
    param_store(bus(4, 84), 1200);
    set_main_send_flag(BLOCK_BUS, 4, true);
    EXPECT_EQ(param_get(bus(4, 84)), 0x8000 | 1200);
    EXPECT_EQ(param_get(bus(4, 85)), 0x8000 | 1200);
    set_main_send_flag(BLOCK_BUS, 4, false);
    EXPECT_EQ(param_get(bus(4, 85)), 1200);

    // Input 33 acts on the digital pair through input 32.
    param_store(in(32, 31), 1200);
    // The pair uses crossed words: the value is taken from word 31 of input 32, then written there
    // and to word 32 of input 33. The other two words must stay at zero.
    set_main_send_flag(BLOCK_INPUT, 33, true);
    EXPECT_EQ(param_get(in(32, 31)), 0x8000 | 1200);
    EXPECT_EQ(param_get(in(33, 31)), 0);
    EXPECT_EQ(param_get(in(32, 32)), 0);
    EXPECT_EQ(param_get(in(33, 32)), 0x8000 | 1200);

    clear_marks();
    set_main_send_flag(BLOCK_DCA, 0, true);
    EXPECT_FALSE(param_table().write_set.pending);
}

TEST_F(ParamTest, MeterBytes) {
    // Two signed meter bytes share a word, the even input in the low byte: 0x05 is 5 and 0xF6 is
    // -10.
    param_store(3, 0xF605);  // inputs 2 and 3
    EXPECT_EQ(meter_level_input(2), 5);
    EXPECT_EQ(meter_level_input(3), -10);
    param_store(2821, 0x0A80);  // buses 2 and 3
    EXPECT_EQ(meter_level_bus_raw(2), -128);
    EXPECT_EQ(meter_level_bus_raw(3), 10);
    param_store(bus(3, 72), 1000);
    // The bus level adds the fader's distance from 1200, in tenths: 10 + (1000 - 1200) / 10 = -10.
    // Inputs and effects out of range, below, read as -128.
    EXPECT_EQ(meter_level_bus(3), -10);
    param_store(bus(2, 72), 1300);
    EXPECT_EQ(meter_level_bus(2), -118);
    param_store(2831, 0x7F14);
    EXPECT_EQ(meter_level_fx(1), 20);
    EXPECT_EQ(meter_level_input(34), -128);
    EXPECT_EQ(meter_level_fx(4), -128);
}

TEST(MeterTest, PostFaderOffsetClamps) {
    EXPECT_EQ(meter_bus_post_fader(10, 1200), 10);
    // The flag bits are masked off before the offset is taken. Then 5 / 10 and -5 / 10 both give
    // 0; rounding down would turn the 1195 case into 9.
    EXPECT_EQ(meter_bus_post_fader(10, 0x4000 | 1205), 10);  // trunc toward zero
    EXPECT_EQ(meter_bus_post_fader(10, 1195), 10);
    // The sum is held within -120 to 100: -128 - 120 would be -248, and 127 + 10 would be 137.
    EXPECT_EQ(meter_bus_post_fader(-128, 0), -120);
    EXPECT_EQ(meter_bus_post_fader(127, 1300), 100);
}

TEST(MeterTest, Segments) {
    // Each lit segment stands for one threshold reached, and the rows sit on both sides of these:
    // -30, -20, -10, -7, -4, -2, 0, 2, 4, 7, 10 and 14.
    const struct {
        int level;
        int segments;
    } cases[] = {{-128, 0}, {-31, 0}, {-30, 1}, {-21, 1}, {-20, 2}, {-11, 2}, {-10, 3}, {-8, 3}, {-7, 4},
                 {-5, 4},   {-4, 5},  {-3, 5},  {-2, 6},  {-1, 6},  {0, 7},   {1, 7},   {2, 8},  {3, 8},
                 {4, 9},    {6, 9},   {7, 10},  {9, 10},  {10, 11}, {13, 11}, {14, 12}, {127, 12}};
    for (const auto& c : cases) EXPECT_EQ(meter_segments(c.level), c.segments) << c.level;
}

TEST(MeterTest, AnalyserPercent) {
    // The rows fit (b - 9) * 100 / 71 in whole numbers, held to 0 to 100: 50 gives 4100 / 71 = 57.
    const struct {
        uint8_t b;
        int percent;
    } cases[] = {{0, 0}, {8, 0}, {9, 0}, {10, 1}, {50, 57}, {80, 100}, {79, 98}, {255, 100}};
    // The cast makes a failure print a number; a uint8_t would be streamed as a character.
    for (const auto& c : cases) EXPECT_EQ(analyser_percent(c.b), c.percent) << int(c.b);
}
