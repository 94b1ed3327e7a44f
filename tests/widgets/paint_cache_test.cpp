// Cached pictures never show a stale state: a widget changed after it was
// painted looks exactly like one built in the final state.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <cstdlib>
#include <functional>

#include "widgets/fader.h"
#include "widgets/level_meter.h"
#include "widgets/strip_base.h"
#include "widgets/widget_style.h"

namespace {

QImage render_of(QWidget* w) {
    QImage img(w->size(), QImage::Format_RGB32);
    img.fill(Qt::magenta);
    QPainter p(&img);
    w->render(&p);
    return img;
}

// Equal but for antialiasing: a box blitted from the cache and one drawn
// directly may differ by a step or two in the edge pixels, a stale one by
// whole colours.
bool same_picture(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            if (std::abs(p.red() - q.red()) > 4 || std::abs(p.green() - q.green()) > 4 ||
                std::abs(p.blue() - q.blue()) > 4)
                return false;
        }
    return true;
}

struct FaderCase {
    const char* what;
    std::function<void(Fader*)> change;
};

TEST(PaintCacheTest, FaderScaleFollowsEveryChange) {
    const FaderCase cases[] = {
        {"colours", [](Fader* f) { f->set_colors(0xF800, 0x001F, 0x07E0); }},
        {"no background", [](Fader* f) { f->set_background(false); }},
        {"no labels", [](Fader* f) { f->set_show_labels(false); }},
        {"font", [](Fader* f) { f->set_font_px(12); }},
        {"padding", [](Fader* f) { f->set_padding(40, 30); }},
        {"size", [](Fader* f) { f->resize(100, 300); }},
    };
    for (const FaderCase& c : cases) {
        Fader cached;
        cached.resize(130, 400);
        cached.set_value(-10.0f);
        cached.show();
        QApplication::processEvents();
        const QImage before = render_of(&cached);  // fills the cache
        c.change(&cached);
        QApplication::processEvents();
        Fader fresh;
        fresh.resize(130, 400);
        fresh.set_value(-10.0f);
        c.change(&fresh);
        fresh.show();
        QApplication::processEvents();
        const QImage after = render_of(&cached);
        EXPECT_NE(after, before) << c.what;
        EXPECT_EQ(after, render_of(&fresh)) << c.what;
    }
}

TEST(PaintCacheTest, StripBoxFollowsTheCheckedState) {
    StripBase strip;
    strip.resize(90, 300);
    strip.show();
    QApplication::processEvents();
    const QImage plain = render_of(&strip);
    strip.set_checked(true);
    const QImage checked = render_of(&strip);
    EXPECT_FALSE(same_picture(checked, plain));
    StripBase fresh;
    fresh.resize(90, 300);
    fresh.set_checked(true);
    EXPECT_TRUE(same_picture(checked, render_of(&fresh)));
    strip.set_checked(false);
    EXPECT_TRUE(same_picture(render_of(&strip), plain));
}

// A box drawn under a scaling painter is not taken from the cache of its
// unscaled size.
TEST(PaintCacheTest, BoxUnderAScaledPainterIsDrawnScaled) {
    BoxStyle s;
    s.bg = 0xFFFF;
    s.radius = 2;
    QImage a(40, 40, QImage::Format_RGB32);
    a.fill(Qt::black);
    {
        QPainter p(&a);
        draw_box(p, QRectF(0, 0, 10, 10), s);  // caches the 10 x 10 box
        p.scale(3, 3);
        draw_box(p, QRectF(0, 0, 10, 10), s);
    }
    EXPECT_EQ(a.pixelColor(25, 15), QColor(Qt::white));
    EXPECT_EQ(a.pixelColor(35, 35), QColor(Qt::black));
}

// The meter repaints only the rows between the old and the new level: what
// the window shows after many moves is what a meter showing the last value
// from the start shows.
TEST(PaintCacheTest, MeterBandRepaintsLeaveNoTrace) {
    QWidget window;
    window.resize(60, 220);
    window.setAutoFillBackground(true);
    auto* moved = new LevelMeter(&window);
    moved->setGeometry(10, 10, 12, 200);
    moved->set_frame(178, 6);
    auto* still = new LevelMeter(&window);
    still->setGeometry(30, 10, 12, 200);
    still->set_frame(178, 6);
    window.show();
    QApplication::processEvents();
    for (int v : {120, 20, 95, 0, 60, 118, 61, 61, 75}) {
        moved->set_value(v);
        QApplication::processEvents();
    }
    still->set_value(75);
    QApplication::processEvents();
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
    if (shown.isNull() || shown.width() < 60) GTEST_SKIP() << "the platform cannot grab its windows";
    EXPECT_EQ(shown.copy(10, 10, 12, 200), shown.copy(30, 10, 12, 200));
    // And it matches a full repaint of the moved meter.
    EXPECT_EQ(render_of(moved), render_of(still));
}

}  // namespace
