// gtest main with the QApplication the widgets need (offscreen platform).
#include <gtest/gtest.h>

#include <QApplication>

#include "core/clock.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/strips.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    param_table_init();
    param_desc_init();
    strips_init();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
