/*
 * Measures, cuts, checks and escapes UTF-8 byte strings. utf8_cut judges only the last character
 * before the limit, while utf8_char_len fully decodes one character and returns 0 for malformed
 * bytes. name_text_ok, name_copy and term_escape walk their input with utf8_char_len and hand its
 * length to utf8_code_point, which checks nothing itself. name_copy ends in utf8_copy, so a name
 * is cut once at the end of the input and again at the buffer size.
 */
#include "core/utf8_cut.h"

#include <cstdio>
#include <cstring>

namespace {

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the sequence a lead byte starts (1 for a stray byte).
int sequence_len(unsigned char c) {
    // Bytes 0xF8..0xFF start no sequence; they fail this upper bound and get 1 from the next line.
    if (c >= 0xF0 && c < 0xF8) return 4;
    if (c >= 0xE0) return c < 0xF0 ? 3 : 1;
    if (c >= 0xC0) return 2;
    return 1;
}

// Characters a terminal or an editor may act on instead of showing them.
bool invisible_format(unsigned cp) {
    return cp == 0x2028 || cp == 0x2029 || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) ||
           cp == 0x200E || cp == 0x200F || cp == 0x061C;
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
    // Example: bytes 61 C3 A9 with limit 2 give n = 2 and start = 1; C3 needs two bytes and 1 + 2
    // > 2, so the result is 1. With limit 3 the sequence ends exactly at the cut and is kept.
    if (u[start] >= 0xC0 && start + sequence_len(u[start]) > n) return start;
    return n;
}

int utf8_copy(char* dst, size_t cap, const char* src) {
    if (!dst || cap == 0) return 0;
    // A null src counts as length 0 and cap 1 leaves a limit of 0; either way n is 0 and dst
    // becomes the empty text.
    int n = utf8_cut(src, src ? int(strlen(src)) : 0, int(cap) - 1);
    if (n > 0) memcpy(dst, src, size_t(n));
    dst[n] = '\0';
    return n;
}

int utf8_char_len(const char* s, size_t avail) {
    if (!s || avail == 0) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    const unsigned c = p[0];
    if (c < 0x80) return 1;
    int n;
    unsigned min;
    // min is the smallest code point that needs n bytes. A lower result is an overlong form, such
    // as C0 80, which decodes to 0.
    if ((c & 0xE0) == 0xC0) n = 2, min = 0x80;
    else if ((c & 0xF0) == 0xE0) n = 3, min = 0x800;
    else if ((c & 0xF8) == 0xF0) n = 4, min = 0x10000;
    else return 0;
    // Must come before the loop, which reads n bytes without looking at avail.
    if (size_t(n) > avail) return 0;
    // The shift keeps the payload bits of the lead byte: 0x1F, 0x0F and 0x07 for n = 2, 3 and 4.
    unsigned cp = c & (0x7Fu >> n);
    for (int i = 1; i < n; ++i) {
        if (!continuation(p[i])) return 0;
        cp = (cp << 6) | (p[i] & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

unsigned utf8_code_point(const char* s, int n) {
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    if (n <= 1) return p[0];
    unsigned cp = p[0] & (0x7Fu >> n);
    for (int i = 1; i < n; ++i) cp = (cp << 6) | (p[i] & 0x3Fu);
    return cp;
}

bool code_point_is_control(unsigned cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

bool name_text_ok(const char* s, size_t len) {
    if (!s) return false;
    size_t i = 0;
    while (i < len) {
        const int n = utf8_char_len(s + i, len - i);
        if (n == 0 || code_point_is_control(utf8_code_point(s + i, n))) return false;
        i += size_t(n);
    }
    return true;
}

int name_copy(char* dst, size_t cap, const char* src, size_t len) {
    if (!dst || cap == 0) return 0;
    std::string clean;
    if (src) {
        // A character cut off by the end of the input (a sender's byte limit)
        // is dropped with the cut; anything else malformed is marked.
        const size_t end = size_t(utf8_cut(src, len > 0x7FFFFFFF ? 0x7FFFFFFF : int(len), 0x7FFFFFFF));
        clean.reserve(end);
        size_t i = 0;
        while (i < end) {
            const int n = utf8_char_len(src + i, end - i);
            if (n == 0 || code_point_is_control(utf8_code_point(src + i, n))) {
                clean.push_back('?');
                // A malformed sequence advances one byte at a time, so the encoded surrogate ED A0
                // 80 becomes three '?'. A well-formed control such as C2 85 is skipped whole and
                // becomes one.
                i += n == 0 ? 1 : size_t(n);
                continue;
            }
            clean.append(src + i, size_t(n));
            i += size_t(n);
        }
    }
    return utf8_copy(dst, cap, clean.c_str());
}

std::string term_escape(const char* s, size_t len) {
    std::string out;
    if (!s) return out;
    out.reserve(len);
    char buf[16];
    size_t i = 0;
    while (i < len) {
        const int n = utf8_char_len(s + i, len - i);
        if (n == 0) {
            // Without the cast a signed char of 0xFF would widen to FFFFFFFF.
            snprintf(buf, sizeof buf, "\\x%02X", unsigned(static_cast<unsigned char>(s[i])));
            out += buf;
            ++i;
            continue;
        }
        const unsigned cp = utf8_code_point(s + i, n);
        // The named escapes must precede the general control test, which would print a line break
        // as \x0A.
        if (cp == '\\') out += "\\\\";
        else if (cp == '\n') out += "\\n";
        else if (cp == '\t') out += "\\t";
        else if (cp == '\r') out += "\\r";
        else if (cp == 0x1B) out += "\\e";
        else if (cp < 0x80 && code_point_is_control(cp)) {
            snprintf(buf, sizeof buf, "\\x%02X", cp);
            out += buf;
        } else if (code_point_is_control(cp) || invisible_format(cp)) {
            snprintf(buf, sizeof buf, "\\u{%04X}", cp);
            out += buf;
        } else {
            out.append(s + i, size_t(n));
        }
        i += size_t(n);
    }
    return out;
}
