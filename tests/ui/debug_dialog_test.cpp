// Debug start dialog: window decorations and what "确认" stores.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <memory>

#include "core/run_settings.h"
#include "debug_dialog.h"

namespace {

TEST(DebugDialog, TopLevelWindowWithCaptionSystemMenuAndMinimiseBox) {
    std::unique_ptr<QDialog> d(debug_dialog_build());
    Qt::WindowFlags f = d->windowFlags();
    // Compared under the whole type mask because Qt::Dialog contains the Qt::Window bit: testing
    // that bit alone would accept a plain dialog too.
    EXPECT_EQ(f & Qt::WindowType_Mask, Qt::Window);
    EXPECT_TRUE(f & Qt::WindowTitleHint);
    EXPECT_TRUE(f & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(f & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(f & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(f & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(d->size(), QSize(560, 350));
}

// Each row edits the fields, clicks the button and reads the shared settings back. The dialog is
// never shown, as click() works on a hidden button.
TEST(DebugDialog, ConfirmStoresPortBaudAndFlags) {
    struct Case {
        int checked;  // check box index turned on besides the last one, -1 none
        const char* baud;
        int32_t expect_baud;
    } cases[] = {
        {-1, "128000", 128000},
        {2, "115200", 115200},  // disable heartbeat
        {5, "19200", 19200},    // print sent data
        {0, "fast", 0},         // not a number reads as 0
    };
    for (auto& c : cases) {
        run_settings_reset();
        std::unique_ptr<QDialog> d(debug_dialog_build());
        auto* port = d->findChild<QComboBox*>(QStringLiteral("port"));
        auto* baud = d->findChild<QComboBox*>(QStringLiteral("baud"));
        ASSERT_TRUE(port && baud);
        port->setEditText(QStringLiteral("/dev/ttyS3"));
        baud->setEditText(QString::fromLatin1(c.baud));
        // The boxes are found by object name, flag0 upwards, so a change in their numbering breaks
        // these rows.
        if (c.checked >= 0) d->findChild<QCheckBox*>(QStringLiteral("flag%1").arg(c.checked))->setChecked(true);
        d->findChild<QPushButton*>(QStringLiteral("ok"))->click();
        // 1 is QDialog::Accepted.
        EXPECT_EQ(d->result(), 1);
        RunSettings& rs = run_settings();
        EXPECT_STREQ(rs.serial_port, "/dev/ttyS3");
        EXPECT_EQ(rs.serial_baud, c.expect_baud);
        EXPECT_EQ(rs.disable_spectrum, c.checked == 0 ? 1 : 0);
        // This box works the other way round: checking "disable heartbeat" clears a setting that
        // is otherwise 1.
        EXPECT_EQ(rs.heartbeat_enabled, c.checked == 2 ? 0 : 1);
        EXPECT_EQ(rs.print_tx, c.checked == 5 ? 1 : 0);
        EXPECT_EQ(rs.print_writes, 1);  // the last box starts checked
    }
    // The settings are shared by the whole test program, so the last row's serial port must not
    // stay behind.
    run_settings_reset();
}

}  // namespace
