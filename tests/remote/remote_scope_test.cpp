/*
 * Checks which parameters a phone's mix may touch and what a write from it does to the table. A
 * fixed table of ids covers the plain case of AUX3; the tests after it change links, flags and
 * locks first and then ask the same scope, write and view functions again. These read the current
 * state of the parameter table, so the answer for one id changes when a pair is linked.
 */
#include "remote_fixture.h"

// One id and whether the AUX3 mix may write it; the text just names the row when it fails.
struct ScopeCase {
    const char* what;
    ParamId id;
    bool allowed;
};

class ScopeTest : public RemoteTest, public ::testing::WithParamInterface<ScopeCase> {};

TEST_P(ScopeTest, Aux3MixOwnsOnlyItsSendsMasterAndOn) {
    EXPECT_EQ(remote_in_scope(kAux3, GetParam().id), GetParam().allowed) << GetParam().what;
}

// Indexes count from 0, so CH5 is input 4 and AUX3 is bus 2. The refused rows lie close to allowed
// ones: the buses on either side, other parameters of AUX3 itself, other words of the same
// channel, and an id one past the last.
INSTANTIATE_TEST_SUITE_P(
    Table, ScopeTest,
    ::testing::Values(ScopeCase{"CH5 send AUX3", in_send(4, 2), true},
                      ScopeCase{"CH32 send AUX3", in_send(31, 2), true},
                      ScopeCase{"DIGI send AUX3", in_send(32, 2), true},
                      ScopeCase{"DIGI right send AUX3", in_send(33, 2), true},
                      ScopeCase{"FX1 send AUX3", fx_send(0, 2), true},
                      ScopeCase{"FX4 send AUX3", fx_send(3, 2), true},
                      ScopeCase{"AUX3 fader", param_id_of(BLOCK_BUS, 2, PARAM_FADER), true},
                      ScopeCase{"AUX3 on", param_id_of(BLOCK_BUS, 2, PARAM_ON), true},
                      ScopeCase{"CH5 send AUX4", in_send(4, 3), false},
                      ScopeCase{"CH5 send AUX2", in_send(4, 1), false},
                      ScopeCase{"FX1 send AUX4", fx_send(0, 3), false},
                      ScopeCase{"AUX4 fader", param_id_of(BLOCK_BUS, 3, PARAM_FADER), false},
                      ScopeCase{"AUX4 on", param_id_of(BLOCK_BUS, 3, PARAM_ON), false},
                      ScopeCase{"CH5 fader", param_id_of(BLOCK_INPUT, 4, PARAM_FADER), false},
                      ScopeCase{"CH5 on", param_id_of(BLOCK_INPUT, 4, PARAM_ON), false},
                      ScopeCase{"CH5 send FX1", param_id_of(BLOCK_INPUT, 4, 33), false},
                      ScopeCase{"AUX3 phase", param_id_of(BLOCK_BUS, 2, 73), false},
                      ScopeCase{"LEFT fader", ID_LEFT_FADER, false},
                      ScopeCase{"input links", ID_INPUT_LINKS, false},
                      ScopeCase{"past the table", ParamId(PARAM_ID_LAST + 1), false}));

// Once linked, the pair goes by its first half. AUX4 is no longer offered and maps to AUX3, whose
// scope grows to cover the words of both.
TEST_F(RemoteTest, LinkedAuxPairIsOneMixThatOwnsBothHalves) {
    set_link_bus(kAux3, true);
    EXPECT_TRUE(remote_mix_offered(kAux3));
    EXPECT_FALSE(remote_mix_offered(kAux4));
    EXPECT_EQ(remote_mix_of(kAux4), kAux3);
    EXPECT_TRUE(remote_in_scope(kAux3, in_send(4, kAux4)));
    EXPECT_TRUE(remote_in_scope(kAux3, param_id_of(BLOCK_BUS, kAux4, PARAM_FADER)));
    EXPECT_FALSE(remote_in_scope(kAux4, in_send(4, kAux4)));  // not a mix of its own now
    // Bus 4 is AUX5, just outside the pair, so the wider scope stops at the partner.
    EXPECT_FALSE(remote_in_scope(kAux3, in_send(4, 4)));

    // A send into the pair moves both halves' sends, keeping each word's flags.
    param_set(in_send(4, kAux4), uint16_t(LEVEL_FLAG15 | 300));
    // The partner starts at 300 with a flag set and ends at 1000 with the flag still there: the
    // level is copied across, not the whole word.
    ASSERT_EQ(remote_write(kAux3, in_send(4, kAux3), 1000), REMOTE_WRITE_OK);
    EXPECT_EQ(param_get(in_send(4, kAux3)) & LEVEL_MASK, 1000);
    EXPECT_EQ(param_get(in_send(4, kAux4)), LEVEL_FLAG15 | 1000);
}

// Linking input 4 joins it with input 5. A phone sees one send for the two, the first, and a write
// to it sets both levels to 900.
TEST_F(RemoteTest, LinkedInputPairMovesBothSendsAndHidesTheSecond) {
    set_link_input(4, true);
    EXPECT_TRUE(remote_source_hidden({BLOCK_INPUT, 5}));
    EXPECT_FALSE(remote_source_hidden({BLOCK_INPUT, 4}));
    ASSERT_EQ(remote_write(kAux3, in_send(4, kAux3), 900), REMOTE_WRITE_OK);
    EXPECT_EQ(param_get(in_send(4, kAux3)) & LEVEL_MASK, 900);
    EXPECT_EQ(param_get(in_send(5, kAux3)) & LEVEL_MASK, 900);
    std::vector<ParamId> view;
    remote_view_ids(kAux3, &view);
    EXPECT_EQ(std::count(view.begin(), view.end(), in_send(5, kAux3)), 0);
    EXPECT_EQ(std::count(view.begin(), view.end(), in_send(4, kAux3)), 1);
}

TEST_F(RemoteTest, WriteKeepsFlagsAndRefusesOutOfRangeAndLockedMixer) {
    param_set(in_send(4, kAux3), uint16_t(LEVEL_FLAG15 | 100));
    // One above the top level of a send; 1200 itself is accepted below. The limit belongs to the
    // parameter, as the bus fader takes 1300.
    EXPECT_EQ(remote_write(kAux3, in_send(4, kAux3), 1201), REMOTE_WRITE_RANGE);
    EXPECT_EQ(remote_write(kAux3, param_id_of(BLOCK_BUS, kAux3, PARAM_ON), 2), REMOTE_WRITE_RANGE);
    // Checked before the valid write, to show that the two refusals changed neither level nor
    // flag.
    EXPECT_EQ(param_get(in_send(4, kAux3)), LEVEL_FLAG15 | 100);
    ASSERT_EQ(remote_write(kAux3, in_send(4, kAux3), 1200), REMOTE_WRITE_OK);
    EXPECT_EQ(param_get(in_send(4, kAux3)), LEVEL_FLAG15 | 1200);
    ASSERT_EQ(remote_write(kAux3, param_id_of(BLOCK_BUS, kAux3, PARAM_FADER), 1300), REMOTE_WRITE_OK);
    EXPECT_EQ(param_get(param_id_of(BLOCK_BUS, kAux3, PARAM_FADER)) & LEVEL_MASK, 1300);
    EXPECT_TRUE(tracked_test(param_table().write_set, in_send(4, kAux3)));  // goes to the mixer

    param_table().mixer_locked = 1;
    EXPECT_EQ(remote_write(kAux3, in_send(4, kAux3), 10), REMOTE_WRITE_LOCKED);
    // The 10 was refused, so the 1200 written before the lock still stands.
    EXPECT_EQ(param_get(in_send(4, kAux3)) & LEVEL_MASK, 1200);
}

TEST_F(RemoteTest, DigiRightOnlySendIsShownFromTheSecondHalfAndWrittenThroughTheFirst) {
    set_two_bit_field(32, kAux3, 2);  // right only
    // With the pair set to the right side, the phone is shown the send of input 33 instead of 32.
    // A write to the shown id lands there, and the first half's level stays at 0.
    EXPECT_EQ(remote_send_shown({BLOCK_INPUT, 32}, kAux3), in_send(33, kAux3));
    ASSERT_EQ(remote_write(kAux3, in_send(33, kAux3), 700), REMOTE_WRITE_OK);
    EXPECT_EQ(param_get(in_send(33, kAux3)) & LEVEL_MASK, 700);
    EXPECT_EQ(param_get(in_send(32, kAux3)) & LEVEL_MASK, 0);
}
