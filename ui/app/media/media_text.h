// Name texts of the USB disk: UTF-16 and UTF-8 bytes from the mixer turned
// into valid UTF-8, and cuts that never split a character.
#pragma once
#include <cstddef>
#include <cstdint>

// Little-endian UTF-16 units (n bytes, up to the first zero unit) to UTF-8.
// Surrogate pairs are combined; a lone surrogate becomes U+FFFD. The result is
// cut at a character boundary to fit cap - 1 bytes and is zero-terminated.
// Returns its length.
int media_utf16_to_utf8(const uint8_t* bytes, int n, char* out, int cap);
// UTF-8 bytes (up to the first zero) made valid: every byte that does not
// belong to a well-formed sequence becomes U+FFFD. Cut and terminated as above.
int media_utf8_clean(const uint8_t* bytes, int n, char* out, int cap);
// Copies text, cut to at most max_bytes bytes at a character boundary.
void media_copy_cut(char* dst, size_t max_bytes, const char* src);
// Whether the bytes are well-formed UTF-8 (tests and fuzz checks).
bool media_utf8_valid(const char* text, size_t n);
