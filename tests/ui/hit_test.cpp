// Where a touch lands: presses sent to the window at window coordinates, as
// the window system delivers them, reach the object a user touches through
// containers and overlays that take no clicks, and stop at overlays that do.
#include <gtest/gtest.h>

#include <QPointer>
#include <memory>
#include <vector>

#include "core/clock.h"
#include "input.h"
#include "shell/busy.h"
#include "shell/layout.h"
#include "shell/lockout.h"
#include "shell/obj.h"
#include "shell/toast.h"
#include "ui_test_util.h"
#include "window.h"

namespace {

// Records the pointer events it gets, in its own coordinates.
class Recorder : public QWidget {
public:
    explicit Recorder(QWidget* parent) : QWidget(parent) {}
    // Events in order of arrival, each with its position rounded to whole pixels, so a test can
    // compare type and place together.
    std::vector<std::pair<QEvent::Type, QPoint>> seen;

protected:
    // The base class is not called: QWidget would ignore the press and Qt would pass it on to the
    // parent.
    void mousePressEvent(QMouseEvent* e) override { seen.push_back({e->type(), e->position().toPoint()}); }
    void mouseMoveEvent(QMouseEvent* e) override { seen.push_back({e->type(), e->position().toPoint()}); }
    void mouseReleaseEvent(QMouseEvent* e) override { seen.push_back({e->type(), e->position().toPoint()}); }
};

// A screen built like the shell's: a full-screen root box, a page box in it,
// a clickable button box with a caption label, and a recording widget.
class HitTest : public ::testing::Test {
protected:
    // The page starts at y 100, so the button, at (100, 100) in the page, covers (100, 200) to
    // (300, 280) in the root. The clock is manual and stands still, so no time passes for a toast
    // during a test.
    void SetUp() override {
        clock_set_manual(true);
        clock_set_ms(200000);
        root = new Box(screen_active());
        root->set_floating_full(true);
        page = new Box(root);
        page->setGeometry(0, 100, 1280, 700);
        button = new Box(page);
        button->setGeometry(100, 100, 200, 80);
        caption = new Label(button, QStringLiteral("MUTE"));
        caption->setGeometry(20, 20, 160, 40);
        obj_add_click(button, CLICK_CLICKED, [this](QWidget*) { ++clicks; });
        recorder = new Recorder(page);
        recorder->setGeometry(400, 100, 60, 400);
        root->show();
        // Other widgets may already be on the active screen; the root has to be in front of them
        // to get the touches. Events are then processed so that the geometry is settled before a
        // test aims at it.
        obj_move_foreground(root);
        process_events();
    }
    // Deleting the root deletes the page, button, caption and recorder with it. The toast and the
    // busy overlay are not children of the root, so they are hidden separately for the next test.
    void TearDown() override {
        delete root;
        toast_hide();
        busy_hide();
        clock_set_manual(false);
    }
    // Guarded pointer: it turns null if the root is deleted elsewhere, and the delete in TearDown
    // then does nothing. The raw pointers below are valid only as long as the root is.
    QPointer<Box> root;
    Box* page = nullptr;
    Box* button = nullptr;
    Label* caption = nullptr;
    Recorder* recorder = nullptr;
    int clicks = 0;
};

TEST_F(HitTest, TapThroughContainersReachesTheButtonAndItsCaption) {
    click_obj(button);
    EXPECT_EQ(clicks, 1);
    click_obj(caption);  // the caption takes no clicks: its button gets them
    EXPECT_EQ(clicks, 2);
    click_obj(page);  // outside the button: nothing
    EXPECT_EQ(clicks, 2);
}

// Both layers cover the whole root and differ only in the clickable flag, so that flag alone
// decides whether the button gets its click.
TEST_F(HitTest, OverlaysThatTakeNoClicksLetThemThroughAndOthersBlock) {
    struct Case {
        const char* name;
        bool clickable;
        int expected_clicks;
    };
    const Case cases[] = {
        {"plain layer over the page", false, 1},
        {"layer that takes clicks", true, 0},
    };
    for (const Case& c : cases) {
        clicks = 0;
        auto* layer = new Box(root);
        layer->set_floating_full(true);
        new Label(layer, QStringLiteral("over"));  // a child of its own, as real layers have
        obj_set_clickable(layer, c.clickable);
        layer->show();
        layer->raise();
        click_obj(button);
        EXPECT_EQ(clicks, c.expected_clicks) << c.name;
        // Removed before the next row, which would otherwise run with two layers over the button.
        delete layer;
    }
}

// The panel is clickable but has no handler. Its touches must end there and not count as clicks on
// the layer that holds it.
TEST_F(HitTest, ClickablePanelKeepsItsTouchesFromTheLayerBehindIt) {
    int layer_clicks = 0;
    auto* layer = new Box(root);
    layer->set_floating_full(true);
    obj_add_click(layer, CLICK_CLICKED, [&](QWidget*) { ++layer_clicks; });
    auto* panel = new Box(layer);
    panel->setGeometry(300, 300, 300, 200);
    obj_set_clickable(panel, true);
    layer->show();
    layer->raise();
    click_obj(panel);
    EXPECT_EQ(layer_clicks, 0);
    // (10, 10) is outside the panel, which starts at (300, 300), so the layer takes this click
    // itself. The page's button must still get nothing.
    mouse_to(layer, QEvent::MouseButtonPress, QPoint(10, 10));
    mouse_to(layer, QEvent::MouseButtonRelease, QPoint(10, 10));
    EXPECT_EQ(layer_clicks, 1);
    EXPECT_EQ(clicks, 0);
    delete layer;
}

TEST_F(HitTest, DragUnderAPlainOverlayReachesTheWidgetWithItsMovesAndRelease) {
    auto* overlay = new Box(root);
    overlay->setGeometry(380, 150, 200, 300);  // covers the recorder's middle
    new Label(overlay, QStringLiteral("level"));
    overlay->show();
    overlay->raise();
    // In root coordinates the recorder starts at (400, 200) and the overlay covers y 150 to 450.
    // The press at (430, 350) is under the overlay and the release at (430, 500) is below it, so
    // the drag also crosses the overlay's edge.
    const QPoint from(30, 150), to(30, 300);
    mouse_to(recorder, QEvent::MouseButtonPress, from);
    mouse_to(recorder, QEvent::MouseMove, to);
    mouse_to(recorder, QEvent::MouseButtonRelease, to);
    ASSERT_EQ(recorder->seen.size(), 3u);
    EXPECT_EQ(recorder->seen[0], std::make_pair(QEvent::MouseButtonPress, from));
    EXPECT_EQ(recorder->seen[1], std::make_pair(QEvent::MouseMove, to));
    EXPECT_EQ(recorder->seen[2], std::make_pair(QEvent::MouseButtonRelease, to));
    delete overlay;
}

TEST_F(HitTest, WheelOverAnyBoxTurnsEncoderZero) {
    std::vector<int> turns;
    // Static so that the callback can reach the local vector without capturing it.
    static std::vector<int>* sink;
    sink = &turns;
    input_set_encoder_sink([](int e, int d) {
        if (e == 0) sink->push_back(d);
    });
    window_wheel(caption, caption->rect().center(), 120);
    window_wheel(page, QPoint(5, 5), -120);
    // Taken out before turns goes out of scope; a later wheel event would otherwise write through
    // a dangling pointer.
    input_set_encoder_sink(nullptr);
    EXPECT_EQ(turns, (std::vector<int>{1, -1}));
}

TEST_F(HitTest, MiddleButtonOverAButtonIsTheEncoderPush) {
    const QPoint c = button->rect().center();
    window_mouse(button, QEvent::MouseButtonPress, c, Qt::MiddleButton, Qt::MiddleButton);
    EXPECT_TRUE(input_encoder().pressed);
    // The last argument is the set of buttons still held after the event, hence none on release,
    // as in Qt's own mouse events.
    window_mouse(button, QEvent::MouseButtonRelease, c, Qt::MiddleButton, Qt::NoButton);
    EXPECT_FALSE(input_encoder().pressed);
    EXPECT_EQ(clicks, 0);
}

// The clock does not move here, so the 2000 ms toast is still up when the click arrives; only the
// modal flag differs between the two rounds.
TEST_F(HitTest, ToastBlocksOnlyWhenModal) {
    for (bool modal : {false, true}) {
        clicks = 0;
        toast_show("SAVE SUCCESS!", 0x07E0, 2000, nullptr, modal);
        click_obj(button);
        EXPECT_EQ(clicks, modal ? 0 : 1) << (modal ? "modal" : "plain");
        toast_hide();
    }
}

TEST_F(HitTest, BusyOverlaySwallowsTouchesWhileShown) {
    // An overlay that already exists is used again. It belongs to the screen and not to this
    // fixture's root, so it outlives the test and is only hidden.
    if (!busy_overlay()) busy_overlay_build(screen_active());
    busy_show("Loading", 0xFFFF);
    click_obj(button);
    EXPECT_EQ(clicks, 0);
    busy_hide();
    click_obj(button);
    EXPECT_EQ(clicks, 1);
}

}  // namespace
