/*
 * Checks how OSC addresses, values and names map onto the mixer's parameter table. Most tests
 * follow a message's path: osc_parse turns an address into a target, osc_word_for turns a value in
 * one of three forms into a raw word, and osc_write puts that word in the table, where param_get
 * reads it back. Names and scenes go through osc_set_name and osc_scene instead. Refusals are
 * checked by their code and, for the locks, also by the state left unchanged.
 */
#include <cmath>
#include <set>

#include "display/param_names.h"
#include "display/value_format.h"
#include "osc_fixture.h"

using OscMapTest = OscTest;

struct AddressCase {
    const char* key;
    const char* address;
};

TEST_F(OscMapTest, KeysAndAddressesMapBothWaysByOneRule) {
    const AddressCase cases[] = {
        {"ch3.eq2.gain", "/ch/3/eq/2/gain"}, {"ch3.fader", "/ch/3/fader"}, {"mgroup1.on", "/mgroup/1/on"},
        {"dca2.fader", "/dca/2/fader"},      {"left.on", "/left/on"},      {"digi.eq1.gain", "/digi/eq/1/gain"},
        {"ch12.send.aux4", "/ch/12/send/aux/4"},
    };
    for (const AddressCase& c : cases) {
        const int id = param_lookup(c.key);
        // Stops the test on a failed lookup, since a negative id would otherwise be cast to a
        // ParamId and used below.
        ASSERT_GE(id, 0) << c.key;
        EXPECT_EQ(osc_address_of(ParamId(id)), c.address) << c.key;
        EXPECT_EQ(osc_param_of(c.address), id) << c.address;
    }
    // Every parameter has an address of its own that leads back to it.
    std::set<std::string> seen;
    for (int id = 0; id < PARAM_COUNT; ++id) {
        const std::string a = osc_address_of(ParamId(id));
        // insert reports false in second when the address was already there, so two parameters
        // sharing an address fail here.
        ASSERT_TRUE(seen.insert(a).second) << a;
        ASSERT_EQ(osc_param_of(a.c_str()), id) << a;
    }
    // Channels end at 32, and a trailing slash is not forgiven.
    EXPECT_EQ(osc_param_of("/ch/33/fader"), -1);
    EXPECT_EQ(osc_param_of("/ch/3/fader/"), -1);
}

TEST_F(OscMapTest, ParseKnowsTheThreeFormsAndTheNamesAndRefusesTheRest) {
    OscTarget t;
    ASSERT_TRUE(osc_parse("/ch/5/fader", &t));
    EXPECT_EQ(t.index, fader_of(5));
    EXPECT_EQ(t.form, OSC_FORM_NORM);
    ASSERT_TRUE(osc_parse("/ch/5/fader/db", &t));
    EXPECT_EQ(t.form, OSC_FORM_UNIT);
    ASSERT_TRUE(osc_parse("/ch/5/fader/raw", &t));
    EXPECT_EQ(t.form, OSC_FORM_RAW);
    const int freq = param_lookup("ch1.eq1.freq");
    ASSERT_GE(freq, 0);
    ASSERT_TRUE(osc_parse("/ch/1/eq/1/freq/hz", &t));
    EXPECT_EQ(t.index, freq);
    EXPECT_STREQ(osc_unit_of(ParamId(freq)), "hz");
    ASSERT_TRUE(osc_parse("/ch/3/name", &t));
    EXPECT_EQ(t.type, OSC_T_NAME);
    // Addresses count channels from 1 and slots count from 0, so /ch/3 is instance 2. Scene
    // targets below keep the number from the address: /scene/16 gives index 16.
    EXPECT_EQ(t.index, slot_of(BLOCK_INPUT, 2));
    ASSERT_TRUE(osc_parse("/scene/16/name", &t));
    EXPECT_EQ(t.type, OSC_T_SCENE_NAME);
    EXPECT_EQ(t.index, 16);
    ASSERT_TRUE(osc_parse("/scene/call", &t));
    EXPECT_EQ(t.type, OSC_T_SCENE_CALL);
    // The unit suffix must be the parameter's own: a fader takes db but not hz or ms, and a switch
    // takes none. Scenes 0 and 17 lie just outside 1 to 16. A missing leading slash or an extra
    // trailing part is refused too.
    for (const char* bad : {"/ch/5/fader/hz", "/ch/5/fader/ms", "/ch/5/fader/xyz", "/ch/33/name", "/scene/17/name",
                            "/scene/0/name", "ch/5/fader", "", "/", "/ch/5/on/db", "/scene/call/now"})
        EXPECT_FALSE(osc_parse(bad, &t)) << bad;
    EXPECT_EQ(osc_address_in(fader_of(5), OSC_FORM_UNIT), "/ch/5/fader/db");
    EXPECT_EQ(osc_address_in(fader_of(5), OSC_FORM_RAW), "/ch/5/fader/raw");
}

struct FaderCase {
    OscForm form;
    double value;
    double shown_db;  // what the page then shows
};

TEST_F(OscMapTest, FaderWritesInEveryFormLandOnTheWordThePageShows) {
    const Ladder l = ladder_of(15);
    // The middle-entry check below needs an entry that is neither the first nor the last; three
    // entries give mid = 1.
    ASSERT_GT(l.count, 2);
    // Raw 1200 is 0 dB and 1100 is -10 dB, so ten raw steps make one dB there. Normalised 0.0 and
    // 1.0 stand for the first and last ladder entries.
    const FaderCase cases[] = {
        {OSC_FORM_UNIT, -10.0, -10.0}, {OSC_FORM_UNIT, 10.0, 10.0},          {OSC_FORM_RAW, 1200, 0.0},
        {OSC_FORM_RAW, 1100, -10.0},   {OSC_FORM_NORM, 1.0, l.entries[l.count - 1]},
        {OSC_FORM_NORM, 0.0, l.entries[0]},
    };
    const ParamId id = fader_of(5);
    for (const FaderCase& c : cases) {
        uint16_t w = 0;
        ASSERT_EQ(osc_word_for(id, c.form, c.value, &w), OSC_OK) << c.value;
        ASSERT_EQ(osc_write(id, w), OSC_OK);
        EXPECT_NEAR(raw_to_display(15, param_get(id)), c.shown_db, 0.05) << c.value;
        EXPECT_NEAR(osc_value(id, OSC_FORM_UNIT), c.shown_db, 0.05);
    }
    // Normalised values walk the ladder: its middle entry reads back as 0.5.
    uint16_t w = 0;
    const int mid = (l.count - 1) / 2;
    // Integer division rounds mid down: five entries give 2 and 2/4 = 0.5, four give 1 and 1/3.
    // Using the quotient for both the write and the read-back keeps the check right for either
    // count.
    ASSERT_EQ(osc_word_for(id, OSC_FORM_NORM, double(mid) / (l.count - 1), &w), OSC_OK);
    ASSERT_EQ(osc_write(id, w), OSC_OK);
    EXPECT_NEAR(raw_to_display(15, param_get(id)), l.entries[mid], 0.05);
    EXPECT_NEAR(osc_value(id, OSC_FORM_NORM), double(mid) / (l.count - 1), 1e-6);
}

// On switches read 0.0 or 1.0 and a toggle's value lands as off or on,
// whether the word is a switch of its own kind or a plain number.
TEST_F(OscMapTest, SwitchesAreZeroOrOne) {
    // The values 0.7 and 0.2 show that a toggle need not send exact ends: they land as 1 and 0.
    struct Case {
        const char* key;
        double sent;
        uint16_t word;
        float read;
    } cases[] = {
        {"ch1.on", 1.0, 1, 1.0f},     {"ch1.on", 0.0, 0, 0.0f},     {"ch1.on", 0.7, 1, 1.0f},
        {"ch1.phantom", 1.0, 1, 1.0f}, {"mgroup1.on", 1.0, 1, 1.0f}, {"ch1.phase", 0.2, 0, 0.0f},
        {"ch1.hiz", 1.0, 1, 1.0f},     {"ch1.gate.on", 1.0, 1, 1.0f},
    };
    for (const Case& c : cases) {
        const int id = param_lookup(c.key);
        ASSERT_GE(id, 0) << c.key;
        EXPECT_TRUE(osc_is_switch(ParamId(id))) << c.key;
        // 99 is no switch word, so a call that reports success without filling w fails the next
        // check.
        uint16_t w = 99;
        ASSERT_EQ(osc_word_for(ParamId(id), OSC_FORM_NORM, c.sent, &w), OSC_OK) << c.key;
        EXPECT_EQ(w, c.word) << c.key << " " << c.sent;
        ASSERT_EQ(osc_write(ParamId(id), w), OSC_OK) << c.key;
        EXPECT_EQ(osc_value(ParamId(id), OSC_FORM_NORM), c.read) << c.key;
    }
    EXPECT_FALSE(osc_is_switch(fader_of(5)));
    EXPECT_FALSE(osc_is_switch(ParamId(param_lookup("ch1.pan"))));
}

TEST_F(OscMapTest, OutOfRangeAndNonNumbersAreRefusedAndTheFlagsOfALevelKept) {
    const ParamId id = fader_of(2);
    // Gives the level a flag beside its value, so that the conversion further down can be seen to
    // keep it.
    param_set(id, uint16_t(LEVEL_OFF_FLAG | 1000));
    const uint16_t before = param_get(id);
    uint16_t w = 0;
    struct Bad {
        OscForm form;
        double v;
    };
    // Each value misses for its own reason: 10.2 dB is just above the top, 70000 does not fit in
    // 16 bits, 1.5 is not a whole word, and 1400 fits a word but exceeds the fader's range. NaN
    // and infinity must not slip past the range checks.
    for (Bad b : {Bad{OSC_FORM_UNIT, 10.2}, Bad{OSC_FORM_UNIT, -200}, Bad{OSC_FORM_NORM, 1.01}, Bad{OSC_FORM_NORM, -0.1},
                  Bad{OSC_FORM_RAW, 70000}, Bad{OSC_FORM_RAW, 1.5}, Bad{OSC_FORM_RAW, 1400},
                  Bad{OSC_FORM_UNIT, std::nan("")}, Bad{OSC_FORM_NORM, INFINITY}})
        EXPECT_EQ(osc_word_for(id, b.form, b.v, &w), OSC_ERR_RANGE) << b.form << " " << b.v;
    // osc_word_for only computes a word; the table changes in osc_write.
    EXPECT_EQ(param_get(id), before);
    ASSERT_EQ(osc_word_for(id, OSC_FORM_UNIT, 0.0, &w), OSC_OK);
    // 0 dB is 1200, and the off flag comes from the word now in the table, so the result depends
    // on the parameter's current value.
    EXPECT_EQ(w, uint16_t(LEVEL_OFF_FLAG | 1200));
    // A switch has no unit; its normalised form is 0 or 1.
    const int on = param_lookup("ch2.eq.on");
    ASSERT_GE(on, 0);
    EXPECT_EQ(osc_word_for(ParamId(on), OSC_FORM_UNIT, 1, &w), OSC_ERR_TYPE);
    ASSERT_EQ(osc_word_for(ParamId(on), OSC_FORM_NORM, 1.0, &w), OSC_OK);
    EXPECT_EQ(w, 1);
    // Meters and status words are read, never written.
    EXPECT_EQ(osc_write(ParamId(2), 5), OSC_ERR_READONLY);
}

TEST_F(OscMapTest, LinkedPairsMoveTogetherAndTheLockRefusesEveryWrite) {
    // The link index counts from 0, so 4 names CH5 as the first of the pair. Only CH5 is written
    // below, and CH6 must follow.
    set_link_input(4, true);  // CH5 and CH6
    uint16_t w = 0;
    ASSERT_EQ(osc_word_for(fader_of(5), OSC_FORM_UNIT, -20.0, &w), OSC_OK);
    ASSERT_EQ(osc_write(fader_of(5), w), OSC_OK);
    EXPECT_NEAR(raw_to_display(15, param_get(fader_of(6))), -20.0, 0.05);

    // A send into a linked AUX pair moves both halves' sends, as a phone's does.
    set_link_bus(2, true);  // AUX3 and AUX4
    // Sends start at parameter 13, one for each AUX counted from 0, which makes AUX3 13 + 2.
    const ParamId s3 = param_id_of(BLOCK_INPUT, 0, 13 + 2), s4 = param_id_of(BLOCK_INPUT, 0, 13 + 3);
    ASSERT_EQ(osc_word_for(s3, OSC_FORM_RAW, 1000, &w), OSC_OK);
    ASSERT_EQ(osc_write(s3, w), OSC_OK);
    // The mask drops the flag bits, so only the levels of the two sends are compared.
    EXPECT_EQ(param_get(s3) & LEVEL_MASK, 1000);
    EXPECT_EQ(param_get(s4) & LEVEL_MASK, 1000);

    param_table().mixer_locked = 1;
    const uint16_t before = param_get(fader_of(7));
    EXPECT_EQ(osc_write(fader_of(7), 1000), OSC_ERR_LOCKED);
    OscTarget name;
    ASSERT_TRUE(osc_parse("/ch/7/name", &name));
    EXPECT_EQ(osc_set_name(name, "Kick"), OSC_ERR_LOCKED);
    OscTarget call;
    ASSERT_TRUE(osc_parse("/scene/call", &call));
    EXPECT_EQ(osc_scene(call, 3), OSC_ERR_LOCKED);
    // Unlocked before the checks that follow, which show that the refused fader, name and scene
    // calls left nothing behind, not even a pending scene.
    param_table().mixer_locked = 0;
    EXPECT_EQ(param_get(fader_of(7)), before);
    EXPECT_STREQ(channel_name(BLOCK_INPUT, 6), "CH7");
    EXPECT_EQ(scene_call_pending(), 0);
}

TEST_F(OscMapTest, NamesAndScenesWithTheSceneKeyLock) {
    OscTarget t;
    ASSERT_TRUE(osc_parse("/ch/3/name", &t));
    EXPECT_EQ(osc_set_name(t, "Vox"), OSC_OK);
    EXPECT_STREQ(channel_name(BLOCK_INPUT, 2), "Vox");
    EXPECT_EQ(osc_name_of(t), "Vox");
    // A name of NAME_BYTES characters is refused as out of range rather than cut short.
    EXPECT_EQ(osc_set_name(t, std::string(NAME_BYTES, 'x').c_str()), OSC_ERR_RANGE);
    ASSERT_TRUE(osc_parse("/scene/2/name", &t));
    EXPECT_EQ(osc_set_name(t, "Verse"), OSC_OK);
    EXPECT_STREQ(scene_name_get(2), "Verse");

    OscTarget call, save;
    ASSERT_TRUE(osc_parse("/scene/call", &call));
    ASSERT_TRUE(osc_parse("/scene/save", &save));
    // This lock comes from a callback, apart from mixer_locked, and covers both calling and saving
    // a scene.
    osc_set_scene_lock_query([] { return true; });
    EXPECT_EQ(osc_scene(call, 3), OSC_ERR_LOCKED);
    EXPECT_EQ(osc_scene(save, 3), OSC_ERR_LOCKED);
    EXPECT_EQ(scene_call_pending(), 0);
    EXPECT_EQ(scene_save_pending(), 0);
    // Clearing the query lifts the lock; the calls below depend on that.
    osc_set_scene_lock_query(nullptr);
    EXPECT_EQ(osc_scene(call, 17), OSC_ERR_RANGE);
    EXPECT_EQ(osc_scene(save, 4), OSC_OK);
    EXPECT_EQ(scene_save_pending(), 4);
    // A second save is busy while scene 4 is still pending. Calls have a pending slot of their
    // own, so the call to scene 3 is accepted meanwhile.
    EXPECT_EQ(osc_scene(save, 5), OSC_ERR_BUSY);
    EXPECT_EQ(osc_scene(call, 3), OSC_OK);
    EXPECT_EQ(scene_call_pending(), 3);
}

TEST_F(OscMapTest, TheWholeSpaceIsListedOnce) {
    const auto& all = osc_all_addresses();
    // Each parameter counts once, without its unit and raw forms. The final 2 are /scene/call and
    // /scene/save.
    EXPECT_EQ(all.size(), size_t(PARAM_COUNT + 32 + 4 + 14 + 8 + SCENE_COUNT + 2));
    std::set<std::string> uniq(all.begin(), all.end());
    EXPECT_EQ(uniq.size(), all.size());
    for (const char* a : {"/ch/5/fader", "/ch/32/name", "/dca/8/name", "/scene/call", "/scene/1/name"})
        EXPECT_TRUE(uniq.count(a)) << a;
}
