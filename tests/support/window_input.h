// Pointer input for the Qt tests, delivered the way a user's reaches the
// program: to the top-level window at window coordinates, so Qt's hit testing
// (and the shell's own) picks the object, exactly as for a real click.
// Every test helper that clicks, drags, long-presses or turns the wheel goes
// through here; nothing sends pointer events straight to a target widget.
// The events are marked as the window system's, so Qt hands them on to the
// parents exactly as it does on screen (it does not for its own wheel events).
#pragma once
#include <QCoreApplication>
#include <QMouseEvent>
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

// The window a point of w is on, shown (a user cannot touch a hidden one).
inline QWindow* window_input_window(QWidget* w) {
    QWidget* top = w->window();
    if (!top->isVisible()) top->show();
    if (!top->windowHandle()) top->winId();
    return top->windowHandle();
}

// A mouse event at pos in w's coordinates, sent to w's top-level window.
inline void window_mouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button,
                         Qt::MouseButtons held, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* top = w->window();
    QWindow* win = window_input_window(w);
    const QPointF at = w->mapTo(top, pos);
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
    QWidget* top = w->window();
    QWindow* win = window_input_window(w);
    const QPointF at = w->mapTo(top, pos);
    QWheelEvent e(at, top->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    deliver_spontaneous(win, &e);
}

// Where w's top-left lies in its window: computed on the main thread for
// window_post_left.
inline QPoint window_origin(QWidget* w) { return w->mapTo(w->window(), QPoint(0, 0)); }

// From any thread, as the window system queues them: a left-button event at
// p of a widget whose top-left is at origin in win.
inline void window_post_left(QWindow* win, QPoint origin, QEvent::Type type, QPointF p) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const QPointF at = p + QPointF(origin);
    QCoreApplication::postEvent(win, new QMouseEvent(type, at, at, at, button, held, Qt::NoModifier));
}
