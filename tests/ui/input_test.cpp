// Key table, wheel accumulation and the wheel as encoder 0.
#include <gtest/gtest.h>

#include <QWheelEvent>
#include <vector>

#include "input.h"
#include "ui_test_util.h"
#include "window.h"

namespace {

TEST(KeyTable, MapsQtKeysToTheGuiCodes) {
    struct Case {
        int qt;
        int code;
    } cases[] = {
        {Qt::Key_Backspace, 8}, {Qt::Key_Escape, 27}, {Qt::Key_Return, 10}, {Qt::Key_Enter, 10},
        {Qt::Key_PageUp, 11},   {Qt::Key_PageDown, 9}, {Qt::Key_End, 3},     {Qt::Key_Home, 2},
        {Qt::Key_Left, 20},     {Qt::Key_Up, 17},      {Qt::Key_Right, 19},  {Qt::Key_Down, 18},
        {Qt::Key_Delete, 127},  {Qt::Key_Q, 'q'},      {Qt::Key_A, 'a'},     {Qt::Key_Z, 'z'},
        {Qt::Key_1, '1'},       {Qt::Key_Space, ' '},  {Qt::Key_F1, Qt::Key_F1},
    };
    for (auto& c : cases) EXPECT_EQ(input_key_code(c.qt), c.code) << std::hex << c.qt;
}

TEST(KeyTable, WindowRecordsTheLastKey) {
    QTest::keyPress(driver_window(), Qt::Key_Q);
    EXPECT_EQ(input_keypad().key, 'q');
    EXPECT_TRUE(input_keypad().pressed);
    QTest::keyRelease(driver_window(), Qt::Key_PageDown);
    EXPECT_EQ(input_keypad().key, KEY_NEXT);
    EXPECT_FALSE(input_keypad().pressed);
}

TEST(Wheel, StepsAccumulateUntilRead) {
    struct Case {
        std::vector<int> deltas;
        int steps;
    } cases[] = {
        {{120, 120}, -2},         // two notches away from the user
        {{-120}, 1},              // one towards the user
        {{60, 60}, -1},           // half notches of a fine wheel add up
        {{60}, 0},                // not yet a notch
        {{120, -120, 120}, -1},
    };
    for (auto& c : cases) {
        EncoderState s;
        for (int d : c.deltas) encoder_wheel(s, d);
        EXPECT_EQ(encoder_read(s), c.steps);
        EXPECT_EQ(encoder_read(s), 0);  // reset by the read
    }
}

std::vector<std::pair<int, int>> g_turns;

TEST(Wheel, WindowWheelTurnsEncoderZero) {
    input_set_encoder_sink([](int e, int d) { g_turns.push_back({e, d}); });
    g_turns.clear();
    auto wheel = [](int dy) { window_wheel(driver_window(), QPoint(640, 400), dy); };
    wheel(240);  // two notches away: +1 twice
    wheel(-120);  // one towards: -1
    EXPECT_EQ(g_turns, (std::vector<std::pair<int, int>>{{0, 1}, {0, 1}, {0, -1}}));
    input_set_encoder_sink(nullptr);
}

}  // namespace
