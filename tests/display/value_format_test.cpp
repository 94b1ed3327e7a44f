// Display texts of raw values, FX parameters and default names.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/i18n.h"
#include "display/fx_types.h"
#include "display/value_format.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/strips.h"

namespace {

// The language is set first because the expected texts are English and one test here switches it.
// The value table is needed too, as format_param reads stored values and not just its argument.
class FormatTest : public ::testing::Test {
protected:
    void SetUp() override {
        locale_set("en");
        param_table_init();
        param_desc_init();
        strips_init();
    }
};

// One raw word, read by the rules of the given kind, and the text it must produce.
struct ValueCase {
    int kind;
    uint16_t raw;
    const char* text;
};

TEST_F(FormatTest, ValueTextsByKind) {
    // Level kinds 14 to 16 count tenths of a dB with 1200 as zero: 1075 gives (1075 - 1200) / 10 =
    // -12.5dB. The top two bits are flags and do not change the text, so 0x4000 | 1200 is still
    // 0.0dB, while a level of 0 reads as minus infinity, written as UTF-8 bytes. Kind 2 is centred
    // on 100, kind 12 is a ratio in hundredths, kind 22 has its zero at 500, and kind 10 keeps its
    // sign in the top bit.
    const ValueCase cases[] = {
        {15, 1200, "0.0dB"},   {15, 1075, "-12.5dB"},  {15, 0, "-\xE2\x88\x9E"},
        {15, 0x4000, "-\xE2\x88\x9E"}, {16, 0xC000, "-\xE2\x88\x9E"},
        {15, 0x4000 | 1200, "0.0dB"},  {15, 0x8000 | 1300, "10.0dB"}, {14, 1400, "20.0dB"},
        {16, 1, "-119.9dB"},
        {2, 100, "L = R"},     {2, 150, "R 50%"},      {2, 0, "L 100%"},  {2, 99, "L 1%"},
        {2, 200, "R 100%"},
        {12, 4100, "Infinity"}, {12, 400, "1 : 4"},    {12, 4000, "1 : 40"}, {12, 103, "1 : 1.03"},
        {12, 6000, "Infinity"},
        {22, 500, "0.0dB"},    {22, 380, "-12.0dB"},   {22, 620, "12.0dB"}, {22, 505, "0.5dB"},
        {23, 71, "0.71"},      {23, 2808, "28.08"},
        {36, 0, "180"},        {36, 1, "0"},           {36, 77, "0"},
        {4, 35, "3.5ms"},      {6, 250, "250ms"},      {7, 2000, "2000ms"}, {5, 12, "-12dB"},
        {11, 300, "30.0ms"},   {13, 5000, "500ms"},    {35, 40, "4.0ms"},
        {10, 0x8000 | 125, "-12.5dB"}, {10, 0, "0.0dB"},
        {8, 16, "16"},         {41, 15, "15"},         {0, 65535, "65535"},  {1, 1, "1"},
        {3, 60, "60dB"},        {3, 0, "0dB"},         {25, 77, "77"},         {33, 1234, "1234"},   {99, 5, "5"},
        {19, 150, "150Hz"},    {20, 20600, "OFF"},     {21, 0x8000 | 197, "19.7Hz"},
        {24, 13, "CHORUS"},    {24, 0, ""},            {24, 33, ""},
    };
    for (const ValueCase& c : cases) {
        // Wrapping the result in a string compares characters; two plain pointers would compare
        // addresses.
        EXPECT_EQ(std::string(format_value(c.kind, c.raw)), c.text) << "kind " << c.kind << " raw " << c.raw;
    }
}

// A value the mixer cannot hold is shown at the end of its range, marked.
TEST_F(FormatTest, ValuesOutsideTheirRangeAreClampedAndMarked) {
    // Flags are removed before the range check: 0x8000 | 16383 is judged as 16383, above the top
    // of 1300, and shows 10.0dB with the mark. Kind 10 runs from -80.0 to 0.0, so a positive 5 is
    // clamped to 0.0dB!. The last rows sit exactly on a limit and must stay unmarked.
    const ValueCase cases[] = {
        {15, 16383, "10.0dB!"},       {15, 0x8000 | 16383, "10.0dB!"}, {14, 16383, "20.0dB!"},
        {16, 1300, "0.0dB!"},         {22, 65535, "12.0dB!"},          {22, 0, "-12.0dB!"},
        {2, 255, "R 100%!"},          {5, 81, "-80dB!"},
        {10, 0x8000 | 900, "-80.0dB!"}, {10, 5, "0.0dB!"},             {23, 59, "0.60!"},
        {23, 9999, "28.08!"},         {12, 50, "1 : 1!"},              {4, 65535, "10.0ms!"},
        {1, 2, "1!"},
        // At the ends of the range nothing is marked.
        {15, 1300, "10.0dB"},         {22, 620, "12.0dB"},             {22, 380, "-12.0dB"},
        {2, 200, "R 100%"},           {23, 60, "0.60"},                {12, 100, "1 : 1"},
    };
    for (const ValueCase& c : cases) {
        EXPECT_EQ(std::string(format_value(c.kind, c.raw)), c.text) << "kind " << c.kind << " raw " << c.raw;
    }
    // Leaving out the unit must not lose the mark.
    EXPECT_STREQ(format_value_bare(15, 16383), "10.0!");
}

// Milliseconds read "ms" and decibels "dB" wherever a value shows them: the
// kind records and the FX parameter texts agree.
TEST_F(FormatTest, EveryTimeAndLevelUnitHasOneSpelling) {
    std::set<std::string> units;
    for (int k = 0; k < 42; ++k) {
        const ValueKind& vk = value_kind(k);
        // A kind without a unit may hold null or an empty text; both are skipped.
        if (vk.unit && vk.unit[0]) units.insert(vk.unit);
    }
    // A new spelling such as "msec" in a kind record fails here. A really new unit has to be added
    // to this list.
    for (const std::string& u : units) {
        EXPECT_TRUE(u == "ms" || u == "dB" || u == "Hz") << "unit " << u;
    }
    const std::string fx_delay = format_fx_param1(1, 30);
    EXPECT_EQ(fx_delay.substr(fx_delay.size() - 2), "ms");
    // The input gain carries its unit like every other level.
    EXPECT_STREQ(format_value(3, 35), "35dB");
}

TEST_F(FormatTest, BareDropsUnitAndRestoresSwitch) {
    // The bare form works through a switch that format_value also reads. If it stayed on, the last
    // check would show 10.0 without dB.
    EXPECT_STREQ(format_value_bare(15, 1300), "10.0");
    EXPECT_STREQ(format_value_bare(6, 250), "250");
    EXPECT_STREQ(format_value_bare(15, 0), "-\xE2\x88\x9E");
    // The switch is off again afterwards.
    EXPECT_STREQ(format_value(15, 1300), "10.0dB");
}

// The top bit selects the scale: with it the rest counts tenths of a hertz, without it whole
// hertz.
struct FreqCase {
    uint16_t raw;
    const char* text;
};

TEST_F(FormatTest, FrequencyTexts) {
    // 0x8000 | 197 is 19.7Hz, the lowest frequency shown; 196 tenths reads OFF, and so do 0 and
    // values above 20000. From 1000 on the text is in kHz with one decimal, and a zero decimal is
    // dropped: 9999 rounds to 10.0 and shows 10kHz.
    const FreqCase cases[] = {
        {0x8000 | 197, "19.7Hz"}, {150, "150Hz"},    {1000, "1kHz"},   {12576, "12.6kHz"},
        {20000, "20kHz"},         {0x8000 | 196, "OFF"}, {20600, "OFF"}, {0x8000 | 999, "99.9Hz"},
        {100, "100Hz"},           {9999, "10kHz"},     {999, "999Hz"}, {1500, "1.5kHz"},  {10000, "10kHz"}, {0, "OFF"},
        {0x8000 | 206, "20.6Hz"}, {20001, "OFF"},
    };
    for (const FreqCase& c : cases) {
        EXPECT_STREQ(format_frequency(c.raw), c.text) << "raw " << c.raw;
    }
}

// A filter shows two texts, the family name and the slope.
struct FilterCase {
    uint16_t code;
    const char* first;
    const char* second;
};

TEST_F(FormatTest, FilterTextsBothSides) {
    // Different codes may share a text, as 8 and 9 do, and the codes have gaps: 40 lies between
    // known codes but gives two empty texts.
    const FilterCase cases[] = {
        {8, "BUTTER\nWORTH", "12dB"}, {9, "BUTTER\nWORTH", "12dB"},   {10, "BESSEL", "12dB"},
        {13, "LINKWITZ\n-RILEY", "12dB"}, {16, "BESSEL", "18dB"},    {20, "BUTTER\nWORTH", "24dB"},
        {25, "LINKWITZ\n-RILEY", "24dB"}, {47, "BUTTER\nWORTH", "30dB"}, {54, "BESSEL", "36dB"},
        {62, "LINKWITZ\n-RILEY", "42dB"}, {28, "BESSEL", "48dB"},    {31, "LINKWITZ\n-RILEY", "48dB"},
        {0, "", ""},                  {40, "", ""},                  {65535, "", ""},
    };
    for (const FilterCase& c : cases) {
        const char* first = format_filter(c.code);
        EXPECT_STREQ(first, c.first) << "code " << c.code;
        // The slope is found from the pointer that format_filter returned, not from the code, so
        // that very pointer has to be passed on and not a copy of the text.
        EXPECT_STREQ(format_filter_second(first), c.second) << "code " << c.code;
        // Kinds 17 and 18 show the same pair.
        const char* via_kind = format_value(17, c.code);
        EXPECT_STREQ(format_filter_second(via_kind), c.second);
    }
}

TEST_F(FormatTest, TranslatedFilterTextsFitTheBuffer) {
    ASSERT_EQ(locale_set("zh-cn"), 0);
    const char* first = format_filter(13);
    // The whole translated text is compared, line break included, so a translation cut short by
    // the buffer would fail.
    EXPECT_STREQ(first, tr("LINKWITZ\n-RILEY"));
    EXPECT_STREQ(format_filter_second(first), "12dB");
    EXPECT_STREQ(format_value(12, 4100), tr("Infinity"));
    // Puts English back for tests outside this fixture, which may not set a language themselves.
    locale_set("en");
}

// The same raw number is formatted as parameter 1 and as parameter 2 of the type.
struct FxCase {
    int type;
    int raw;
    const char* p1;
    const char* p2;
};

TEST_F(FormatTest, FxParameterFormats) {
    // The type decides the scale of parameter 1: 30 is 30ms for type 1, 68 is 68 * 5 = 340ms for
    // type 6, 15 is 1.5s for type 11, and type 13 shows hertz. Parameter 2 is a percentage except
    // for types 1 and 17, where it counts tenths of a second. Types outside 1 to 32 give empty
    // texts.
    const FxCase cases[] = {
        {1, 30, "30ms", "3.0s"},  {17, 25, "25ms", "2.5s"},   {6, 68, "340ms", "68%"},
        {10, 15, "75ms", "15%"},  {30, 42, "210ms", "42%"},   {32, 135, "675ms", "135%"},
        {11, 15, "1.5s", "15%"},  {26, 15, "1.5s", "15%"},    {27, 100, "10.0s", "100%"},
        {12, 63, "63", "63%"},    {13, 42, "42Hz", "42%"},    {28, 7, "7Hz", "7%"},
        {31, 0, "0Hz", "0%"},     {0, 10, "", ""},            {33, 10, "", ""},
        {-1, 10, "", ""},
    };
    for (const FxCase& c : cases) {
        EXPECT_STREQ(format_fx_param1(c.type, c.raw), c.p1) << "type " << c.type;
        EXPECT_STREQ(format_fx_param2(c.type, c.raw), c.p2) << "type " << c.type;
    }
}

TEST_F(FormatTest, FxTypeTable) {
    // Types count from 1, so type t is entry t - 1; type 13 has 42.
    const int max1[FX_TYPE_COUNT] = {30, 30, 30, 30, 30, 68, 68, 135, 135, 135, 100, 63, 42, 63, 63, 127,
                                     30, 30, 30, 30, 30, 68, 68, 135, 135, 100, 100, 42, 63, 42, 63, 135};
    for (int t = 1; t <= FX_TYPE_COUNT; ++t) {
        EXPECT_EQ(fx_param1_max(t), max1[t - 1]) << "type " << t;
        EXPECT_EQ(fx_param2_max(t), 100);
        EXPECT_STRNE(fx_type_name(t), "");
    }
    EXPECT_STREQ(fx_type_name(26), "EARLY REF.");
    EXPECT_STREQ(fx_param1_caption(26), "Rvb Dly");
    EXPECT_STREQ(fx_param1_caption(10), "Echo Dly");
    EXPECT_STREQ(fx_param2_caption(11), "Echo Dly");
    EXPECT_STREQ(fx_param2_caption(29), "Rvb Ratio");
    EXPECT_STREQ(fx_type_name(16), "TREMOLO");
    EXPECT_STREQ(fx_type_name(32), "TAP DELAY");
    // An invalid type has an empty name but the caption UNDEF, and bounds of 0, which
    // fx_param1_step relies on to end at 0.
    for (int t : {0, 33, -5}) {
        EXPECT_STREQ(fx_type_name(t), "");
        EXPECT_STREQ(fx_param1_caption(t), "UNDEF");
        EXPECT_STREQ(fx_param2_caption(t), "UNDEF");
        EXPECT_EQ(fx_param1_max(t), 0);
        EXPECT_EQ(fx_param2_max(t), 0);
    }
    // 22 distinct names.
    std::set<std::string> names;
    // Several types share a name, so a name cannot be turned back into a type.
    for (int t = 1; t <= FX_TYPE_COUNT; ++t) names.insert(fx_type_name(t));
    EXPECT_EQ(names.size(), 22u);
}

TEST_F(FormatTest, FxParamFollowsTheInstanceType) {
    const ParamId type_id = param_id_of(BLOCK_FX, 1, 229);
    const ParamId p1 = param_id_of(BLOCK_FX, 1, 230);
    const ParamId p2 = param_id_of(BLOCK_FX, 1, 231);
    // The raw 15 stays the same while the type changes: tenths of a second under type 26 give
    // 1.5s, steps of 5 ms under type 10 give 75ms, and type 0 gives no text.
    param_store(type_id, 26);
    param_store(p1, 15);
    param_store(p2, 40);
    EXPECT_STREQ(format_param(p1), "1.5s");
    EXPECT_STREQ(format_param(p2), "40%");
    EXPECT_STREQ(format_param(type_id), "EARLY REF.");
    param_store(type_id, 10);
    EXPECT_STREQ(format_param(p1), "75ms");
    param_store(type_id, 0);
    EXPECT_STREQ(format_param(p1), "");
    // Other kinds go through format_value.
    const ParamId fader = param_id_of(BLOCK_INPUT, 0, PARAM_FADER);
    param_store(fader, 1075);
    EXPECT_STREQ(format_param(fader), "-12.5dB");
}

TEST_F(FormatTest, Param1StepClampsToTheTypeBound) {
    const ParamId type_id = param_id_of(BLOCK_FX, 0, 229);
    const ParamId p1 = param_id_of(BLOCK_FX, 0, 230);
    // Type 13 allows 0 to 42, so a step up from 42 and a step down from 0 stay put, while 20 + 5 =
    // 25 passes unchanged.
    param_store(type_id, 13);
    param_store(p1, 42);
    EXPECT_EQ(fx_param1_step(p1, 1), 42);
    param_store(p1, 0);
    EXPECT_EQ(fx_param1_step(p1, -1), 0);
    param_store(p1, 20);
    EXPECT_EQ(fx_param1_step(p1, 5), 25);
    param_store(type_id, 40);  // invalid type clamps to 0
    EXPECT_EQ(fx_param1_step(p1, 1), 0);
}

struct NameCase {
    int block;
    int instance;
    const char* full;
    const char* shortened;
};

TEST_F(FormatTest, DefaultAndShortNames) {
    // Inputs shorten to the bare number, buses and DCAs to a letter form, and DIGI and the FX
    // names stay whole. Instances past the end, such as bus 18, give empty texts, as do blocks
    // without strips.
    const NameCase cases[] = {
        {BLOCK_INPUT, 0, "CH1", "1"},     {BLOCK_INPUT, 31, "CH32", "32"}, {BLOCK_INPUT, 32, "DIGI", "DIGI"},
        {BLOCK_INPUT, 33, "CH34", "34"},  {BLOCK_FX, 0, "FX1", "FX1"},     {BLOCK_FX, 3, "FX4", "FX4"},
        {BLOCK_BUS, 0, "AUX1", "A1"},     {BLOCK_BUS, 14, "AUX15", "A15"}, {BLOCK_BUS, 16, "LEFT", "L"},
        {BLOCK_BUS, 17, "RIGHT", "R"},    {BLOCK_DCA, 7, "DCA8", "D8"},    {BLOCK_MUTE_GROUP, 0, "", ""},
        {BLOCK_NONE, 0, "", ""},          {BLOCK_INPUT, 40, "", ""},       {BLOCK_BUS, 18, "", ""},
    };
    for (const NameCase& c : cases) {
        EXPECT_STREQ(default_name(c.block, c.instance), c.full) << c.block << "/" << c.instance;
        EXPECT_STREQ(short_name(c.block, c.instance), c.shortened) << c.block << "/" << c.instance;
    }
}

TEST_F(FormatTest, ChannelNamePrefersTheUserName) {
    EXPECT_STREQ(channel_name(BLOCK_BUS, 2), "AUX3");
    // Names are stored by slot but read by block and instance; slot_of translates between the two.
    name_set(slot_of(BLOCK_BUS, 2), "Drums");
    EXPECT_STREQ(channel_name(BLOCK_BUS, 2), "Drums");
    name_set(0, "Kick");
    EXPECT_STREQ(channel_name(BLOCK_INPUT, 0), "Kick");
    // A block without strips never borrows slot 0's name.
    EXPECT_STREQ(channel_name(BLOCK_MUTE_GROUP, 0), "");
    EXPECT_STREQ(channel_name(BLOCK_DCA, 6), "DCA7");
    // Both the block and the instance count: 32 is the digital input in the input block alone.
    EXPECT_TRUE(is_digi_input(BLOCK_INPUT, 32));
    EXPECT_FALSE(is_digi_input(BLOCK_INPUT, 33));
    EXPECT_FALSE(is_digi_input(BLOCK_FX, 32));
}

}  // namespace
