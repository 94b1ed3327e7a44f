// Test main of the Qt tests that need the program's window: one QApplication
// (offscreen unless told otherwise) and the 1280 x 800 window.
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
