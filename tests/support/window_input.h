// Pointer input for the Qt tests, delivered the way a user's reaches the
// program: to the top-level window at window coordinates, so Qt's hit testing
// (and the shell's own) picks the object, exactly as for a real click.
// Every test helper that clicks, drags, long-presses or turns the wheel goes
// through here; nothing sends pointer events straight to a target widget.
// The events are marked as the window system's, so Qt hands them on to the
// parents exactly as it does on screen (it does not for its own wheel events).
#pragma once
#include <QCoreApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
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

// The real top-level window w is shown in. A surface shown scaled in a
// graphics view is a window only to Qt: the user touches the view's window.
inline QWidget* window_input_top(QWidget* w) {
    QWidget* top = w->window();
    if (QGraphicsProxyWidget* proxy = top->graphicsProxyWidget())
        if (proxy->scene() && !proxy->scene()->views().isEmpty()) return proxy->scene()->views().first()->window();
    return top;
}

// Where pos of w lies in the real top-level window, in its coordinates
// (through the view's scaling when w is shown in one).
inline QPointF window_input_point(QWidget* w, QPointF pos) {
    QWidget* top = w->window();
    const QPointF in_top = QPointF(w->mapTo(top, QPoint(0, 0))) + pos;
    QGraphicsProxyWidget* proxy = top->graphicsProxyWidget();
    if (!proxy || !proxy->scene() || proxy->scene()->views().isEmpty()) return in_top;
    QGraphicsView* view = proxy->scene()->views().first();
    const QPointF in_view = view->viewportTransform().map(proxy->mapToScene(in_top));
    return QPointF(view->viewport()->mapTo(view->window(), QPoint(0, 0))) + in_view;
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

// Where w lies in its window and at what scale: computed on the main thread
// for window_post_left.
struct WindowPlace {
    QPointF origin;  // w's top-left in window coordinates
    qreal scale = 1;  // window pixels per pixel of w
};
inline WindowPlace window_origin(QWidget* w) {
    const QPointF o = window_input_point(w, QPointF(0, 0));
    return {o, window_input_point(w, QPointF(1, 0)).x() - o.x()};
}

// From any thread, as the window system queues them: a left-button event at
// p of a widget placed in win as origin says.
inline void window_post_left(QWindow* win, const WindowPlace& origin, QEvent::Type type, QPointF p) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const QPointF at = origin.origin + p * origin.scale;
    QCoreApplication::postEvent(win, new QMouseEvent(type, at, at, at, button, held, Qt::NoModifier));
}
