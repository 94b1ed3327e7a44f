// The virtual mixer's per-type FX memory (no sockets).
#include <gtest/gtest.h>

#include <vector>

#include "param/defaults.h"
#include "sim_fx.h"

namespace {

// Ids step by 31 per effect return while the parameter number stays the same, so fx_id(1, 229) is
// 2490 + 31 + 229 = 2750.
ParamId fx_id(int fx, int number) { return static_cast<ParamId>(2490 + 31 * fx + number); }
ParamId choice_id(int fx) { return static_cast<ParamId>(5064 + fx); }

struct Pair {
    ParamId id;
    uint16_t v;
};

// Decodes big-endian id and value, four bytes per pair; n must not exceed the count write()
// returned, as bytes past that are stale or unset.
std::vector<Pair> pairs(const uint8_t* out, int n) {
    std::vector<Pair> r;
    for (int i = 0; i < n; ++i) {
        const uint8_t* p = out + 4 * i;
        r.push_back({static_cast<ParamId>(p[0] << 8 | p[1]), static_cast<uint16_t>(p[2] << 8 | p[3])});
    }
    return r;
}

class SimFx : public ::testing::Test {
protected:
    std::vector<uint16_t> values = std::vector<uint16_t>(PARAM_COUNT);
    uint8_t out[4 * SIM_FX_MAX_PAIRS];
    void SetUp() override { defaults_build(values.data()); }
    // Stores the value before calling the hook, as a real write would have landed by then. So
    // values[id] cannot tell the hook whether v is new. Returns the number of pairs left in out.
    int write(ParamId id, uint16_t v) {
        values[id] = v;
        return sim_fx_on_write(values.data(), id, v, out);
    }
};

TEST_F(SimFx, TypeChoiceLoadsTheRememberedSettingsOfEachReturn) {
    // The choice is a button position, not a type. FX1 and FX3 use it as the type directly, FX2
    // and FX4 add 16, so position 10 on FX2 is type 26.
    struct Case {
        int fx, position;
        uint16_t type, p1, p2;
    } cases[] = {
        {0, 3, 3, 8, 80},     // FX1, table A record 3
        {1, 10, 26, 70, 50},  // FX2 runs the second set; table B record 10
        {2, 10, 10, 30, 50},  // FX3, table A record 10
        {3, 1, 17, 0, 78},    // FX4 position 1 = type 17
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fx);
        ASSERT_EQ(write(choice_id(c.fx), static_cast<uint16_t>(c.position)), 3);
        auto p = pairs(out, 3);
        EXPECT_EQ(p[0].id, fx_id(c.fx, 229));
        EXPECT_EQ(p[0].v, c.type);
        EXPECT_EQ(p[1].id, fx_id(c.fx, 230));
        EXPECT_EQ(p[1].v, c.p1);
        EXPECT_EQ(p[2].id, fx_id(c.fx, 231));
        EXPECT_EQ(p[2].v, c.p2);
        EXPECT_EQ(values[fx_id(c.fx, 229)], c.type);
        EXPECT_EQ(values[fx_id(c.fx, 230)], c.p1);
        EXPECT_EQ(values[fx_id(c.fx, 231)], c.p2);
    }
}

TEST_F(SimFx, ParamChangesAreStoredBackPerTypeAndReturn) {
    write(choice_id(0), 13);  // CHORUS
    ASSERT_EQ(write(fx_id(0, 230), 40), 1);
    // The first word of a record holds the type, so number 230 is kept at offset 1 and 231 at
    // offset 2.
    EXPECT_EQ(pairs(out, 1)[0].id, sim_fx_memory_id(0, 13) + 1);
    ASSERT_EQ(write(fx_id(0, 231), 7), 1);
    EXPECT_EQ(values[sim_fx_memory_id(0, 13) + 2], 7);
    EXPECT_EQ(write(fx_id(0, 231), 7), 0);  // unchanged: nothing to report

    write(choice_id(0), 1);  // away and back
    // Type 1 must overwrite the 40 here, otherwise the 40 read below could be a leftover instead
    // of a value loaded from memory.
    EXPECT_EQ(values[fx_id(0, 230)], 0);
    write(choice_id(0), 13);
    EXPECT_EQ(values[fx_id(0, 230)], 40);
    EXPECT_EQ(values[fx_id(0, 231)], 7);
    // FX3 runs the same set with its own memory.
    write(choice_id(2), 13);
    EXPECT_EQ(values[fx_id(2, 230)], 25);
}

TEST_F(SimFx, OutOfRangeChoicesAndOtherParametersChangeNothing) {
    const std::vector<uint16_t> before = values;
    EXPECT_EQ(write(choice_id(0), 0), 0);
    EXPECT_EQ(write(choice_id(1), 17), 0);
    // write() itself put the refused positions into the table, so they are taken out by hand.
    values[choice_id(0)] = before[choice_id(0)];
    values[choice_id(1)] = before[choice_id(1)];
    values[fx_id(0, 229)] = 0;  // no type: PARAM changes have no memory
    EXPECT_EQ(write(fx_id(0, 230), 9), 0);
    EXPECT_EQ(write(fx_id(0, 232), 9), 0);
    EXPECT_EQ(write(fx_id(1, 228), 9), 0);  // EQ band next to the type
    EXPECT_EQ(write(1000, 9), 0);
    for (int id = 5096; id < 5740; ++id) EXPECT_EQ(values[id], before[id]) << id;
}

TEST_F(SimFx, DamagedRecordFallsBackToTheChoice) {
    // A zero type word marks the record as unusable; the type is then worked out from the
    // position, 16 + 4 = 20 for FX2.
    values[sim_fx_memory_id(1, 4)] = 0;
    write(choice_id(1), 4);
    EXPECT_EQ(values[fx_id(1, 229)], 20);
}

}  // namespace
