// Checks of user text before it goes into a key=value message (device name,
// network names and keys, passwords, address labels), the strict IPv4 form,
// the cut of a name at a character boundary and the wipe of secret buffers.
//
// A text that fails is never sent: a line break would add lines (keys) of
// its own, a '=' splits the line differently on the mixer, a control byte or
// broken UTF-8 ends up in the mixer's settings, and a value of 64 bytes or
// more is skipped by the reader on the other side.
#pragma once
#include <cstddef>
#include <cstdint>

enum KvTextError {
    KV_TEXT_OK = 0,
    KV_TEXT_CONTROL,    // a byte below 0x20 (line breaks, NUL, tab) or 0x7F
    KV_TEXT_EQUALS,     // '='
    KV_TEXT_TOO_LONG,   // more bytes than the field holds
    KV_TEXT_TOO_SHORT,  // fewer bytes than the field needs
    KV_TEXT_BAD_UTF8,   // not well-formed UTF-8
    KV_TEXT_SPACE,      // a space where the field takes none
};

// Byte limits of the fields (without terminator).
inline constexpr int KV_TEXT_MAX = 63;          // any value: the reader holds 64 with the zero
inline constexpr int DEVICE_NAME_MAX = 31;      // name buffers hold 32 with the zero
inline constexpr int SSID_MAX = 32;             // an SSID has at most 32 bytes
inline constexpr int WIFI_KEY_MIN = 8;          // WPA passphrase: 8 to 63 characters
inline constexpr int WIFI_KEY_MAX = 63;
inline constexpr int ADMIN_PWD_MAX = 8;         // the mixer's password
inline constexpr int LOCK_PWD_MAX = 31;         // what the text entry can return
inline constexpr int IPV4_TEXT_MAX = 15;        // "255.255.255.255"

// The fields and their rules.
enum KvField {
    KV_FIELD_ANY,
    KV_FIELD_DEVICE_NAME,  // 1..31 bytes
    KV_FIELD_SSID,
    KV_FIELD_WIFI_KEY,     // station key: empty (open network) or 8..63
    KV_FIELD_AP_KEY,       // access point key: 8..63
    KV_FIELD_ADMIN_PWD,    // 0..8 bytes, no spaces
    KV_FIELD_LOCK_PWD,     // 0..31 bytes
    KV_FIELD_ADDRESS,      // strict IPv4
};

// Checks len bytes (NUL counts as a control byte) against max_bytes.
KvTextError kv_text_check(const char* bytes, size_t len, int max_bytes);
// Checks a terminated text for a field.
KvTextError kv_text_check_field(KvField field, const char* text);
// English message (to be translated) for an error; "" for KV_TEXT_OK. The
// too-long and too-short messages carry one "%d".
const char* kv_text_message(KvTextError e, KvField field);
// Limit used in the message of e for field.
int kv_text_limit(KvTextError e, KvField field);

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool utf8_valid(const char* bytes, size_t len);
// Cuts a terminated text in place to at most max_bytes, never inside a
// character. Returns the new length.
size_t utf8_cut_at(char* text, size_t max_bytes);

// Four decimal parts 0..255 separated by dots, nothing else: no spaces, no
// signs, no empty parts, no leading zeros (which some parsers read as octal).
bool ipv4_valid(const char* text);

// Overwrites a secret buffer so that the compiler cannot drop the stores.
void secret_wipe(void* p, size_t n);
