// EqCurve: layout, deferred update, setters, summed curve and dragging.
#include <gtest/gtest.h>

#include <cmath>

#include "mouse.h"
#include "widgets/eq_curve.h"

namespace {

// Filled by on_change through the user pointer. calls counts the reports since the log was made,
// and band keeps the latest one, so a test can tell a missing report from a repeated one.
struct CbLog {
    int calls = 0;
    EqBand* band = nullptr;
};

// The user pointer handed to set_change_cb has to be a CbLog that is still alive whenever the
// curve reports, because it is cast without a check.
void on_change(EqCurve*, EqBand* b, void* user) {
    auto* log = static_cast<CbLog*>(user);
    ++log->calls;
    log->band = b;
}

class EqCurveTest : public ::testing::Test {
protected:
    // The curve takes its size from the resize that show delivers, so events are processed before
    // run_update. Calling run_update by hand leaves the tests with a computed layout and no wait
    // for the event loop.
    void SetUp() override {
        eq = new EqCurve(nullptr, nullptr, 0, nullptr, 0);
        eq->resize(400, 200);
        eq->show();  // delivers the size change
        QApplication::processEvents();
        eq->run_update();
    }
    void TearDown() override { delete eq; }
    EqCurve* eq = nullptr;
};

TEST_F(EqCurveTest, LayoutFollowsTheLabelFont) {
    const QRect plot = eq->plot_rect();
    const int h = eq->label_height();
    ASSERT_GT(h, 0);
    // The margins come from the label height h: half a label above and to the right, a whole label
    // below, plus 2 pixels on each of these sides. For h = 14 the plot starts at y = 9 and is 200
    // - 9 - 14 - 2 = 175 high.
    EXPECT_EQ(plot.y(), 2 + h / 2);
    EXPECT_EQ(plot.width(), 400 - h / 2 - 2 - plot.x());
    EXPECT_EQ(plot.height(), 200 - plot.y() - h - 2);
    EXPECT_EQ(eq->zero_line(), static_cast<int>(std::lround(12.0 * plot.height() / 24.0)));
    ASSERT_EQ(eq->x_mark_count(), 30);
    ASSERT_EQ(eq->y_mark_count(), 9);
    // The outermost marks lie one pixel outside the plot, whose own columns run from 0 to width -
    // 1. The same holds for its rows.
    EXPECT_EQ(eq->x_marks()[0].pixel, -1);
    EXPECT_EQ(eq->x_marks()[29].pixel, plot.width());
    EXPECT_EQ(eq->y_marks()[0].pixel, -1);
    EXPECT_EQ(eq->y_marks()[8].pixel, plot.height());
    EXPECT_EQ(eq->columns().size(), static_cast<size_t>(plot.width()));
    EXPECT_STREQ(eq->x_marks()[18].label, "1K");
}

TEST_F(EqCurveTest, HiddenScaleUsesTheWholeWidget) {
    eq->set_hide_scale(true);
    // Without labels just the 2 pixel border is left on each side: 400 - 4 = 396 and 200 - 4 =
    // 196.
    EXPECT_EQ(eq->plot_rect(), QRect(2, 2, 396, 196));
    EXPECT_EQ(eq->label_height(), 0);
}

TEST_F(EqCurveTest, SecondPassBandIsRefused) {
    EXPECT_EQ(eq->add_high_pass(23, 8), 0);
    EXPECT_EQ(eq->add_high_pass(40, 10), -1);
    EXPECT_EQ(eq->add_low_pass(16000, 9), 0);
    EXPECT_EQ(eq->add_low_pass(8000, 11), -1);
    // The refused second call must not overwrite the band that is there. Pass bands are also kept
    // apart from the bells, so bell(0) is still null.
    EXPECT_DOUBLE_EQ(eq_band_get_freq(eq->high_pass()), 23);
    EXPECT_EQ(eq->bell(0), nullptr);
}

TEST_F(EqCurveTest, DefaultBellPositions) {
    eq->add_default_bells(4);
    ASSERT_EQ(eq->bell_count(), 4);
    // The bells are spaced evenly on a logarithmic scale from 50 Hz towards 20 kHz: 50 *
    // 400^(i/4). For i = 2 that is 50 * 20 = 1000. The 20 kHz end itself gets no bell.
    const double expect[4] = {50, 223.6, 1000, 4472.1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(eq_band_get_freq(eq->bell(i)), expect[i], 0.1);
        EXPECT_EQ(eq->bell(i)->id, i + 1);
        const double g = eq_band_get_gain(eq->bell(i));
        EXPECT_GE(g, -12.0);
        EXPECT_LE(g, 12.0);
    }
    // A reset replaces the four bells instead of adding to them, and numbering starts again at 1.
    eq->reset_bells(7);
    EXPECT_EQ(eq->bell_count(), 7);
    EXPECT_EQ(eq->bell(0)->id, 1);
}

// Setters compare values rounded to hundredths. 1000.001 and 1.004 round to the stored values and
// are dropped, while a gain of 0.006 rounds to 0.01 and counts as a change.
TEST_F(EqCurveTest, SameHundredthChangesNothing) {
    EqBand* b = eq->add_bell(1000.0, 0, 1);
    eq->run_update();
    ASSERT_FALSE(b->dirty);
    ASSERT_FALSE(eq->update_pending());
    eq_band_set_freq(b, 1000.001);
    EXPECT_FALSE(b->dirty);
    EXPECT_FALSE(eq->update_pending());
    EXPECT_DOUBLE_EQ(b->freq, 1000.0);  // the double is not updated either
    eq_band_set_q(b, 1.004);
    EXPECT_FALSE(b->dirty);
    eq_band_set_gain(b, 0.006);
    EXPECT_TRUE(b->dirty);
    EXPECT_TRUE(eq->update_pending());
}

TEST_F(EqCurveTest, ChangesWaitForTheDeferredUpdate) {
    EqBand* b = eq->add_bell(1000, 0, 1);
    eq->run_update();
    const auto flat = eq->sum_heights();
    // Five changes in a row mark the band and leave one update pending. The heights are computed
    // later, from the last gain of 10 dB.
    for (int k = 1; k <= 5; ++k) eq_band_set_gain(b, 2.0 * k);
    EXPECT_TRUE(eq->update_pending());
    EXPECT_EQ(eq->sum_heights(), flat);  // nothing recomputed yet
    eq->run_update();
    EXPECT_FALSE(eq->update_pending());
    EXPECT_FALSE(b->dirty);
    // Peak of +10 dB near 1 kHz.
    const int col = eq->x_of_freq(1000);
    const int H = eq->plot_rect().height();
    // On the -12 to 12 scale, +10 dB is 22 of 24 dB above the bottom. One pixel of slack is
    // allowed because the column's frequency need not be exactly 1000 Hz.
    EXPECT_NEAR(eq->sum_heights()[col], std::lround(22.0 / 24.0 * H), 1);
}

TEST_F(EqCurveTest, SumAddsAllBands) {
    eq->add_high_pass(200, 20);
    eq->add_low_pass(5000, 21);
    EqBand* b1 = eq->add_bell(500, 6, 1);
    EqBand* b2 = eq->add_bell(2000, -4, 2);
    eq->run_update();
    const int W = eq->plot_rect().width(), H = eq->plot_rect().height();
    for (int j : {0, W / 4, W / 2, W - 1}) {
        // The responses are added in hundredths of a dB and turned into a height once. The sum is
        // 32 bits wide because four int16_t values can leave the 16-bit range.
        const int32_t s = eq->high_pass()->response[j] + eq->low_pass()->response[j] + b1->response[j] + b2->response[j];
        EXPECT_EQ(eq->sum_heights()[j], eq_height_of(s, -12, 12, H)) << "column " << j;
    }
}

TEST_F(EqCurveTest, DragHighPassToTheLeftSwitchesItOff) {
    eq->add_high_pass(100, 20);
    eq->run_update();
    CbLog log;
    eq->set_change_cb(on_change, &log);
    const QPoint h = eq->handle_center(eq->high_pass());
    mouse_press(eq, h);
    ASSERT_EQ(eq->pressed_band(), eq->high_pass());
    // x = 0 lies left of the plot, which takes the high-pass to 19.6 Hz, its off value. Frequency,
    // report and label change with the move itself, but the response becomes zero in run_update.
    mouse_move(eq, QPoint(0, h.y()));
    EXPECT_DOUBLE_EQ(eq->high_pass()->freq, 19.6);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.band, eq->high_pass());
    EXPECT_EQ(EqCurve::info_text(eq->high_pass()), QStringLiteral("OFF"));
    eq->run_update();
    for (int16_t v : eq->high_pass()->response) EXPECT_EQ(v, 0);
    mouse_release(eq, QPoint(0, h.y()));
    EXPECT_EQ(eq->pressed_band(), nullptr);
}

TEST_F(EqCurveTest, DragLowPassToTheRightSwitchesItOff) {
    eq->add_low_pass(8000, 21);
    eq->run_update();
    const QPoint h = eq->handle_center(eq->low_pass());
    mouse_press(eq, h);
    // 399 is the widget's last column, right of the plot. The low-pass goes to 20001 Hz and its
    // response becomes flat, yet its label still shows a frequency where the high-pass shows OFF.
    mouse_move(eq, QPoint(399, h.y()));
    EXPECT_DOUBLE_EQ(eq->low_pass()->freq, 20001.0);
    EXPECT_EQ(EqCurve::info_text(eq->low_pass()), QStringLiteral("F:20.0k"));
    eq->run_update();
    for (int16_t v : eq->low_pass()->response) EXPECT_EQ(v, 0);
}

TEST_F(EqCurveTest, BellDragSnapsToColumnAndGain) {
    EqBand* b = eq->add_bell(1000, 0, 1);
    eq->run_update();
    CbLog log;
    eq->set_change_cb(on_change, &log);
    const QRect plot = eq->plot_rect();
    mouse_press(eq, eq->handle_center(b));
    ASSERT_EQ(eq->pressed_band(), b);
    // Far left and top: 19.7 Hz, the gain of the top pixel row.
    mouse_move(eq, QPoint(0, 0));
    EXPECT_DOUBLE_EQ(b->freq, 19.7);
    const int H = plot.height();
    // The top pixel row stands for slightly less than 12 dB: with H = 180 it is -12 + 24 * 179 /
    // 180 = 11.87.
    EXPECT_NEAR(b->gain, -12 + 24.0 * (H - 1) / H, 1e-9);
    EXPECT_TRUE(EqCurve::info_text(b).startsWith(QStringLiteral("OFF\nG:")));
    EXPECT_EQ(log.calls, 1);
    // Still dirty: another pressing event reports again.
    mouse_move(eq, QPoint(1, 0));
    EXPECT_EQ(log.calls, 2);
    eq->run_update();
    // After the update nothing changed any more: no report.
    mouse_move(eq, QPoint(2, 0));
    EXPECT_EQ(log.calls, 2);
    // A column in the middle gives that column's frequency.
    const int col = plot.width() / 2;
    // The pointer's pixel offset within the plot is one less than the column it selects, hence col
    // - 1. The band then takes the frequency stored in the column table, so the comparison can be
    // exact.
    mouse_move(eq, QPoint(plot.x() + col - 1, plot.y() + H / 2));
    EXPECT_DOUBLE_EQ(b->freq, eq->columns()[col].freq);
    EXPECT_EQ(log.calls, 3);
}

TEST_F(EqCurveTest, PressOffAHandleSelectsNothing) {
    eq->add_bell(1000, 0, 1);
    eq->run_update();
    mouse_press(eq, QPoint(eq->plot_rect().x() + 2, eq->plot_rect().y() + 2));
    EXPECT_EQ(eq->pressed_band(), nullptr);
    // With no band pressed, a move with the button held must leave the bell alone.
    mouse_move(eq, QPoint(100, 100));
    EXPECT_DOUBLE_EQ(eq->bell(0)->freq, 1000);
}

TEST_F(EqCurveTest, InfoTextForms) {
    EqBand b;
    b.kind = EQ_BAND_BELL;
    b.gain = -3.24;
    b.q = 1.414;
    struct Case {
        double f;
        // One case for each form: a bell at 19.7 Hz reads OFF, 50.26 keeps one decimal, 224.4 has
        // none, and from the thousands on the figure is in k with one decimal.
        const char* first;
    } cases[] = {{19.7, "OFF"}, {50.26, "F:50.3"}, {224.4, "F:224"}, {4472, "F:4.5k"}, {12500, "F:12.5k"}};
    for (const Case& c : cases) {
        b.freq = c.f;
        EXPECT_EQ(EqCurve::info_text(&b), QString::fromUtf8(c.first) + QStringLiteral("\nG:-3.2\nQ:1.4")) << c.f;
    }
}

TEST_F(EqCurveTest, SpectrumBarGeometry) {
    eq->set_spectrum(true);
    int32_t levels[32] = {};
    levels[3] = 50;
    // levels has 32 entries, so trusting the count of 40 would read past its end.
    eq->set_spectrum_levels(levels, 40);  // at most 32 are read
    const QRect bar0 = eq->spectrum_bar(0), bar1 = eq->spectrum_bar(1), last = eq->spectrum_bar(31);
    EXPECT_GE(bar0.left(), eq->plot_rect().x());
    // QRect::right() is the last pixel inside the bar, so + 1 gives the next free pixel and + 4 is
    // the gap.
    EXPECT_EQ(bar1.left(), bar0.right() + 1 + 4);
    EXPECT_EQ(last.right(), eq->plot_rect().x() + eq->plot_rect().width() - 2);
}

}  // namespace
