// Parameter keys, labels, places and the look-up by number, key and ID_ name.
#include "display/param_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>

#include "param/id_names.h"
#include "param/param_desc.h"
#include "param/strips.h"

namespace {

// Keys and labels are looked up in tables that these two calls set up, so they run before each
// test.
struct NamesTest : ::testing::Test {
    void SetUp() override {
        param_desc_init();
        strips_init();
    }
};

// Walks the whole id range: insert() reports false for a key seen before, and the look-up must
// lead from the key back to the same id.
TEST_F(NamesTest, EveryKeyIsUniqueAndLooksUpItsOwnId) {
    std::set<std::string> keys;
    for (int id = 0; id < PARAM_COUNT; ++id) {
        std::string key = param_key(static_cast<ParamId>(id));
        ASSERT_FALSE(key.empty()) << id;
        EXPECT_TRUE(keys.insert(key).second) << "duplicate key " << key << " at " << id;
        EXPECT_EQ(param_lookup(key.c_str()), id) << key;
    }
}

struct KeyCase {
    ParamId id;
    const char* key;
    const char* label;
};

TEST_F(NamesTest, KnownKeysAndLabels) {
    // Instances count from 0 and names from 1, so input 2 is ch3. Input 32 breaks the series as
    // digi, and 33 goes on as ch34. Bus 17 is right, not aux18. A global word without a name of
    // its own shows its number, as 4930 does.
    const KeyCase cases[] = {
        {param_id_of(BLOCK_INPUT, 0, PARAM_FADER), "ch1.fader", "CH1 fader"},
        {param_id_of(BLOCK_INPUT, 2, 58), "ch3.eq2.gain", "CH3 EQ band 2 gain"},
        {param_id_of(BLOCK_INPUT, 2, 59), "ch3.eq2.q", "CH3 EQ band 2 Q"},
        {param_id_of(BLOCK_INPUT, 32, 11), "digi.pan", "DIGI pan"},
        {param_id_of(BLOCK_INPUT, 33, 12), "ch34.fader", "CH34 fader"},
        {param_id_of(BLOCK_INPUT, 4, 15), "ch5.send.aux3", "CH5 send to AUX3"},
        {param_id_of(BLOCK_INPUT, 4, 34), "ch5.send.fx2", "CH5 send to FX2"},
        {param_id_of(BLOCK_INPUT, 0, 43), "ch1.comp.threshold", "CH1 Compressor threshold"},
        {param_id_of(BLOCK_INPUT, 0, 45), "ch1.comp.gain", "CH1 Compressor make-up gain"},
        {param_id_of(BLOCK_INPUT, 0, 49), "ch1.hpf.freq", "CH1 EQ high-pass frequency"},
        {param_id_of(BLOCK_BUS, 17, PARAM_MAIN_SEND), "right.main.l", "RIGHT main send L"},
        {param_id_of(BLOCK_BUS, 0, 82), "aux1.comp.threshold", "AUX1 Compressor threshold"},
        {param_id_of(BLOCK_BUS, 14, 72), "aux15.fader", "AUX15 fader"},
        {param_id_of(BLOCK_BUS, 1, 120), "aux2.eq7.q", "AUX2 EQ band 7 Q"},
        {param_id_of(BLOCK_FX, 3, 233), "fx4.p233", "FX4 parameter 233"},
        {param_id_of(BLOCK_FX, 0, 229), "fx1.type", "FX1 FX type"},
        {param_id_of(BLOCK_FX, 0, 234), "fx1.p234", "FX1 FX parameter 234"},
        {param_id_of(BLOCK_DCA, 7, PARAM_FADER), "dca8.fader", "DCA8 fader"},
        {param_id_of(BLOCK_MUTE_GROUP, 5, 244), "mgroup6.on", "Mute group 6 on"},
        {param_id_of(BLOCK_PHANTOM_GROUP, 0, 251), "pgroup1.members2", "Phantom group 1 members 2"},
        {4927, "scene", "Global current scene"},
        {2, "meter.2", "Global meter 2"},
        {4930, "global.4930", "Global word 4930"},
        {2533, "track1.source", "Global track 1 record source"},
    };
    for (const KeyCase& c : cases) {
        EXPECT_STREQ(param_key(c.id), c.key) << c.id;
        EXPECT_STREQ(param_label(c.id), c.label) << c.id;
    }
}

TEST_F(NamesTest, LookUpByNumberKeyAndCase) {
    EXPECT_EQ(param_lookup("75"), 75);
    // 0x4B is 4 * 16 + 11 = 75, the id of ch1.fader, so the three spellings in this test meet at
    // one parameter.
    EXPECT_EQ(param_lookup("0x4B"), 75);
    EXPECT_EQ(param_lookup("5741"), 5741);
    // 5741 is still accepted and 5742 is not: a number past the last parameter is refused, not
    // clamped.
    EXPECT_EQ(param_lookup("5742"), -1);
    EXPECT_EQ(param_lookup("CH1.Fader"), 75);
    // Letter case is ignored but blanks are not trimmed.
    EXPECT_EQ(param_lookup("ch1.fader "), -1);
    EXPECT_EQ(param_lookup("ch35.fader"), -1);
    EXPECT_EQ(param_lookup(""), -1);
    EXPECT_EQ(param_lookup(nullptr), -1);
    EXPECT_EQ(param_lookup("ID_FOO"), -1);  // no header loaded
}

TEST_F(NamesTest, LoadedIdNamesAreAcceptedToo) {
    char path[] = "/tmp/idnamesXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::string text = "typedef enum {\n";
    // An enum entry's position is its id. The loop writes ID_NAMES_EXPECTED - 1 names, so
    // ID_M0_END takes the last position, ID_NAMES_EXPECTED - 1, and the header has exactly the
    // expected number of entries.
    for (int i = 0; i < ID_NAMES_EXPECTED - 1; ++i) text += "ID_N" + std::to_string(i) + ",\n";
    text += "ID_M0_END\n} ParamIds;\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    id_names_load(path);
    // The file can go now; the look-ups below work from the loaded names.
    unlink(path);
    EXPECT_EQ(param_lookup("ID_N75"), 75);
    EXPECT_EQ(param_lookup("ID_M0_END"), ID_NAMES_EXPECTED - 1);
    EXPECT_EQ(param_lookup("ch1.fader"), 75);  // keys keep working
    // Loading a path that does not exist empties the table. This also keeps the names from leaking
    // into other tests, such as the one that expects ID_FOO to be unknown.
    id_names_load("/nonexistent/leave-table-empty.h");
    EXPECT_EQ(param_lookup("ID_N75"), -1);
}

TEST_F(NamesTest, PlacesGroupByStripAndSection) {
    ParamPlace p = param_place(param_id_of(BLOCK_INPUT, 2, 58));
    EXPECT_EQ(p.group, 2);
    EXPECT_EQ(p.section, SECTION_EQ);
    EXPECT_STREQ(place_group_name(p.group), "CH3");
    EXPECT_STREQ(section_name(p.section), "EQ");
    // Inputs use their instance as group. Bus 16 gives 54, so bus 0 stands at 38, the same
    // numbering that makes bus 2 slot 40 in the editor test.
    p = param_place(param_id_of(BLOCK_BUS, 16, 72));
    EXPECT_EQ(p.group, 54);
    EXPECT_EQ(p.section, SECTION_FADER);
    EXPECT_STREQ(place_group_name(p.group), "LEFT");
    EXPECT_EQ(param_place(param_id_of(BLOCK_FX, 1, 230)).section, SECTION_EFFECT);
    EXPECT_EQ(param_place(param_id_of(BLOCK_MUTE_GROUP, 1, 245)).group, PLACE_GROUP_MUTE + 1);
    EXPECT_EQ(param_place(4927).group, PLACE_GROUP_GLOBAL);
}

}  // namespace
