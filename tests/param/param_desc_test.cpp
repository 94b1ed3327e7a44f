/*
 * Tests the parameter table's addressing and the arithmetic on its values. An id maps to block,
 * instance, parameter number and kind; the kind then decides how a raw 16-bit word is displayed,
 * which values a step may land on and where the value lies between 0 and 100 percent. Many kinds
 * step along a ladder, an ascending list of display values, and the rest move by a fixed amount or
 * through a list of codes. Tests that touch the stored table use the ParamTest fixture; the pure
 * conversions need none.
 */
#include <cmath>

#include "param_fixture.h"

// ---- identifiers and descriptors ----

struct IdCase {
    int block;
    int instance;
    int param;
    ParamId id;
};

// Needs no table: an id is computed from its three parts alone.
class IdOfTest : public ::testing::TestWithParam<IdCase> {};

TEST_P(IdOfTest, Layout) {
    const IdCase c = GetParam();
    EXPECT_EQ(param_id_of(c.block, c.instance, c.param), c.id);
}

// Inputs are 63 + 72 * i + p and buses 2784 + 109 * i + p, so bus 16's fader is 2784 + 1744 + 72 =
// 4600. An FX is split over several areas: parameters 181 to 202 at 4640 + 22 * i + p, 203 to 233
// at 2490 + 31 * i + p, and 234 at 5064 + i. PARAM_FADER, PARAM_ON and PARAM_MAIN_SEND stand for a
// different number in each block: the fader is 12 in an input, 72 in a bus, 181 in an FX and 236
// in a DCA.
INSTANTIATE_TEST_SUITE_P(
    Table, IdOfTest,
    ::testing::Values(IdCase{BLOCK_INPUT, 0, PARAM_FADER, 75}, IdCase{BLOCK_INPUT, 0, PARAM_ON, 73},
                      IdCase{BLOCK_INPUT, 0, PARAM_MAIN_SEND, 94}, IdCase{BLOCK_INPUT, 0, 0, 63},
                      IdCase{BLOCK_INPUT, 33, 71, 2510}, IdCase{BLOCK_BUS, 17, PARAM_MAIN_SEND, 4721},
                      IdCase{BLOCK_BUS, 16, PARAM_FADER, 4600}, IdCase{BLOCK_BUS, 17, PARAM_FADER, 4709},
                      IdCase{BLOCK_BUS, 0, 72, 2856}, IdCase{BLOCK_BUS, 0, PARAM_ON, 2858},
                      IdCase{BLOCK_BUS, 16, 84, 4612}, IdCase{BLOCK_FX, 3, 233, 2816},
                      IdCase{BLOCK_FX, 0, 203, 2693}, IdCase{BLOCK_FX, 0, 234, 5064},
                      IdCase{BLOCK_FX, 3, 234, 5067}, IdCase{BLOCK_FX, 0, PARAM_FADER, 4821},
                      IdCase{BLOCK_FX, 3, 202, 4908}, IdCase{BLOCK_FX, 1, PARAM_ON, 4844},
                      IdCase{BLOCK_FX, 0, PARAM_MAIN_SEND, 4841}, IdCase{BLOCK_FX, 0, 180, PARAM_ID_NONE},
                      IdCase{BLOCK_FX, 0, 236, PARAM_ID_NONE}, IdCase{BLOCK_DCA, 0, 235, 4939},
                      IdCase{BLOCK_DCA, 7, 243, 5010}, IdCase{BLOCK_DCA, 2, PARAM_FADER, 4958},
                      IdCase{BLOCK_MUTE_GROUP, 0, 244, 5012}, IdCase{BLOCK_MUTE_GROUP, 5, 248, 5041},
                      IdCase{BLOCK_PHANTOM_GROUP, 0, 249, 5043}, IdCase{BLOCK_PHANTOM_GROUP, 3, 251, 5054},
                      IdCase{BLOCK_NONE, 0, 0, PARAM_ID_NONE}, IdCase{7, 0, 0, PARAM_ID_NONE},
                      // 16-bit wrap-around of the formula
                      IdCase{BLOCK_INPUT, 1000, 0, static_cast<ParamId>(63 + 72000)}));

TEST(ParamDescTest, EveryBlockRowMapsBackToItself) {
    param_desc_init();
    int rows = 0;
    for (int id = 0; id < PARAM_COUNT; ++id) {
        const ParamDescriptor& d = param_descriptor(static_cast<ParamId>(id));
        // Ids outside any block have no parts to convert back.
        if (d.block == BLOCK_NONE) continue;
        ++rows;
        ASSERT_EQ(param_id_of(d.block, d.instance, d.param), id) << id;
    }
    // 34 x 66 inputs + 18 x 48 buses + 4 x 53 FX + 8 x 9 DCAs + 6 x 5 + 4 x 3
    EXPECT_EQ(rows, 34 * 66 + 18 * 48 + 4 * 53 + 8 * 9 + 6 * 5 + 4 * 3);
}

// What the descriptor of one id must say; block and kind are given as plain numbers, which pins
// their values.
struct KindCase {
    ParamId id;
    int block;
    int instance;
    int param;
    int kind;
};

class DescriptorTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(DescriptorTest, Row) {
    const KindCase c = GetParam();
    EXPECT_EQ(param_block(c.id), c.block);
    EXPECT_EQ(param_instance(c.id), c.instance);
    EXPECT_EQ(param_number(c.id), c.param);
    EXPECT_EQ(param_kind(c.id), c.kind);
}

// Id 63 + 72 + 67 = 202 is input 1, parameter 67. Rows with block 0 also have instance and
// parameter 0, but may still have a kind, as 5065 with kind 29 does. Gaps inside a block, such as
// input parameters 4 and 44, are zero throughout.
INSTANTIATE_TEST_SUITE_P(
    Rows, DescriptorTest,
    ::testing::Values(KindCase{75, 1, 0, 12, 15}, KindCase{63 + 72 * 5 + 11, 1, 5, 11, 2},
                      KindCase{63 + 4, 0, 0, 0, 0},                // input 4 has no descriptor
                      KindCase{63 + 72 * 2 + 44, 0, 0, 0, 0},      // nor 44
                      KindCase{63 + 72 + 49, 1, 1, 49, 19}, KindCase{63 + 72 + 67, 1, 1, 67, 23},
                      KindCase{63 + 72 + 66, 1, 1, 66, 22}, KindCase{63 + 72 + 65, 1, 1, 65, 21}, KindCase{63 + 72 + 64, 1, 1, 64, 0},
                      KindCase{63 + 6, 1, 0, 6, 8}, KindCase{63 + 43, 1, 0, 43, 10},
                      KindCase{2856 + 1, 3, 0, 73, 36}, KindCase{2856 + 5, 3, 0, 77, 35},
                      KindCase{2784 + 109 * 3 + 86, 0, 0, 0, 0}, KindCase{2784 + 109 * 3 + 120, 3, 3, 120, 23},
                      KindCase{2784 + 109 * 3 + 121, 0, 0, 0, 0}, KindCase{4821, 2, 0, 181, 15},
                      KindCase{2490 + 31 * 2 + 229, 2, 2, 229, 24}, KindCase{2490 + 31 * 2 + 230, 2, 2, 230, 25},
                      KindCase{2490 + 31 * 2 + 233, 2, 2, 233, 28}, KindCase{5065, 0, 0, 0, 29},
                      KindCase{4939, 4, 0, 235, 1}, KindCase{4940, 4, 0, 236, 15}, KindCase{4942, 4, 0, 238, 16},
                      KindCase{5012, 5, 0, 244, 1}, KindCase{5013, 5, 0, 245, 0}, KindCase{5043, 6, 0, 249, 1},
                      KindCase{2511, 0, 0, 0, 1}, KindCase{2512, 0, 0, 0, 0}, KindCase{2513, 0, 0, 0, 21},
                      KindCase{2514, 0, 0, 0, 15}, KindCase{2529, 0, 0, 0, 0}, KindCase{2531, 0, 0, 0, 16},
                      KindCase{2600, 0, 0, 0, 40}, KindCase{2692, 0, 0, 0, 1}, KindCase{4819, 0, 0, 0, 16},
                      KindCase{5077, 0, 0, 0, 1}, KindCase{5078, 0, 0, 0, 41}, KindCase{5741, 0, 0, 0, 0}));

TEST(ValueKindTest, EmptyRecordsFallBackToRecordZero) {
    // The last two are outside the table and must give the same record as the empty ones, so a
    // caller can pass any number.
    for (int k : {25, 28, 30, 34, 37, 39, 42, 100, -1}) {
        const ValueKind& vk = value_kind(k);
        EXPECT_EQ(vk.scale, 1) << k;
        EXPECT_EQ(vk.max, 65535) << k;
    }
    EXPECT_EQ(value_kind(15).min, -1200);
    // A unit may be an empty string or a null pointer; code that prints it has to cope with both.
    EXPECT_STREQ(value_kind(8).unit, "");
    EXPECT_EQ(value_kind(2).unit, nullptr);
    EXPECT_STREQ(value_kind(4).unit, "ms");
    EXPECT_STREQ(value_kind(11).unit, "ms");
}

// ---- conversions ----

struct ConvCase {
    int kind;
    uint16_t raw;
    double display;
};

class RawToDisplayTest : public ::testing::TestWithParam<ConvCase> {};

// DOUBLE_EQ is strict enough to tell 0.3f widened to double from 0.3, so rows for single-precision
// kinds must spell out the cast.
TEST_P(RawToDisplayTest, Value) {
    const ConvCase c = GetParam();
    EXPECT_DOUBLE_EQ(raw_to_display(c.kind, c.raw), c.display);
}

// Kind 2 is the distance from 100, pushed 0.001 away from zero: 99 gives -1.001. Kinds 9 and 35
// read the word as signed, 0xFFF6 being -10 tenths. Kind 10 is sign and magnitude, so 0x8005 is
// -0.5. Kind 15 drops the flag bits first: 0x4000 | 1210 gives (1210 - 1200) / 10 = 1.0. Kind 19
// uses bit 15 to mark tenths, and kind 22 counts tenths from 500.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RawToDisplayTest,
    ::testing::Values(ConvCase{2, 100, 0.0}, ConvCase{2, 101, 1.001}, ConvCase{2, 99, -1.001},
                      ConvCase{2, 0, -100.001}, ConvCase{4, 15, static_cast<double>(1.5f)},
                      ConvCase{4, 3, static_cast<double>(0.3f)},  // single precision
                      ConvCase{5, 20, -20.0}, ConvCase{9, 0xFFF6, static_cast<double>(-1.0f)},
                      ConvCase{10, 0x8005, -0.5}, ConvCase{10, 5, 0.5}, ConvCase{12, 103, 1.03},
                      ConvCase{14, 1200, 0.0}, ConvCase{15, 0x4000 | 1210, 1.0}, ConvCase{16, 0, -120.0},
                      ConvCase{19, 0x80C4, 19.6}, ConvCase{20, 20600, 20600.0}, ConvCase{21, 150, 150.0},
                      ConvCase{22, 503, static_cast<double>(0.3f)}, ConvCase{22, 380, -12.0},
                      ConvCase{23, 60, 0.6}, ConvCase{35, 0xFFFB, static_cast<double>(-0.5f)},
                      ConvCase{27, 1234, 1234.0}, ConvCase{0, 65535, 65535.0}));

struct BackCase {
    int kind;
    double x;
    // An int, because kind 0 can give a negative result.
    int raw;
};

class DisplayToRawTest : public ::testing::TestWithParam<BackCase> {};

TEST_P(DisplayToRawTest, Value) {
    const BackCase c = GetParam();
    EXPECT_EQ(display_to_raw(c.kind, c.x), c.raw);
}

// Most kinds round: 1.25 in kind 4 is 12.5 tenths and becomes 13. In kind 10, -0.04 rounds to
// nothing and gives a plain 0 without the sign bit. Kind 19 stores tenths with bit 15 below 100
// Hz, so 99.96 becomes 0x8000 | 1000, while 100.4 becomes whole hertz, 100. Kinds 20 and 22 are
// held within 0 to 65535: -60 would be 500 - 600. Kind 0 cuts off towards zero and does not clamp
// negatives.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DisplayToRawTest,
    ::testing::Values(BackCase{2, 0.0, 100}, BackCase{2, 1.001, 101}, BackCase{2, -1.001, 99},
                      BackCase{2, 0.9999, 101}, BackCase{2, -0.5, 100}, BackCase{4, 1.25, 13},
                      BackCase{5, -20.0, 20}, BackCase{10, -0.5, 0x8005}, BackCase{10, 0.0, 0},
                      BackCase{10, -0.04, 0}, BackCase{12, 1.03, 103}, BackCase{15, 0.7, 1207},
                      BackCase{15, -0.05, 1199}, BackCase{16, -120.0, 0}, BackCase{19, 19.6, 0x80C4},
                      BackCase{19, -1.0, 0}, BackCase{19, 99.96, 0x8000 | 1000}, BackCase{19, 100.4, 100},
                      BackCase{20, 70000.0, 65535}, BackCase{22, 0.0, 500}, BackCase{22, -60.0, 0},
                      BackCase{22, 7000.0, 65535}, BackCase{23, 28.076, 2808}, BackCase{0, 3.9, 3},
                      BackCase{0, -3.9, -3}, BackCase{8, 16.0, 16}));

TEST(NotchTest, Kind8IndexAndValue) {
    // Kind 8 is a list with uneven gaps, so its index cannot be turned into a value by a scale.
    const double values[] = {2, 4, 6, 8, 16, 32};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(notch_value(8, i), values[i]);
    // Indexes beyond either end give the end values.
    EXPECT_EQ(notch_value(8, -3), 2);
    EXPECT_EQ(notch_value(8, 9), 32);
    EXPECT_DOUBLE_EQ(notch_value(4, 7), 0.7);
    EXPECT_DOUBLE_EQ(notch_value(27, 7), 7.0);  // empty kind: scale of record 0
}

// ---- ladders ----

TEST(LadderTest, FrequencyLadderEntries) {
    const Ladder f = frequency_ladder();
    // Fatal on purpose, since the indexes below reach 237.
    ASSERT_EQ(f.count, 238);
    const struct {
        int index;
        float value;
    } cases[] = {{0, 19.6f},   {1, 19.7f},   {2, 20.0f},   {3, 20.6f},     {4, 21.2f},     {5, 21.9f},
                 {6, 22.5f},   {56, 98.7f},  {57, 102.0f}, {58, 105.0f},   {234, 19022.0f}, {235, 19593.0f},
                 {236, 20000.0f}, {237, 20600.0f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(f.entries[c.index], c.value) << c.index;
    // Strictly ascending, as a search for the nearest entry needs distinct, ordered values.
    for (int i = 1; i < f.count; ++i) ASSERT_LT(f.entries[i - 1], f.entries[i]) << i;
    // The two entries at each end are left out; they are checked by value above.
    for (int i = 2; i < 236; ++i) {
        // Whole hertz from 100 Hz on, tenths below.
        const float v = f.entries[i];
        if (v >= 100) {
            EXPECT_EQ(v, std::round(v)) << i;
        }
        else EXPECT_NEAR(v * 10, std::round(v * 10), 1e-3) << i;
    }
}

// Expected length and end values of a kind's ladder; a count of 0 means the kind has none.
struct LadderCase {
    int kind;
    int count;
    float first;
    float last;
};

class LadderOfTest : public ::testing::TestWithParam<LadderCase> {};

TEST_P(LadderOfTest, CountAndEnds) {
    const LadderCase c = GetParam();
    const Ladder l = ladder_of(c.kind);
    // Must be fatal: the last entry is read at c.count - 1.
    ASSERT_EQ(l.count, c.count);
    if (c.count == 0) {
        EXPECT_EQ(l.entries, nullptr);
        return;
    }
    EXPECT_FLOAT_EQ(l.entries[0], c.first);
    EXPECT_FLOAT_EQ(l.entries[c.count - 1], c.last);
}

// The three frequency kinds are windows on the 238 entries of frequency_ladder(): kind 19 takes 0
// to 236, kind 20 takes 1 to 237 and kind 21 takes 1 to 236. That gives 237, 237 and 236 entries,
// and only kind 20 reaches 20600.
INSTANTIATE_TEST_SUITE_P(
    Kinds, LadderOfTest,
    ::testing::Values(LadderCase{3, 64, 0, 63}, LadderCase{10, 161, -80, 0}, LadderCase{12, 41, 1, 60},
                      LadderCase{15, 61, -120, 10}, LadderCase{16, 49, -120, 0}, LadderCase{19, 237, 19.6f, 20000},
                      LadderCase{20, 237, 19.7f, 20600}, LadderCase{21, 236, 19.7f, 20000},
                      LadderCase{22, 241, -12, 12}, LadderCase{23, 67, 0.6f, 28.076f}, LadderCase{0, 0, 0, 0},
                      LadderCase{14, 0, 0, 0}));

TEST(LadderTest, NearestPrefersUpperOnTie) {
    const float p[] = {0.0f, 1.0f, 2.0f, 4.0f};
    EXPECT_EQ(ladder_nearest(p, 4, -1.0f), 0);
    EXPECT_EQ(ladder_nearest(p, 4, 0.4f), 0);
    // 0.5 is as far from 0 as from 1, and 3.0 as far from 2 as from 4; both go to the higher
    // index.
    EXPECT_EQ(ladder_nearest(p, 4, 0.5f), 1);
    EXPECT_EQ(ladder_nearest(p, 4, 3.0f), 3);
    EXPECT_EQ(ladder_nearest(p, 4, 2.9f), 2);
    // Values outside the ladder go to the nearest end.
    EXPECT_EQ(ladder_nearest(p, 4, 9.0f), 3);
}

// ---- stepping ----

struct StepCase {
    const char* name;
    ParamId id;
    uint16_t start;
    int delta;
    int mode;
    int expect;
};

class StepTest : public ParamTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepTest, OneNotch) {
    const StepCase c = GetParam();
    // Stored directly, as step_value() takes its starting point from the table.
    param_store(c.id, c.start);
    EXPECT_EQ(step_value(c.id, c.delta, c.mode), c.expect) << c.name;
}

namespace {
// Inputs start at 63, so this is id 75.
constexpr ParamId kFader = 63 + 12;        // input 0 fader, kind 15
constexpr ParamId kSend = 63 + 13;         // kind 16
// Below 100 Hz the word holds tenths with bit 15 set; a step from 98.7 to 102 therefore also drops
// the bit.
constexpr ParamId kHpFreq = 63 + 49;       // kind 19
constexpr ParamId kLpFreq = 63 + 51;       // kind 20
constexpr ParamId kEqFreq = 63 + 53;       // kind 21
constexpr ParamId kEqGain = 63 + 54;       // kind 22
constexpr ParamId kEqQ = 63 + 55;          // kind 23
// The codes form the table in PassFilterTest, with slopes as rows. Mode 0 moves along the row and
// wraps, so 8 goes down to 12. Mode 1 keeps the column and moves among the offered slopes only: 8
// and 20 alternate, 16 goes up to 22 and 30 goes down to 24. A code not in the table, such as 9,
// becomes the first one, 8.
constexpr ParamId kHpType = 63 + 48;       // kind 17
// Codes are one higher than those of the high-pass, so an unknown one becomes 9.
constexpr ParamId kLpType = 63 + 50;       // kind 18
constexpr ParamId kPan = 63 + 11;          // kind 2
// Only the sign of the delta matters: negative switches off, and 0 or more switches on.
constexpr ParamId kSwitch = 63 + 2;        // kind 1
constexpr ParamId kKnee = 63 + 43;         // kind 10
constexpr ParamId kRatio = 63 + 40;        // kind 12
constexpr ParamId kNotch8 = 63 + 6;        // kind 8
constexpr ParamId kRelease = 63 + 7;       // kind 7
constexpr ParamId kGainKind3 = 63 + 8;     // kind 3
constexpr ParamId kLevel14 = 63 + 45;      // kind 14
// 2490 + 31 * i + p with i = 1, which is id 2751. Its upper bound depends on the type word in
// kFx1Type.
constexpr ParamId kFx1Param1 = 2490 + 31 + 230;  // FX 1, kind 25
constexpr ParamId kFx1Param2 = 2490 + 31 + 231;  // FX 1, kind 26
constexpr ParamId kFx1Type = 2490 + 31 + 229;
constexpr ParamId kFx1Kind27 = 2490 + 31 + 232;
}  // namespace

// The fader ladder has 0.7 dB above 0 and -0.6 below, hence 1207 and 1194. 1203 is 0.3 dB, nearest
// to the 0 dB entry, so one notch up is again 1207. A delta of 5 still moves one notch. On a
// fader, mode 1 sets bit 14 for a positive delta and clears it otherwise, mode 2 sets bit 15 and
// mode 3 changes nothing. Bits 14 and 15 survive a mode 0 step on level words. At the end of a
// ladder or range the value stays put.
INSTANTIATE_TEST_SUITE_P(
    Kinds, StepTest,
    ::testing::Values(
        StepCase{"fader up", kFader, 1200, 1, 0, 1207}, StepCase{"fader down", kFader, 1200, -1, 0, 1194},
        StepCase{"fader top", kFader, 1300, 1, 0, 1300}, StepCase{"fader bottom", kFader, 0, -1, 0, 0},
        StepCase{"fader off flag kept", kFader, 0x4000 | 1200, 1, 0, 0x4000 | 1207},
        StepCase{"fader between entries", kFader, 1203, 1, 0, 1207},
        StepCase{"fader big delta is one notch", kFader, 1200, 5, 0, 1207},
        StepCase{"fader mode 1 on", kFader, 1200, 1, 1, 0x4000 | 1200},
        StepCase{"fader mode 1 off", kFader, 0x4000 | 1200, -1, 1, 1200},
        StepCase{"fader mode 1 zero delta clears", kFader, 0x4000 | 1200, 0, 1, 1200},
        StepCase{"fader mode 2", kFader, 1200, 1, 2, 0x8000 | 1200},
        StepCase{"fader mode 3 keeps", kFader, 1234, 1, 3, 1234},
        StepCase{"send top is 0 dB", kSend, 1200, 1, 0, 1200},
        StepCase{"send down", kSend, 1200, -1, 0, 1194},
        StepCase{"hp 19.6 down", kHpFreq, 0x80C4, -1, 0, 0x80C4},
        StepCase{"hp 19.6 up", kHpFreq, 0x80C4, 1, 0, 0x80C5},
        StepCase{"hp 150 up", kHpFreq, 150, 1, 0, 154}, StepCase{"hp 150 down", kHpFreq, 150, -1, 0, 145},
        StepCase{"hp 98.7 up", kHpFreq, 0x8000 | 987, 1, 0, 102},
        StepCase{"hp top", kHpFreq, 20000, 1, 0, 20000},
        StepCase{"lp top stays off", kLpFreq, 20600, 1, 0, 20600},
        StepCase{"lp down from off", kLpFreq, 20600, -1, 0, 20000},
        StepCase{"eq freq top", kEqFreq, 20000, 1, 0, 20000},
        StepCase{"eq freq bottom", kEqFreq, 0x80C5, -1, 0, 0x80C5},
        StepCase{"eq gain up", kEqGain, 500, 1, 0, 501}, StepCase{"eq gain top", kEqGain, 620, 1, 0, 620},
        StepCase{"eq gain bottom", kEqGain, 380, -1, 0, 380},
        StepCase{"eq q up", kEqQ, 100, 1, 0, 107}, StepCase{"eq q top", kEqQ, 2808, 1, 0, 2808},
        StepCase{"knee down", kKnee, 0, -1, 0, 0x8005}, StepCase{"knee bottom", kKnee, 0x8000 | 800, -1, 0, 0x8000 | 800},
        StepCase{"ratio top", kRatio, 4000, 1, 0, 6000}, StepCase{"ratio up", kRatio, 100, 1, 0, 103},
        StepCase{"hp type mode 1", kHpType, 8, 1, 1, 20}, StepCase{"hp type mode 1 again", kHpType, 20, 1, 1, 8},
        StepCase{"hp type mode 1 down", kHpType, 8, -1, 1, 20},
        StepCase{"hp type from 18 dB up", kHpType, 16, 1, 1, 22},
        StepCase{"hp type from 48 dB down", kHpType, 30, -1, 1, 24},
        StepCase{"hp type mode 0 down wraps", kHpType, 8, -1, 0, 12},
        StepCase{"hp type mode 0 up", kHpType, 8, 1, 0, 10},
        StepCase{"hp type mode 0 wraps up", kHpType, 24, 1, 0, 20},
        StepCase{"hp type unknown", kHpType, 9, 1, 0, 8}, StepCase{"hp type other mode", kHpType, 10, 1, 5, 10},
        StepCase{"lp type mode 1", kLpType, 9, 1, 1, 21}, StepCase{"lp type unknown", kLpType, 8, 1, 1, 9},
        StepCase{"pan up", kPan, 101, 1, 0, 102}, StepCase{"pan down through centre", kPan, 101, -1, 0, 100},
        StepCase{"pan right end", kPan, 200, 1, 0, 200}, StepCase{"pan left end", kPan, 0, -1, 0, 0},
        StepCase{"switch up", kSwitch, 0, 0, 0, 1}, StepCase{"switch down", kSwitch, 1, -4, 0, 0},
        StepCase{"kind 8 up", kNotch8, 8, 1, 0, 16}, StepCase{"kind 8 top", kNotch8, 32, 1, 0, 32},
        StepCase{"kind 8 odd value", kNotch8, 5, 1, 0, 6},
        StepCase{"kind 7 steps 50", kRelease, 100, 1, 0, 150},
        StepCase{"kind 7 clamps", kRelease, 1990, 1, 0, 2000},
        StepCase{"kind 3 clamps at 60", kGainKind3, 60, 1, 0, 60},
        StepCase{"kind 14 keeps flags", kLevel14, 0x8000 | 1200, 1, 0, 0x8000 | 1201},
        StepCase{"kind 27 empty record", kFx1Kind27, 65535, 1, 0, 65535},
        StepCase{"kind 27 down", kFx1Kind27, 3, -1, 0, 2}));

// The effect type decides how far a parameter may go, so both words are part of the case.
struct FxBoundCase {
    uint16_t type;
    ParamId id;
    uint16_t start;
    int delta;
    int expect;
};

class FxBoundTest : public ParamTest, public ::testing::WithParamInterface<FxBoundCase> {};

TEST_P(FxBoundTest, BoundFromType) {
    const FxBoundCase c = GetParam();
    // The type has to be in the table before the step, because step_value() reads the bound
    // through it.
    param_store(kFx1Type, c.type);
    param_store(c.id, c.start);
    EXPECT_EQ(step_value(c.id, c.delta, 0), c.expect);
}

// Type 1 allows 0 to 30 for the first parameter, so 29 goes up to 30 and 30 stays. A value already
// above the bound is pulled back, as 200 is to 135 under type 32. Types 0, 33 and 40 have a bound
// of 0, which turns any start value into 0 whichever way the step goes.
INSTANTIATE_TEST_SUITE_P(Types, FxBoundTest,
                         ::testing::Values(FxBoundCase{1, kFx1Param1, 30, 1, 30}, FxBoundCase{1, kFx1Param1, 29, 1, 30},
                                           FxBoundCase{8, kFx1Param1, 134, 1, 135},
                                           FxBoundCase{16, kFx1Param1, 127, 1, 127},
                                           FxBoundCase{32, kFx1Param1, 200, 1, 135},
                                           FxBoundCase{33, kFx1Param1, 5, 1, 0}, FxBoundCase{0, kFx1Param1, 5, -1, 0},
                                           FxBoundCase{1, kFx1Param1, 0, -1, 0}, FxBoundCase{12, kFx1Param2, 99, 1, 100},
                                           FxBoundCase{12, kFx1Param2, 100, 1, 100},
                                           FxBoundCase{40, kFx1Param2, 50, 1, 0}));

TEST_F(ParamTest, ParamStepWritesOnlyOnChange) {
    param_store(kFader, 1300);
    clear_marks();
    // 1300 is +10 dB, the top of the ladder, so nothing changes and no write may be marked.
    EXPECT_EQ(param_step(kFader, 1, 0), 1300);
    EXPECT_FALSE(write_marked(kFader));
    EXPECT_EQ(param_step(kFader, -1, 0), 1290);
    EXPECT_EQ(param_get(kFader), 1290);
    EXPECT_TRUE(write_marked(kFader));
    // One notification after two steps: the one at the top reported nothing.
    EXPECT_EQ(hook_log().changed.size(), 1u);
    // One past the last id, 5741; the step gives 0.
    EXPECT_EQ(param_step(5742, 1, 0), 0);
}

// ---- positions ----

struct PosCase {
    int kind;
    uint16_t raw;
    // Percent of the way, cut to a whole number.
    int pos;
};

class PositionTest : public ::testing::TestWithParam<PosCase> {};

TEST_P(PositionTest, Value) {
    const PosCase c = GetParam();
    EXPECT_EQ(value_position(c.kind, c.raw), c.pos);
}

// Ladder kinds count entries, not values: 0 dB is entry 48 of 0 to 60 in kind 15, which gives 80,
// and in kind 16 the entry below the top gives 47 * 100 / 48 = 97. Kind 8 goes by its list, where
// 8 is index 3 of 0 to 5, or 60. The others use the raw range, so 655 of 65535 is still 0.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PositionTest,
    ::testing::Values(PosCase{15, 1200, 80}, PosCase{15, 0, 0}, PosCase{15, 1300, 100}, PosCase{15, 0x4000 | 1200, 80},
                      PosCase{16, 1200, 100}, PosCase{16, 1194, 97}, PosCase{19, 0x80C4, 0}, PosCase{19, 20000, 100},
                      PosCase{22, 500, 50}, PosCase{10, 0x8000 | 400, 50}, PosCase{2, 100, 50}, PosCase{2, 0, 0},
                      PosCase{2, 200, 100}, PosCase{8, 8, 60}, PosCase{8, 32, 100}, PosCase{5, 40, 50},
                      PosCase{7, 1000, 50}, PosCase{6, 0, 0}, PosCase{1, 1, 100}, PosCase{0, 65535, 100},
                      PosCase{27, 655, 0}));

TEST(PositionTest2, EqualMinAndMaxGivesZero) {
    // Minimum and maximum are both 5, so dividing by the range would divide by zero.
    const ValueKind flat{1, 1, 5, 5, 0, nullptr};
    EXPECT_EQ(value_kind_position(flat, 0, 5), 0);
    EXPECT_EQ(value_kind_position(flat, 0, 9), 0);
}

// ---- trim view, eq bands, pass-filter codes, level helpers ----

struct TrimCase {
    ParamId id;
    uint16_t raw;
    uint16_t trim81;
    uint16_t trim82;
    uint16_t expect;
};

class TrimViewTest : public ParamTest, public ::testing::WithParamInterface<TrimCase> {};

TEST_P(TrimViewTest, Corrected) {
    const TrimCase c = GetParam();
    param_store(c.id, c.raw);
    param_store(5081, c.trim81);
    param_store(5082, c.trim82);
    EXPECT_EQ(param_trim_view(c.id), c.expect);
}

// A trim is a percentage applied in dB: 50 is -6.0 dB, so 1200 becomes 1140, and 200 is +6.0 dB.
// Id 4600 uses the low byte of 5081 and 4709 the high byte, which is why 50 there leaves a high
// byte of 0 and a result of 0. Id 4819 uses 5082 and keeps its flag bits. The sum stops at 1300,
// and other ids, such as 75, pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Ids, TrimViewTest,
    ::testing::Values(TrimCase{4600, 1200, 100, 0, 1200}, TrimCase{4600, 1200, 50, 0, 1140},  // 50 %: -6.0 dB
                      TrimCase{4709, 1200, 100 << 8, 0, 1200}, TrimCase{4709, 1200, 50, 0, 0},
                      TrimCase{4819, 0xC000 | 1200, 0, 200, 0xC000 | 1260}, TrimCase{4600, 1300, 255, 0, 1300},
                      TrimCase{4600, 0, 100, 0, 0}, TrimCase{75, 1234, 1, 1, 1234}));

TEST(EqBandTest, FromParameterNumber) {
    // Bands count from 0 and take four parameters each: (67 - 52) / 4 = 3 for an input and (120 -
    // 93) / 4 = 6 for a bus. Numbers outside the bands give -1.
    EXPECT_EQ(eq_band_of(BLOCK_INPUT, 0, 52), 0);
    EXPECT_EQ(eq_band_of(BLOCK_INPUT, 0, 67), 3);
    EXPECT_EQ(eq_band_of(BLOCK_INPUT, 0, 51), -1);
    EXPECT_EQ(eq_band_of(BLOCK_BUS, 0, 93), 0);
    EXPECT_EQ(eq_band_of(BLOCK_BUS, 0, 120), 6);
    EXPECT_EQ(eq_band_of(BLOCK_FX, 0, 228), 4);
    EXPECT_EQ(eq_band_of(BLOCK_FX, 0, 232), -1);
}

TEST(PassFilterTest, CodesTable) {
    // Rows are slopes and columns the second argument of pass_filter_code(). The last row breaks
    // the ascending order, so a code cannot be computed from its row by one formula.
    const int hp[7][3] = {{8, 10, 12}, {14, 16, 18}, {20, 22, 24}, {46, 48, 50}, {52, 54, 56}, {58, 60, 62}, {26, 28, 30}};
    for (int s = 0; s < 7; ++s)
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(pass_filter_code(17, c, s), hp[s][c]);
            EXPECT_EQ(pass_filter_code(18, c, s), hp[s][c] + 1);
            // Started at -1, which no valid code gives, so a decode that left them unset would
            // fail.
            int ch = -1, sl = -1;
            ASSERT_TRUE(pass_filter_decode(18, hp[s][c] + 1, &ch, &sl));
            EXPECT_EQ(ch, c);
            EXPECT_EQ(sl, s);
            // High-pass codes are even and low-pass codes odd, so kind 17 must refuse this one.
            // The output pointers may be null here.
            EXPECT_FALSE(pass_filter_decode(17, hp[s][c] + 1, nullptr, nullptr));
        }
    EXPECT_EQ(pass_filter_slope_db(6), 48);
    EXPECT_TRUE(pass_filter_slope_offered(0));
    EXPECT_TRUE(pass_filter_slope_offered(2));
    // Slopes that are not offered still encode and decode, as the loop shows; stepping merely
    // passes over them.
    EXPECT_FALSE(pass_filter_slope_offered(1));
    EXPECT_EQ(pass_filter_code(17, 3, 0), -1);
}

TEST(LevelWordTest, Helpers) {
    EXPECT_TRUE(level_is_live(1200));
    EXPECT_FALSE(level_is_live(0x4000 | 1200));
    // Bit 15 does not silence a level, but the level bits here are 0; 0x8001 is live because they
    // are not.
    EXPECT_FALSE(level_is_live(0x8000));
    EXPECT_TRUE(level_is_live(0x8001));
    // Replaces the level and keeps bits 14 and 15.
    EXPECT_EQ(level_unity(0xC005), 0xC000 | 1200);
    EXPECT_EQ(level_unity(77), 1200);
    EXPECT_TRUE(flag15_of(0x8000));
    EXPECT_FALSE(flag15_of(0x4000));
    EXPECT_EQ(with_flag15(1200), 0x8000 | 1200);
    // 0xC4B0 is both flags plus 1200, and only bit 15 goes.
    EXPECT_EQ(without_flag15(0xC4B0), 0x44B0);
}

TEST_F(ParamTest, NotchIndexAndDisplayOfCurrentValue) {
    param_store(kNotch8, 16);
    EXPECT_EQ(notch_index(kNotch8), 4);
    param_store(kFader, 1207);
    // The notch index counts tenths of a dB from 0 and is not the place on the ladder, which is 49
    // for the same value, as the position below shows.
    EXPECT_EQ(notch_index(kFader), 7);
    EXPECT_DOUBLE_EQ(param_display(kFader), 0.7);
    // Whole-number division: 4900 / 60 gives 81.
    EXPECT_EQ(param_position(kFader), 49 * 100 / 60);
}
