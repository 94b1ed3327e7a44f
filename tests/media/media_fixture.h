// Media tests: manual clock, no transport, every sent frame and log line
// captured, callbacks recorded as text in call order.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clock.h"
#include "core/log.h"
#include "core/run_settings.h"
#include "media/media_status.h"
#include "media/scanner.h"
#include "protocol/frame.h"
#include "protocol/link.h"
#include "protocol/link_hooks.h"

using Bytes = std::vector<uint8_t>;

// Everything the fixture captures lands in this one record, so a test can compare whole sequences.
// The log lines are run together in one string and are searched by substring.
struct MediaRecord {
    std::vector<Bytes> sent;      // payloads of type-114 frames
    std::vector<std::string> calls;
    std::string log;
};

// Function-local static, because the send tap is registered with a null context and its lambda
// captures nothing; it needs a place it can reach by name. SetUp assigns a new record, so nothing
// carries over between tests.
inline MediaRecord& rec() {
    static MediaRecord r;
    return r;
}

// The resize pads a short list with zeros up to the full payload, so a test spells out only the
// leading bytes it cares about.
inline Bytes status_frame(std::vector<uint8_t> payload) {
    payload.resize(MEDIA_PAYLOAD_BYTES);
    uint8_t buf[FRAME_MAX];
    int n = frame_build(buf, sizeof buf, FRAME_MEDIA_STATUS, payload.data(), MEDIA_PAYLOAD_BYTES);
    return Bytes(buf, buf + n);
}

class MediaTest : public ::testing::Test {
protected:
    // The resets come first and the recording hooks last, so calls or log lines made while
    // resetting are not recorded. Time then moves only when a test advances it.
    void SetUp() override {
        clock_set_manual(true);
        clock_set_ms(50000);
        run_settings_reset();
        run_settings().transport = TRANSPORT_NONE;
        link_hooks_reset();
        rec() = MediaRecord{};
        media_reset();
        scanner_reset();
        media_note_report(clock_ms());
        // A frame carries three bytes before its payload and two after it, hence the minimum of 5.
        // An 8-byte frame, for example, is recorded as its bytes 3 to 5.
        link_set_send_tap(
            [](const uint8_t* b, int n, void*) {
                if (n >= 5 && b[2] == FRAME_MEDIA_COMMAND) rec().sent.emplace_back(b + 3, b + n - 2);
            },
            nullptr);
        log_set_sink([](const std::string& s) { rec().log += s; });
        media_set_callbacks(recording_callbacks());
    }
    void TearDown() override {
        scanner_reset();
        media_reset();
        link_set_send_tap(nullptr, nullptr);
        log_set_sink(nullptr);
        run_settings_reset();
        clock_set_manual(false);
    }

    // Static, so that the lambdas below can use it without capturing the fixture.
    static void call(const std::string& s) { rec().calls.push_back(s); }

    static MediaCallbacks recording_callbacks() {
        MediaCallbacks cb{};
        cb.disk_plugged = [] { call("plugged"); };
        cb.disk_pulled = [] { call("pulled"); };
        cb.usb_audio_plugged = [] { call("audio+"); };
        cb.usb_audio_pulled = [] { call("audio-"); };
        cb.play_device = [](int d) { call("device " + std::to_string(d)); };
        cb.play_state = [](int s) { call("state " + std::to_string(s)); };
        cb.bt_state = [](bool c, bool p) { call("bt " + std::to_string(c) + std::to_string(p)); };
        cb.progress = [](int count, int cur, int m, int s, int f, bool one) {
            char b[96];
            snprintf(b, sizeof b, "progress %d %d %d:%d f%d r%d", count, cur, m, s, f, one);
            call(b);
        };
        cb.position = [](int s, int tm, int ts, uint32_t id, uint32_t x) {
            char b[96];
            snprintf(b, sizeof b, "position %d %d:%d id%u x%u", s, tm, ts, id, x);
            call(b);
        };
        // Only the length is kept; the payload bytes are not compared through this callback.
        cb.status = [](const uint8_t*, int n) { call("status " + std::to_string(n)); };
        cb.file_found = [](const MediaFolderNode* f, const char* name, uint32_t id, uint16_t item, bool first) {
            char b[400];
            snprintf(b, sizeof b, "file %s/%s id%u item%u%s", f->name, name, id, item, first ? " first" : "");
            call(b);
        };
        cb.scan_done = [](int count, int code) {
            call("done " + std::to_string(count) + " code" + std::to_string(code));
        };
        cb.playing_file = [](const char* name, uint32_t id, uint16_t item) {
            call(std::string("playing ") + name + " id" + std::to_string(id) + " item" + std::to_string(item));
        };
        return cb;
    }
};
