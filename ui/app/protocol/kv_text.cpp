/*
 * Tests user text against the rules of its field and supplies the message for a failure.
 * kv_text_check_field takes the limits from rule_of, lets kv_text_check judge bytes, encoding and
 * length, then adds the space and minimum tests. kv_text_limit reads the same rules, so the number
 * reported is the one applied. No state is kept between calls.
 */
#include "protocol/kv_text.h"

#include "core/utf8_cut.h"

#include <cstring>
#include <strings.h>

namespace {

struct FieldRule {
    int min_bytes;
    int max_bytes;
    bool no_space;
};

FieldRule rule_of(KvField f) {
    switch (f) {
        case KV_FIELD_DEVICE_NAME: return {1, DEVICE_NAME_MAX, false};
        case KV_FIELD_SSID: return {1, SSID_MAX, false};
        case KV_FIELD_WIFI_KEY: return {0, WIFI_KEY_MAX, false};
        case KV_FIELD_AP_KEY: return {WIFI_KEY_MIN, WIFI_KEY_MAX, false};
        case KV_FIELD_ADMIN_PWD: return {0, ADMIN_PWD_MAX, true};
        case KV_FIELD_LOCK_PWD: return {0, LOCK_PWD_MAX, false};
        case KV_FIELD_ADDRESS: return {7, IPV4_TEXT_MAX, false};
        case KV_FIELD_ANY: break;
    }
    return {0, KV_TEXT_MAX, false};
}

}  // namespace

bool utf8_valid(const char* bytes, size_t len) {
    size_t i = 0;
    while (i < len) {
        const int n = utf8_char_len(bytes + i, len - i);
        if (!n) return false;
        i += static_cast<size_t>(n);
    }
    return true;
}

size_t utf8_cut_at(char* text, size_t max_bytes) {
    if (!text) return 0;
    const size_t len = strlen(text);
    if (len <= max_bytes) return len;
    // utf8_cut takes int lengths, so both sizes are capped at the largest int before the casts,
    // which could otherwise turn negative.
    const int limit = max_bytes > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(max_bytes);
    const int n = utf8_cut(text, static_cast<int>(len > 0x7FFFFFFF ? 0x7FFFFFFF : len), limit);
    text[n] = '\0';
    return static_cast<size_t>(n);
}

// The first failing test decides the error: control bytes and '=', then encoding, then length. An
// overlong text with a broken character therefore reports KV_TEXT_BAD_UTF8. Null gives
// KV_TEXT_CONTROL even when len is 0, and a negative max_bytes turns the length test off.
KvTextError kv_text_check(const char* bytes, size_t len, int max_bytes) {
    if (!bytes) return KV_TEXT_CONTROL;
    for (size_t i = 0; i < len; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20 || c == 0x7F) return KV_TEXT_CONTROL;
        if (c == '=') return KV_TEXT_EQUALS;
    }
    if (!utf8_valid(bytes, len)) return KV_TEXT_BAD_UTF8;
    if (max_bytes >= 0 && len > static_cast<size_t>(max_bytes)) return KV_TEXT_TOO_LONG;
    return KV_TEXT_OK;
}

KvTextError kv_text_check_field(KvField field, const char* text) {
    if (!text) return KV_TEXT_CONTROL;
    FieldRule r = rule_of(field);
    size_t n = strlen(text);
    KvTextError e = kv_text_check(text, n, r.max_bytes);
    if (e != KV_TEXT_OK) return e;
    if (r.no_space && strchr(text, ' ')) return KV_TEXT_SPACE;
    // A station key may be empty (open network); otherwise 8 at least.
    bool open_key = field == KV_FIELD_WIFI_KEY && n == 0;
    // For a station key 0 bytes pass, 5 are too short and 8 pass.
    int min = field == KV_FIELD_WIFI_KEY ? WIFI_KEY_MIN : r.min_bytes;
    if (!open_key && n < static_cast<size_t>(min)) return KV_TEXT_TOO_SHORT;
    return KV_TEXT_OK;
}

int kv_text_limit(KvTextError e, KvField field) {
    FieldRule r = rule_of(field);
    if (e == KV_TEXT_TOO_SHORT) return field == KV_FIELD_WIFI_KEY ? WIFI_KEY_MIN : r.min_bytes;
    return r.max_bytes;
}

const char* kv_text_message(KvTextError e, KvField field) {
    switch (e) {
        case KV_TEXT_OK: return "";
        case KV_TEXT_CONTROL: return "Line breaks and control characters are not allowed.";
        case KV_TEXT_EQUALS: return "The character '=' is not allowed.";
        case KV_TEXT_BAD_UTF8: return "The text is not valid UTF-8.";
        case KV_TEXT_SPACE: return "Password cannot contain spaces.";
        case KV_TEXT_TOO_LONG:
            if (field == KV_FIELD_ADMIN_PWD) return "Password length must not exceed 8 characters.";
            return "Too long: at most %d bytes.";
        case KV_TEXT_TOO_SHORT:
            if (field == KV_FIELD_AP_KEY || field == KV_FIELD_WIFI_KEY)
                return "Password must be at least 8 characters!";
            return "Please enter a name.";
    }
    return "";
}

bool ipv4_valid(const char* text) {
    if (!text) return false;
    size_t n = strlen(text);
    if (n < 7 || n > IPV4_TEXT_MAX) return false;
    const char* p = text;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (*p != '.') return false;
            ++p;
        }
        int digits = 0;
        int value = 0;
        const char* start = p;
        // Accepting a fourth digit lets "1234" fail the digit count below, while value stays at
        // 9999 or less and cannot overflow.
        while (*p >= '0' && *p <= '9' && digits < 4) {
            value = value * 10 + (*p - '0');
            ++p;
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255) return false;
        // A lone "0" passes, "01" does not.
        if (digits > 1 && *start == '0') return false;
    }
    // Text left after the fourth part, as in "1.2.3.4.5", fails here.
    return *p == '\0';
}

void secret_wipe(void* p, size_t n) {
    if (p && n) explicit_bzero(p, n);
}
