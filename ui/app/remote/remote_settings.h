// Phone mixes: on/off, port, and per AUX whether phones may take it and the
// salted hash of its PIN. Kept in a small text file written atomically.
#pragma once
#include <cstdint>

#include "remote/remote_pin.h"

inline constexpr int REMOTE_MIX_COUNT = 14;  // AUX1..AUX14
inline constexpr int REMOTE_DEFAULT_PORT = 8080;
inline constexpr long REMOTE_SETTINGS_MAX_BYTES = 8192;

struct RemoteMixSettings {
    bool allowed = false;
    bool has_pin = false;
    uint8_t salt[REMOTE_SALT_BYTES] = {};
    uint8_t hash[REMOTE_HASH_BYTES] = {};
};

struct RemoteSettings {
    bool enabled = false;  // off until the engineer switches it on
    int port = REMOTE_DEFAULT_PORT;
    RemoteMixSettings mix[REMOTE_MIX_COUNT];
};

// Stores a new PIN's hash under a fresh salt; false for a PIN that is not
// 4 to 8 digits (nothing changes then).
bool remote_settings_set_pin(RemoteSettings* s, int aux, const char* pin);
// Whether pin is the PIN of the mix (constant time over the hash).
bool remote_settings_check_pin(const RemoteSettings& s, int aux, const char* pin);

// Reads the file; a missing, oversized or unreadable file gives the
// defaults. Malformed lines are skipped. False when the file was not used.
bool remote_settings_load(const char* path, RemoteSettings* out);
// Temporary file beside it, fsync, rename. False on any failure (the old
// file then stays as it was).
bool remote_settings_save(const char* path, const RemoteSettings& s);
