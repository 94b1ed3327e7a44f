// System key=value texts: reader, queries, commands and the answer handlers.
//
// Text: lines separated by "\n" (a "\r" before it is allowed), each
// "key=value", spaces around key and value ignored. No terminator on the link.
//
// Texts built from user input (passwords, names, network settings) go through
// the kv_cmd_* builders below. A value that contains "\n", "\r" or "=" (or is
// too long for the reader on the other side) is refused: the builder returns
// -1 and nothing is sent, so user text can never add lines or keys.
#pragma once
#include <cstdint>

struct KvReader {
    const char* start;
    const char* last;   // start + length - 1
    const char* cursor;
};

inline constexpr int KV_CAPACITY = 64;       // handlers' key and value capacity
inline constexpr int KV_FIND_KEY_CAPACITY = 32;
inline constexpr int SYSTEXT_COMMAND_MAX = 249;

KvReader kv_open(const char* text, int length);
// 1 with the next pair, 0 at the end of the text.
int kv_next(KvReader& r, char* key, int key_cap, char* value, int value_cap);
// 1 and the value when a line with exactly this key exists; else 0 and "".
int kv_find(KvReader& r, const char* key, char* value, int value_cap);

// Type-57 query and type-58 command frames (text without terminator).
// Return 0 when handed to the link, -1 when not sent.
int send_query(const char* text);
int send_command(const char* text);

// Answer handlers; text is terminated (the dispatcher overwrites the first
// CRC byte with 0).
void systext_on_query_answer(const char* text);
void systext_on_command_answer(const char* text);

// Whether a user-supplied value may go into a key=value text.
bool kv_value_safe(const char* value);

// Commands built from user input; -1 (nothing sent) when a value is unsafe.
int kv_cmd_device_name(const char* name);
int kv_cmd_change_password(const char* old_pwd, const char* new_pwd);
int kv_cmd_change_lock(const char* pwd, bool lock);  // then param_request(5092)
int kv_cmd_force_lock();                              // then param_request(5092)
int kv_cmd_scene_key_lock(bool on);
int kv_cmd_network_eth(const char* dhcp, const char* ip, const char* netmask,
                       const char* gateway, const char* dns);
int kv_cmd_wifi_ap(const char* ssid, const char* key);
int kv_cmd_wifi_sta_addr(const char* dhcp, const char* ip, const char* netmask,
                         const char* gateway, const char* dns);
int kv_cmd_wifi_sta_net(const char* ssid, const char* key);
// The network page's three queries.
void query_network();

// Secret values (PWD, NEWPWD, AP_KEY, STA_KEY) are never dumped in the clear.
// The masker runs over a byte stream (chunks may split a line); every byte of
// a secret value becomes '*'.
// A secret runs to the end of its line ("\n", "\r" or a zero byte), as the
// reader takes it; spaces before the "=" do not hide the key.
struct KvMaskState {
    char tail[8];   // last bytes of the current key
    int tail_len;
    bool in_secret;
    bool space_pending;  // spaces after the key's last character
};
void kv_mask_reset(KvMaskState& s);
void kv_mask_bytes(KvMaskState& s, uint8_t* bytes, int n);
// Frame dump ("S: " / "R: ") with secrets masked; a copy is masked, not the data.
void kv_dump_masked(const char* prefix, const uint8_t* bytes, int n, KvMaskState* state);
