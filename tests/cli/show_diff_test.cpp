// Show diff: the mix without the status words, each scene memory on its own,
// counts, and the names escaped.
#include "cli/cli_show.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "param/defaults.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/strips.h"
#include "show/show_file.h"

namespace {

// After SetUp the two shows hold the same bytes, so a difference that a test finds comes from its
// own edit.
struct ShowDiffTest : ::testing::Test {
    std::unique_ptr<Show> a = show_new();
    std::unique_ptr<Show> b = show_new();
    void SetUp() override {
        param_table_init();
        // The mix and the scene memories start from the same defaults. The expected texts build on
        // these: an input fader starts at minus infinity, which is the left side of the "mix
        // fader" case.
        for (int id = 0; id < PARAM_COUNT; ++id) {
            uint16_t v = param_default(static_cast<ParamId>(id));
            a->mix.values[id] = v;
            for (SceneBuffer& s : a->scenes) s.data[id] = v;
        }
        for (int n = 0; n < SCENE_COUNT; ++n) snprintf(a->scenes[n].scene_name, NAME_BYTES, "Scene%d", n + 1);
        // This copies the whole object as bytes, so the values and scene names must be in place
        // before it runs.
        memcpy(static_cast<void*>(b.get()), a.get(), sizeof *a);
    }
    // The channel counts from 0: in(2, 12) is the fader of CH3.
    static ParamId in(int ch, int p) { return param_id_of(BLOCK_INPUT, ch, p); }
};

// One edit to a fresh copy of b, with the counts it must give and a piece of text that must appear
// in the report.
struct DiffCase {
    const char* what;
    std::function<void(Show&)> edit;
    size_t mix_changes;
    int scenes;  // scenes that differ
    const char* text_part;
};

TEST_F(ShowDiffTest, CountsTheMixAndEachScene) {
    const DiffCase cases[] = {
        {"nothing", [](Show&) {}, 0, 0, "Total: 0 changes in the mix, 0 of 16 scenes differ"},
        {"mix fader", [](Show& s) { s.mix.values[in(2, 12)] = 1075; }, 1, 0,
         "CH3 fader: -\xE2\x88\x9E \xE2\x86\x92 -12.5dB"},
        {"mix name", [](Show& s) { snprintf(s.mix.names[0], NAME_BYTES, "Kick"); }, 1, 0,
         "CH1 name: \"\" \xE2\x86\x92 \"Kick\""},
        {"current scene, a status word", [](Show& s) { s.mix.values[4927] = 7; }, 0, 0,
         "Mix \xE2\x86\x90 f.show: no differences"},
        {"meter word", [](Show& s) { s.mix.values[2] ^= 1; }, 0, 0, "0 of 16 scenes"},
        {"selected channel, the screen's", [](Show& s) {
             // The selected channel is ignored in the mix and also in a scene memory, so neither
             // count moves although three words differ.
             s.mix.values[ID_SELECTED] = 5;
             s.mix.values[ID_SELECTED_COPY] = 5;
             s.scenes[3].data[ID_SELECTED] = 9;
         }, 0, 0, "Total: 0 changes in the mix, 0 of 16 scenes differ"},
        {"scene 13 value", [](Show& s) { s.scenes[12].data[in(0, 12)] = 1200; }, 0, 1,
         "Scene 13 \"Scene13\" \xE2\x86\x90 f.show: 1 change\nCH1 fader"},
        {"scene 2 name and a slot", [](Show& s) {
             // Two edits in one memory count as one differing scene, while its heading counts 2
             // changes. The heading keeps the old name "Scene2" because show_diff_text gets a.
             snprintf(s.scenes[1].scene_name, NAME_BYTES, "Verse");
             snprintf(s.scenes[1].names[4], NAME_BYTES, "Gtr");
         }, 0, 1, "Scene 2 \"Scene2\" \xE2\x86\x90 f.show: 2 changes"},
        {"mix and two scenes", [](Show& s) {
             // Indexes 0 and 15 are scenes 1 and 16, which leaves 2 to 15 for the list of equal
             // scenes.
             s.mix.values[in(0, 11)] = 70;
             s.scenes[0].data[in(1, 11)] = 70;
             s.scenes[15].data[in(1, 11)] = 70;
         }, 1, 2, "Scenes without differences: 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15\n"},
    };
    for (const DiffCase& c : cases) {
        auto to = show_new();
        memcpy(static_cast<void*>(to.get()), b.get(), sizeof *b);
        c.edit(*to);
        ShowDiff d = show_diff(*a, *to);
        EXPECT_EQ(d.mix.size(), c.mix_changes) << c.what;
        EXPECT_EQ(d.scenes_differing(), c.scenes) << c.what;
        EXPECT_EQ(d.empty(), c.mix_changes == 0 && c.scenes == 0) << c.what;
        std::string text = show_diff_text(d, *a, "f.show");
        EXPECT_NE(text.find(c.text_part), std::string::npos) << c.what << "\n" << text;
    }
}

// A pass filter reads on one line with its slope: two slopes of one
// characteristic differ in the text, not only in the raw word.
TEST_F(ShowDiffTest, FilterTypesReadOnOneLineWithTheirSlope) {
    const struct {
        int kind;
        ParamId id;  // ch1.hpf.type, ch1.lpf.type
        // Going by the expected lines, characteristic 0 is Butterworth, 1 Bessel and 2
        // Linkwitz-Riley; slope 0 reads 12dB and slope 2 reads 24dB.
        int from_char, from_slope, to_char, to_slope;
        const char* line;
    } cases[] = {
        {17, 111, 0, 0, 0, 2, "CH1 EQ high-pass type: BUTTERWORTH 12dB \xE2\x86\x92 BUTTERWORTH 24dB\n"},
        {18, 113, 2, 2, 1, 0, "CH1 EQ low-pass type: LINKWITZ-RILEY 24dB \xE2\x86\x92 BESSEL 12dB\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(param_kind(c.id), c.kind);
        a->mix.values[c.id] = uint16_t(pass_filter_code(c.kind, c.from_char, c.from_slope));
        b->mix.values[c.id] = uint16_t(pass_filter_code(c.kind, c.to_char, c.to_slope));
        const std::string text = show_diff_text(show_diff(*a, *b), *a, "f.show");
        // The line break in front and the one that ends c.line pin the whole line, so a raw-word
        // suffix or a second line would fail.
        EXPECT_NE(text.find(std::string("\n") + c.line), std::string::npos) << text;
        // Puts b back to equal a, so the next case reports its own change alone.
        b->mix.values[c.id] = a->mix.values[c.id];
    }
}

TEST_F(ShowDiffTest, NamesAndFileNameAreEscaped) {
    snprintf(a->scenes[3].scene_name, NAME_BYTES, "x\x1b[2J");
    snprintf(b->scenes[3].scene_name, NAME_BYTES, "y");
    std::string text = show_diff_text(show_diff(*a, *b), *a, "f\nshow");
    // The cast keeps the arrow's UTF-8 bytes above 0x20 where char is signed. A raw line break
    // from the file name would pass this loop, so the search below checks for its escaped form.
    for (char c : text) EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << int(c);
    EXPECT_NE(text.find("Scene 4 \"x\\e[2J\" \xE2\x86\x90 f\\nshow"), std::string::npos) << text;
}

}  // namespace
