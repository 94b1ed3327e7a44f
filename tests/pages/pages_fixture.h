// Fixture of the page tests: the whole start-up without a link (transport
// "none"), the manual clock, and helpers for touches and incoming values.
#pragma once
#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include "../support/window_input.h"
#include "core/clock.h"
#include "core/run_settings.h"
#include "pages/pages_internal.h"
#include "pages_app.h"
#include "pages_test_shell.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/strips.h"
#include "param/ui_hooks.h"
#include "protocol/link.h"
#include "widgets/button.h"
#include "widgets/fader.h"
#include "widgets/press_widget.h"
#include "shell/page.h"

inline void send_mouse(QWidget* w, QEvent::Type type, QPoint pos) { window_left(w, type, pos); }

inline void tap(QWidget* w) {
    const QPoint c = w->rect().center();
    send_mouse(w, QEvent::MouseButtonPress, c);
    send_mouse(w, QEvent::MouseButtonRelease, c);
}

// Holds a button past the long-press time, then lets go.
inline void long_press(PressWidget* b) {
    const QPoint c = b->rect().center();
    send_mouse(b, QEvent::MouseButtonPress, c);
    b->long_press_now();
    send_mouse(b, QEvent::MouseButtonRelease, c);
}

// Drags a fader's knob to the y given in per mille of its travel.
inline void drag_fader(Fader* f, int per_mille) {
    const QPoint from = f->knob_rect().center();
    const QPoint to(from.x(), f->y_of_per_mille(per_mille));
    send_mouse(f, QEvent::MouseButtonPress, from);
    send_mouse(f, QEvent::MouseMove, QPoint(from.x(), (from.y() + to.y()) / 2));
    send_mouse(f, QEvent::MouseMove, to);
    send_mouse(f, QEvent::MouseButtonRelease, to);
}

// A value that arrives from the mixer (type 6) or another client (type 37).
inline void incoming(ParamId id, uint16_t value, int remote = 1) {
    param_store(id, value);
    param_incoming_notify(id, value, remote);
}

inline bool write_marked(ParamId id) { return tracked_test(param_table().write_set, id); }
inline bool read_marked(ParamId id) { return tracked_test(param_table().read_set, id); }

inline void settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class PagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock_set_manual(true);
        clock_set_ms(100000);
        run_settings_reset();
        pages_app_start(nullptr, 0);
        settle();
        link_state().online = 0;
    }
    void TearDown() override {
        test_settings_page(false);
        pages_app_stop();
        settle();
        clock_set_manual(false);
    }
    // Shows a bank through its tab, as the user does.
    static void show_bank(int bank) {
        tap(brief_cont_tab(bank));
        settle();
    }
    static void clear_writes() {
        auto& t = param_table();
        for (auto& w : t.write_set.bits) w = 0;
        for (auto& w : t.read_set.bits) w = 0;
    }
};
