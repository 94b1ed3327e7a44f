#include "protocol/frame.h"

#include <cstring>

#include "core/crc16.h"
#include "core/log.h"
#include "core/run_settings.h"

namespace {

constexpr int kStagingSize = 1024;  // bytes moved from a transport queue at a time
constexpr int kMinFrame = 5;       // START, LEN = 3, type, CRC
constexpr int kMinLen = 3;         // LEN counts START, LEN and type at least

}  // namespace

// ---------------------------------------------------------------- ByteQueue

bool byte_queue_push(ByteQueue& q, uint8_t b) {
    int w = q.write_index.load(std::memory_order_relaxed);
    int next = (w + 1) % ByteQueue::kSize;
    if (next == q.read_index.load(std::memory_order_acquire)) return false;  // full: drop
    q.data[w] = b;
    q.write_index.store(next, std::memory_order_release);
    return true;
}

bool byte_queue_pop(ByteQueue& q, uint8_t* b) {
    int r = q.read_index.load(std::memory_order_relaxed);
    if (r == q.write_index.load(std::memory_order_acquire)) return false;
    if (b) *b = q.data[r];
    q.read_index.store((r + 1) % ByteQueue::kSize, std::memory_order_release);
    return true;
}

int byte_queue_count(const ByteQueue& q) {
    int n = q.write_index.load(std::memory_order_acquire) - q.read_index.load(std::memory_order_acquire);
    return n < 0 ? n + ByteQueue::kSize : n;
}

int byte_queue_free(const ByteQueue& q) { return ByteQueue::kSize - 1 - byte_queue_count(q); }

bool byte_queue_push_n(ByteQueue& q, const uint8_t* data, int n) {
    if (n <= 0) return true;
    if (!data || n > byte_queue_free(q)) return false;
    int w = q.write_index.load(std::memory_order_relaxed);
    int first = ByteQueue::kSize - w < n ? ByteQueue::kSize - w : n;
    memcpy(q.data + w, data, static_cast<size_t>(first));
    if (n > first) memcpy(q.data, data + first, static_cast<size_t>(n - first));
    q.write_index.store((w + n) % ByteQueue::kSize, std::memory_order_release);
    return true;
}

int byte_queue_pop_n(ByteQueue& q, uint8_t* out, int max) {
    int n = byte_queue_count(q);
    if (n > max) n = max;
    if (n <= 0 || !out) return 0;
    int r = q.read_index.load(std::memory_order_relaxed);
    int first = ByteQueue::kSize - r < n ? ByteQueue::kSize - r : n;
    memcpy(out, q.data + r, static_cast<size_t>(first));
    if (n > first) memcpy(out + first, q.data, static_cast<size_t>(n - first));
    q.read_index.store((r + n) % ByteQueue::kSize, std::memory_order_release);
    return n;
}

// ----------------------------------------------------------------- ByteRing

void byte_ring_init(ByteRing& r, uint8_t* storage, int capacity, bool overwrite) {
    r.storage = storage;
    r.head = 0;
    r.tail = 0;
    r.full = false;
    r.capacity = capacity > 0 && storage ? capacity : 0;
    r.overwrite = overwrite;
}

int byte_ring_count(const ByteRing& r) {
    if (r.full) return r.capacity;
    int n = r.head - r.tail;
    return n < 0 ? n + r.capacity : n;
}

bool byte_ring_peek(const ByteRing& r, int offset, uint8_t* out) {
    if (offset < 0 || offset >= byte_ring_count(r)) return false;
    if (out) *out = r.storage[(r.tail + offset) % r.capacity];
    return true;
}

int byte_ring_copy(const ByteRing& r, uint8_t* dst, int length, int offset) {
    int count = byte_ring_count(r);
    if (!dst || length <= 0 || offset < 0 || offset >= count) return 0;
    int n = count - offset < length ? count - offset : length;
    int start = (r.tail + offset) % r.capacity;
    int first = r.capacity - start < n ? r.capacity - start : n;
    memcpy(dst, r.storage + start, static_cast<size_t>(first));
    if (n > first) memcpy(dst + first, r.storage, static_cast<size_t>(n - first));
    return n;
}

void byte_ring_drop(ByteRing& r, int n) {
    int count = byte_ring_count(r);
    if (n <= 0 || count == 0) return;
    if (n > count) n = count;
    r.tail = (r.tail + n) % r.capacity;
    r.full = false;
}

int byte_ring_free(const ByteRing& r) { return r.capacity - byte_ring_count(r); }

int byte_ring_write(ByteRing& r, const uint8_t* data, int n) {
    // A null pointer has nothing to append.
    if (!data || n <= 0 || n > r.capacity) return 0;
    int free_bytes = r.capacity - byte_ring_count(r);
    if (n > free_bytes) {
        if (!r.overwrite) return 0;  // the whole chunk is lost
        byte_ring_drop(r, n - free_bytes);
    }
    int first = r.capacity - r.head < n ? r.capacity - r.head : n;
    memcpy(r.storage + r.head, data, static_cast<size_t>(first));
    if (n > first) memcpy(r.storage, data + first, static_cast<size_t>(n - first));
    r.head = (r.head + n) % r.capacity;
    if (r.head == r.tail) r.full = true;
    return n;
}

// ------------------------------------------------------------------- frames

int frame_build(uint8_t* buffer, int capacity, uint8_t type, const uint8_t* payload, int n) {
    // LEN is one byte, so the payload is limited to 252 bytes whatever the buffer.
    if (!buffer || n < 0 || n > 255 - kMinLen || n + kMinFrame > capacity) return 0;
    buffer[0] = FRAME_START;
    buffer[1] = static_cast<uint8_t>(n + kMinLen);
    buffer[2] = type;
    if (n > 0 && payload && payload != buffer + 3) memmove(buffer + 3, payload, static_cast<size_t>(n));
    uint16_t crc = crc16_modbus(buffer, static_cast<size_t>(n + kMinLen));
    buffer[n + 3] = static_cast<uint8_t>(crc >> 8);
    buffer[n + 4] = static_cast<uint8_t>(crc & 0xFF);
    return n + kMinFrame;
}

namespace {

bool crc_matches(const uint8_t* bytes, int len) {
    uint16_t crc = crc16_modbus(bytes, static_cast<size_t>(len));
    uint16_t sent = static_cast<uint16_t>(bytes[len] << 8 | bytes[len + 1]);
    return crc == sent;
}

FrameStats g_stats;

// CRC-16/MODBUS is linear over GF(2): with s(k) the running state after the
// first k bytes of the ring (from any start value), the CRC of the bytes
// i .. i + n - 1 is s(i + n) ^ Z_n(s(i) ^ 0xFFFF), where Z_n feeds n zero
// bytes. A false start byte in a flood of garbage then costs a few steps
// instead of a pass over up to 255 bytes, so garbage is discarded at a
// steady rate and the frames behind it are not held up.
struct ZeroFeed {
    uint16_t column[256][16];  // Z_n of each single bit, n = 0 .. 255
    ZeroFeed() {
        for (int bit = 0; bit < 16; ++bit) {
            uint16_t v = static_cast<uint16_t>(1u << bit);
            for (int n = 0; n < 256; ++n) {
                column[n][bit] = v;
                for (int b = 0; b < 8; ++b) v = static_cast<uint16_t>((v & 1u) ? (v >> 1) ^ 0xA001 : v >> 1);
            }
        }
    }
    uint16_t apply(int n, uint16_t v) const {
        uint16_t out = 0;
        for (int bit = 0; v; ++bit, v >>= 1)
            if (v & 1u) out ^= column[n][bit];
        return out;
    }
};

const ZeroFeed& zero_feed() {
    static const ZeroFeed z;
    return z;
}

uint16_t crc_step(uint16_t crc, uint8_t byte) {
    crc ^= byte;
    for (int b = 0; b < 8; ++b) crc = static_cast<uint16_t>((crc & 1u) ? (crc >> 1) ^ 0xA001 : crc >> 1);
    return crc;
}

// Running CRC states over the bytes one extraction looks at. Positions count
// from the ring's tail at the start of the extraction; `dropped` bytes have
// left the ring since (states of later positions stay valid).
constexpr int kStatesMax = 1024;
struct RunningCrc {
    uint16_t state[kStatesMax + 1];
    int from = 0;    // first position with a state
    int filled = -1; // states known for positions from .. filled
    int dropped = 0;

    // State before the byte at position `pos` (pos <= kStatesMax).
    uint16_t at(const ByteRing& ring, int pos) {
        if (filled < from || pos < from || filled < dropped) {
            // No state yet, or none reachable: any start value will do.
            from = filled = pos;
            state[pos] = 0;
        }
        while (filled < pos) {
            uint8_t b = 0;
            byte_ring_peek(ring, filled - dropped, &b);
            state[filled + 1] = crc_step(state[filled], b);
            ++filled;
            ++g_stats.crc_bytes;
        }
        return state[pos];
    }
};

// Whether the LEN bytes from offset i (counted from the current tail) have
// the CRC `stored`.
bool window_crc_matches(const ByteRing& ring, RunningCrc& run, int i, int len, uint16_t stored) {
    const uint16_t first = run.at(ring, run.dropped + i);
    const uint16_t last = run.at(ring, run.dropped + i + len);
    return static_cast<uint16_t>(last ^ zero_feed().apply(len, static_cast<uint16_t>(first ^ 0xFFFF))) == stored;
}

}  // namespace

FrameStats frame_stats() { return g_stats; }
void frame_stats_reset() { g_stats = FrameStats{}; }

int frame_extract(ByteRing& ring, uint8_t* out, int capacity, bool scan) {
    RunningCrc run;
    auto drop = [&](int n) {
        const int before = byte_ring_count(ring);
        byte_ring_drop(ring, n);
        run.dropped += before - byte_ring_count(ring);
    };
    int i = 0;
    for (;;) {
        uint8_t b = 0;
        // Skip to the next start byte: normal mode discards, scan mode looks past.
        while (byte_ring_peek(ring, i, &b) && b != FRAME_START) {
            if (scan) {
                ++i;
            } else {
                drop(1);
            }
        }
        int count = byte_ring_count(ring);
        if (count < kMinFrame || i >= count) return 0;

        uint8_t len = 0;
        int total = 0;
        if (byte_ring_peek(ring, i + 1, &len)) total = len + 2;
        if (total == 0 || count - i < total) {
            if (!scan) return 0;  // wait for the rest of the candidate
            ++i;
            continue;
        }
        if (total > capacity) {
            drop(i + total);
            return FRAME_TOO_LONG;
        }
        // LEN below 3 has no room for a type byte: treat it as a false start.
        bool good = false;
        if (len >= kMinLen) {
            if (run.dropped + count <= kStatesMax) {
                uint8_t crc[2];
                byte_ring_copy(ring, crc, 2, i + len);
                good = window_crc_matches(ring, run, i, len, static_cast<uint16_t>(crc[0] << 8 | crc[1]));
            } else {
                byte_ring_copy(ring, out, total, i);
                g_stats.crc_bytes += len;
                good = crc_matches(out, len);
            }
        }
        if (good) {
            byte_ring_copy(ring, out, total, i);
            drop(i + total);
            return total;
        }
        if (scan) {
            ++i;
        } else {
            drop(i + 1);
            i = 0;
        }
    }
}

bool frame_check(const uint8_t* bytes, int n) {
    if (!bytes || n < kMinFrame || bytes[0] != FRAME_START) return false;
    int len = bytes[1];
    // Long form: LEN and type both 0xFF announce a 262-byte checked range.
    if (len == 0xFF && bytes[2] == 0xFF) len = 262;
    if (len < kMinLen || n < len + 2) return false;  // never read past the datagram
    return crc_matches(bytes, len);
}

int frame_queue_to_ring(ByteQueue& q, ByteRing& ring) {
    // Only what the ring can take leaves the queue: the rest waits there for
    // the next step instead of being dropped.
    uint8_t staging[kStagingSize];
    int moved = 0;
    for (;;) {
        int room = byte_ring_free(ring);
        int n = byte_queue_pop_n(q, staging, room < kStagingSize ? room : kStagingSize);
        if (n <= 0) return moved;
        if (run_settings().print_rx) log_dump("R: ", staging, n);
        byte_ring_write(ring, staging, n);
        moved += n;
    }
}

int frame_bytes_to_ring(const uint8_t* data, int n, ByteRing& ring) {
    if (!data || n <= 0) return 0;
    if (run_settings().print_rx) log_dump("R: ", data, n);
    byte_ring_write(ring, data, n);
    return n;
}

void frame_receive_pass(ByteRing& ring, FrameHandler handler, void* ctx) {
    uint8_t frame[FRAME_MAX];
    int r;
    while ((r = frame_extract(ring, frame, FRAME_MAX, false)) != 0) {
        if (r > 0 && handler) handler(frame, r, ctx);
    }
    if (byte_ring_count(ring) == 0) return;
    while ((r = frame_extract(ring, frame, FRAME_MAX, true)) != 0) {
        if (r > 0 && handler) handler(frame, r, ctx);
    }
}
