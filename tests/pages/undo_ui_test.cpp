// Undo in the window: a fader drag is one step, the header buttons grey out
// and undo/redo, Ctrl+Z and Ctrl+Shift+Z, and the mark of an unacknowledged
// write on the bank strip. Renders the header to PNG in the temp directory.
#include <QDir>
#include <QKeyEvent>
#include <QTest>

#include "pages_fixture.h"
#include "param/undo.h"
#include "protocol/datacenter.h"
#include "protocol/frame.h"
#include "protocol/repair.h"
#include "shell/undo_ui.h"
#include "widgets/channel_strip.h"
#include "window.h"

namespace {

QWidget* header_pair() {
    // The pair in the bank view's tab row, next to the link box.
    QWidget* row = brief_cont_link_box()->parentWidget();
    for (int i = 0; undo_buttons_pair(i); ++i)
        if (undo_buttons_pair(i)->parentWidget() == row) return undo_buttons_pair(i);
    return nullptr;
}

void ack(ParamId id) {
    const uint8_t pair[4] = {uint8_t(id >> 8), uint8_t(id), uint8_t(param_get(id) >> 8), uint8_t(param_get(id))};
    uint8_t f[FRAME_MAX];
    const int n = frame_build(f, sizeof f, 3, pair, 4);
    datacenter_dispatch(f, n);
}

class UndoUiTest : public PagesTest {
protected:
    void SetUp() override {
        PagesTest::SetUp();
        show_bank(0);
        undo_reset();
        undo_buttons_refresh();
        settle();
    }
    static void key(int k, Qt::KeyboardModifiers mods) {
        QTest::keyClick(driver_window(), Qt::Key(k), mods);
        settle();
    }
};

TEST_F(UndoUiTest, DragIsOneStepAndTheHeaderButtonsFollowTheHistory) {
    QWidget* pair = header_pair();
    ASSERT_NE(pair, nullptr);
    QWidget* undo = undo_buttons_button(pair, 0);
    QWidget* redo = undo_buttons_button(pair, 1);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    const ParamId id = param_id_of(BLOCK_INPUT, 0, PARAM_FADER);
    const uint16_t start = param_get(id);
    Fader* f = brief_channel_strip(0)->fader();
    drag_fader(f, 800);
    settle();
    EXPECT_TRUE(undo->isEnabled());  // the very first step lights the button
    EXPECT_FALSE(redo->isEnabled());
    drag_fader(f, 300);
    settle();
    ASSERT_NE(param_get(id), start);
    EXPECT_EQ(undo_count(), 2);  // two drags, two steps however many writes
    EXPECT_TRUE(undo->isEnabled());
    const uint16_t after_first = [&] {
        undo_undo();
        return param_get(id);
    }();
    undo_redo();
    tap(undo);
    settle();
    EXPECT_EQ(param_get(id), after_first);
    tap(undo);
    settle();
    EXPECT_EQ(param_get(id), start);
    EXPECT_FLOAT_EQ(f->value(), float(raw_to_display(15, start)));  // the screen follows
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(redo->isEnabled());
    tap(redo);
    settle();
    EXPECT_EQ(param_get(id), after_first);
    // Taps on the disabled button do nothing.
    undo_redo();
    settle();
    EXPECT_FALSE(redo->isEnabled());
}

TEST_F(UndoUiTest, KeyboardShortcuts) {
    const ParamId mute = param_id_of(BLOCK_INPUT, 2, PARAM_ON);
    const uint16_t start = param_get(mute);
    tap(brief_channel_strip(2)->mute_button());
    settle();
    ASSERT_NE(param_get(mute), start);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(param_get(mute), start);
    EXPECT_TRUE(brief_channel_strip(2)->mute_button()->is_checked() == (start == 0));
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_NE(param_get(mute), start);
    key(Qt::Key_Z, Qt::ControlModifier);
    key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_NE(param_get(mute), start);
}

TEST_F(UndoUiTest, UnacknowledgedWriteIsMarkedOnItsStripUntilAcknowledged) {
    const ParamId id = param_id_of(BLOCK_INPUT, 1, PARAM_FADER);
    ChannelStrip* s = brief_channel_strip(1);
    param_set(id, 1000);
    datacenter_step();
    EXPECT_FALSE(s->unconfirmed());
    clock_advance_ms(REPAIR_MARK_MS + 20);
    datacenter_step();
    settle();
    EXPECT_TRUE(s->unconfirmed());
    EXPECT_FALSE(brief_channel_strip(0)->unconfirmed());
    // LEFT's fader in the MAIN box shows a ring round its knob.
    const ParamId left = param_id_of(BLOCK_BUS, 16, PARAM_FADER);
    param_set(left, 1100);
    datacenter_step();
    clock_advance_ms(REPAIR_MARK_MS + 20);
    datacenter_step();
    EXPECT_TRUE(brief_channel_main_fader(0)->unconfirmed());
    EXPECT_FALSE(brief_channel_main_fader(1)->unconfirmed());
    param_set(param_id_of(BLOCK_INPUT, 0, PARAM_FADER), 900);  // enabled undo button in the picture
    settle();
    const QString dir = QDir::tempPath();
    QImage shot = driver_window()->grab().toImage();
    EXPECT_TRUE(shot.save(dir + "/quvar_undo_page.png"));
    EXPECT_TRUE(shot.copy(0, 0, shot.width(), 70).save(dir + "/quvar_undo_header.png"));
    ack(id);
    ack(left);
    datacenter_step();
    settle();
    EXPECT_FALSE(s->unconfirmed());
    EXPECT_FALSE(brief_channel_main_fader(0)->unconfirmed());
}

}  // namespace
