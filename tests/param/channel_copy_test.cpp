// Copy operations and the copy-and-paste tool, on the manual clock.
#include <algorithm>
#include <string>

#include "core/clock.h"
#include "param/channel_copy.h"
#include "param/strips.h"
#include "param_fixture.h"

namespace {

// Checks copying one channel's parameters and group memberships onto another, and the copy mode
// that arms a source and pastes it later. The direct copies are judged by table values and by
// write marks, which show what a copy touched even where the value did not change. The copy mode
// is judged by toasts, lamp switches and badge calls, which the fixture's hooks collect in one
// global log. Time stands still unless a test moves it, and copy_tick() has to run after each move
// for blinking and timeouts to take effect. Tests clear the marks after preparing their data, so
// only the copy is counted.
struct ToolLog {
    std::vector<std::string> toasts;
    std::vector<uint16_t> toast_colors;
    std::vector<bool> toast_modal;
    std::vector<std::pair<int, bool>> lamps;
    int badges_created = 0, badges_deleted = 0;
};
// Global because the hook lambdas capture nothing; SetUp empties it for each test.
ToolLog g_log;

class CopyTest : public ParamTest {
protected:
    void SetUp() override {
        ParamTest::SetUp();
        // Stops real time, so the blink and timeout tests decide exactly how many milliseconds
        // pass.
        clock_set_manual(true);
        clock_set_ms(5000);
        copy_reset();
        g_log = ToolLog{};
        CopyHooks& h = copy_hooks();
        // Records text, colour and the modal flag; the third argument is not recorded.
        h.toast = [](const char* t, uint16_t c, uint32_t, bool modal) {
            g_log.toasts.push_back(t);
            g_log.toast_colors.push_back(c);
            g_log.toast_modal.push_back(modal);
        };
        h.led_set = [](int lamp, bool on) { g_log.lamps.push_back({lamp, on}); };
        h.badge_create = [](int, int) { ++g_log.badges_created; };
        // Nothing to record: tests read the badge's visibility through copy_badge_shown().
        h.badge_show = [](bool) {};
        h.badge_delete = [] { ++g_log.badges_deleted; };
    }
    void TearDown() override {
        // The hooks go first, so the reset below no longer writes to the test's log.
        copy_hooks() = CopyHooks{};
        copy_reset();
        clock_set_manual(false);
        ParamTest::TearDown();
    }
    // Gives every parameter number of an instance a distinct value.
    static void fill(int block, int instance, int first, int last, uint16_t base) {
        // Both ends are included. With base 100, number 12 gets 112, so a value found in the
        // target tells which number it came from.
        for (int n = first; n <= last; ++n)
            param_store(param_id_of(block, instance, n), static_cast<uint16_t>(base + n));
    }
    // Scans the whole table, so a write to an unrelated parameter shows up as well.
    static int written_count() {
        int n = 0;
        for (int i = 0; i < PARAM_COUNT; ++i) n += write_marked(static_cast<ParamId>(i));
        return n;
    }
};

TEST_F(CopyTest, InputCopiesEveryNumberAndTheMemberships) {
    fill(BLOCK_INPUT, 2, 0, 71, 100);
    set_mute_member(3, slot_of(BLOCK_INPUT, 2), true);
    set_phantom_member(1, slot_of(BLOCK_INPUT, 2), true);
    set_dca_member(7, slot_of(BLOCK_INPUT, 2), true);
    set_dca_member(0, slot_of(BLOCK_INPUT, 9), true);  // the target's own membership goes
    // Storing the source and the groups may leave marks, which would hide what the copy itself
    // wrote.
    clear_marks();
    // The target comes first, then the source.
    copy_input(9, 2);
    EXPECT_TRUE(copy_busy());
    for (int n = 0; n <= 71; ++n) {
        const ParamId to = param_id_of(BLOCK_INPUT, 9, n);
        EXPECT_EQ(param_get(to), 100 + n) << n;
        EXPECT_TRUE(write_marked(to)) << n;
    }
    EXPECT_TRUE(mute_member(3, slot_of(BLOCK_INPUT, 9)));
    EXPECT_TRUE(phantom_member(1, slot_of(BLOCK_INPUT, 9)));
    EXPECT_TRUE(dca_member(7, slot_of(BLOCK_INPUT, 9)));
    EXPECT_FALSE(dca_member(0, slot_of(BLOCK_INPUT, 9)));
    // The fader went through param_set, which moves the global bar's mini fader.
    const ParamId fader = param_id_of(BLOCK_INPUT, 9, PARAM_FADER);
    // The fader is number 12, so the expected value is 100 + 12 = 112.
    EXPECT_TRUE(std::any_of(hook_log().global_bar.begin(), hook_log().global_bar.end(),
                            [&](const HookCall& c) { return c.id == fader && c.value == 112; }));
}

TEST_F(CopyTest, LinkedTargetKeepsItsPanAndGetsEverythingElseOnBothHalves) {
    // Inputs 5 and 6 (instances 4 and 5) are linked; input 3 is copied onto both.
    param_store(ID_INPUT_LINKS, 1u << 2);
    fill(BLOCK_INPUT, 2, 0, 71, 300);
    // The two halves get different values at number 11, both unlike the source's 311, so an
    // overwritten or mirrored pan would be noticed.
    param_store(param_id_of(BLOCK_INPUT, 4, 11), 0);
    param_store(param_id_of(BLOCK_INPUT, 5, 11), 200);
    clear_marks();
    // Each half is copied by its own call, as a copy onto a linked pair needs both.
    copy_input(4, 2);
    copy_input(5, 2);
    for (int inst = 4; inst <= 5; ++inst)
        for (int n = 0; n <= 71; ++n) {
            const ParamId to = param_id_of(BLOCK_INPUT, inst, n);
            if (n == 11) {
                // The pan must not even be marked, which is stricter than finding its old value
                // again.
                EXPECT_FALSE(write_marked(to));
            } else {
                EXPECT_EQ(param_get(to), 300 + n) << inst << " " << n;
            }
        }
    EXPECT_EQ(param_get(param_id_of(BLOCK_INPUT, 4, 11)), 0);
    EXPECT_EQ(param_get(param_id_of(BLOCK_INPUT, 5, 11)), 200);
}

TEST_F(CopyTest, RefusedCopiesWriteNothingAndStayIdle) {
    param_store(ID_INPUT_LINKS, 1u << 0);  // inputs 1 and 2
    param_store(ID_BUS_LINKS, 1u << 1);    // aux 3 and 4
    fill(BLOCK_INPUT, 0, 0, 71, 500);
    clear_marks();
    // Each row names an operation with target and source that has to be turned down: linked halves
    // in either direction, a channel onto itself, or an instance outside the range.
    const struct {
        void (*op)(int, int);
        int target, source;
    } kCases[] = {
        {copy_input, 1, 0}, {copy_input, 0, 1},  // linked halves
        {copy_bus, 3, 2},                        // linked aux halves
        {copy_input, 4, 4}, {copy_bus, 5, 5}, {copy_fx, 2, 2},  // onto itself
        {copy_input, 34, 0}, {copy_input, 0, -1}, {copy_bus, 18, 0}, {copy_fx, 4, 0},  // out of range
    };
    for (const auto& c : kCases) {
        c.op(c.target, c.source);
        EXPECT_FALSE(copy_busy()) << c.target << " " << c.source;
    }
    // Counted once after all rows, so a single stray write from any of them fails the test.
    EXPECT_EQ(written_count(), 0);
}

TEST_F(CopyTest, LeftOntoRightTakesTheMainSendCrosswise) {
    fill(BLOCK_BUS, 16, 72, 180, 1000);
    // Comes after fill(), which has already put a value in the main send words. The high bit is
    // set to show that the word is copied whole.
    param_store(ID_LEFT_MAIN_SEND, 0x8000 | 1200);
    // A value other than 0, so that the clearing of this word can be seen.
    param_store(ID_RIGHT_MAIN_SEND, 777);
    set_mute_member(2, slot_of(BLOCK_BUS, 16), true);
    set_dca_member(5, slot_of(BLOCK_BUS, 16), true);
    clear_marks();
    copy_bus(17, 16);
    EXPECT_EQ(param_get(ID_RIGHT_MAIN_SEND + 1), 0x8000 | 1200);  // 4722 takes 4612
    EXPECT_EQ(param_get(ID_RIGHT_MAIN_SEND), 0);                  // 4721 is cleared
    // The cleared word has to be marked too, not just changed in the table.
    EXPECT_TRUE(write_marked(ID_RIGHT_MAIN_SEND));
    for (int n = 72; n <= 180; ++n) {
        // Numbers 84 and 85 are the main send words, which were checked above because they change
        // places.
        if (n == 84 || n == 85) continue;
        EXPECT_EQ(param_get(param_id_of(BLOCK_BUS, 17, n)), 1000 + n) << n;
    }
    EXPECT_TRUE(mute_member(2, slot_of(BLOCK_BUS, 17)));
    EXPECT_TRUE(dca_member(5, slot_of(BLOCK_BUS, 17)));
}

TEST_F(CopyTest, AuxCopyTakesTheMainSendAsItIs) {
    fill(BLOCK_BUS, 0, 72, 180, 2000);
    clear_marks();
    copy_bus(7, 0);
    // Between aux buses both words keep their place: 2000 + 84 and 2000 + 85.
    EXPECT_EQ(param_get(param_id_of(BLOCK_BUS, 7, 84)), 2084);
    EXPECT_EQ(param_get(param_id_of(BLOCK_BUS, 7, 85)), 2085);
    // 109 numbers, then the 6 mute-group and 8 DCA member words; phantom
    // groups hold input slots only and are left alone.
    EXPECT_EQ(written_count(), 109 + 6 + 8);
    for (int g = 0; g < 4; ++g)
        for (int n = 249; n <= 251; ++n) EXPECT_FALSE(write_marked(param_id_of(BLOCK_PHANTOM_GROUP, g, n)));
}

TEST_F(CopyTest, FxCopiesItsNumbersAndNoMemberships) {
    // Each number holds itself as its value, so a shifted copy would be visible.
    for (int n = 181; n <= 234; ++n)
        param_store(param_id_of(BLOCK_FX, 1, n), static_cast<uint16_t>(n));
    clear_marks();
    copy_fx(3, 1);
    for (int n = 181; n <= 233; ++n) EXPECT_EQ(param_get(param_id_of(BLOCK_FX, 3, n)), n) << n;
    // Looks at one member word in each of the eight DCAs; an FX copy must leave them unmarked.
    for (int d = 0; d < 8; ++d) EXPECT_FALSE(write_marked(static_cast<ParamId>(param_id_of(BLOCK_DCA, d, 239) + 2)));
    EXPECT_TRUE(copy_busy());
    // The busy state outlasts the copy call and is ended here by hand.
    copy_busy_clear();
    EXPECT_FALSE(copy_busy());
}

TEST_F(CopyTest, PasteOfAnotherTypeIsIgnoredAndCopyModeStaysArmed) {
    copy_begin(BLOCK_INPUT, 2);
    clear_marks();
    copy_paste(BLOCK_BUS, 4);
    int type = 0, instance = 0;
    // Copy mode still holds the original source, so a paste onto a matching type remains possible.
    EXPECT_TRUE(copy_pending(&type, &instance));
    EXPECT_EQ(type, BLOCK_INPUT);
    EXPECT_EQ(instance, 2);
    EXPECT_EQ(written_count(), 0);
    EXPECT_TRUE(g_log.toasts.empty());
}

TEST_F(CopyTest, PasteCopiesLightsTheDoneLampForASecondAndEndsCopyMode) {
    fill(BLOCK_INPUT, 2, 0, 71, 100);
    copy_begin(BLOCK_INPUT, 2);
    EXPECT_TRUE(copy_lamp_armed_on());
    EXPECT_TRUE(copy_badge_shown());
    copy_paste(BLOCK_INPUT, 6);
    EXPECT_EQ(param_get(param_id_of(BLOCK_INPUT, 6, 12)), 112);
    // Both output pointers may be null when only the state matters.
    EXPECT_FALSE(copy_pending(nullptr, nullptr));
    EXPECT_FALSE(copy_lamp_armed_on());
    EXPECT_EQ(g_log.badges_deleted, 1);
    ASSERT_EQ(g_log.toasts.size(), 1u);
    EXPECT_EQ(g_log.toasts[0], "COPY DONE!");
    EXPECT_EQ(g_log.toast_colors[0], 0x07E0);
    EXPECT_FALSE(g_log.toast_modal[0]);
    EXPECT_TRUE(copy_lamp_done_on());
    // One millisecond short of the second the lamp stays lit; the next tick, at 1000 ms, switches
    // it off.
    clock_advance_ms(999);
    copy_tick();
    EXPECT_TRUE(copy_lamp_done_on());
    clock_advance_ms(1);
    copy_tick();
    EXPECT_FALSE(copy_lamp_done_on());
    // The lamp was switched through the hook too, not just in the tool's own state.
    EXPECT_EQ(g_log.lamps.back(), (std::pair<int, bool>{COPY_LAMP_DONE, false}));
}

TEST_F(CopyTest, PasteOntoTheSourceOnlyEndsCopyMode) {
    copy_begin(BLOCK_BUS, 3);
    clear_marks();
    copy_paste(BLOCK_BUS, 3);
    EXPECT_EQ(written_count(), 0);
    EXPECT_FALSE(copy_busy());
    EXPECT_FALSE(copy_pending(nullptr, nullptr));
    // No copy took place, so the done lamp stays dark, although a toast is still shown.
    EXPECT_FALSE(copy_lamp_done_on());
    EXPECT_EQ(g_log.toasts.size(), 1u);
}

TEST_F(CopyTest, ArmedLampBlinksEvery200MsAndTheBadgeEvery500Ms) {
    // Arming lights the lamp and shows the badge at once, so the first change of each is a switch
    // to off.
    copy_begin(BLOCK_FX, 1);
    std::vector<bool> lamp, badge;
    for (int t = 100; t <= 1000; t += 100) {
        clock_advance_ms(100);
        copy_tick();
        lamp.push_back(copy_lamp_armed_on());
        badge.push_back(copy_badge_shown());
    }
    // Entries stand for 100 to 1000 ms. The lamp changes at 200, 400, 600, 800 and 1000 ms.
    EXPECT_EQ(lamp, (std::vector<bool>{true, false, false, true, true, false, false, true, true, false}));
    // The badge changes at 500 and 1000 ms, independently of the lamp.
    EXPECT_EQ(badge, (std::vector<bool>{true, true, true, true, false, false, false, false, false, true}));
    copy_cancel();
    // Cancelling sends an off switch for the lamp whatever phase the blink is in.
    EXPECT_EQ(g_log.lamps.back(), (std::pair<int, bool>{COPY_LAMP_ARMED, false}));
    EXPECT_FALSE(copy_badge_shown());
    // Idle: the tick switches nothing.
    const size_t lamps = g_log.lamps.size();
    // Long enough for five lamp changes, had copy mode still been armed.
    clock_advance_ms(1000);
    copy_tick();
    EXPECT_EQ(g_log.lamps.size(), lamps);
}

TEST_F(CopyTest, NewSourceReplacesTheArmedOne) {
    copy_begin(BLOCK_INPUT, 1);
    copy_begin(BLOCK_INPUT, 4);
    int type = 0, instance = 0;
    copy_pending(&type, &instance);
    EXPECT_EQ(instance, 4);
    EXPECT_EQ(g_log.badges_created, 2);
    // The second start removes the first badge before it is done, so one badge remains for the new
    // source.
    EXPECT_EQ(g_log.badges_deleted, 1);
}

TEST_F(CopyTest, StereoRefusalIsAModalRedToast) {
    copy_stereo_refused();
    ASSERT_EQ(g_log.toasts.size(), 1u);
    EXPECT_EQ(g_log.toasts[0], "Stereo copying is unsupported!");
    EXPECT_EQ(g_log.toast_colors[0], 0xF800);
    // Unlike the toast after a paste, this one is modal.
    EXPECT_TRUE(g_log.toast_modal[0]);
}

}  // namespace
