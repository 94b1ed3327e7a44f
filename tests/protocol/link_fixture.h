// Shared fixture of the link tests: manual clock, fresh table and data
// center, no real transport, every frame handed to link_send captured.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/log.h"
#include "core/run_settings.h"
#include "param/param_table.h"
#include "param/ui_hooks.h"
#include "protocol/datacenter.h"
#include "protocol/frame.h"
#include "protocol/link.h"
#include "protocol/link_hooks.h"
#include "protocol/link_timer.h"

using Bytes = std::vector<uint8_t>;

// Returns an empty vector when frame_build reports no length, for example to stand for a payload
// it refuses. The result is a copy, so the local buffer may go.
inline Bytes make_frame(uint8_t type, const Bytes& payload) {
    uint8_t buf[FRAME_MAX];
    int n = frame_build(buf, sizeof buf, type, payload.data(), static_cast<int>(payload.size()));
    return Bytes(buf, buf + (n > 0 ? n : 0));
}

inline Bytes text_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Id and value, both high byte first: (100, 5) gives 00 64 00 05.
inline Bytes pair_bytes(uint16_t id, uint16_t v) {
    return Bytes{static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), static_cast<uint8_t>(v >> 8),
                 static_cast<uint8_t>(v)};
}

// Payload of a captured frame as text.
inline std::string payload_text(const Bytes& f) {
    // Drops 3 bytes in front and the 2 check bytes at the end; shorter input gives an empty
    // string.
    return f.size() >= 5 ? std::string(f.begin() + 3, f.end() - 2) : std::string();
}

struct Captured {
    std::vector<Bytes> frames;
    std::string log;
};

// One static object, because the tap and the log sink are lambdas without captures and have no
// other way to reach the test.
inline Captured& captured() {
    static Captured c;
    return c;
}

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock_set_manual(true);
        // Starts well above 0, so a last-run time of 0 counts as long ago and the first step runs
        // the pumps.
        clock_set_ms(100000);
        run_settings_reset();
        run_settings().transport = TRANSPORT_UDP;
        link_hooks_reset();
        ui_hooks() = UiHooks{};
        param_table_init();
        datacenter_create();
        link_reset();
        link_timers_reset();
        link_endpoints() = LinkEndpoints{};
        // Emptied after the resets and before the tap and sink are installed, so a test sees just
        // its own frames and log text.
        captured() = Captured{};
        link_set_send_tap([](const uint8_t* b, int n, void*) { captured().frames.emplace_back(b, b + n); },
                          nullptr);
        log_set_sink([](const std::string& s) { captured().log += s; });
    }
    void TearDown() override {
        // Tap and sink go first; what the resets below send or log is no longer recorded.
        link_set_send_tap(nullptr, nullptr);
        log_set_sink(nullptr);
        link_reset();
        link_timers_reset();
        link_hooks_reset();
        ui_hooks() = UiHooks{};
        run_settings_reset();
        clock_set_manual(false);
    }
    std::vector<Bytes>& sent() { return captured().frames; }
    std::string& logged() { return captured().log; }
    void dispatch(const Bytes& f) { datacenter_dispatch(f.data(), static_cast<int>(f.size())); }
    // Frames of one type sent so far.
    std::vector<Bytes> sent_of(uint8_t type) {
        std::vector<Bytes> out;
        for (const Bytes& f : sent()) {
            if (f.size() >= 3 && f[2] == type) out.push_back(f);
        }
        return out;
    }
    // One data-center step 20 ms after the previous one (one pump pass).
    void pass() {
        // The advance comes before the step, so the pass is due when the step looks at the clock.
        clock_advance_ms(20);
        datacenter_step();
    }
    static void page_exists() {
        // Needs no undoing in the test, as SetUp and TearDown both replace the hooks.
        ui_hooks().has_current_page = [] { return true; };
    }
};
