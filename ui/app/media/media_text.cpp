/*
 * Turns UTF-16 or possibly broken UTF-8 name bytes into valid, zero-terminated UTF-8 of limited
 * size. Both converters work one code point at a time and append through put_cp, which refuses a
 * character that does not fit whole. utf8_sequence is the strict decoder behind both
 * media_utf8_clean and media_utf8_valid. media_copy_cut only shortens, and relies on its source
 * being valid already.
 */
#include "media/media_text.h"

#include <cstring>

namespace {

// Appends code point cp when it fits before cap - 1; false when it does not.
bool put_cp(char* out, int cap, int* len, uint32_t cp) {
    char b[4];
    int k;
    if (cp < 0x80) {
        b[0] = static_cast<char>(cp);
        k = 1;
    } else if (cp < 0x800) {
        b[0] = static_cast<char>(0xC0 | (cp >> 6));
        b[1] = static_cast<char>(0x80 | (cp & 0x3F));
        k = 2;
    } else if (cp < 0x10000) {
        b[0] = static_cast<char>(0xE0 | (cp >> 12));
        b[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        b[2] = static_cast<char>(0x80 | (cp & 0x3F));
        k = 3;
    } else {
        b[0] = static_cast<char>(0xF0 | (cp >> 18));
        b[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        b[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        b[3] = static_cast<char>(0x80 | (cp & 0x3F));
        k = 4;
    }
    // One byte stays free for the terminator: with cap 4, one three-byte character fits and a
    // second is refused, leaving out and len untouched.
    if (*len + k > cap - 1) return false;
    memcpy(out + *len, b, static_cast<size_t>(k));
    *len += k;
    return true;
}

// Takes three bytes in UTF-8, so cleaned text can be longer than its input.
constexpr uint32_t kReplacement = 0xFFFD;

// Length of the well-formed sequence at p (at most n bytes), 0 when none;
// the code point goes to *cp.
int utf8_sequence(const uint8_t* p, int n, uint32_t* cp) {
    uint8_t c = p[0];
    if (c < 0x80) {
        *cp = c;
        return 1;
    }
    int k;
    uint32_t v, min;
    if ((c & 0xE0) == 0xC0) k = 2, v = c & 0x1F, min = 0x80;
    else if ((c & 0xF0) == 0xE0) k = 3, v = c & 0x0F, min = 0x800;
    else if ((c & 0xF8) == 0xF0) k = 4, v = c & 0x07, min = 0x10000;
    else return 0;
    // Tested before the continuation bytes are read, so a sequence cut off by the end of the input
    // is never read past it.
    if (n < k) return 0;
    for (int i = 1; i < k; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        v = (v << 6) | (p[i] & 0x3F);
    }
    // The minimum rejects overlong forms: C0 80 decodes to 0, which is below 0x80.
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    *cp = v;
    return k;
}

}  // namespace

int media_utf16_to_utf8(const uint8_t* bytes, int n, char* out, int cap) {
    if (cap <= 0) return 0;
    int len = 0;
    int units = n / 2;
    for (int i = 0; i < units; ++i) {
        uint32_t u = bytes[2 * i] | (bytes[2 * i + 1] << 8);
        if (u == 0) break;
        uint32_t cp = u;
        if (u >= 0xD800 && u <= 0xDBFF) {
            // At the end of the input lo becomes 0, which is no low surrogate, so the lone high
            // one is replaced.
            uint32_t lo = i + 1 < units ? (bytes[2 * i + 2] | (bytes[2 * i + 3] << 8)) : 0;
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                cp = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                ++i;
            } else {
                cp = kReplacement;
            }
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            cp = kReplacement;
        }
        if (!put_cp(out, cap, &len, cp)) break;
    }
    out[len] = '\0';
    return len;
}

int media_utf8_clean(const uint8_t* bytes, int n, char* out, int cap) {
    if (cap <= 0) return 0;
    int len = 0;
    int i = 0;
    while (i < n && bytes[i] != 0) {
        uint32_t cp;
        int k = utf8_sequence(bytes + i, n - i, &cp);
        if (k == 0) {
            cp = kReplacement;
            // Only one byte is skipped, so a valid character right after a broken start survives:
            // E2 82 41 gives two replacements and then "A".
            k = 1;
        }
        if (!put_cp(out, cap, &len, cp)) break;
        i += k;
    }
    out[len] = '\0';
    return len;
}

// dst must hold max_bytes + 1 bytes. The loop looks at the first byte left out: for 61 C3 A9 cut
// to 2, that is A9, so n drops to 1 and only 61 is copied.
void media_copy_cut(char* dst, size_t max_bytes, const char* src) {
    size_t n = strlen(src);
    if (n > max_bytes) {
        n = max_bytes;
        // Step back to the start of the character the cut would split.
        while (n > 0 && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80) --n;
    }
    memcpy(dst, src, n);
    dst[n] = '\0';
}

bool media_utf8_valid(const char* text, size_t n) {
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    size_t i = 0;
    while (i < n) {
        uint32_t cp;
        int k = utf8_sequence(p + i, static_cast<int>(n - i), &cp);
        if (k == 0) return false;
        i += static_cast<size_t>(k);
    }
    return true;
}
