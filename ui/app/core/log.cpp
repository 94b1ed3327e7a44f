/*
 * Builds each piece of text in full and passes it to emit, which hands it to the sink if one is
 * set and to standard output otherwise.
 */
#include "core/log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/clock.h"

namespace {
LogSink g_sink = nullptr;

void emit(const std::string& s) {
    if (g_sink) {
        g_sink(s);
    } else {
        fwrite(s.data(), 1, s.size(), stdout);
        // Shows the text at once even when standard output is a pipe.
        fflush(stdout);
    }
}
}  // namespace

void log_set_sink(LogSink sink) { g_sink = sink; }

void log_printf(const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return;
    // vsnprintf returns the length the whole text needs: 2000 characters are cut to the 1023 that
    // fit.
    if (n >= static_cast<int>(sizeof buf)) n = sizeof buf - 1;
    emit(std::string(buf, static_cast<size_t>(n)));
}

void log_line(const char* text) { emit(std::string(text ? text : "") + "\n"); }

void log_dump(const char* prefix, const unsigned char* bytes, int n) {
    static const char hex[] = "0123456789ABCDEF";
    std::string s = prefix ? prefix : "";
    // Two digits per byte, and 16 for the longest stamp: " ts: ", ten digits and a newline.
    s.reserve(s.size() + 2 * static_cast<size_t>(n > 0 ? n : 0) + 16);
    for (int i = 0; i < n; ++i) {
        s += hex[bytes[i] >> 4];
        s += hex[bytes[i] & 15];
    }
    char ts[32];
    snprintf(ts, sizeof ts, " ts: %u\n", clock_ms());
    s += ts;
    emit(s);
}
