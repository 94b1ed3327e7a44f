// Shared fixture of the panel takeover tests: manual clock, fresh table and
// data center, frames handed to link_send captured, the panel installed and
// its host filled with small recording fakes.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/log.h"
#include "core/run_settings.h"
#include "media/media_status.h"
#include "panel/panel.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/strips.h"
#include "param/ui_hooks.h"
#include "protocol/datacenter.h"
#include "protocol/frame.h"
#include "protocol/link.h"
#include "protocol/link_hooks.h"
#include "protocol/link_timer.h"

using Bytes = std::vector<uint8_t>;
using Pair = std::pair<int, int>;

// What the fake user interface was asked and answers.
struct FakeUi {
    // True by default because the encoders do nothing without a page.
    bool page = true;
    bool settings = false;
    bool player = false;
    PanelChannel edited;
    PanelChannel selected;
    bool locked = false;
    bool pinned = false;
    bool scene_lock = false;
    // The answer to both a scene call and a scene save.
    bool accept_scene = true;
    // One text per host call, in call order. Tests compare the whole list, so an extra or swapped
    // call fails as well.
    std::vector<std::string> calls;
    std::vector<Bytes> frames;
    std::string log;
};

// The single instance outlives each test, so SetUp assigns a fresh FakeUi to keep records and
// answers from leaking into the next one.
inline FakeUi& fake() {
    static FakeUi f;
    return f;
}

inline void note(std::string s) { fake().calls.push_back(std::move(s)); }

// Packs each pair as four bytes, id then value, high byte first: {1, 640} becomes 00 01 02 80.
inline Bytes make_frame(uint8_t type, const std::vector<Pair>& pairs) {
    Bytes payload;
    for (const Pair& p : pairs) {
        payload.push_back(static_cast<uint8_t>(p.first >> 8));
        payload.push_back(static_cast<uint8_t>(p.first));
        payload.push_back(static_cast<uint8_t>(p.second >> 8));
        payload.push_back(static_cast<uint8_t>(p.second));
    }
    uint8_t buf[FRAME_MAX];
    int n = frame_build(buf, sizeof buf, type, payload.data(), static_cast<int>(payload.size()));
    // A result of zero or less from frame_build gives an empty vector instead of a reversed range.
    return Bytes(buf, buf + (n > 0 ? n : 0));
}

// Reverses make_frame: pairs start after three header bytes and end before the last two bytes. The
// size is unsigned, so the frame needs at least two bytes; sent_of returns none shorter than five.
inline std::vector<Pair> pairs_of(const Bytes& f) {
    std::vector<Pair> out;
    for (size_t i = 3; i + 4 <= f.size() - 2; i += 4)
        out.emplace_back((f[i] << 8) | f[i + 1], (f[i + 2] << 8) | f[i + 3]);
    return out;
}

// The lambdas look up fake() when they are called, so a test can change an answer after the host
// is installed.
inline void install_fake_host() {
    PanelHost& h = panel_host();
    h.has_page = [] { return fake().page; };
    h.settings_shown = [] { return fake().settings; };
    h.player_shown = [] { return fake().player; };
    h.edited_channel = [] { return fake().edited; };
    h.selected_strip = [] { return fake().selected; };
    h.locked = [] { return fake().locked; };
    h.phones_pinned = [] { return fake().pinned; };
    h.phones_pin = [](bool on) {
        // Stored as well as noted, so that the next phones_pinned call reports it.
        fake().pinned = on;
        note(on ? "pin on" : "pin off");
    };
    h.phones_show = [] { note("phones show"); };
    h.phones_hide = [] { note("phones hide"); };
    h.scene_key_locked = [] { return fake().scene_lock; };
    h.scene_key_call = [](int k) {
        // Noted before the answer is given, so a refused call is recorded too.
        note("call " + std::to_string(k));
        return fake().accept_scene;
    };
    h.scene_key_save = [](int k) {
        note("save " + std::to_string(k));
        return fake().accept_scene;
    };
    h.show_home = [](int bank) { note("home " + std::to_string(bank)); };
    h.show_slot = [](int slot) { note("slot " + std::to_string(slot)); };
    h.open_edit = [](int b, int i) { note("edit " + std::to_string(b) + "," + std::to_string(i)); };
    h.jump = [](int b, int i, int n) {
        note("jump " + std::to_string(b) + "," + std::to_string(i) + "," + std::to_string(n));
        return true;
    };
    h.open_lock_screen = [](bool forced, bool lock) {
        // The two flags are written as digits, forced first: both true gives "lock screen 11".
        note(std::string("lock screen ") + (forced ? "1" : "0") + (lock ? "1" : "0"));
    };
    h.open_player = [](int source) { note("player " + std::to_string(source)); };
    h.open_settings = [] { note("settings"); };
    h.page_key = [](uint16_t k) { note("page key " + std::to_string(k)); };
    h.page_encoder = [](int e, int d) { note("page enc " + std::to_string(e) + "," + std::to_string(d)); };
}

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock_set_manual(true);
        clock_set_ms(50000);
        run_settings_reset();
        run_settings().transport = TRANSPORT_UDP;
        link_hooks_reset();
        // The hook tables are emptied before panel_install runs, so anything it registers in them
        // stays in place.
        ui_hooks() = UiHooks{};
        param_table_init();
        datacenter_create();
        link_reset();
        link_timers_reset();
        media_reset();
        panel_reset();
        panel_install();
        fake() = FakeUi{};
        install_fake_host();
        // Copies the bytes, so the record does not depend on the sender's buffer. The tap and the
        // sink come last, which keeps frames and log text of the setup itself out of the records.
        link_set_send_tap([](const uint8_t* b, int n, void*) { fake().frames.emplace_back(b, b + n); }, nullptr);
        log_set_sink([](const std::string& s) { fake().log += s; });
    }
    void TearDown() override {
        // The tap and the sink go first, so the resets below leave nothing in the records.
        link_set_send_tap(nullptr, nullptr);
        log_set_sink(nullptr);
        panel_reset();
        link_reset();
        link_timers_reset();
        link_hooks_reset();
        ui_hooks() = UiHooks{};
        media_reset();
        run_settings_reset();
        clock_set_manual(false);
    }

    // Model time passes; due one-shot timers run.
    static void advance(uint32_t ms) {
        // Steps one millisecond at a time with a tick after each, so a timer that falls due midway
        // runs at its own time and one it starts can still run within the same call.
        for (uint32_t t = 0; t < ms; ++t) {
            clock_advance_ms(1);
            link_tick();
        }
    }
    static std::vector<Bytes> sent_of(uint8_t type) {
        std::vector<Bytes> out;
        // The type is the third byte; the size check keeps that read and the arithmetic in
        // pairs_of within the frame.
        for (const Bytes& f : fake().frames)
            if (f.size() >= 5 && f[2] == type) out.push_back(f);
        return out;
    }
    static std::vector<std::string>& calls() { return fake().calls; }
    // Empties the records only. Answers such as edited or scene_lock keep their values.
    static void clear_records() {
        fake().calls.clear();
        fake().frames.clear();
        fake().log.clear();
    }
    // Lamps lit among first..last.
    static std::vector<int> lit(int first, int last) {
        std::vector<int> out;
        for (int l = first; l <= last; ++l)
            if (led_get(l)) out.push_back(l);
        return out;
    }
    static ParamId on_id(int block, int instance) { return param_id_of(block, instance, PARAM_ON); }
    static ParamId send_id(int block, int instance) { return param_id_of(block, instance, PARAM_MAIN_SEND); }
    static ParamId fader_id(int block, int instance) { return param_id_of(block, instance, PARAM_FADER); }
};
