// Fixture of the system page tests: the program without a link, every sent
// frame captured, and helpers to reach the pages as the user does.
#pragma once
#include <QLineEdit>
#include <string>
#include <vector>

#include <QApplication>
#include <QMouseEvent>
#include <source_location>
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/run_settings.h"
#include "pages/system/setting.h"
#include "pages/system/sys_ui.h"
#include "pages/system/system_pages.h"
#include "pages_app.h"
#include "pages_test_shell.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/strips.h"
#include "protocol/datacenter.h"
#include "protocol/link.h"
#include "shell/text_entry.h"
#include "../support/window_input.h"
#include "shell/obj.h"
#include "shell/toast.h"
#include "text_entry_box.h"

// The home page's SYSTEM tab (from a unit of its own: the widget and shell
// headers do not go together).
QWidget* test_system_tab();

inline void send_mouse(QWidget* w, QEvent::Type type, QPoint pos) { window_left(w, type, pos); }

// A modal message swallows touches until it goes: a user waits for it, and
// so does a test's next touch (the toast on the manual clock; the popup's
// 2 s are real time, so its end is brought forward).
inline void wait_out_modal_toast() {
    QWidget* label = toast_label();
    QWidget* layer = label ? label->parentWidget() : nullptr;
    for (int i = 0; i < 100 && toast_visible() && layer && obj_is_clickable(layer); ++i) {
        clock_advance_ms(100);
        toast_tick();
    }
    // On a real-time clock the toast's time is not ours to advance: it has gone.
    if (toast_visible() && layer && obj_is_clickable(layer)) toast_hide();
    delete sys_popup_current();
}

inline void tap_at(QWidget* w, QPoint at, std::source_location from = std::source_location::current()) {
    ASSERT_NE(w, nullptr) << "tapped from line " << from.line();
    wait_out_modal_toast();
    send_mouse(w, QEvent::MouseButtonPress, at);
    send_mouse(w, QEvent::MouseButtonRelease, at);
}

inline void tap(QWidget* w, std::source_location from = std::source_location::current()) {
    ASSERT_NE(w, nullptr) << "tapped from line " << from.line();
    tap_at(w, w->rect().center(), from);
}

inline void settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A value that arrives from the mixer (type 6) or another client (type 37).
inline void incoming(ParamId id, uint16_t value, int remote = 1) {
    param_store(id, value);
    param_incoming_notify(id, value, remote);
}

inline bool write_marked(ParamId id) { return tracked_test(param_table().write_set, id); }
inline bool read_marked(ParamId id) { return tracked_test(param_table().read_set, id); }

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
        pages_app_stop();
        settle();
        clock_set_manual(false);
    }
    static void clear_writes() {
        auto& t = param_table();
        for (auto& w : t.write_set.bits) w = 0;
        for (auto& w : t.read_set.bits) w = 0;
    }
};

struct SentFrames {
    std::vector<std::vector<uint8_t>> frames;
};
inline SentFrames& sent_frames() {
    static SentFrames s;
    return s;
}
inline void capture_send(const uint8_t* b, int n, void*) { sent_frames().frames.emplace_back(b, b + n); }

// Texts of the sent frames of one type (payload without CRC).
inline std::vector<std::string> sent_texts(uint8_t type) {
    std::vector<std::string> out;
    for (auto& f : sent_frames().frames)
        if (f.size() >= 5 && f[2] == type) out.emplace_back(reinterpret_cast<const char*>(f.data() + 3), f.size() - 5);
    return out;
}

inline bool any_sent_contains(const std::string& needle) {
    for (auto& f : sent_frames().frames)
        if (std::string(reinterpret_cast<const char*>(f.data()), f.size()).find(needle) != std::string::npos) return true;
    return false;
}

inline QString toast_text() {
    auto* l = dynamic_cast<Label*>(toast_label());
    return l && toast_visible() ? l->text() : QString();
}

// The popup's text as a user sees it: the popup is up, its panel is laid out
// on the screen around its text, and the text is drawn (its pixels differ
// from the panel's). Empty when nothing shows.
inline QString popup_shown_text() {
    QWidget* layer = sys_popup_current();
    if (!layer || !layer->isVisible()) return QString();
    settle();
    Label* label = nullptr;  // the shell's Label has no meta-object of its own: no findChild
    for (QWidget* w : layer->findChildren<QWidget*>())
        if (!label) label = dynamic_cast<Label*>(w);
    if (!label || !label->isVisible() || label->width() < 20 || label->height() < 10) return QString();
    QWidget* panel = label->parentWidget();
    const QRect on_screen(panel->mapTo(layer, QPoint(0, 0)), panel->size());
    if (!layer->rect().contains(on_screen) || !on_screen.contains(QRect(label->mapTo(layer, QPoint(0, 0)), label->size())))
        return QString();
    const QImage img = label->grab().toImage();
    const QRgb bg = img.pixel(0, 0);
    int ink = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) ink += img.pixel(x, y) != bg;
    return ink > 20 ? label->text() : QString();
}

// Clicks a field and types text into the text entry that opened.
inline void enter_text(QWidget* field, const char* text) {
    tap(field);
    settle();
    test_text_entry_type(text);
    settle();
}

class SystemTest : public PagesTest {
protected:
    void SetUp() override {
        PagesTest::SetUp();
        sent_frames().frames.clear();
        link_set_send_tap(capture_send, nullptr);
        toast_hide();
    }
    void TearDown() override {
        link_set_send_tap(nullptr, nullptr);
        system_pages_reset_for_tests();
        PagesTest::TearDown();
    }
    // SYSTEM tab, then an entry of the settings menu (2 COPY, 3 MUTE GROUP,
    // 4 PHANTOM GROUP, 5 SIGNAL).
    static void open_setting(int entry) {
        tap(test_system_tab());
        settle();
        setting_select(entry);
        settle();
    }
    // SYSTEM tab, then a menu entry (action 0..6), or only the menu (-1).
    static void open_system(int action = -1) {
        tap(test_system_tab());
        settle();
        if (action >= 0) {
            tap(sys_widget(SYS_MENU_BUTTON0 + action));
            settle();
        }
    }
};
