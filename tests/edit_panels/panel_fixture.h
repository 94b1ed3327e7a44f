// Fixture of the panel tests: the program's start-up without a link, the
// manual clock, a log of every parameter the pages are told about, and
// mouse helpers.
#pragma once
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

#include "../support/window_input.h"
#include "core/clock.h"
#include "core/run_settings.h"
#include "pages_app.h"
#include "param/param_table.h"
#include "param/ui_hooks.h"

inline void panel_mouse(QWidget* w, QEvent::Type type, QPoint pos) { window_left(w, type, pos); }

inline void panel_click(QWidget* w) {
    const QPoint c = w->rect().center();
    panel_mouse(w, QEvent::MouseButtonPress, c);
    panel_mouse(w, QEvent::MouseButtonRelease, c);
}

// Press at from, move through the midpoint to to, release.
inline void panel_drag(QWidget* w, QPoint from, QPoint to) {
    panel_mouse(w, QEvent::MouseButtonPress, from);
    panel_mouse(w, QEvent::MouseMove, (from + to) / 2);
    panel_mouse(w, QEvent::MouseMove, to);
    panel_mouse(w, QEvent::MouseButtonRelease, to);
}

inline void panel_settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

struct Notified {
    ParamId id;
    uint16_t value;
};

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock_set_manual(true);
        clock_set_ms(100000);
        run_settings_reset();
        pages_app_start(nullptr, 0);
        panel_settle();
        saved_ = ui_hooks().param_changed;
        log().clear();
        // Every notification reaches the log, and the page hook as before.
        ui_hooks().param_changed = [](ParamId id, uint16_t v, int remote) {
            log().push_back({id, v});
            if (auto f = saved_hook()) f(id, v, remote);
        };
        saved_hook() = saved_;
    }
    void TearDown() override {
        ui_hooks().param_changed = saved_;
        pages_app_stop();
        panel_settle();
        clock_set_manual(false);
    }
    static std::vector<Notified>& log() {
        static std::vector<Notified> l;
        return l;
    }
    static std::vector<ParamId> ids() {
        std::vector<ParamId> out;
        for (const auto& n : log()) out.push_back(n.id);
        return out;
    }

private:
    using Hook = void (*)(ParamId, uint16_t, int);
    static Hook& saved_hook() {
        static Hook h = nullptr;
        return h;
    }
    Hook saved_ = nullptr;
};
