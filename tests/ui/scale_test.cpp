// The design surface shown scaled in a window of any size: the fit itself
// (tables of window sizes and points, both ways), the window's opening size
// on common screens, and real presses at window coordinates landing on the
// scaled controls.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <cmath>
#include <vector>

#include "design_fit.h"
#include "ui_test_util.h"
#include "window.h"

namespace {

struct FitCase {
    double ww, wh;           // window
    double scale, x, y;      // expected fit
};

TEST(DesignFit, ScalesUniformlyAndCentresTheSpareStrip) {
    const FitCase cases[] = {
        {1280, 800, 1.0, 0, 0},          // the design size
        {640, 400, 0.5, 0, 0},           // the smallest window
        {1228, 768, 0.959375, 0, 0.25},  // laptop: height limits, a quarter pixel left over
        {1366, 768, 0.96, 68.6, 0},      // laptop full screen: strips left and right
        {1920, 1080, 1.35, 96, 0},       // full HD full screen
        {2560, 1440, 1.8, 128, 0},       // 1440p full screen
        {3840, 2160, 2.7, 192, 0},       // 4K full screen
        {1280, 1024, 1.0, 0, 112},       // 5:4: strips above and below
        {1920, 1200, 1.5, 0, 0},         // 16:10 at 1.5
        {1000, 600, 0.75, 20, 0},
        {0, 800, 1.0, 0, 0},             // no window yet: identity
    };
    for (const FitCase& c : cases) {
        const DesignFit f = design_fit(c.ww, c.wh, 1280, 800);
        EXPECT_NEAR(f.scale, c.scale, 1e-9) << c.ww << "x" << c.wh;
        EXPECT_NEAR(f.x, c.x, 1e-9) << c.ww << "x" << c.wh;
        EXPECT_NEAR(f.y, c.y, 1e-9) << c.ww << "x" << c.wh;
    }
}

TEST(DesignFit, MapsPointsBetweenWindowAndDesign) {
    struct PointCase {
        double ww, wh;  // window
        double dx, dy;  // design point
        double wx, wy;  // the window point it is shown at
    };
    const PointCase cases[] = {
        {1280, 800, 95, 161, 95, 161},
        {1366, 768, 0, 0, 68.6, 0},           // design corner at the strip's edge
        {1366, 768, 1280, 800, 1297.4, 768},  // far corner
        {1366, 768, 95, 161, 159.8, 154.56},  // CH1 M button on a laptop
        {1920, 1080, 640, 400, 960, 540},     // centre stays centre
        {2560, 1440, 25, 195, 173, 351},      // CH1 fader knob
        {1280, 1024, 10, 0, 10, 112},
        {1000, 600, 1280, 0, 980, 0},
    };
    for (const PointCase& c : cases) {
        const DesignFit f = design_fit(c.ww, c.wh, 1280, 800);
        const FitPoint w = design_to_window(f, {c.dx, c.dy});
        EXPECT_NEAR(w.x, c.wx, 1e-9) << c.ww << "x" << c.wh << " design " << c.dx << "," << c.dy;
        EXPECT_NEAR(w.y, c.wy, 1e-9) << c.ww << "x" << c.wh << " design " << c.dx << "," << c.dy;
        const FitPoint d = window_to_design(f, {c.wx, c.wy});
        EXPECT_NEAR(d.x, c.dx, 1e-9) << c.ww << "x" << c.wh << " window " << c.wx << "," << c.wy;
        EXPECT_NEAR(d.y, c.dy, 1e-9) << c.ww << "x" << c.wh << " window " << c.wx << "," << c.wy;
    }
}

TEST(DesignFit, OpensAtTheLargestSizeThatFitsTheAvailableArea) {
    struct SizeCase {
        int aw, ah, w, h;
    };
    const SizeCase cases[] = {
        {1366, 768, 1228, 768},   // laptop: no longer taller than the screen
        {1366, 740, 1184, 740},   // laptop less a panel
        {1920, 1080, 1728, 1080},
        {1920, 1200, 1920, 1200},
        {2560, 1440, 2304, 1440},
        {3840, 2160, 3456, 2160},
        {1280, 1024, 1280, 800},
        {1280, 800, 1280, 800},
        {800, 600, 800, 500},
        {700, 300, 640, 300},     // below the minimum: as much of it as the area allows
        {500, 350, 500, 350},
    };
    for (const SizeCase& c : cases) {
        const FitSize s = design_window_size(c.aw, c.ah, 1280, 800, 640, 400);
        EXPECT_EQ(s.w, c.w) << c.aw << "x" << c.ah;
        EXPECT_EQ(s.h, c.h) << c.aw << "x" << c.ah;
        EXPECT_LE(s.w, c.aw);
        EXPECT_LE(s.h, c.ah);
    }
}

// Records the presses it gets, in its own coordinates.
class PressRecorder : public QWidget {
public:
    explicit PressRecorder(QWidget* parent) : QWidget(parent) {}
    std::vector<QPointF> seen;

protected:
    void mousePressEvent(QMouseEvent* e) override { seen.push_back(e->position()); }
};

class ScaledWindow : public ::testing::Test {
protected:
    void SetUp() override {
        frame = driver_frame();
        ASSERT_NE(frame, nullptr);
        target = new PressRecorder(driver_window());
        target->setGeometry(600, 400, 40, 20);
        target->show();
        target->raise();
    }
    void TearDown() override {
        delete target;
        frame->resize(DISPLAY_WIDTH, DISPLAY_HEIGHT);
        process_events();
    }
    // A left press and release at a point of the real window, as the window
    // system delivers it.
    void press_window(QPointF at) {
        QWindow* win = window_input_window(frame);
        QMouseEvent press(QEvent::MouseButtonPress, at, at, frame->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        deliver_spontaneous(win, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, at, frame->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        deliver_spontaneous(win, &release);
    }
    QWidget* frame = nullptr;
    PressRecorder* target = nullptr;
};

TEST_F(ScaledWindow, PressesLandOnTheScaledControl) {
    const QSize sizes[] = {{1280, 800}, {1228, 768}, {1000, 600}, {640, 400}, {1728, 1080}, {2304, 1440},
                           {1280, 1024}, {1920, 800}};
    for (QSize size : sizes) {
        frame->resize(size);
        process_events();
        ASSERT_EQ(frame->size(), size);
        const DesignFit f = driver_fit();
        const DesignFit want = design_fit(size.width(), size.height(), DISPLAY_WIDTH, DISPLAY_HEIGHT);
        EXPECT_DOUBLE_EQ(f.scale, want.scale) << size.width() << "x" << size.height();
        // A design point well inside the control, and its top-left corner.
        for (FitPoint d : {FitPoint{620, 410}, FitPoint{601, 401}, FitPoint{638.5, 418.5}}) {
            target->seen.clear();
            const FitPoint w = design_to_window(want, d);
            press_window(QPointF(w.x, w.y));
            ASSERT_EQ(target->seen.size(), 1u) << size.width() << "x" << size.height() << " at " << d.x << "," << d.y;
            // The window system's points are whole window pixels: within one
            // of them (1/scale design pixels) of the design point.
            const double tol = 1.0 / want.scale;
            EXPECT_NEAR(target->seen[0].x(), d.x - 600, tol) << size.width() << "x" << size.height();
            EXPECT_NEAR(target->seen[0].y(), d.y - 400, tol) << size.width() << "x" << size.height();
        }
        // Just outside the control, by two window pixels: not the control.
        target->seen.clear();
        const FitPoint out = design_to_window(want, {600, 410});
        press_window(QPointF(out.x - 2, out.y));
        EXPECT_TRUE(target->seen.empty()) << size.width() << "x" << size.height();
    }
}

TEST_F(ScaledWindow, NeverSmallerThanTheMinimum) {
    frame->resize(300, 200);
    process_events();
    EXPECT_GE(frame->width(), DRIVER_MIN_WIDTH);
    EXPECT_GE(frame->height(), DRIVER_MIN_HEIGHT);
}

TEST_F(ScaledWindow, ScreenshotsAtDesignSizeOrAtTheWindowsSize) {
    frame->resize(1920, 1080);
    process_events();
    const QImage design = driver_window()->grab().toImage();
    EXPECT_EQ(design.size(), QSize(DISPLAY_WIDTH, DISPLAY_HEIGHT));
    const QImage shown = frame->grab().toImage();
    EXPECT_EQ(shown.size(), QSize(1920, 1080));
    // The design is 1728 pixels wide in the middle; the strips beside it are
    // the background colour, the same picture as the design's own.
    EXPECT_NEAR(driver_fit().x, 96, 1e-9);
    for (int x : {0, 95, 1920 - 96, 1919}) EXPECT_EQ(shown.pixelColor(x, 540), QColor(0x10, 0x40, 0x4A)) << x;
    const QImage back = shown.copy(96, 0, 1728, 1080).scaled(1280, 800, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_EQ(back.pixelColor(5, 5), design.pixelColor(5, 5));
}

// Events queued the way the window system queues them (window_post_left, as
// the threaded tests use it) land on the scaled control too.
TEST_F(ScaledWindow, QueuedPressesLandOnTheScaledControl) {
    for (QSize size : {QSize(1280, 800), QSize(1000, 600), QSize(1920, 1200), QSize(1366, 768)}) {
        frame->resize(size);
        process_events();
        const WindowPlace place = window_origin(target);
        EXPECT_NEAR(place.scale, driver_fit().scale, 1e-9) << size.width() << "x" << size.height();
        QWindow* win = window_input_window(target);
        for (QPointF p : {QPointF(20, 10), QPointF(1, 1), QPointF(38.5, 18.5)}) {
            target->seen.clear();
            window_post_left(win, place, QEvent::MouseButtonPress, p);
            window_post_left(win, place, QEvent::MouseButtonRelease, p);
            process_events();
            ASSERT_EQ(target->seen.size(), 1u) << size.width() << "x" << size.height() << " at " << p.x() << "," << p.y();
            const double tol = 1.0 / place.scale;
            EXPECT_NEAR(target->seen[0].x(), p.x(), tol) << size.width() << "x" << size.height();
            EXPECT_NEAR(target->seen[0].y(), p.y(), tol) << size.width() << "x" << size.height();
        }
    }
}

// F11 switches full screen on and off; a held key's repeats do nothing.
TEST_F(ScaledWindow, F11SwitchesFullScreen) {
    struct Step {
        bool repeat;      // an auto-repeat of a held F11
        bool fullscreen;  // the window's state after it
    };
    const Step steps[] = {{false, true}, {true, true}, {true, true}, {false, false}, {true, false}, {false, true},
                          {false, false}};
    QWindow* win = window_input_window(frame);
    ASSERT_FALSE(frame->isFullScreen());
    int i = 0;
    for (const Step& s : steps) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier, QString(), s.repeat);
        deliver_spontaneous(win, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_F11, Qt::NoModifier, QString(), s.repeat);
        deliver_spontaneous(win, &release);
        process_events();
        EXPECT_EQ(frame->isFullScreen(), s.fullscreen) << "step " << i;
        ++i;
    }
    driver_set_fullscreen(false);
    process_events();
}

// Size and place are saved and read back; a file without them, or a saved
// window that no screen's available area holds any more, is refused (the
// window then opens fitted).
TEST_F(ScaledWindow, RemembersSizeAndPlace) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string file = dir.filePath(QStringLiteral("window.ini")).toStdString();
    EXPECT_FALSE(driver_restore_geometry(file.c_str()));  // nothing saved yet
    const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
    // Exact: restored as saved. OnScreen: never restored off the screen
    // (refused, or moved or shrunk into it by Qt).
    enum Want { Exact, OnScreen };
    struct Case {
        QRect saved;
        Want want;
    };
    // Room above for the window manager's title bar: Qt moves a window whose
    // frame would stick out of the screen, and shrinks one larger than it.
    const Case cases[] = {
        {QRect(a.x() + 10, a.y() + 40, 640, 400), Exact},
        {QRect(a.x() + 8, a.y() + 48, std::min(a.width() - 16, 720), std::min(a.height() - 64, 450)), Exact},
        {QRect(a.right() - 700, a.bottom() - 420, 660, 412), Exact},
        {QRect(a.x() + 8, a.y() + 40, a.width() + 200, a.height() + 200), OnScreen},
        {QRect(a.right() + 100, a.y() + 40, 640, 400), OnScreen},  // beside the screen
        {QRect(a.x() + 40, a.bottom() + 50, 640, 400), OnScreen},  // below it
    };
    for (const Case& c : cases) {
        frame->setGeometry(c.saved);
        process_events();
        ASSERT_EQ(frame->geometry(), c.saved);
        driver_save_geometry(file.c_str());
        frame->setGeometry(a.x() + 1, a.y() + 1, 660, 420);
        process_events();
        const bool restored = driver_restore_geometry(file.c_str());
        if (c.want == Exact) {
            EXPECT_TRUE(restored) << c.saved.x() << "," << c.saved.y();
            EXPECT_EQ(frame->geometry(), c.saved);
        } else if (restored) {
            EXPECT_TRUE(a.contains(frame->geometry())) << c.saved.x() << "," << c.saved.y();
        }
    }
}

}  // namespace
