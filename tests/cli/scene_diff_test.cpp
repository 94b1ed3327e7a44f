// Scene diff: grouping by channel and section, names, and the pages' formats.
#include "cli/scene_diff.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "display/param_names.h"
#include "param/defaults.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/strips.h"

namespace {

struct SceneDiffTest : ::testing::Test {
    std::unique_ptr<SceneBuffer> a = std::make_unique<SceneBuffer>();
    std::unique_ptr<SceneBuffer> b = std::make_unique<SceneBuffer>();
    void SetUp() override {
        param_table_init();
        for (int id = 0; id < PARAM_COUNT; ++id) a->data[id] = param_default(static_cast<ParamId>(id));
        memset(a->names, 0, sizeof a->names);
        snprintf(a->scene_name, NAME_BYTES, "Scene3");
        *b = *a;
    }
    static ParamId in(int ch, int p) { return param_id_of(BLOCK_INPUT, ch, p); }
};

// Names from a file or the mixer cannot act on the terminal: no control byte
// reaches the text but the line ends.
TEST_F(SceneDiffTest, NamesAreEscapedForTheTerminal) {
    snprintf(b->names[0], NAME_BYTES, "Kick\x1b[1A\x1b[2K");
    snprintf(b->scene_name, NAME_BYTES, "x\ny: 1 \xE2\x86\x92 2");
    memcpy(a->names[1], "ab\xC3", 4);
    const std::string text = scene_diff_text(scene_diff(*a, *b));
    for (char c : text) EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << int(c);
    EXPECT_NE(text.find("CH1 name: \"\" \xE2\x86\x92 \"Kick\\e[1A\\e[2K\""), std::string::npos) << text;
    EXPECT_NE(text.find("Scene name: \"Scene3\" \xE2\x86\x92 \"x\\ny: 1 \xE2\x86\x92 2\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"ab\\xC3\""), std::string::npos) << text;
}

TEST_F(SceneDiffTest, SameImagesHaveNoDifferences) {
    EXPECT_TRUE(scene_diff(*a, *b).empty());
    EXPECT_EQ(scene_diff_text(scene_diff(*a, *b)), "no differences\n");
}

TEST_F(SceneDiffTest, GroupsByChannelThenSectionWithPageFormats) {
    a->data[in(2, 58)] = 470;  // CH3 EQ band 2 gain -3.0 dB
    b->data[in(2, 58)] = 515;  // +1.5 dB
    a->data[in(2, 12)] = 1200, b->data[in(2, 12)] = 1075;  // CH3 fader 0.0 -> -12.5 dB
    a->data[in(2, 11)] = 100, b->data[in(2, 11)] = 70;  // CH3 pan L 30%
    a->data[in(2, 3)] = 80, b->data[in(2, 3)] = 40;   // CH3 gate threshold
    a->data[param_id_of(BLOCK_BUS, 0, 72)] = 1200;    // AUX1 fader 0.0 dB -> -inf
    b->data[param_id_of(BLOCK_BUS, 0, 72)] = 0;
    a->data[in(0, 49)] = 0x80C4, b->data[in(0, 49)] = 150;  // CH1 high-pass OFF -> 150 Hz
    a->data[4930] = 0, b->data[4930] = 5;             // a global word
    a->data[2] = 1, b->data[2] = 2;                   // meter word: left out
    a->data[PARAM_ID_LAST] = 1, b->data[PARAM_ID_LAST] = 2;  // checksum: left out
    snprintf(b->names[2], NAME_BYTES, "Vox");
    snprintf(b->scene_name, NAME_BYTES, "Verse");

    std::string text = scene_diff_text(scene_diff(*a, *b));
    EXPECT_EQ(text,
              "Scene name: \"Scene3\" \xE2\x86\x92 \"Verse\"\n"
              "\n"
              "CH1 EQ high-pass frequency: OFF \xE2\x86\x92 150Hz\n"
              "\n"
              "CH3 name: \"\" \xE2\x86\x92 \"Vox\"\n"
              "CH3 Gate threshold: -80dB \xE2\x86\x92 -40dB\n"
              "CH3 EQ band 2 gain: -3.0dB \xE2\x86\x92 1.5dB\n"
              "CH3 pan: L = R \xE2\x86\x92 L 30%\n"
              "CH3 fader: 0.0dB \xE2\x86\x92 -12.5dB\n"
              "\n"
              "AUX1 fader: 0.0dB \xE2\x86\x92 -\xE2\x88\x9E\n"
              "\n"
              "Global word 4930: 0 \xE2\x86\x92 5\n");
}

TEST_F(SceneDiffTest, FxParametersFollowEachImagesFxType) {
    ParamId type = param_id_of(BLOCK_FX, 0, 229), p1 = param_id_of(BLOCK_FX, 0, 230);
    a->data[type] = 1, a->data[p1] = 20;   // type 1: "%d" then "ms"
    b->data[type] = 11, b->data[p1] = 30;  // type 11: tenths of a second
    auto d = scene_diff(*a, *b);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[1].label, "FX1 FX parameter 1");
    EXPECT_EQ(d[1].from, "20ms");
    EXPECT_EQ(d[1].to, "3.0s");
}

TEST_F(SceneDiffTest, RawChangeWithTheSameTextShowsTheWords) {
    ParamId send = in(0, 13);
    a->data[send] = 1200;
    b->data[send] = 0x8000 | 1200;  // pre-fader flag only
    auto d = scene_diff(*a, *b);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(scene_diff_line(d[0]), "CH1 send to AUX1: 0.0dB \xE2\x86\x92 0.0dB (raw 1200 \xE2\x86\x92 33968)");
}

}  // namespace
