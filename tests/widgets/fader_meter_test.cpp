// Fader value/position conversions and dragging; level meter zones.
#include <gtest/gtest.h>

#include "mouse.h"
#include "param/param_desc.h"
#include "widgets/fader.h"
#include "widgets/level_meter.h"
#include "widgets/pan_indicator.h"
#include "widgets/widget_style.h"

namespace {

class FaderTest : public ::testing::Test {
protected:
    // The tests use this size in their own sums: 400 for the lower end of the travel and 65, half
    // of 130, for the centred track.
    void SetUp() override {
        f = new Fader(nullptr);
        f->resize(130, 400);
        f->show();
        QApplication::processEvents();
    }
    void TearDown() override { delete f; }
    // Drags the knob from its centre to y.
    void drag_to(int y) {
        // A press counts only on the knob, so its centre is read afresh from the current value.
        // Pressing at the centre also means the knob's centre follows the pointer without an
        // offset.
        const QPoint k = f->knob_rect().center();
        mouse_press(f, k);
        mouse_move(f, QPoint(k.x(), y));
        mouse_release(f, QPoint(k.x(), y));
    }
    Fader* f = nullptr;
};

// A level in dB and the position expected for it, in thousandths of the travel from the bottom.
struct PmCase {
    float db;
    int per_mille;
};

TEST_F(FaderTest, LadderValueToPerMille) {
    // Positions are cut to whole numbers, not rounded: 55 of 60 steps is 916.67 and gives 916.
    // Levels beyond the ladder's ends of -120 and 10 dB stop at 0 and 1000.
    const PmCase cases[] = {{0.0f, 800},    {-120.0f, 0}, {10.0f, 1000}, {-200.0f, 0}, {30.0f, 1000},
                            {-50.0f, 116},  {-10.0f, 533}, {5.0f, 916},  {-5.0f, 650}, {0.35f, 808}};
    for (const PmCase& c : cases) EXPECT_EQ(f->per_mille_of(c.db), c.per_mille) << c.db;
}

TEST_F(FaderTest, GeometryAndKnobPosition) {
    const QRect k = f->knob_rect();
    ASSERT_GT(k.width(), 0);
    // The travel is that of the knob's centre, so half a knob and 16 pixels are kept free at each
    // end.
    EXPECT_EQ(f->travel_top(), k.height() / 2 + 16);
    EXPECT_EQ(f->travel_bottom(), 400 - 16 - k.height() / 2);
    f->set_value(0.0f);
    const int span = f->travel_bottom() - f->travel_top() + 1;
    // With a knob 40 high the travel runs from 36 to 364 and span is 329. 0 dB at 800 then lies at
    // 364 - 263 = 101.
    EXPECT_EQ(f->knob_y(), f->travel_bottom() - span * 800 / 1000);
    f->set_value(-120.0f);
    EXPECT_EQ(f->knob_y(), f->travel_bottom());
    f->set_value(10.0f);
    // span counts both end rows, so the full 1000 per mille puts the centre one pixel above
    // travel_top.
    EXPECT_EQ(f->knob_y(), f->travel_bottom() - span);
    // Labels push the track right unless centred.
    const int labelled = f->track_rect().left();
    f->set_centered(true);
    EXPECT_LT(f->track_rect().left(), labelled);
    EXPECT_EQ(f->track_rect().left(), 65 - 2);
}

TEST_F(FaderTest, DragBeyondTheEnds) {
    f->set_value(0.0f);
    // 99 lies outside the ladder, so a signal that never came would show.
    float reported = 99.0f;
    QObject::connect(f, &Fader::valueChanged, [&](float v) { reported = v; });
    // -50 and 1000 are both outside the 400 pixel high widget. The drag goes on there and the
    // value stops at the ladder's ends.
    drag_to(-50);
    EXPECT_EQ(f->value(), 10.0f);
    EXPECT_EQ(reported, 10.0f);
    drag_to(1000);
    EXPECT_EQ(f->value(), -120.0f);
    EXPECT_FALSE(f->dragging());
}

TEST_F(FaderTest, DragPositionMapsBackToTheValue) {
    const Ladder l = ladder_of(15);
    // The ladder has 60 steps, so entry idx sits at idx * 1000 / 60: entry 7 at 116, entry 48 at
    // 800 and entry 60 at 1000.
    for (int idx : {0, 7, 20, 48, 55, 60}) {
        f->set_value(l.entries[idx]);
        const int y = f->y_of_per_mille(idx * 1000 / 60);
        // Start from another value so the drag is a change.
        f->set_value(idx == 0 ? 10.0f : -120.0f);
        drag_to(y);
        // Pixel rounding moves the knob by at most a few per mille.
        EXPECT_NEAR(f->per_mille_of(f->value()), idx * 1000 / 60, 4) << "index " << idx;
    }
}

TEST_F(FaderTest, PressOutsideTheKnobDoesNothing) {
    f->set_value(0.0f);
    int changes = 0;
    QObject::connect(f, &Fader::valueChanged, [&] { ++changes; });
    const QRect k = f->knob_rect();
    // A press beside the knob neither moves it there nor starts a drag, so the move and release
    // that follow have no effect either.
    mouse_press(f, QPoint(k.center().x(), k.bottom() + 40));
    EXPECT_FALSE(f->dragging());
    mouse_move(f, QPoint(k.center().x(), 20));
    mouse_release(f, QPoint(k.center().x(), 20));
    EXPECT_EQ(f->value(), 0.0f);
    EXPECT_EQ(changes, 0);
}

TEST_F(FaderTest, LinearMode) {
    f->set_value(300);
    // set_range switches the fader from the ladder to linear mode and brings the earlier 300 down
    // to the new maximum.
    f->set_range(0, 100);
    EXPECT_EQ(f->mode(), FADER_MODE_LINEAR);
    EXPECT_EQ(f->int_value(), 100);  // clamped into the range
    // A range with equal ends has no width to place a value in, so the old range and value stay.
    f->set_range(50, 50);            // ignored
    EXPECT_EQ(f->int_value(), 100);
    f->set_value(25);
    EXPECT_EQ(f->per_mille(), 250);
    const int mid = (f->travel_top() + f->travel_bottom()) / 2;
    drag_to(mid);
    EXPECT_EQ(f->int_value(), 50);
    EXPECT_EQ(f->value(), 50.0f);
    drag_to(2000);
    EXPECT_EQ(f->int_value(), 0);
    f->set_range(-10, 10);
    f->set_value(-3.6f);
    // Rounds to the nearest integer; cutting towards zero would give -3.
    EXPECT_EQ(f->int_value(), -4);
    // A null ladder of length 0 is accepted and takes the fader back to ladder mode.
    f->set_ladder(nullptr, 0);
    EXPECT_EQ(f->mode(), FADER_MODE_LADDER);
}

TEST_F(FaderTest, MissingKnobImageStillGivesAKnob) {
    // Travel and dragging depend on the knob's size, so a file that cannot be loaded must still
    // leave a knob that can be pressed.
    f->set_knob("res/common/no_such_knob.png");
    EXPECT_GT(f->knob_rect().width(), 0);
    EXPECT_GT(f->knob_rect().height(), 0);
}

TEST_F(FaderTest, MarksSitOnTheLadder) {
    EXPECT_EQ(Fader::mark_per_mille(0), 0);
    // Mark 7 shares its position with 0 dB, which the ladder test also puts at 800.
    EXPECT_EQ(Fader::mark_per_mille(7), 800);
    EXPECT_EQ(Fader::mark_per_mille(9), 1000);
}

// Meter -------------------------------------------------------------------

QColor pixel(const QImage& img, int y) { return img.pixelColor(img.width() / 2, y); }

TEST(LevelMeterTest, RangeAndClamping) {
    LevelMeter m;
    EXPECT_EQ(m.yellow_from(), 70);
    EXPECT_EQ(m.red_from(), 110);
    m.set_value(500);
    EXPECT_EQ(m.value(), 120);
    m.set_value(-5);
    EXPECT_EQ(m.value(), 0);
    m.set_range(0, 240);
    // The zone limits scale with the range. They stay at 7/12 and 11/12 of it: 70 and 110 of 120
    // become 140 and 220 of 240.
    EXPECT_EQ(m.yellow_from(), 140);
    EXPECT_EQ(m.red_from(), 220);
    m.set_range(10, 10);  // ignored
    EXPECT_EQ(m.max(), 240);
    m.set_value(200);
    m.set_range(0, 120);  // clamps the value
    EXPECT_EQ(m.value(), 120);
}

TEST(LevelMeterTest, ZonesOfTheLitPicture) {
    LevelMeter m;
    m.resize(8, 1200);
    m.show();
    QApplication::processEvents();
    const QImage& lit = m.lit_picture();
    ASSERT_FALSE(lit.isNull());
    // Rows per unit: 10. Red above 110 (rows < 100), yellow 70..110, green below 70.
    auto near = [](QColor a, QColor b) {
        // Up to 8 steps per channel are allowed. The red and yellow zones still stay apart, as
        // their red channels, 214 and 189, differ by 25.
        return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 && std::abs(a.blue() - b.blue()) <= 8;
    };
    EXPECT_TRUE(near(pixel(lit, 50), rgb565(0xD0A2)));    // value 115
    EXPECT_TRUE(near(pixel(lit, 300), rgb565(0xBD20)));   // value 90
    EXPECT_TRUE(near(pixel(lit, 1000), rgb565(0x0406)));  // value 20
    // The border rows blend between the zones.
    const QColor border = pixel(lit, 100);
    EXPECT_FALSE(near(border, rgb565(0xD0A2)));
    EXPECT_FALSE(near(border, rgb565(0xBD20)));
    EXPECT_EQ(pixel(m.unlit_picture(), 50), QColor(Qt::black));
}

TEST(LevelMeterTest, LevelLineAndRepaintOnlyOnChange) {
    LevelMeter m;
    m.resize(8, 120);
    m.show();
    QApplication::processEvents();
    // Taken after the meter is shown, so that requests made while showing it are not counted.
    const int before = m.repaint_requests();
    m.set_value(60);
    // One row per unit here, counted from the top: 60 of 120 lights the lower half, and the full
    // value puts the line at row 0.
    EXPECT_EQ(m.level_line(), 60);
    m.set_value(60);
    m.set_value(60);
    EXPECT_EQ(m.repaint_requests(), before + 1);
    m.set_value(120);
    EXPECT_EQ(m.level_line(), 0);
    EXPECT_EQ(m.repaint_requests(), before + 2);
}

TEST(LevelMeterTest, TooSmallRendersNothing) {
    LevelMeter m;
    m.resize(0, 100);
    m.show();
    QApplication::processEvents();
    // With no width there is nothing to draw, and the picture stays null instead of keeping an
    // earlier one.
    EXPECT_TRUE(m.lit_picture().isNull());
}

TEST(PanIndicatorTest, Clamps) {
    PanIndicator p;
    p.set_value(-150);
    EXPECT_EQ(p.value(), -100);
    p.set_value(250);
    EXPECT_EQ(p.value(), 100);
    p.set_marker_width(6);
    // The hint is the track plus the whole marker width.
    EXPECT_EQ(p.sizeHint().width(), PanIndicator::track_image().width() + 6);
}

TEST(ColourTest, Rgb565Expansion) {
    EXPECT_EQ(rgb565(0xFFFF), QColor(255, 255, 255));
    EXPECT_EQ(rgb565(0x0000), QColor(0, 0, 0));
    EXPECT_EQ(rgb565(0xF800), QColor(255, 0, 0));
    // The high bits of each channel are repeated in its low bits, so full scale reaches 255. Here
    // green is 16 of 63: 16 * 4 + 16 / 16 = 65, which is 0x41.
    EXPECT_EQ(rgb565(0x1209), QColor(0x10, 0x41, 0x4A));
    // Level 51 scales each channel by 103 / 255 with the fraction cut off, which gives (80, 40,
    // 20).
    EXPECT_EQ(color_lightness(QColor(200, 100, 50), 51), QColor(200 * 103 / 255, 100 * 103 / 255, 50 * 103 / 255));
}

}  // namespace
