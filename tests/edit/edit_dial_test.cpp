// The value dial's scales and conversions, on the parameters the edit pages
// bind: ladders, linear ranges, the delay steps, and the send flag bits.
#include <gtest/gtest.h>

#include "pages/edit/edit_dial.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/strips.h"

namespace {

class DialTest : public ::testing::Test {
protected:
    void SetUp() override {
        param_desc_init();
        strips_init();
        param_table_init();
    }
    // Parameter by its number within CH1, the input at instance 0.
    static ParamId in(int number) { return param_id_of(BLOCK_INPUT, 0, number); }
};

TEST_F(DialTest, ScalesFollowTheKind) {
    // Holds both the scale asked for and the one expected, because dial_bind may fall back to
    // another. The last field is read as count for a ladder and as max otherwise.
    struct {
        ParamId id;
        int kind;
        DialScale asked, got;
        int count_or_max;  // ladder entries, or the top of the linear range
    } cases[] = {
        {in(12), 15, DIAL_LEVEL, DIAL_LEVEL, 61},
        {in(13), 16, DIAL_LADDER, DIAL_LADDER, 49},
        {in(8), 3, DIAL_LADDER, DIAL_LADDER, 64},
        {in(43), 10, DIAL_LADDER, DIAL_LADDER, 161},
        {in(40), 12, DIAL_LADDER, DIAL_LADDER, 41},
        {in(42), 13, DIAL_LINEAR, DIAL_LINEAR, 50000},
        {in(45), 14, DIAL_LINEAR, DIAL_LINEAR, 200},
        {in(11), 2, DIAL_LINEAR, DIAL_LINEAR, 100},
        {in(7), 7, DIAL_LADDER, DIAL_LINEAR, 2000},  // no ladder: linear
        {in(38), 4, DIAL_DELAY, DIAL_DELAY, 101},
        {param_id_of(BLOCK_BUS, 0, 77), 35, DIAL_DELAY, DIAL_DELAY, 401},
    };
    for (auto& c : cases) {
        DialBinding d;
        dial_bind(&d, c.id, c.asked);
        SCOPED_TRACE(testing::Message() << "id " << c.id);
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(d.scale, c.got);
        EXPECT_TRUE(d.bound);
        if (dial_is_ladder(d)) {
            EXPECT_EQ(d.count, c.count_or_max);
        }
        else EXPECT_EQ(d.max, c.count_or_max);
    }
    int n = 0;
    // The ladder's length comes back in n. Steps of 0.1 from 0 to 10.0 make 101 entries, the count
    // expected for kind 4 above.
    const float* delay = dial_delay_ladder(4, &n);
    EXPECT_FLOAT_EQ(delay[0], 0.0f);
    EXPECT_FLOAT_EQ(delay[1], 0.1f);
    EXPECT_FLOAT_EQ(delay[n - 1], 10.0f);
}

TEST_F(DialTest, FaderValuesBecomeRawWords) {
    // Levels take the fader in dB: -10.0 becomes 1200 - 100 = 1100. Linear scales take notches
    // counted from their zero: 60 make-up notches give 1200 + 60 = 1260, and pan -30 gives 100 -
    // 30 = 70. A threshold of 0.0 must come out as plain 0, without the sign bit.
    struct {
        ParamId id;
        DialScale scale;
        float fader;
        uint16_t want;
    } cases[] = {
        {in(12), DIAL_LEVEL, 0.0f, 1200},
        {in(12), DIAL_LEVEL, -10.0f, 1100},
        {in(43), DIAL_LADDER, -20.0f, 0x8000 | 200},  // sign-magnitude threshold
        {in(43), DIAL_LADDER, 0.0f, 0},
        {in(40), DIAL_LADDER, 4.0f, 400},
        {in(42), DIAL_LINEAR, 5000.0f, 5000},  // release: notch 5000 = 500.0 ms
        {in(45), DIAL_LINEAR, 60.0f, 1260},    // make-up 6.0 dB
        {in(11), DIAL_LINEAR, -30.0f, 70},     // pan 30 left of centre
        {in(11), DIAL_LINEAR, 0.0f, 100},
        {in(38), DIAL_DELAY, 2.5f, 25},
        {in(8), DIAL_LADDER, 30.0f, 30},
    };
    for (auto& c : cases) {
        DialBinding d;
        dial_bind(&d, c.id, c.scale);
        // The last argument is the word being replaced, whose flags a send keeps; 0 means there
        // are none to keep.
        EXPECT_EQ(dial_raw_of(d, c.fader, 0), c.want) << "id " << c.id << " fader " << c.fader;
        // And back: the fader lands where it was.
        param_store(c.id, c.want);
        EXPECT_NEAR(dial_fader_value(d, c.want), c.fader, 0.01) << "id " << c.id;
    }
}

TEST_F(DialTest, SendsKeepTheirTopTwoBitsAndLevelsDoNot) {
    DialBinding send;
    dial_bind(&send, in(13), DIAL_LADDER);
    // Runs through the four combinations of the two flags. The old level 700 must vanish
    // completely while the flags survive, so the word ends as flags | 1100.
    for (uint16_t flags : {uint16_t(0), LEVEL_FLAG15, LEVEL_OFF_FLAG, uint16_t(LEVEL_FLAG15 | LEVEL_OFF_FLAG)}) {
        const uint16_t w = dial_raw_of(send, -10.0f, uint16_t(flags | 700));
        EXPECT_EQ(w & 0xC000, flags);
        EXPECT_EQ(w & LEVEL_MASK, 1100);
    }
    DialBinding level;
    dial_bind(&level, in(12), DIAL_LEVEL);
    // For a plain level the old flags are dropped and the bare 1100 is left.
    EXPECT_EQ(dial_raw_of(level, -10.0f, 0xC000 | 700), 1100);
}

TEST_F(DialTest, WritingFlagHidesOnlyTheOwnEcho) {
    DialBinding d;
    dial_bind(&d, in(12), DIAL_LEVEL);
    EXPECT_TRUE(dial_follows(d, in(12)));
    EXPECT_FALSE(dial_follows(d, in(13)));
    // -5.0 dB is 1200 - 50 = 1150.
    dial_write(&d, -5.0f);
    EXPECT_EQ(param_get(in(12)), 1150);
    EXPECT_FALSE(d.writing);  // cleared after the write
    // Set by hand to imitate the middle of dial_write, when the change it makes is reported back.
    // The dial must not follow its own write, yet has to follow again once the flag is cleared.
    d.writing = true;
    EXPECT_FALSE(dial_follows(d, in(12)));
    dial_unbind(&d);
    EXPECT_FALSE(dial_follows(d, in(12)));
    dial_write(&d, 0.0f);  // unbound: nothing written
    EXPECT_EQ(param_get(in(12)), 1150);
}

}  // namespace
