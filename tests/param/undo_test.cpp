// Undo and redo of the user's own changes: steps per gesture and per encoder
// turn, linked pairs, group rules, names, other clients, bounds.
#include <string>

#include "core/clock.h"
#include "param/strips.h"
#include "param/undo.h"
#include "param_fixture.h"

namespace {

// What the undo hooks reported. There is one log, reached through a function, so the hook lambdas
// need no captures; SetUp replaces it before each test.
struct UndoLog {
    std::vector<std::string> toasts;
    int changed = 0;
    bool last_can_undo = false;
};
UndoLog& undo_log() {
    static UndoLog l;
    return l;
}

class UndoTest : public ParamTest {
protected:
    void SetUp() override {
        ParamTest::SetUp();
        // Merging depends on elapsed time, so time moves only where a test advances it.
        clock_set_manual(true);
        clock_set_ms(50000);
        strips_init();
        undo_log() = UndoLog{};
        undo_hooks().toast = [](const char* t) { undo_log().toasts.push_back(t); };
        undo_hooks().changed = [] { ++undo_log().changed; };
        // Comes last, so that each test starts with an empty history whatever the steps above
        // wrote.
        undo_reset();
    }
    void TearDown() override {
        // The hooks go first, so the reset after them can no longer report into the log.
        undo_hooks() = UndoHooks{};
        undo_reset();
        clock_set_manual(false);
        ParamTest::TearDown();
    }
    static ParamId fader(int input) { return param_id_of(BLOCK_INPUT, input, PARAM_FADER); }
    static ParamId on(int input) { return param_id_of(BLOCK_INPUT, input, PARAM_ON); }
    // Plays a fader drag as one gesture: a write for each value from the start up to one short of
    // the end, 16 ms apart, then the end value itself. The first write is from, so a parameter
    // that holds something else jumps there inside the same gesture.
    static void drag(ParamId id, uint16_t from, uint16_t to) {
        undo_gesture_begin();
        for (int v = from; v != to; v += from < to ? 1 : -1) {
            param_set(id, static_cast<uint16_t>(v));
            clock_advance_ms(16);
        }
        param_set(id, to);
        undo_gesture_end();
    }
};

TEST_F(UndoTest, DragIsOneStepAndUndoPutsTheStartBack) {
    const ParamId id = fader(3);
    const uint16_t start = param_get(id);
    drag(id, start, static_cast<uint16_t>(start + 120));  // 120 writes over two seconds
    ASSERT_EQ(undo_count(), 1);
    EXPECT_EQ(undo_step_size(0), 1);
    // Cleared here so that the mark and the single notification checked below can come only from
    // the undo, not from the drag.
    clear_marks();
    EXPECT_EQ(undo_undo(), UNDO_DONE);
    EXPECT_EQ(param_get(id), start);
    EXPECT_TRUE(write_marked(id));  // back through the normal write path
    EXPECT_EQ(notified(), std::vector<ParamId>{id});
    EXPECT_FALSE(undo_can_undo());
    EXPECT_TRUE(undo_can_redo());
    EXPECT_EQ(undo_redo(), UNDO_DONE);
    EXPECT_EQ(param_get(id), start + 120);
    // The buttons hear of the first step as soon as it holds a value.
    undo_reset();
    // Asks from inside the callback. A hook called before the value was recorded would see an
    // empty history and leave the button grey.
    undo_hooks().changed = [] { undo_log().last_can_undo = undo_can_undo(); };
    param_set(id, 5);
    EXPECT_TRUE(undo_log().last_can_undo);
    EXPECT_EQ(undo_redo(), UNDO_NOTHING);
}

TEST_F(UndoTest, EncoderTurnsMergeByTimeOnly) {
    struct Case {
        const char* what;
        uint32_t gap_ms;
        bool other_param;
        int steps;
    } cases[] = {
        {"quick clicks of one encoder", 100, false, 1},
        {"just inside the window", UNDO_MERGE_MS, false, 1},
        {"a pause between turns", UNDO_MERGE_MS + 1, false, 2},
        {"another parameter", 100, true, 2},
    };
    for (const Case& c : cases) {
        undo_reset();
        param_table_init();
        const ParamId gain = param_id_of(BLOCK_INPUT, 2, 8);
        // Ten clicks 50 ms apart must form one step. Since the second row still expects a single
        // step with a full window after the last click, the window has to run from the latest
        // write and not from the first.
        for (int k = 1; k <= 10; ++k) {
            param_set(gain, static_cast<uint16_t>(100 + k));
            clock_advance_ms(50);
        }
        // The loop has already advanced 50 ms after its last click, so only the rest of the gap is
        // added: for 100 ms, another 50.
        clock_advance_ms(c.gap_ms - 50);
        param_set(c.other_param ? param_id_of(BLOCK_INPUT, 2, 11) : gain, 7);
        EXPECT_EQ(undo_count(), c.steps) << c.what;
    }
}

TEST_F(UndoTest, GesturesNeverMergeWithEachOther) {
    // Two quick clicks on the same mute are two steps, not one that cancels out.
    for (int k = 0; k < 2; ++k) {
        undo_gesture_begin();
        param_set(on(5), param_get(on(5)) ? 0 : 1);
        undo_gesture_end();
        // 30 ms is well inside the merge window, so only the gesture boundaries keep the clicks
        // apart.
        clock_advance_ms(30);
    }
    EXPECT_EQ(undo_count(), 2);
    // A write after a gesture does not merge into it either.
    param_set(on(5), 0);
    // The two clicks restored the starting value, so this write of 0 is a real change only because
    // that value was 1; a write that changes nothing leaves no step.
    EXPECT_EQ(undo_count(), 3);
}

TEST_F(UndoTest, GestureWithoutChangeLeavesNoStep) {
    undo_gesture_begin();
    // Writes the value already there. The count of 2 after the two drags shows that this gesture
    // left nothing behind.
    param_set(fader(1), param_get(fader(1)));
    undo_gesture_end();
    drag(fader(1), 1000, 1010);
    drag(fader(1), 1010, 1000);  // back where it started: still a step of its own
    EXPECT_EQ(undo_count(), 2);
    undo_gesture_begin();
    undo_gesture_end();
    EXPECT_EQ(undo_count(), 2);
}

TEST_F(UndoTest, LinkedPairsAreUndoneTogether) {
    set_link_input(4, true);
    set_link_bus(2, true);
    // Both links were set without any time passing, yet they are two steps, because they are
    // different parameters.
    ASSERT_EQ(undo_count(), 2);
    const ParamId left = fader(4), right = fader(5);
    // Kept separately for each side: the drag starts the right fader at the left one's value, so
    // their own starting values may differ, and undo must return each to its own.
    const uint16_t l0 = param_get(left), r0 = param_get(right);
    drag(right, l0, static_cast<uint16_t>(l0 + 30));
    EXPECT_EQ(param_get(left), l0 + 30);
    ASSERT_EQ(undo_step_size(0), 2);
    // Bus pair, odd bus p = 84: the rule writes bus 3.84 and bus 2.85 without a notification.
    const ParamId b3_84 = param_id_of(BLOCK_BUS, 3, 84), b2_85 = param_id_of(BLOCK_BUS, 2, 85);
    const uint16_t b3 = param_get(b3_84), b2 = param_get(b2_85);
    param_set(b3_84, 0x1234);
    // The partner's word is written without a notification but has to be in the step all the same,
    // or undo would restore just one half of the pair.
    EXPECT_EQ(undo_step_size(0), 2);
    EXPECT_EQ(undo_undo(), UNDO_DONE);
    EXPECT_EQ(param_get(b3_84), b3);
    EXPECT_EQ(param_get(b2_85), b2);
    EXPECT_EQ(undo_undo(), UNDO_DONE);
    EXPECT_EQ(param_get(left), l0);
    EXPECT_EQ(param_get(right), r0);
    EXPECT_TRUE(write_marked(left));
    EXPECT_TRUE(write_marked(right));
    // Unlinking is a step of its own and comes back as well.
    EXPECT_EQ(undo_undo(), UNDO_DONE);
    // Steps come back newest first: the bus write, the drag, the bus link, and last the input
    // link.
    EXPECT_FALSE(link_of(BLOCK_BUS, 2));
    EXPECT_EQ(undo_undo(), UNDO_DONE);
    EXPECT_FALSE(link_of(BLOCK_INPUT, 4));
}

TEST_F(UndoTest, MembershipOfALinkedPairIsOneStep) {
    set_link_input(6, true);
    // Slot 7 follows through the link, so one call changes two bits and one undo must take both
    // away.
    set_mute_member(1, 6, true);
    EXPECT_EQ(undo_count(), 2);
    EXPECT_TRUE(mute_member(1, 7));
    EXPECT_EQ(undo_undo(), UNDO_DONE);
    EXPECT_FALSE(mute_member(1, 6));
    EXPECT_FALSE(mute_member(1, 7));
}

TEST_F(UndoTest, MuteGroupSwitchUndoesItsMembers) {
    set_mute_member(0, 3, true);
    set_mute_member(0, 9, true);
    param_set(on(3), 1);
    param_set(on(9), 1);
    const ParamId sw = param_id_of(BLOCK_MUTE_GROUP, 0, 244);
    // Read here and not assumed: setting a channel on adds a step only if it was off before.
    const int before = undo_count();
    param_set(sw, 1);
    EXPECT_EQ(undo_count(), before + 1);
    // The group rule switches the members off as part of the same write, so the step has to hold
    // the switch and both members.
    EXPECT_EQ(param_get(on(3)), 0);
    EXPECT_EQ(param_get(on(9)), 0);
    EXPECT_EQ(undo_undo(), UNDO_DONE);
    EXPECT_EQ(param_get(sw), 0);
    EXPECT_EQ(param_get(on(3)), 1);
    EXPECT_EQ(param_get(on(9)), 1);
}

TEST_F(UndoTest, StepChangedByAnotherClientIsSkippedWithAToast) {
    param_set(fader(0), 900);
    clock_advance_ms(UNDO_MERGE_MS + 1);
    param_set(fader(1), 901);
    param_store(fader(1), 555);  // the other client's value arrives ...
    // Storing a value does not reach the history by itself; this call is what marks the step as
    // overtaken.
    undo_foreign_change(fader(1));
    EXPECT_EQ(undo_undo(), UNDO_SKIPPED);
    EXPECT_EQ(param_get(fader(1)), 555);  // ... and stays
    ASSERT_EQ(undo_log().toasts.size(), 1u);
    EXPECT_EQ(undo_log().toasts[0], UNDO_SKIPPED_TEXT);
    // A skipped step is used up: it cannot be redone, and the next undo goes on to the step before
    // it.
    EXPECT_FALSE(undo_can_redo());
    // The step before it is untouched by the other client.
    EXPECT_EQ(undo_undo(), UNDO_DONE);
    EXPECT_EQ(param_get(fader(0)), param_default(fader(0)));
}

TEST_F(UndoTest, RedoOfAStepChangedElsewhereIsSkipped) {
    param_set(fader(2), 1100);
    EXPECT_EQ(undo_undo(), UNDO_DONE);
    // The value itself does not change here; the report alone is enough to stop the redo.
    undo_foreign_change(fader(2));
    EXPECT_EQ(undo_redo(), UNDO_SKIPPED);
    EXPECT_EQ(param_get(fader(2)), param_default(fader(2)));
    EXPECT_EQ(undo_log().toasts.back(), REDO_SKIPPED_TEXT);
}

TEST_F(UndoTest, ChangesThatArriveFromTheMixerAreNotRecorded) {
    // These two calls stand for a value coming in. Recording it would let undo revert something
    // the user never did.
    param_incoming_notify(fader(7), 777, 1);
    param_store(fader(7), 777);
    EXPECT_EQ(undo_count(), 0);
    select_channel(BLOCK_INPUT, 3);  // the selection is not part of the mix
    EXPECT_EQ(undo_count(), 0);
    // Nor are the status words: claiming the media player, the lock, the scene.
    for (ParamId id : {ParamId(5091), ParamId(5092), ParamId(4927), ParamId(55)}) param_set_quiet(id, 1);
    EXPECT_EQ(undo_count(), 0);
    // A change by the user to the same fader is still recorded, so the zeros above do not come
    // from recording being off.
    param_set(fader(7), 700);
    EXPECT_EQ(undo_count(), 1);
}

TEST_F(UndoTest, NewChangeDropsTheRedoList) {
    param_set(fader(0), 1000);
    clock_advance_ms(UNDO_MERGE_MS + 1);
    param_set(fader(1), 1000);
    undo_undo();
    EXPECT_TRUE(undo_can_redo());
    param_set(fader(2), 1000);
    EXPECT_FALSE(undo_can_redo());
    // The steps left are faders 0 and 2; the undone one for fader 1 is gone for good.
    EXPECT_EQ(undo_count(), 2);
}

TEST_F(UndoTest, NamesAreStepsToo) {
    name_set(3, "Kick");
    name_set(3, "Kick In");
    // No time passes between the two names, so names are not merged by the window as encoder turns
    // are.
    EXPECT_EQ(undo_count(), 2);
    EXPECT_EQ(undo_undo(), UNDO_DONE);
    EXPECT_STREQ(name_get(3), "Kick");
    // Undo has to mark the name for sending too, or the mixer would keep the newer one.
    EXPECT_TRUE(tracked_test(param_table().name_write, 3));
    EXPECT_EQ(undo_undo(), UNDO_DONE);
    EXPECT_STREQ(name_get(3), "");
    undo_foreign_name(3);
    EXPECT_EQ(undo_redo(), UNDO_SKIPPED);
}

TEST_F(UndoTest, RemoteSceneCallClearsTheHistory) {
    param_set(fader(0), 1000);
    undo_undo();
    param_set(fader(1), 1000);
    ASSERT_TRUE(undo_can_undo());
    // Taken just before the call, so the comparison below shows that clearing the history also
    // tells the buttons.
    const int changes = undo_log().changed;
    param_incoming_notify(4927, 3, 1);
    EXPECT_FALSE(undo_can_undo());
    EXPECT_FALSE(undo_can_redo());
    EXPECT_GT(undo_log().changed, changes);
}

TEST_F(UndoTest, KeepsTheNewestStepsWithinBounds) {
    for (int k = 0; k < 300; ++k) {
        param_set(fader(k % 30), static_cast<uint16_t>(1000 + k));
        // One millisecond past the window, so that each write is a step of its own.
        clock_advance_ms(UNDO_MERGE_MS + 1);
    }
    EXPECT_EQ(undo_count(), UNDO_MAX_STEPS);
    EXPECT_GE(UNDO_MAX_STEPS, 200);
    for (int k = 0; k < UNDO_MAX_STEPS; ++k) ASSERT_EQ(undo_undo(), UNDO_DONE) << k;
    EXPECT_EQ(undo_undo(), UNDO_NOTHING);
    // The 44 oldest steps were dropped: their values stay.
    EXPECT_EQ(param_get(fader(13)), 1000 + 43);  // k = 43 was dropped
    // Fader 14 was written at k = 14 and 44; undoing k = 44 brings back 1014.
    EXPECT_EQ(param_get(fader(14)), 1000 + 14);  // k = 44 was undone
}

TEST_F(UndoTest, MemoryStaysBoundedWithLargeSteps) {
    // Thirty "copy everything" steps of every parameter each.
    for (int k = 0; k < 30; ++k) {
        // Holds all writes of one pass in a single step; the group ends when the variable goes out
        // of scope at the end of each pass.
        UndoGroup all;
        for (int id = 60; id < PARAM_COUNT; ++id) param_write(static_cast<ParamId>(id), static_cast<uint16_t>(k + 1));
    }
    EXPECT_LT(undo_count(), 30);
    // Steps are dropped whole. As none holds more than PARAM_COUNT entries, at least this many
    // must fit under the entry limit.
    EXPECT_GE(undo_count(), UNDO_MAX_ENTRIES / PARAM_COUNT);
    // Allows one full step above the entry limit at 8 bytes per entry, plus 256 bytes of overhead
    // for each of the 30 steps.
    EXPECT_LT(undo_memory_bytes(), size_t(UNDO_MAX_ENTRIES + PARAM_COUNT) * 8 + 30 * 256);
    EXPECT_EQ(undo_undo(), UNDO_DONE);
    // The last pass wrote 30 and is undone, which leaves the 29 of the pass before.
    EXPECT_EQ(param_get(100), 29);
}

}  // namespace
