// Console output. Standard output by default; tests install a sink to read it.
#pragma once
#include <string>

void log_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void log_line(const char* text);

// Frame dump: prefix, every byte as %02X, " ts: %u\n" with the tick count.
void log_dump(const char* prefix, const unsigned char* bytes, int n);

// Test hook: when set, every piece of console text goes here instead of stdout.
using LogSink = void (*)(const std::string& text);
void log_set_sink(LogSink sink);
