// Pointer input for the Qt tests, delivered the way a user's reaches the
// program: to the top-level window at window coordinates, so Qt's hit testing
// (and the shell's own) picks the object, exactly as for a real click.
// Every test helper that clicks, drags, long-presses or turns the wheel goes
// through here; nothing sends pointer events straight to a target widget.
// The events are marked as the window system's, so Qt hands them on to the
// parents exactly as it does on screen (it does not for its own wheel events).
#pragma once
#include <QCoreApplication>
#include <QDateTime>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

// sendEvent() would clear the mark: notify() delivers it as the window
// system's events are delivered.
inline void deliver_spontaneous(QWindow* win, QEvent* e) {
    QSpontaneKeyEvent::setSpontaneous(e);
    QCoreApplication::instance()->notify(win, e);
}

// The real top-level window w is shown in. The program's design surface is
// a window only to Qt: it is shown scaled in the window named by its
// "quvar_scaled_host" property, and that is what the user touches.
inline QWidget* window_input_top(QWidget* w) {
    QWidget* top = w->window();
    if (auto* host = top->property("quvar_scaled_host").value<QWidget*>()) return host;
    return top;
}

// Where pos of w lies in the real top-level window, in its coordinates
// (through the window's scaling when w is shown scaled).
inline QPointF window_input_point(QWidget* w, QPointF pos) {
    QWidget* top = w->window();
    const QPointF in_top = QPointF(w->mapTo(top, QPoint(0, 0))) + pos;
    QWidget* host = window_input_top(w);
    if (host == top) return in_top;
    const double s = host->property("quvar_fit_scale").toDouble();
    return QPointF(host->property("quvar_fit_x").toDouble() + in_top.x() * s,
                   host->property("quvar_fit_y").toDouble() + in_top.y() * s);
}

// The window a point of w is on, shown (a user cannot touch a hidden one).
inline QWindow* window_input_window(QWidget* w) {
    QWidget* top = window_input_top(w);
    if (!top->isVisible()) top->show();
    if (!top->windowHandle()) top->winId();
    return top->windowHandle();
}

// A mouse event at pos in w's coordinates, sent to w's top-level window.
inline void window_mouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button,
                         Qt::MouseButtons held, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // A user touches what is laid out on screen: pending layouts first.
    if (type == QEvent::MouseButtonPress) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QWidget* top = window_input_top(w);
    QWindow* win = window_input_window(w);
    const QPointF at = window_input_point(w, pos);
    QMouseEvent e(type, at, at, top->mapToGlobal(at), button, held, mods);
    deliver_spontaneous(win, &e);
}

// Left button: press and move hold it, release lets it go.
inline void window_left(QWidget* w, QEvent::Type type, QPointF pos) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    window_mouse(w, type, pos, button, held);
}

// One wheel step (dy in eighths of a degree, 120 a notch) over pos of w.
inline void window_wheel(QWidget* w, QPointF pos, int dy) {
    QWidget* top = window_input_top(w);
    QWindow* win = window_input_window(w);
    const QPointF at = window_input_point(w, pos);
    QWheelEvent e(at, top->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    deliver_spontaneous(win, &e);
}

// Where w's top-left lies in its window and on the screen: computed on the
// main thread for window_post_left.
struct WindowPlace {
    QPointF origin;  // in the window
    QPointF global;  // on the screen
    qreal scale = 1;  // window pixels per pixel of w
};
inline WindowPlace window_origin(QWidget* w) {
    const QPointF o = window_input_point(w, QPointF(0, 0));
    QWidget* top = window_input_top(w);
    return {o, QPointF(top->mapToGlobal(QPoint(0, 0))) + o, window_input_point(w, QPointF(1, 0)).x() - o.x()};
}

// From any thread, as the window system queues them: a left-button event at
// p of the widget placed at `place`.
inline void window_post_left(QWindow* win, WindowPlace place, QEvent::Type type, QPointF p) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const QPointF at = place.origin + p * place.scale;
    const QPointF global = place.global + p * place.scale;
    auto* e = new QMouseEvent(type, at, at, global, button, held, Qt::NoModifier);
    e->setTimestamp(ulong(QDateTime::currentMSecsSinceEpoch()));
    QCoreApplication::postEvent(win, e);
}

// Keys as the window system delivers them: to the window w is shown in, which
// hands them to its focus widget (after the application's filters saw them).
inline void window_key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(window_input_window(w), key, mods);
}
// Typed text (ASCII), one key at a time.
inline void window_type(QWidget* w, const char* text) {
    for (const char* p = text; *p; ++p) QTest::keyClick(window_input_window(w), *p);
}
