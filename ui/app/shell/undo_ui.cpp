/*
 * Connects the undo history to the window's input and widgets. An event filter on the application
 * brackets each press and release with undo_gesture_begin and undo_gesture_end, and turns
 * shortcuts into the same undo_undo and undo_redo calls the buttons make. When the history
 * changes, its hook runs undo_buttons_refresh, which walks the list of button pairs and enables or
 * greys them. That hook and the filter work only after undo_ui_install has run.
 */
#include "shell/undo_ui.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <vector>

#include "core/i18n.h"
#include "param/param_table.h"
#include "param/undo.h"
#include "shell/style.h"
#include "shell/text_entry.h"
#include "shell/toast.h"
#include "window.h"

namespace {

constexpr int kButtonSize = 44;
constexpr uint32_t kToastMs = 2500;

// One round button with a curved arrow; grey and inert when disabled.
class UndoButton : public QWidget {
public:
    UndoButton(QWidget* parent, bool redo) : QWidget(parent), redo_(redo) {
        setFixedSize(kButtonSize, kButtonSize);
        setToolTip(QString::fromUtf8(::tr(redo ? "Redo" : "Undo")));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = isEnabled();
        // Inset by one pixel so the outline is not cut off at the widget's edge: 44 by 44 becomes
        // 42 by 42, with its centre at 22, 22.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(QPen(on ? color_565(0xA514) : color_565(0x4208), 1));
        p.setBrush(pressed_ && on ? color_565(0x4A69) : color_565(0x1106));
        p.drawRoundedRect(r, 6, 6);
        // The arrow: an arc over the top, head at the left (undo) or right (redo).
        const QColor ink = on ? QColor(Qt::white) : color_565(0x630C);
        p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        const qreal cx = r.center().x(), cy = r.center().y() + 3;
        // For a width of 42 the radius is about 10. The centre sits 3 pixels low because most of
        // the arc lies above it.
        const qreal rad = r.width() * 0.24;
        QPainterPath arc;
        const QRectF circle(cx - rad, cy - rad, 2 * rad, 2 * rad);
        if (redo_) {
            arc.arcMoveTo(circle, 180);
            // Qt counts angles counter-clockwise from three o'clock, so a negative sweep runs
            // clockwise: from the left over the top to 20 degrees below the right end. The undo
            // branch is its mirror image.
            arc.arcTo(circle, 180, -200);
        } else {
            arc.arcMoveTo(circle, 0);
            arc.arcTo(circle, 0, 200);
        }
        p.drawPath(arc);
        const qreal hx = redo_ ? cx + rad : cx - rad;
        const qreal hy = cy;
        const qreal s = rad * 0.75;
        QPainterPath head;
        // The head is an open V with its tip pointing down, as the arc is heading downwards where
        // it ends.
        head.moveTo(hx - s, hy - s * 0.6);
        head.lineTo(hx, hy + s * 0.6);
        head.lineTo(hx + s, hy - s * 0.6);
        p.drawPath(head);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        pressed_ = true;
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A release counts only if the press began on this button and the pointer is still over
        // it, so dragging off cancels the click.
        const bool hit = pressed_ && rect().contains(e->position().toPoint());
        pressed_ = false;
        update();
        // The button may have been disabled between press and release by a change of the history,
        // so the state is asked again here.
        if (!hit || !isEnabled()) return;
        if (redo_) undo_redo();
        else undo_undo();
    }

private:
    bool redo_;
    bool pressed_ = false;
};

// Pairs belong to their parent widgets; the entries turn null when a header is destroyed, and the
// next refresh drops them.
std::vector<QPointer<QWidget>>& pairs() {
    static std::vector<QPointer<QWidget>> list;
    return list;
}

// A press starts a gesture; it ends after the release has been handled, so
// a write made by the release itself still belongs to the drag.
class GestureFilter : public QObject {
public:
    using QObject::QObject;

protected:
    // An application filter sees an event before its receiver does, so the gesture is open before
    // the pressed widget can write anything. Returning true keeps the event from the receiver.
    bool eventFilter(QObject* obj, QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::TouchBegin:
            // One press can pass here several times, for the window and then for widgets inside
            // it; the flag lets only the first open the gesture.
            if (!active_) {
                active_ = true;
                undo_gesture_begin();
            }
            break;
        case QEvent::MouseButtonRelease:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
            if (active_) {
                active_ = false;
                // The release has not reached its widget yet at this point. A zero timer fires
                // from the event loop, after that delivery.
                QTimer::singleShot(0, qApp, [] { undo_gesture_end(); });
            }
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            // Under the lock only the lock screen's password box takes keys.
            if (param_writes_locked()) return !text_entry_takes_keys_under_lock();
            // Only the press acts; the release and the shortcut query of the same key pass
            // through, or one stroke would undo more than once.
            return e->type() == QEvent::KeyPress && key(static_cast<QKeyEvent*>(e));
        case QEvent::Wheel:
            return param_writes_locked();
        default:
            break;
        }
        return false;
    }

private:
    // Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo; a text box keeps them for
    // its text. A key reaches the window before the widget with the focus:
    // what counts is where it goes.
    static bool key(QKeyEvent* e) {
        QWidget* surface = driver_window();
        QWidget* target = surface ? surface->focusWidget() : QApplication::focusWidget();
        if (qobject_cast<QLineEdit*>(target)) return false;
        // Alt is kept in the mask so that Ctrl+Alt+Z does not match Ctrl+Z, while other modifiers
        // such as the keypad flag are ignored.
        const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
        const bool z = e->key() == Qt::Key_Z;
        if (z && mods == Qt::ControlModifier) {
            undo_undo();
            return true;
        }
        if ((z && mods == (Qt::ControlModifier | Qt::ShiftModifier)) ||
            (e->key() == Qt::Key_Y && mods == Qt::ControlModifier)) {
            undo_redo();
            return true;
        }
        return false;
    }

    bool active_ = false;
};

// Not modal, so the message does not take touches meant for the controls below it.
void toast(const char* text) {
    const QFont f = font_px(20);
    toast_show(text, COLOR_WARN, kToastMs, &f, false);
}

}  // namespace

void undo_ui_install() {
    undo_hooks().changed = undo_buttons_refresh;
    undo_hooks().toast = toast;
    // Repeated calls set the hooks again but install one filter only; a second would handle each
    // shortcut twice.
    static GestureFilter* filter = nullptr;
    if (!filter) {
        filter = new GestureFilter(qApp);
        qApp->installEventFilter(filter);
    }
}

QWidget* undo_buttons_create(QWidget* parent) {
    auto* pair = new QWidget(parent);
    auto* row = new QHBoxLayout(pair);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // The order matters: undo_buttons_button finds undo at layout position 0 and redo at 1.
    row->addWidget(new UndoButton(pair, false));
    row->addWidget(new UndoButton(pair, true));
    // Two buttons of 44 and the gap of 4 give a width of 92.
    pair->setFixedSize(2 * kButtonSize + 4, kButtonSize);
    pairs().push_back(pair);
    // The history hook reports changes only, so a new pair has to fetch its state now.
    undo_buttons_refresh();
    return pair;
}

QWidget* undo_buttons_button(QWidget* pair, int which) {
    if (!pair || which < 0 || which > 1 || !pair->layout()) return nullptr;
    auto* item = pair->layout()->itemAt(which);
    return item ? item->widget() : nullptr;
}

QWidget* undo_buttons_pair(int index) {
    int live = 0;
    for (QWidget* pair : pairs()) {
        // Dead entries are not counted, so an index refers to the pairs that still exist, in order
        // of creation.
        if (!pair) continue;
        if (live++ == index) return pair;
    }
    return nullptr;
}

void undo_buttons_refresh() {
    auto& list = pairs();
    for (size_t i = 0; i < list.size();) {
        QWidget* pair = list[i];
        if (!pair) {
            // Erasing moves the next entry to position i, so i must not advance here.
            list.erase(list.begin() + static_cast<long>(i));
            continue;
        }
        undo_buttons_button(pair, 0)->setEnabled(undo_can_undo());
        undo_buttons_button(pair, 1)->setEnabled(undo_can_redo());
        ++i;
    }
}
