// Link frames: 0x80, LEN, type, payload, CRC-16/MODBUS big-endian.
// Also the byte queues and the receive ring between transports and dispatcher.
#pragma once
#include <atomic>
#include <cstdint>

#include "protocol/frame_types.h"

inline constexpr uint8_t FRAME_START = 0x80;
inline constexpr int FRAME_MAX = 256;          // receive frame buffer
inline constexpr int FRAME_TOO_LONG = -1;      // frame_extract: candidate did not fit

// Single-producer single-consumer byte queue between a receive thread and the
// main loop. It holds a whole full-resync answer at line rate (about 30 KB)
// twice over, so that a burst never has to be dropped; kSize - 1 bytes fit.
struct ByteQueue {
    static constexpr int kSize = 1 << 16;
    uint8_t data[kSize];
    std::atomic<int> read_index{0};
    std::atomic<int> write_index{0};
};
bool byte_queue_push(ByteQueue& q, uint8_t b);
bool byte_queue_pop(ByteQueue& q, uint8_t* b);
int byte_queue_count(const ByteQueue& q);
int byte_queue_free(const ByteQueue& q);
// All n bytes or none (false when they do not fit).
bool byte_queue_push_n(ByteQueue& q, const uint8_t* data, int n);
// Up to max bytes into out; the number taken.
int byte_queue_pop_n(ByteQueue& q, uint8_t* out, int max);

// Fixed-capacity byte ring (receive ring: 1024 bytes, overwrite off).
struct ByteRing {
    uint8_t* storage;
    int head;
    int tail;
    bool full;
    int capacity;
    bool overwrite;
};
void byte_ring_init(ByteRing& r, uint8_t* storage, int capacity, bool overwrite);
int byte_ring_count(const ByteRing& r);
bool byte_ring_peek(const ByteRing& r, int offset, uint8_t* out);
int byte_ring_copy(const ByteRing& r, uint8_t* dst, int length, int offset);
void byte_ring_drop(ByteRing& r, int n);
int byte_ring_write(ByteRing& r, const uint8_t* data, int n);  // bytes written (0 or n)
int byte_ring_free(const ByteRing& r);

// Total length n + 5, or 0 when n + 5 > capacity. The payload may already be
// in place at buffer + 3.
int frame_build(uint8_t* buffer, int capacity, uint8_t type, const uint8_t* payload, int n);
// Total length of the frame copied to out and removed from the ring; 0 when
// no complete valid frame is there; FRAME_TOO_LONG when a candidate did not fit.
int frame_extract(ByteRing& ring, uint8_t* out, int capacity, bool scan);
// Work done judging candidates: bytes fed through the CRC since the last
// reset (a flood of false start bytes must not cost a pass per byte).
struct FrameStats {
    uint64_t crc_bytes = 0;
};
FrameStats frame_stats();
void frame_stats_reset();
// Whether a single datagram of n bytes is a valid frame.
bool frame_check(const uint8_t* bytes, int n);

// Moves as many queued bytes as the ring has room for (dumped with "R: " when
// print_rx is set); the rest stays queued. Returns the number moved.
int frame_queue_to_ring(ByteQueue& q, ByteRing& ring);
// Write bytes received elsewhere (TCP) into the ring the same way.
int frame_bytes_to_ring(const uint8_t* data, int n, ByteRing& ring);

// Receive pass: normal extraction until 0, then one scan pass, dispatching
// every frame found to the callback.
using FrameHandler = void (*)(const uint8_t* frame, int length, void* ctx);
void frame_receive_pass(ByteRing& ring, FrameHandler handler, void* ctx);
