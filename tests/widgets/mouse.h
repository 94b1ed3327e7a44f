// Synthetic mouse events for widget tests.
#pragma once
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include "../support/window_input.h"

// Through the window's hit test, at pos of w.
inline void mouse_send(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
    window_mouse(w, type, pos, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons);
}
inline void mouse_press(QWidget* w, QPoint p) { mouse_send(w, QEvent::MouseButtonPress, p, Qt::LeftButton); }
inline void mouse_move(QWidget* w, QPoint p) { mouse_send(w, QEvent::MouseMove, p, Qt::LeftButton); }
inline void mouse_release(QWidget* w, QPoint p) { mouse_send(w, QEvent::MouseButtonRelease, p, Qt::NoButton); }
