// Key=value texts from the mixer: the reader over arbitrary bytes (no
// terminator, as on the link) and the query and command answer handlers
// over a terminated copy, as the dispatcher hands them on.
//
// The first input byte picks the reader's key and value capacities; the rest
// is the text. Nothing reaches the network: the transport is TRANSPORT_NONE
// and every outgoing frame is only captured by the send tap and checked.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "core/run_settings.h"
#include "param/param_table.h"
#include "protocol/frame.h"
#include "protocol/link.h"
#include "protocol/link_hooks.h"
#include "protocol/systext.h"

namespace {

[[noreturn]] void fail(const char* what) {
    fprintf(stderr, "invariant broken: %s\n", what);
    abort();
}

void check_text(const char* s) {
    if (!s || !memchr(s, 0, KV_CAPACITY)) fail("hook text not terminated within 64 bytes");
    if (strchr(s, '\n')) fail("line break in a handed-on text");
}

void on_send(const uint8_t* bytes, int n, void*) {
    if (n < 5 || n > FRAME_MAX || !frame_check(bytes, n)) fail("invalid frame sent");
    // Only the fixed answer to an unnamed device goes out from here.
    static const char kName[] = "DEVNAME=QUVAR32";
    if (bytes[2] != 58 || n != static_cast<int>(sizeof kName - 1) + 5 ||
        memcmp(bytes + 3, kName, sizeof kName - 1) != 0)
        fail("unexpected frame sent");
}

void install_hooks() {
    static bool done = false;
    if (done) return;
    done = true;
    run_settings_reset();
    run_settings().transport = TRANSPORT_NONE;
    link_hooks_reset();
    LinkHooks& h = link_hooks();
    h.network_on_key = [](const char* k, const char* v) {
        check_text(k);
        check_text(v);
        if (!*k) fail("empty key");
    };
    h.set_device_name_label = check_text;
    h.set_firmware_label = check_text;
    h.toast_show = [](const char* t, uint16_t, uint32_t, bool, int) {
        if (!t) fail("null toast");
    };
    link_set_send_tap(on_send, nullptr);
    log_set_sink([](const std::string&) {});
    param_table_init();  // kv_cmd_* are not called, but keep the model valid
}

// A returned pair lies inside the text: the key is a run of it, the value
// too (or empty), and both fit their capacities.
void check_pair(const char* key, int key_cap, const char* value, int value_cap, bool has_zero) {
    size_t kl = strnlen(key, static_cast<size_t>(key_cap));
    if (kl == 0 || static_cast<int>(kl) >= key_cap) fail("key length");
    if (memchr(key, '\n', kl)) fail("line break in key");
    if (value_cap > 0) {
        size_t vl = strnlen(value, static_cast<size_t>(value_cap));
        if (static_cast<int>(vl) >= value_cap) fail("value length");
        if (memchr(value, '\n', vl) || memchr(value, '\r', vl)) fail("line end in value");
        if (!has_zero && vl > 0 && (value[0] == ' ' || value[vl - 1] == ' ')) fail("value not trimmed");
    }
    // (A zero byte inside a line cuts the string short, in front of a space.)
    if (!has_zero && (key[0] == ' ' || key[kl - 1] == ' ')) fail("key not trimmed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    install_hooks();
    if (size == 0) return 0;
    const int key_cap = 1 + (data[0] & 0x0F) * 5;         // 1..76
    const int value_cap = (data[0] >> 4) * 5;             // 0..75
    ++data;
    --size;
    if (size > 4096) return 0;
    // An exact-size heap copy: any read past the text is caught.
    std::vector<char> text(data, data + size);

    const char* base = text.empty() ? nullptr : text.data();
    KvReader r = kv_open(base, static_cast<int>(size));
    std::vector<char> key(static_cast<size_t>(key_cap));
    std::vector<char> value(static_cast<size_t>(value_cap > 0 ? value_cap : 1));
    int lines = 1;
    for (size_t i = 0; i < size; ++i) lines += text[i] == '\n';
    const bool has_zero = size > 0 && memchr(text.data(), 0, size) != nullptr;
    int pairs = 0;
    while (kv_next(r, key.data(), key_cap, value.data(), value_cap)) {
        check_pair(key.data(), key_cap, value.data(), value_cap, has_zero);
        if (++pairs > lines) fail("more pairs than lines");
        // A key found by kv_next is found again by kv_find (which starts over).
        // Zero bytes inside a line make the returned strings shorter than the
        // runs they were copied from, so the check needs a text without them.
        if (!has_zero && static_cast<int>(strlen(key.data())) < KV_FIND_KEY_CAPACITY) {
            KvReader again = kv_open(base, static_cast<int>(size));
            char v[KV_CAPACITY];
            if (!kv_find(again, key.data(), v, sizeof v) && value_cap > 0 &&
                static_cast<int>(strlen(value.data())) < KV_CAPACITY - 1)
                fail("kv_find missed a key kv_next returned");
        }
    }
    // kv_find leaves the cursor where it was.
    KvReader f = kv_open(base, static_cast<int>(size));
    const char* before = f.cursor;
    char v[KV_CAPACITY];
    kv_find(f, "CMD", v, sizeof v);
    kv_find(f, "RESULT", v, sizeof v);
    if (f.cursor != before) fail("kv_find moved the cursor");

    // The handlers get a terminated copy.
    std::vector<char> z(text);
    z.push_back('\0');
    systext_on_query_answer(z.data());
    systext_on_command_answer(z.data());
    return 0;
}
