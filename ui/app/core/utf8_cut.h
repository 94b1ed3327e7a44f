// Shortening UTF-8 text to a byte limit without splitting a character.
#pragma once
#include <cstddef>

// Number of bytes of s (at most len bytes, stopping at a zero byte) that fit
// in limit bytes and end on a character boundary. A broken sequence at the
// end is dropped as a whole.
int utf8_cut(const char* s, int len, int limit);
// Copies src into dst of cap bytes (cap - 1 bytes of text and a zero),
// cut with utf8_cut; returns the bytes copied. Nothing happens for cap 0.
int utf8_copy(char* dst, size_t cap, const char* src);
