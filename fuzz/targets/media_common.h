// Shared set-up of the media fuzz targets: no transport, manual clock, a
// silent log, and callbacks that check what the decoder hands on.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/clock.h"
#include "core/log.h"
#include "core/run_settings.h"
#include "media/media_status.h"
#include "media/media_text.h"
#include "media/scanner.h"
#include "protocol/frame.h"
#include "protocol/link.h"
#include "protocol/link_hooks.h"

namespace media_fuzz {

// Aborting makes a broken rule look like a crash, so the fuzzer keeps the input. As it never
// returns, callers can use a pointer right after their null check.
[[noreturn]] inline void fail(const char* what) {
    fprintf(stderr, "invariant broken: %s\n", what);
    abort();
}

// The bounded length search keeps an unterminated name from being read past MEDIA_NAME_MAX; the
// longest name accepted is one byte shorter than that.
inline void check_name(const char* s) {
    if (!s) fail("null name");
    size_t n = strnlen(s, MEDIA_NAME_MAX);
    if (n >= MEDIA_NAME_MAX) fail("name not terminated");
    if (!media_utf8_valid(s, n)) fail("name is not valid UTF-8");
}

// The length test comes first, so bytes[2] is read only from a frame of at least 5 bytes. Beyond
// those 5, the rest must be whole groups of three: 5, 8 or 11 bytes pass, 9 fails.
inline void on_send(const uint8_t* bytes, int n, void*) {
    if (n < 5 || n > FRAME_MAX || !frame_check(bytes, n)) fail("invalid frame sent");
    if (bytes[2] != FRAME_MEDIA_COMMAND || (n - 5) % 3 != 0) fail("unexpected frame sent");
}

// Process-wide set-up, done on the first input only; what must start afresh for each input belongs
// in reset_with_checks.
inline void install() {
    static bool done = false;
    if (done) return;
    done = true;
    run_settings_reset();
    run_settings().transport = TRANSPORT_NONE;
    run_settings().media_log_level = 3;  // every log line is formatted
    link_hooks_reset();
    link_set_send_tap(on_send, nullptr);
    log_set_sink([](const std::string&) {});
    // Time now moves only when a target advances it, so a saved input replays with the same
    // timing.
    clock_set_manual(true);
}

inline void reset_with_checks() {
    media_reset();
    scanner_reset();
    MediaCallbacks cb{};
    cb.progress = [](int count, int current, int m, int s, int format, bool) {
        if (count < 0 || count > 0xFFFF || current < 0 || current > 0xFFFF || m < 0 || m > 255 || s < 0 ||
            s > 255 || format < 0 || format > 15)
            fail("progress out of range");
    };
    cb.position = [](int s, int tm, int ts, uint32_t, uint32_t) {
        if (s < 0 || s > 255 || tm < 0 || tm > 255 || ts < 0 || ts > 255) fail("position out of range");
    };
    cb.status = [](const uint8_t* p, int n) {
        if (!p || n != MEDIA_PAYLOAD_BYTES) fail("status payload");
    };
    cb.file_found = [](const MediaFolderNode* f, const char* name, uint32_t, uint16_t, bool) {
        if (!f) fail("file without folder");
        check_name(f->name);
        check_name(name);
    };
    cb.scan_done = [](int count, int code) {
        if (count < 0 || code < 0 || code > 3) fail("scan end");
    };
    cb.playing_file = [](const char* name, uint32_t, uint16_t) { check_name(name); };
    media_set_callbacks(cb);
    // The same start time for each input keeps the time steps of the previous one from leaking in.
    clock_set_ms(1000);
}

// Meant to run after each scanner step and after a stop: an idle scanner must hold no nodes.
inline void check_scanner() {
    const MediaScanner& s = scanner();
    if (s.nodes < 0) fail("negative node count");
    if (!scanner_running() && s.nodes != 0) fail("nodes left after the scan");
    // The count may stand one above the limit, but not two.
    if (s.retries < 0 || s.retries > SCANNER_MAX_RETRIES + 1) fail("retry count");
}

}  // namespace media_fuzz
