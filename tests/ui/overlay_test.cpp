// Toast timing, busy overlay, call_later, lock-out layer and global bar.
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/run_settings.h"
#include "param/param_desc.h"
#include "param/param_types.h"
#include "shell/busy.h"
#include "shell/call_later.h"
#include "shell/global_bar.h"
#include "shell/lockout.h"
#include "shell/obj.h"
#include "shell/toast.h"
#include "ui_test_util.h"
#include "window.h"

namespace {

// Puts time under the test's control. Time moves only through clock_advance_ms, and the toast's
// expiry is checked by calling toast_tick by hand, so no test waits for real time.
class ManualClock : public ::testing::Test {
protected:
    void SetUp() override {
        clock_set_manual(true);
        clock_set_ms(100000);
    }
    void TearDown() override {
        toast_hide();
        clock_set_manual(false);
    }
    // The toast timer's 100 ms ticks up to t (ms after the start).
    void run_ticks(uint32_t start, uint32_t until) {
        // The unsigned difference stays right even if the millisecond count wraps. The steps are
        // 100 ms, so until should be a multiple of 100: 1900 takes 19 ticks and ends exactly
        // there, while 1950 would end at 2000.
        while (clock_ms() - start < until) {
            clock_advance_ms(100);
            toast_tick();
        }
    }
};

TEST_F(ManualClock, ToastHidesOnTheFirstTickAtOrAfterItsDuration) {
    uint32_t t0 = clock_ms();
    toast_show("SAVE SUCCESS!", 0x07E0, 2000, nullptr, false);
    EXPECT_TRUE(toast_visible());
    EXPECT_TRUE(toast_timer_running());
    // Stops one tick short of the 2000 ms duration, so that the next tick alone decides the
    // result.
    run_ticks(t0, 1900);
    EXPECT_TRUE(toast_visible());
    clock_advance_ms(100);  // 2000 ms
    toast_tick();
    EXPECT_FALSE(toast_visible());
    EXPECT_FALSE(toast_timer_running());
}

// The second toast comes at 1500 ms and must last until 3500 ms, not until 2000 ms when the first
// would have ended. Its text also replaces the first one in the label.
TEST_F(ManualClock, SecondToastRestartsTheTime) {
    uint32_t t0 = clock_ms();
    toast_show("first", 0xFFFF, 2000, nullptr, false);
    run_ticks(t0, 1500);
    uint32_t t1 = clock_ms();
    toast_show("second", 0xF800, 2000, nullptr, false);
    auto* label = dynamic_cast<Label*>(toast_label());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("second"));
    run_ticks(t1, 1900);  // 3400 ms after the first: the first's time is over
    EXPECT_TRUE(toast_visible());
    clock_advance_ms(100);
    toast_tick();
    EXPECT_FALSE(toast_visible());
}

TEST_F(ManualClock, ModalToastSwallowsTouches) {
    QWidget* c = toast_show("busy", 0xFFFF, 1000, nullptr, true);
    EXPECT_TRUE(obj_is_clickable(c));
    // The clickable flag has to be set anew by each call, or a plain toast after a modal one would
    // go on blocking touches.
    c = toast_show("info", 0xFFFF, 1000, nullptr, false);
    EXPECT_FALSE(obj_is_clickable(c));
    toast_hide();
    EXPECT_FALSE(toast_visible());
    EXPECT_FALSE(toast_timer_running());
}

TEST(CallLater, RunsOnceFromTheEventLoopNotAtOnce) {
    static int calls = 0;
    static intptr_t seen = 0;
    // The statics are there because the callback captures nothing. They are reset here so that a
    // repeated run in the same process starts from zero.
    calls = 0;
    call_later([](void* ud, intptr_t arg) {
        ++calls;
        seen = arg + reinterpret_cast<intptr_t>(ud);
    }, reinterpret_cast<void*>(intptr_t(5)), 37, 0);
    EXPECT_EQ(calls, 0);
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 1000);
    // Both values must come through unchanged: 37 as the argument plus 5 carried in the pointer
    // gives 42.
    EXPECT_EQ(seen, 42);
    // One more pass through the event loop would show a call that repeats itself.
    process_events();
    EXPECT_EQ(calls, 1);
}

TEST(Layers, LockOutStaysInFrontOfScreenOverlays) {
    QWidget* busy = busy_overlay_build(screen_active());
    lockout_show("Your device is experiencing connection issues.");
    QWidget* layer = lockout_layer();
    ASSERT_NE(layer, nullptr);
    EXPECT_FALSE(layer->isHidden());
    EXPECT_EQ(layer->geometry(), screen_active()->rect());
    busy_show("SAVING TO SCENE 1...", 0xFFFF);
    // The busy overlay came to the front of the screen; the top layer stays above it.
    const QObjectList kids = screen_active()->children();
    // Qt keeps child widgets in stacking order with the front one last, so a higher index means
    // further in front. The list is read after busy_show, which may have reordered it.
    EXPECT_GT(kids.indexOf(layer), kids.indexOf(busy));
    busy_hide();
    EXPECT_TRUE(busy->isHidden());
    // Neither may stay on the shared screen, where it would lie over the widgets of later tests.
    delete layer;
    delete busy;
}

// Each row gives a strip and the mini fader expected to follow it. Inputs 0 to 15 fill groups 0
// and 1 by eights, so input 8 is group 1, index 0. Group 2 mixes blocks: inputs 16, 18 and 20 take
// places 0, 1 and 4, with the two FX strips at 2 and 3 between them.
TEST(GlobalBar, LevelsGoToTheirMiniFaders) {
    param_desc_init();
    QWidget* bar = global_bar_create(screen_active());
    Ladder lad = ladder_of(15);
    // With a single step, top would be 0 and the checks could not tell a moved fader from one at
    // rest.
    ASSERT_GT(lad.count, 1);
    int top = lad.count - 1;
    float max_db = lad.entries[top];
    struct Case {
        int block, instance, group, index;
    } cases[] = {
        {BLOCK_INPUT, 0, 0, 0}, {BLOCK_INPUT, 7, 0, 7}, {BLOCK_INPUT, 8, 1, 0}, {BLOCK_INPUT, 15, 1, 7},
        {BLOCK_INPUT, 16, 2, 0}, {BLOCK_INPUT, 18, 2, 1}, {BLOCK_INPUT, 20, 2, 4}, {BLOCK_FX, 0, 2, 2},
        {BLOCK_FX, 1, 2, 3}, {BLOCK_BUS, 0, 3, 0}, {BLOCK_BUS, 7, 3, 7}, {BLOCK_BUS, 8, 4, 0},
        {BLOCK_BUS, 9, 4, 1},
    };
    for (auto& c : cases) {
        global_bar_set_level(bar, c.block, c.instance, max_db);
        EXPECT_EQ(global_bar_level_index(bar, c.group, c.index), top) << c.block << "/" << c.instance;
        // Back to the lowest step, so that the sweep at the end finds every fader at 0 unless a
        // strip without a fader moved one.
        global_bar_set_level(bar, c.block, c.instance, lad.entries[0]);
        EXPECT_EQ(global_bar_level_index(bar, c.group, c.index), 0);
    }
    // Strips without a mini fader change nothing.
    global_bar_set_level(bar, BLOCK_INPUT, 17, max_db);
    global_bar_set_level(bar, BLOCK_BUS, 10, max_db);
    // The inner loop needs no group sizes: an index past a group's last fader reads as -1 and ends
    // it.
    for (int g = 0; g < 5; ++g)
        for (int i = 0; global_bar_level_index(bar, g, i) >= 0; ++i) EXPECT_EQ(global_bar_level_index(bar, g, i), 0);
    // Group 2 has five faders, 0 to 4, so 5 is the first index past its end.
    EXPECT_EQ(global_bar_level_index(bar, 2, 5), -1);
    delete bar;
}

}  // namespace
