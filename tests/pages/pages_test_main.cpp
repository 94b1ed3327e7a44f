// Test main of the page tests: one QApplication and the program's window.
#include <QApplication>
#include <gtest/gtest.h>

#include "window.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    driver_init(false, DISPLAY_WIDTH, DISPLAY_HEIGHT);
    int r = RUN_ALL_TESTS();
    driver_shutdown();
    return r;
}
