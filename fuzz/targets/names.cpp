// Names and printed text from outside (the mixer, scene files, dumps): the
// name check, the clean copy into the 32-byte name buffers and the terminal
// escape over arbitrary bytes.
//
// The first input byte picks the buffer size of the copy (1..64); the rest
// is the text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/utf8_cut.h"

namespace {

[[noreturn]] void fail(const char* what) {
    fprintf(stderr, "invariant broken: %s\n", what);
    abort();
}

bool well_formed(const char* s, size_t n) {
    size_t i = 0;
    while (i < n) {
        const int k = utf8_char_len(s + i, n - i);
        if (k == 0) return false;
        i += size_t(k);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t cap = 1 + data[0] % 64;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const size_t len = size - 1;

    char dst[64 + 8];
    memset(dst, 0x55, sizeof dst);
    const int n = name_copy(dst, cap, text, len);
    if (n < 0 || size_t(n) >= cap) fail("copy longer than its buffer");
    if (dst[n] != '\0' || strlen(dst) != size_t(n)) fail("copy not terminated at its length");
    if (static_cast<unsigned char>(dst[cap]) != 0x55) fail("copy wrote past its buffer");
    if (!name_text_ok(dst, size_t(n))) fail("copy does not pass the name check");
    // A name that passes the check is only cut, never changed.
    const size_t until_zero = strnlen(text, len);
    if (name_text_ok(text, until_zero)) {
        const int cut = utf8_cut(text, int(until_zero), int(cap) - 1);
        if (cut != n || memcmp(dst, text, size_t(n)) != 0) fail("a good name was changed");
    }

    const std::string shown = term_escape(text, len);
    if (!well_formed(shown.data(), shown.size())) fail("escaped text is not UTF-8");
    for (size_t i = 0; i < shown.size();) {
        const int k = utf8_char_len(shown.data() + i, shown.size() - i);
        if (code_point_is_control(utf8_code_point(shown.data() + i, k))) fail("control character printed");
        i += size_t(k);
    }
    return 0;
}
