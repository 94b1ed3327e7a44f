// The one text buffer shared by all value formatters (internal).
#pragma once
#include <cstddef>

// Large enough for the two translated filter texts, which do not fit the
// 24 bytes that plain numbers need.
inline constexpr size_t FORMAT_BUFFER_BYTES = 64;
// Numbers are printed with at most this many characters.
inline constexpr size_t FORMAT_NUMBER_CHARS = 23;

char* format_buffer();
