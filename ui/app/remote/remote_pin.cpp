/*
 * Hashes PINs with salted, repeated SHA-256, converts bytes to hex and back, and works out how
 * long a key with wrong tries must wait. A stored PIN is a salt and a hash: to check a try, hash
 * it under the same salt and compare with remote_equal_ct. The back-off functions keep no state of
 * their own; the caller holds one RemoteBackoff per key, asks for the wait before looking at a
 * try, and records a failure afterwards.
 */
#include "remote/remote_pin.h"

#include <sys/random.h>

#include <cstring>

namespace {

constexpr uint32_t kK[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must be 1 to 31; with 0 the left shift by 32 would be undefined.
inline uint32_t ror(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void block(uint32_t h[8], const uint8_t* p) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 | p[4 * i + 3];
    // The 16 words of the block are stretched to 64, each new one built from four earlier ones, so
    // this must run in rising order.
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = ror(w[i - 15], 7) ^ ror(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = ror(w[i - 2], 17) ^ ror(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t t1 = k + (ror(e, 6) ^ ror(e, 11) ^ ror(e, 25)) + ((e & f) ^ (~e & g)) + kK[i] + w[i];
        const uint32_t t2 = (ror(a, 2) ^ ror(a, 13) ^ ror(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // The order of this chain matters: each variable takes its neighbour's old value before
        // that neighbour is overwritten.
        k = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += k;
}

// Stretching makes each guess at a stolen settings file cost time.
constexpr int kRounds = 4096;

}  // namespace

void remote_sha256(const void* data, size_t len, uint8_t out[32]) {
    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    const uint8_t* p = static_cast<const uint8_t*>(data);
    size_t left = len;
    while (left >= 64) block(h, p), p += 64, left -= 64;
    uint8_t tail[128] = {};
    if (left) std::memcpy(tail, p, left);
    tail[left] = 0x80;
    // The padding needs 9 bytes, the 0x80 mark and a 64-bit length. 55 left over bytes still fit
    // one block (55 + 9 = 64); 56 need a second.
    const size_t n = left + 9 <= 64 ? 64 : 128;
    const uint64_t bits = uint64_t(len) * 8;
    // The length in bits goes big-endian into the last 8 bytes of the final block.
    for (int i = 0; i < 8; ++i) tail[n - 1 - i] = uint8_t(bits >> (8 * i));
    block(h, tail);
    if (n == 128) block(h, tail + 64);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j) out[4 * i + j] = uint8_t(h[i] >> (24 - 8 * j));
}

bool remote_pin_valid(const char* pin) {
    if (!pin) return false;
    const size_t n = std::strlen(pin);
    if (n < REMOTE_PIN_MIN || n > REMOTE_PIN_MAX) return false;
    for (size_t i = 0; i < n; ++i)
        if (pin[i] < '0' || pin[i] > '9') return false;
    return true;
}

bool remote_salt_new(uint8_t salt[REMOTE_SALT_BYTES]) {
    // A short read counts as failure too; the salt must not be used then.
    return getrandom(salt, REMOTE_SALT_BYTES, 0) == REMOTE_SALT_BYTES;
}

// Only the first REMOTE_PIN_MAX characters count, so check a PIN with remote_pin_valid first.
// Changing the salt layout or the number of rounds makes stored hashes stop matching.
void remote_pin_hash(const uint8_t salt[REMOTE_SALT_BYTES], const char* pin, uint8_t out[REMOTE_HASH_BYTES]) {
    uint8_t buf[REMOTE_SALT_BYTES + REMOTE_HASH_BYTES + REMOTE_PIN_MAX];
    const size_t n = pin ? ::strnlen(pin, REMOTE_PIN_MAX) : 0;
    std::memcpy(buf, salt, REMOTE_SALT_BYTES);
    std::memcpy(buf + REMOTE_SALT_BYTES, pin, n);
    remote_sha256(buf, REMOTE_SALT_BYTES + n, out);
    for (int r = 0; r < kRounds; ++r) {
        // The salt stays at the front of buf, so each round hashes salt and previous hash, 48
        // bytes.
        std::memcpy(buf + REMOTE_SALT_BYTES, out, REMOTE_HASH_BYTES);
        remote_sha256(buf, REMOTE_SALT_BYTES + REMOTE_HASH_BYTES, out);
    }
    volatile uint8_t* wipe = buf;  // the digits do not stay on the stack
    for (size_t i = 0; i < sizeof buf; ++i) wipe[i] = 0;
}

bool remote_equal_ct(const uint8_t* a, const uint8_t* b, size_t n) {
    uint8_t diff = 0;
    // Differences are gathered without leaving early, so the time taken does not tell how many
    // leading bytes matched.
    for (size_t i = 0; i < n; ++i) diff |= uint8_t(a[i] ^ b[i]);
    return diff == 0;
}

std::string remote_hex(const uint8_t* p, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) s += kDigits[p[i] >> 4], s += kDigits[p[i] & 15];
    return s;
}

// Takes exactly 2 * n digits in either case. On a bad digit, out may already hold the bytes before
// it.
bool remote_unhex(const char* text, uint8_t* out, size_t n) {
    if (!text || std::strlen(text) != 2 * n) return false;
    auto nib = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < n; ++i) {
        const int hi = nib(text[2 * i]), lo = nib(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        out[i] = uint8_t(hi << 4 | lo);
    }
    return true;
}

int remote_backoff_failures(const RemoteBackoff& b, uint32_t now) {
    // Unsigned subtraction stays right when the millisecond clock wraps. With 5 failures and
    // 130000 ms gone, 2 are forgiven and 3 remain.
    const uint32_t forgiven = (now - b.last_ms) / REMOTE_FORGIVE_MS;
    return forgiven >= uint32_t(b.failures) ? 0 : b.failures - int(forgiven);
}

uint32_t remote_backoff_wait(const RemoteBackoff& b, uint32_t now, int free_tries) {
    if (b.failures < free_tries) return 0;
    uint32_t wait = REMOTE_WAIT_FIRST_MS;
    // With 3 free tries, 3 failures wait 1000 ms, 5 wait 4000 ms, and 9 reach 64000 ms, cut to
    // 60000. Stopping at the ceiling also keeps the doubling from overflowing.
    for (int i = free_tries; i < b.failures && wait < REMOTE_WAIT_MAX_MS; ++i) wait *= 2;
    if (wait > REMOTE_WAIT_MAX_MS) wait = REMOTE_WAIT_MAX_MS;
    const uint32_t gone = now - b.last_ms;
    return gone >= wait ? 0 : wait - gone;
}

void remote_backoff_fail(RemoteBackoff* b, uint32_t now) {
    // Forgiveness is settled before last_ms moves, or the time already waited would be lost. A
    // part of a minute is dropped: 5 failures and 90 s later leave 4, and this one makes 5 again.
    b->failures = remote_backoff_failures(*b, now);
    if (b->failures < 1000) ++b->failures;
    b->last_ms = now;
}
