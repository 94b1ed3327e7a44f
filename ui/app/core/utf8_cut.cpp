#include "core/utf8_cut.h"

#include <cstring>

namespace {

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the sequence a lead byte starts (1 for a stray byte).
int sequence_len(unsigned char c) {
    if (c >= 0xF0 && c < 0xF8) return 4;
    if (c >= 0xE0) return c < 0xF0 ? 3 : 1;
    if (c >= 0xC0) return 2;
    return 1;
}

}  // namespace

int utf8_cut(const char* s, int len, int limit) {
    if (!s || len <= 0 || limit <= 0) return 0;
    const auto* u = reinterpret_cast<const unsigned char*>(s);
    int n = 0;
    while (n < len && u[n]) ++n;
    if (n > limit) n = limit;
    if (n == 0) return 0;
    // The last character starts at most three bytes before the cut; keep it
    // only when its whole sequence lies inside.
    int start = n - 1;
    while (start > 0 && n - start < 4 && continuation(u[start])) --start;
    if (u[start] >= 0xC0 && start + sequence_len(u[start]) > n) return start;
    return n;
}

int utf8_copy(char* dst, size_t cap, const char* src) {
    if (!dst || cap == 0) return 0;
    int n = utf8_cut(src, src ? int(strlen(src)) : 0, int(cap) - 1);
    if (n > 0) memcpy(dst, src, size_t(n));
    dst[n] = '\0';
    return n;
}
