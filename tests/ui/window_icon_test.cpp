// The window's icon: the installed theme's when there is one, else the
// built-in one.
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "window.h"

namespace {

TEST(WindowIcon, ThemeFirstThenBuiltIn) {
    const QStringList old_paths = QIcon::themeSearchPaths();
    const QString old_theme = QIcon::themeName();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // No theme holds it: the built-in icon, in every size it has.
    QIcon::setThemeSearchPaths({dir.path()});
    QIcon::setThemeName(QStringLiteral("hicolor"));
    QIcon builtin = driver_icon();
    EXPECT_FALSE(builtin.isNull());
    EXPECT_TRUE(builtin.name().isEmpty());
    EXPECT_TRUE(builtin.availableSizes().contains(QSize(256, 256)));

    // An installed hicolor theme with quvar32: that one, as a desktop shows it.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("hicolor/32x32/apps")));
    QFile index(dir.path() + QStringLiteral("/hicolor/index.theme"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=Hicolor\nDirectories=32x32/apps\n\n"
                "[32x32/apps]\nSize=32\nType=Fixed\n");
    index.close();
    QImage red(32, 32, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(dir.path() + QStringLiteral("/hicolor/32x32/apps/quvar32.png")));
    QIcon::setThemeSearchPaths({dir.path()});  // forgets what it looked up before
    QIcon themed = driver_icon();
    EXPECT_EQ(themed.name(), QStringLiteral("quvar32"));
    EXPECT_EQ(themed.pixmap(32, 32).toImage().pixelColor(16, 16), QColor(Qt::red));

    // The window carries an icon.
    ASSERT_NE(driver_window(), nullptr);
    EXPECT_FALSE(driver_window()->windowIcon().isNull());
    QIcon::setThemeSearchPaths(old_paths);
    QIcon::setThemeName(old_theme);
}

}  // namespace
