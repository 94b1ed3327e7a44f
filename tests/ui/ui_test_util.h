// Helpers shared by the Qt tests.
#pragma once
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include "core/clock.h"
#include "../support/window_input.h"

// Press and release the left button in the middle of w, holding for held_ms
// of manual-clock time.
// Mouse event at pos of w, through the window's hit test.
inline void mouse_to(QWidget* w, QEvent::Type type, QPoint pos) { window_left(w, type, pos); }

inline void click_obj(QWidget* w, uint32_t held_ms = 50) {
    QPoint c = w->rect().center();
    mouse_to(w, QEvent::MouseButtonPress, c);
    clock_advance_ms(held_ms);
    mouse_to(w, QEvent::MouseButtonRelease, c);
}

inline void process_events() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
