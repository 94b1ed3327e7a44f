// Synthetic mouse events for widget tests.
#pragma once
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

inline void mouse_send(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
    const QPointF local(pos);
    const QPointF global = w->mapToGlobal(local);
    QMouseEvent e(type, local, global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
inline void mouse_press(QWidget* w, QPoint p) { mouse_send(w, QEvent::MouseButtonPress, p, Qt::LeftButton); }
inline void mouse_move(QWidget* w, QPoint p) { mouse_send(w, QEvent::MouseMove, p, Qt::LeftButton); }
inline void mouse_release(QWidget* w, QPoint p) { mouse_send(w, QEvent::MouseButtonRelease, p, Qt::NoButton); }
