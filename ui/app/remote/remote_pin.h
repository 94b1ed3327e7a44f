// PINs of the phone mixes: salted, iterated SHA-256 hashes (never the digits
// themselves), a constant-time compare, and the slow-down after wrong tries.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr int REMOTE_PIN_MIN = 4;
inline constexpr int REMOTE_PIN_MAX = 8;
inline constexpr int REMOTE_SALT_BYTES = 16;
inline constexpr int REMOTE_HASH_BYTES = 32;

// SHA-256 of a byte string.
void remote_sha256(const void* data, size_t len, uint8_t out[32]);

// 4 to 8 ASCII digits.
bool remote_pin_valid(const char* pin);
// Fresh random salt (getrandom); false when the system gives none.
bool remote_salt_new(uint8_t salt[REMOTE_SALT_BYTES]);
// Hash of a PIN under a salt; the same inputs always give the same hash.
void remote_pin_hash(const uint8_t salt[REMOTE_SALT_BYTES], const char* pin,
                     uint8_t out[REMOTE_HASH_BYTES]);
// Compares every byte whatever the first difference is.
bool remote_equal_ct(const uint8_t* a, const uint8_t* b, size_t n);

// Lower-case hex and back (false on a wrong length or a non-hex digit).
std::string remote_hex(const uint8_t* p, size_t n);
bool remote_unhex(const char* text, uint8_t* out, size_t n);

// Wrong tries of one key (an address, or an address on one mix): free tries
// first, then each try must wait, the wait doubling up to a ceiling. Wrong
// tries are forgotten one per REMOTE_FORGIVE_MS without another. Time is
// passed in.
struct RemoteBackoff {
    int failures = 0;
    uint32_t last_ms = 0;
};
inline constexpr int REMOTE_FREE_TRIES = 3;
inline constexpr uint32_t REMOTE_WAIT_FIRST_MS = 1000;
inline constexpr uint32_t REMOTE_WAIT_MAX_MS = 60000;
inline constexpr uint32_t REMOTE_FORGIVE_MS = 60000;
// Wrong tries still remembered at now.
int remote_backoff_failures(const RemoteBackoff& b, uint32_t now);
// Milliseconds still to wait before the next try is looked at (0 = now).
uint32_t remote_backoff_wait(const RemoteBackoff& b, uint32_t now, int free_tries = REMOTE_FREE_TRIES);
void remote_backoff_fail(RemoteBackoff* b, uint32_t now);
