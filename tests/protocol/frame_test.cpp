/*
 * Checks the path of received bytes from queue to ring to whole frames, and the building of frames
 * for sending. Bytes enter a ByteQueue or come directly, move into a ByteRing, and are cut into
 * frames by frame_extract, which either waits at an incomplete candidate or, in scan mode, looks
 * past it. frame_receive_pass combines both modes and hands each frame to a callback. Fixtures
 * give each ring test fresh storage, while the clock, log sink, run settings and frame statistics
 * are shared globals that a test must set or reset itself. A plain reference extractor serves as
 * the yardstick for the fast one.
 */
#include "protocol/frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/crc16.h"
#include "core/log.h"
#include "core/run_settings.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Start 80, LEN 05, type 06, two payload bytes, then the CRC 13C5 with its high byte first. LEN
// counts the bytes before the CRC, itself and the start included, so a frame is LEN + 2 bytes
// long: 5 + 2 = 7 here.
const Bytes kPing = {0x80, 0x05, 0x06, 0x00, 0x00, 0x13, 0xC5};

// A receive ring as the data center keeps it.
struct RingFixture : ::testing::Test {
    uint8_t storage[1024];
    ByteRing ring;
    uint8_t out[FRAME_MAX];
    // The last argument chooses what a full ring does: false refuses the write, true drops the
    // oldest bytes.
    void SetUp() override { byte_ring_init(ring, storage, sizeof storage, false); }
    // A failed ASSERT only leaves this helper, so the calling test runs on with the failure
    // recorded.
    void put(const Bytes& b) { ASSERT_EQ(byte_ring_write(ring, b.data(), static_cast<int>(b.size())), static_cast<int>(b.size())); }
    Bytes got(int n) { return Bytes(out, out + n); }
};

// Payloads must stay at 251 bytes or fewer: a frame adds 5 bytes and the buffer holds 256. A
// larger payload makes frame_build return 0 and this return an empty vector.
Bytes build(uint8_t type, const Bytes& payload) {
    uint8_t buf[FRAME_MAX];
    int n = frame_build(buf, sizeof buf, type, payload.data(), static_cast<int>(payload.size()));
    return Bytes(buf, buf + n);
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes r;
    for (const Bytes& p : parts) r.insert(r.end(), p.begin(), p.end());
    return r;
}

}  // namespace

// ------------------------------------------------------------- frame_build

TEST(FrameBuild, PingMatchesKnownBytes) {
    EXPECT_EQ(build(6, {0x00, 0x00}), kPing);
}

// A frame costs 5 bytes beyond its payload, so 251 is the most that fits in 256, with LEN = 251 +
// 3 = 254. An empty payload is still a frame of 5 bytes, and a buffer of 4 or a negative length
// gives 0.
TEST(FrameBuild, LengthLimits) {
    uint8_t buf[FRAME_MAX];
    uint8_t payload[252] = {};
    EXPECT_EQ(frame_build(buf, 256, 3, payload, 252), 0);  // 257 > 256
    EXPECT_EQ(frame_build(buf, 256, 3, payload, 251), 256);
    EXPECT_EQ(buf[1], 254);
    EXPECT_TRUE(frame_check(buf, 256));
    EXPECT_EQ(frame_build(buf, 256, 3, payload, 0), 5);
    EXPECT_EQ(buf[1], 3);
    EXPECT_EQ(frame_build(buf, 4, 3, payload, 0), 0);
    EXPECT_EQ(frame_build(buf, 256, 3, payload, -1), 0);
}

// The buffer has room to spare here, so the one-byte LEN is what limits the size: 252 + 3 = 255
// still fits, while 253 would need 256 and wrap to 0.
TEST(FrameBuild, PayloadOver252NeverOverflowsLen) {
    std::vector<uint8_t> big(600);
    std::vector<uint8_t> buf(1024);
    EXPECT_EQ(frame_build(buf.data(), 1024, 3, big.data(), 253), 0);
    EXPECT_EQ(frame_build(buf.data(), 1024, 3, big.data(), 252), 257);
    EXPECT_EQ(buf[1], 255);
}

// The payload already lies at offset 3, where the frame wants it, so source and destination are
// the same memory. The header and CRC must go around it without disturbing it.
TEST(FrameBuild, PayloadAlreadyInPlace) {
    uint8_t buf[16] = {0, 0, 0, 0x12, 0x34, 0x00, 0x07};
    ASSERT_EQ(frame_build(buf, sizeof buf, 3, buf + 3, 4), 9);
    EXPECT_EQ(Bytes(buf, buf + 9), build(3, {0x12, 0x34, 0x00, 0x07}));
}

// ------------------------------------------------------------- frame_check

TEST(FrameCheck, Cases) {
    Bytes ping = kPing;
    Bytes flipped = kPing;
    flipped[4] ^= 0x01;
    Bytes bad_start = kPing;
    bad_start[0] = 0x81;
    Bytes with_tail = cat({kPing, {0xAA, 0xBB}});
    Bytes long_len = kPing;
    // LEN 0x40 is 64, so the frame would take 66 bytes where 7 are given; the check has to compare
    // lengths before it reads a CRC at offset 64.
    long_len[1] = 0x40;  // claims far more bytes than the datagram holds
    Bytes long_form = {0x80, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};
    struct Case {
        const char* name;
        Bytes bytes;
        int n;
        bool valid;
    } cases[] = {
        {"ping", ping, 7, true},
        {"trailing bytes ignored", with_tail, 9, true},
        {"flipped payload", flipped, 7, false},
        {"wrong start", bad_start, 7, false},
        {"truncated", ping, 6, false},
        {"LEN beyond datagram", long_len, 7, false},
        {"long form cannot fit", long_form, 7, false},
        {"too short", ping, 4, false},
    };
    // The length passed is n, not the vector's size: "truncated" and "too short" use an intact
    // ping and merely claim fewer bytes. Five bytes are the least a frame can have.
    for (const Case& c : cases) EXPECT_EQ(frame_check(c.bytes.data(), c.n), c.valid) << c.name;
    EXPECT_FALSE(frame_check(nullptr, 7));
}

// Read as an ordinary LEN of 255, the CRC would sit at offset 255, which holds filler here. With
// both length bytes at FF it is found at 262 instead, so 264 bytes are needed and 263 lack its
// last byte.
TEST(FrameCheck, LongFormChecksCrcAt262) {
    std::vector<uint8_t> f(264, 0x5A);
    f[0] = 0x80;
    f[1] = 0xFF;
    f[2] = 0xFF;
    // CRC over 262 bytes, big-endian at offset 262.
    uint16_t crc = crc16_modbus(f.data(), 262);
    f[262] = static_cast<uint8_t>(crc >> 8);
    f[263] = static_cast<uint8_t>(crc);
    EXPECT_TRUE(frame_check(f.data(), 264));
    EXPECT_FALSE(frame_check(f.data(), 263));
}

// ----------------------------------------------------------- frame_extract

TEST_F(RingFixture, PingFrame) {
    put(kPing);
    ASSERT_EQ(frame_extract(ring, out, FRAME_MAX, false), 7);
    EXPECT_EQ(got(7), kPing);
    EXPECT_EQ(out[2], 6);
    EXPECT_EQ(byte_ring_count(ring), 0);
}

TEST_F(RingFixture, GarbageBeforeFrameIsDropped) {
    put(cat({{0x12, 0x34}, kPing}));
    ASSERT_EQ(frame_extract(ring, out, FRAME_MAX, false), 7);
    EXPECT_EQ(got(7), kPing);
    EXPECT_EQ(byte_ring_count(ring), 0);
}

TEST_F(RingFixture, SplitFrameReturnedAfterLastByte) {
    put(Bytes(kPing.begin(), kPing.begin() + 4));
    // LEN asks for 7 bytes and only 4 are there. Normal mode must leave them in place, or the rest
    // could not complete the frame later.
    EXPECT_EQ(frame_extract(ring, out, FRAME_MAX, false), 0);
    EXPECT_EQ(byte_ring_count(ring), 4);  // waits, nothing consumed
    put(Bytes(kPing.begin() + 4, kPing.end()));
    ASSERT_EQ(frame_extract(ring, out, FRAME_MAX, false), 7);
    EXPECT_EQ(got(7), kPing);
}

TEST_F(RingFixture, IncompleteCandidateNormalWaitsScanFinds) {
    put(cat({{0x80, 0x40}, kPing}));
    // LEN 0x40 claims 66 bytes while the ring holds 9, so normal mode waits although a whole ping
    // follows. Scan mode steps over that start, finds the ping at offset 2 and drops 2 + 7 = 9
    // bytes.
    EXPECT_EQ(frame_extract(ring, out, FRAME_MAX, false), 0);
    EXPECT_EQ(byte_ring_count(ring), 9);
    ASSERT_EQ(frame_extract(ring, out, FRAME_MAX, true), 7);
    EXPECT_EQ(got(7), kPing);
    EXPECT_EQ(byte_ring_count(ring), 0);  // the two bytes before it went too
}

TEST_F(RingFixture, FlippedPayloadByteDiscardedNormalGoesOn) {
    Bytes bad = kPing;
    // The start and LEN stay right, so the candidate is complete and only its CRC fails. Normal
    // mode then drops the start byte and searches on; the damaged ping's other bytes contain no
    // 80, so the next start is the good frame's.
    bad[4] ^= 0x10;
    Bytes good = build(3, {0x00, 0x01, 0x00, 0x02});
    put(cat({bad, good}));
    ASSERT_EQ(frame_extract(ring, out, FRAME_MAX, false), static_cast<int>(good.size()));
    EXPECT_EQ(got(static_cast<int>(good.size())), good);
    EXPECT_EQ(byte_ring_count(ring), 0);
}

TEST_F(RingFixture, FlippedPayloadScanKeepsLookingPastIt) {
    Bytes bad = kPing;
    bad[3] ^= 0x01;
    put(cat({{0x80, 0x40}, bad, kPing}));
    // The cut candidate at offset 0 stops normal mode. Scan passes it, then the damaged ping at
    // offset 2, and takes the ping at offset 9, so 9 + 7 = 16 bytes leave the ring at once.
    EXPECT_EQ(frame_extract(ring, out, FRAME_MAX, false), 0);
    ASSERT_EQ(frame_extract(ring, out, FRAME_MAX, true), 7);
    EXPECT_EQ(got(7), kPing);
    EXPECT_EQ(byte_ring_count(ring), 0);
}

TEST_F(RingFixture, Len255IsTooLongAndDiscarded) {
    Bytes big(257, 0x00);
    big[0] = 0x80;
    big[1] = 0xFF;
    put(cat({big, kPing}));
    // LEN 255 means 257 bytes, one more than the output holds. The candidate is dropped whole
    // rather than byte by byte, and the code returned differs from 0, so a caller can tell "go on"
    // from "wait".
    EXPECT_EQ(frame_extract(ring, out, FRAME_MAX, false), FRAME_TOO_LONG);
    EXPECT_EQ(byte_ring_count(ring), 7);
    EXPECT_EQ(frame_extract(ring, out, FRAME_MAX, false), 7);
}

TEST_F(RingFixture, LenBelowThreeIsNoFrame) {
    // 80 01 crc(80): a CRC that matches over one byte, but no room for a type.
    uint8_t start = 0x80;
    uint16_t crc = crc16_modbus(&start, 1);
    // The fifth byte brings the count to the minimum for a look at the candidate; with four bytes
    // the call would just wait and the LEN check would not be reached.
    put({0x80, 0x01, static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc), 0x00});
    put(kPing);
    ASSERT_EQ(frame_extract(ring, out, FRAME_MAX, false), 7);
    EXPECT_EQ(got(7), kPing);
}

// Five bytes are the shortest frame, one without payload. Below that both modes return 0 and
// consume nothing, even with a start at the front.
TEST_F(RingFixture, FewerThanFiveBytesWait) {
    put({0x80, 0x05, 0x06, 0x00});
    EXPECT_EQ(frame_extract(ring, out, FRAME_MAX, false), 0);
    EXPECT_EQ(frame_extract(ring, out, FRAME_MAX, true), 0);
    EXPECT_EQ(byte_ring_count(ring), 4);
}

TEST_F(RingFixture, FrameAcrossRingWrap) {
    Bytes filler(1020, 0x11);
    put(filler);
    byte_ring_drop(ring, 1020);
    // The first four bytes fill the end of the storage and 00 13 C5 lands at its beginning, so
    // both the copy and the CRC have to follow the wrap.
    put(kPing);  // starts at 1020, wraps after four bytes
    ASSERT_EQ(frame_extract(ring, out, FRAME_MAX, false), 7);
    EXPECT_EQ(got(7), kPing);
}

// --------------------------------------------------------- receive pass

namespace {
struct Seen {
    std::vector<Bytes> frames;
};
// ctx carries the Seen through the plain function pointer. The bytes are copied, so a recorded
// frame does not depend on the buffer the callback was given.
void record(const uint8_t* f, int n, void* ctx) { static_cast<Seen*>(ctx)->frames.emplace_back(f, f + n); }
}  // namespace

TEST_F(RingFixture, ReceivePassNormalThenOneScan) {
    Bytes a = build(3, {0x00, 0x01, 0x00, 0x05});
    Bytes b = build(6, {0x00, 0x02, 0x00, 0x06});
    Bytes big(257, 0x00);
    big[0] = 0x80;
    big[1] = 0xFF;
    // garbage, a, too long, ping, an incomplete candidate, b
    put(cat({{0x01, 0x02}, a, big, kPing, {0x80, 0x30}, b}));
    Seen seen;
    frame_receive_pass(ring, record, &seen);
    ASSERT_EQ(seen.frames.size(), 3u);
    EXPECT_EQ(seen.frames[0], a);
    EXPECT_EQ(seen.frames[1], kPing);
    EXPECT_EQ(seen.frames[2], b);
    EXPECT_EQ(byte_ring_count(ring), 0);
}

// The scan at the end of a pass must not eat a frame that is merely late: the five bytes stay and
// the next pass completes them with the last two.
TEST_F(RingFixture, ReceivePassLeavesIncompleteTail) {
    put(cat({kPing, Bytes(kPing.begin(), kPing.begin() + 5)}));
    Seen seen;
    frame_receive_pass(ring, record, &seen);
    EXPECT_EQ(seen.frames.size(), 1u);
    EXPECT_EQ(byte_ring_count(ring), 5);
    put(Bytes(kPing.begin() + 5, kPing.end()));
    frame_receive_pass(ring, record, &seen);
    EXPECT_EQ(seen.frames.size(), 2u);
}

// ------------------------------------------------------------ ByteQueue

TEST(ByteQueue, FullOneBelowItsSize) {
    // Being static, the queue starts out zeroed, with no init call, and takes no stack space.
    static ByteQueue q;
    // The queue refuses its last slot: it is full at kSize - 1 bytes, unlike ByteRing, which fills
    // its whole storage and keeps a full flag.
    constexpr int kMax = ByteQueue::kSize - 1;
    for (int i = 0; i < kMax; ++i) ASSERT_TRUE(byte_queue_push(q, static_cast<uint8_t>(i)));
    EXPECT_EQ(byte_queue_count(q), kMax);
    EXPECT_EQ(byte_queue_free(q), 0);
    EXPECT_FALSE(byte_queue_push(q, 0xEE));
    uint8_t b;
    ASSERT_TRUE(byte_queue_pop(q, &b));
    EXPECT_EQ(b, 0);
    EXPECT_TRUE(byte_queue_push(q, 0xEE));  // wraps to the first slot
    EXPECT_EQ(byte_queue_count(q), kMax);
    for (int i = 1; i < kMax; ++i) {
        ASSERT_TRUE(byte_queue_pop(q, &b));
        ASSERT_EQ(b, static_cast<uint8_t>(i));
    }
    ASSERT_TRUE(byte_queue_pop(q, &b));
    EXPECT_EQ(b, 0xEE);
    EXPECT_FALSE(byte_queue_pop(q, &b));
    EXPECT_EQ(byte_queue_count(q), 0);
}

TEST(ByteQueue, ChunksGoInWholeOrNotAtAllAndWrap) {
    static ByteQueue q;
    Bytes big(ByteQueue::kSize - 100, 7);
    ASSERT_TRUE(byte_queue_push_n(q, big.data(), static_cast<int>(big.size())));
    Bytes chunk(200);
    for (int i = 0; i < 200; ++i) chunk[i] = static_cast<uint8_t>(i);
    EXPECT_FALSE(byte_queue_push_n(q, chunk.data(), 200));  // 99 free: nothing goes in
    EXPECT_EQ(byte_queue_count(q), ByteQueue::kSize - 100);
    Bytes out(ByteQueue::kSize);
    // Leaves 50 old bytes. The next 200 start 100 slots before the end, so half go there and half
    // to the beginning, and the two pops below must return the 50 old bytes before the chunk.
    EXPECT_EQ(byte_queue_pop_n(q, out.data(), ByteQueue::kSize - 150), ByteQueue::kSize - 150);
    ASSERT_TRUE(byte_queue_push_n(q, chunk.data(), 200));  // wraps around the end
    EXPECT_EQ(byte_queue_pop_n(q, out.data(), 50), 50);
    EXPECT_EQ(byte_queue_pop_n(q, out.data(), 1000), 200);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 200), chunk);
}

// The manual clock makes the timestamp in the dump predictable. Clock, settings and log sink are
// global, so the end of the test puts them back for the tests that follow.
TEST(ByteQueue, ToRingMovesWhatTheRingTakesAndDumps) {
    clock_set_manual(true);
    clock_set_ms(4242);
    run_settings_reset();
    run_settings().print_rx = 1;
    // Static so that the sink can write to it without a capture; it is cleared because a static
    // keeps its text if the test is repeated.
    static std::string log;
    log.clear();
    log_set_sink([](const std::string& s) { log += s; });

    static ByteQueue q;
    uint8_t storage[1024];
    ByteRing ring;
    byte_ring_init(ring, storage, sizeof storage, false);
    // An empty queue moves nothing and writes no dump line, even with print_rx on.
    EXPECT_EQ(frame_queue_to_ring(q, ring), 0);
    EXPECT_TRUE(log.empty());
    for (int i = 0; i < 1500; ++i) byte_queue_push(q, static_cast<uint8_t>(i));
    EXPECT_EQ(frame_queue_to_ring(q, ring), 1024);
    EXPECT_EQ(byte_queue_count(q), 476);  // the rest waits, nothing is lost
    EXPECT_EQ(byte_ring_count(ring), 1024);
    // The dump is hex without spaces. The pushed values count up modulo 256, so the 1024 bytes
    // moved begin 00 01 02 and end FE FF.
    EXPECT_EQ(log.rfind("R: 000102", 0), 0u);
    EXPECT_NE(log.find("FEFF ts: 4242\n"), std::string::npos);
    log.clear();
    run_settings().print_rx = 0;
    byte_ring_drop(ring, 300);
    // Only the 300 bytes just freed can be filled, so 476 - 300 = 176 remain queued. The next byte
    // out is number 1024 + 300 = 1324, which shows that none was skipped or repeated.
    EXPECT_EQ(frame_queue_to_ring(q, ring), 300);
    EXPECT_EQ(byte_queue_count(q), 176);
    EXPECT_TRUE(log.empty());
    uint8_t b = 0;
    ASSERT_TRUE(byte_queue_pop(q, &b));
    EXPECT_EQ(b, static_cast<uint8_t>(1324));  // in order

    log_set_sink(nullptr);
    run_settings_reset();
    clock_set_manual(false);
}

TEST(ByteQueue, BytesToRing) {
    uint8_t storage[1024];
    ByteRing ring;
    byte_ring_init(ring, storage, sizeof storage, false);
    EXPECT_EQ(frame_bytes_to_ring(kPing.data(), 7, ring), 7);
    EXPECT_EQ(frame_bytes_to_ring(kPing.data(), 0, ring), 0);
    EXPECT_EQ(byte_ring_count(ring), 7);
}

// ------------------------------------------------------------- ByteRing

struct SmallRing : ::testing::Test {
    uint8_t storage[8];
    ByteRing r;
    void SetUp() override { byte_ring_init(r, storage, 8, false); }
};

// After the drop, 5 and 6 remain at the end of the 8 slots; 7 and 8 go to positions 6 and 7, and
// 9, 10, 11 to the beginning. Indexes for peek and copy count from the oldest byte, so 0 is 5 and
// 6 is 11, wherever they are stored.
TEST_F(SmallRing, WrapPeekCopyDrop) {
    const uint8_t a[] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(byte_ring_write(r, a, 6), 6);
    byte_ring_drop(r, 4);
    const uint8_t b[] = {7, 8, 9, 10, 11};
    ASSERT_EQ(byte_ring_write(r, b, 5), 5);  // wraps
    EXPECT_EQ(byte_ring_count(r), 7);
    uint8_t v = 0;
    ASSERT_TRUE(byte_ring_peek(r, 0, &v));
    EXPECT_EQ(v, 5);
    ASSERT_TRUE(byte_ring_peek(r, 6, &v));
    EXPECT_EQ(v, 11);
    EXPECT_FALSE(byte_ring_peek(r, 7, &v));
    EXPECT_FALSE(byte_ring_peek(r, -1, &v));

    uint8_t dst[16] = {};
    // The arguments are the room in dst and then the offset of the first byte. The result is the
    // smaller of that room and what lies beyond the offset, so offset 7 with 7 bytes stored gives
    // 0.
    EXPECT_EQ(byte_ring_copy(r, dst, 16, 1), 6);
    EXPECT_EQ(Bytes(dst, dst + 6), (Bytes{6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(byte_ring_copy(r, dst, 2, 3), 2);
    EXPECT_EQ(dst[0], 8);
    EXPECT_EQ(dst[1], 9);
    EXPECT_EQ(byte_ring_copy(r, dst, 4, 7), 0);
    EXPECT_EQ(byte_ring_count(r), 7);  // copy does not consume

    // Zero and negative counts do nothing, and a count above the content empties the ring without
    // moving past its end.
    byte_ring_drop(r, 0);
    byte_ring_drop(r, -3);
    EXPECT_EQ(byte_ring_count(r), 7);
    byte_ring_drop(r, 100);
    EXPECT_EQ(byte_ring_count(r), 0);
    byte_ring_drop(r, 1);
    EXPECT_EQ(byte_ring_count(r), 0);
    EXPECT_EQ(byte_ring_copy(r, dst, 4, 0), 0);
}

// A write that does not fit leaves the ring as it was, so no half message gets in. All 8 slots can
// be used; the full flag tells a full ring from an empty one and must go off with the first drop.
TEST_F(SmallRing, FullAndAllOrNothing) {
    const uint8_t a[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(byte_ring_write(r, a, 9), 0);  // more than the capacity
    EXPECT_EQ(byte_ring_write(r, a, 0), 0);
    EXPECT_EQ(byte_ring_write(r, nullptr, 3), 0);
    EXPECT_EQ(byte_ring_write(r, a, 5), 5);
    EXPECT_EQ(byte_ring_write(r, a, 4), 0);  // only 3 free: nothing written
    EXPECT_EQ(byte_ring_count(r), 5);
    EXPECT_EQ(byte_ring_write(r, a, 3), 3);
    EXPECT_TRUE(r.full);
    EXPECT_EQ(byte_ring_count(r), 8);
    EXPECT_EQ(byte_ring_write(r, a, 1), 0);
    byte_ring_drop(r, 1);
    EXPECT_FALSE(r.full);
    EXPECT_EQ(byte_ring_count(r), 7);
}

TEST(ByteRingOverwrite, DropsOldestToMakeRoom) {
    uint8_t storage[8];
    ByteRing r;
    byte_ring_init(r, storage, 8, true);
    const uint8_t a[] = {1, 2, 3, 4, 5, 6};
    const uint8_t b[] = {7, 8, 9, 10};
    ASSERT_EQ(byte_ring_write(r, a, 6), 6);
    // Two slots are free and four are needed, so the two oldest bytes, 1 and 2, make way.
    ASSERT_EQ(byte_ring_write(r, b, 4), 4);
    EXPECT_EQ(byte_ring_count(r), 8);
    uint8_t dst[8];
    ASSERT_EQ(byte_ring_copy(r, dst, 8, 0), 8);
    EXPECT_EQ(Bytes(dst, dst + 8), (Bytes{3, 4, 5, 6, 7, 8, 9, 10}));
    const uint8_t c[] = {20, 21, 22, 23, 24, 25, 26, 27};
    ASSERT_EQ(byte_ring_write(r, c, 8), 8);  // a whole ring's worth replaces everything
    ASSERT_EQ(byte_ring_copy(r, dst, 8, 0), 8);
    EXPECT_EQ(Bytes(dst, dst + 8), Bytes(c, c + 8));
}

// A long stream of intact, damaged and cut frames with noise between them,
// fed in 320-byte chunks: every intact frame comes out once, in order.
TEST_F(RingFixture, MixedStreamDeliversEveryIntactFrame) {
    // A fixed seed with its own generator gives the same stream on each run and platform.
    uint32_t seed = 99;
    auto rnd = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    Bytes stream;
    std::vector<Bytes> intact;
    for (int f = 0; f < 400; ++f) {
        // Payloads run from 4 to 240 bytes, so the frames stay within 9 to 245 and none is refused
        // for its size.
        Bytes payload(4 * (1 + rnd() % 60));
        for (uint8_t& b : payload) b = static_cast<uint8_t>(rnd());
        Bytes frame = build(3, payload);
        switch (rnd() % 6) {
            case 0:
                // Only payload bytes are hit, so start and LEN stay right and the CRC alone must
                // expose the damage. XOR with a nonzero value is sure to change the byte.
                frame[3 + rnd() % payload.size()] ^= 0x21;  // damaged
                break;
            case 1:
                // Takes 1 to 3 bytes off the end. LEN is unchanged and now reaches into the next
                // frame, so that frame survives only if a failed candidate costs just its start
                // byte.
                frame.resize(frame.size() - 1 - rnd() % 3);  // cut short
                break;
            case 2:
                // Setting the lowest bit keeps the noise odd, so it cannot contain the start byte
                // 80.
                for (int i = 0; i < 5; ++i) stream.push_back(static_cast<uint8_t>(rnd() | 1));  // noise
                intact.push_back(frame);
                break;
            default:
                intact.push_back(frame);
        }
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    // If the last frame was cut, it lacks at most 3 bytes; the 7 of this ping complete that
    // candidate, so it fails its CRC instead of waiting forever.
    stream.insert(stream.end(), kPing.begin(), kPing.end());
    intact.push_back(kPing);

    Seen seen;
    for (size_t off = 0; off < stream.size(); off += 320) {
        int n = static_cast<int>(std::min<size_t>(320, stream.size() - off));
        // A waiting candidate is at most 256 bytes, one short of the 257 that LEN 255 claims. With
        // a chunk of 320 that is 576, well within the 1024 of the ring.
        ASSERT_EQ(frame_bytes_to_ring(stream.data() + off, n, ring), n);
        ASSERT_LE(byte_ring_count(ring), 1024);
        frame_receive_pass(ring, record, &seen);
    }
    EXPECT_EQ(seen.frames, intact);
    EXPECT_EQ(byte_ring_count(ring), 0);
}

namespace {

// The extraction as first written: every candidate copied out and its CRC
// computed over the whole frame. The fast path must agree with it exactly.
int reference_extract(ByteRing& ring, uint8_t* out, int capacity, bool scan) {
    // Offset of the candidate from the oldest byte. In normal mode it stays 0, since whatever
    // precedes a start is dropped; in scan mode it moves on while the ring stays untouched until a
    // frame is found.
    int i = 0;
    for (;;) {
        uint8_t b = 0;
        while (byte_ring_peek(ring, i, &b) && b != FRAME_START) {
            if (scan) ++i;
            else byte_ring_drop(ring, 1);
        }
        const int count = byte_ring_count(ring);
        if (count < 5 || i >= count) return 0;
        uint8_t len = 0;
        int total = 0;
        // If the LEN byte has not arrived, total stays 0 and the candidate counts as incomplete.
        if (byte_ring_peek(ring, i + 1, &len)) total = len + 2;
        if (total == 0 || count - i < total) {
            if (!scan) return 0;
            ++i;
            continue;
        }
        // Comes before the copy, which would otherwise overrun out. The bytes are known to be in
        // the ring by now, so the whole candidate can be dropped.
        if (total > capacity) {
            byte_ring_drop(ring, i + total);
            return FRAME_TOO_LONG;
        }
        byte_ring_copy(ring, out, total, i);
        // LEN must cover start, LEN and type before the CRC means anything: 80 01 with a matching
        // CRC over one byte is still no frame.
        if (len >= 3 && crc16_modbus(out, len) == static_cast<uint16_t>(out[len] << 8 | out[len + 1])) {
            byte_ring_drop(ring, i + total);
            return total;
        }
        if (scan) {
            ++i;
        } else {
            // Drops just the false start, not the length it claimed, because a real frame may
            // begin inside those bytes.
            byte_ring_drop(ring, i + 1);
            i = 0;
        }
    }
}

// Malformed frames: start bytes everywhere, lengths that claim whole frames.
Bytes flood(uint32_t& seed, int n) {
    Bytes g(static_cast<size_t>(n));
    for (auto& b : g) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t r = seed >> 16;
        // About a third of the bytes are starts, so a start is often followed by another 80, which
        // read as LEN claims 130 bytes.
        b = (r % 3 == 0) ? 0x80 : static_cast<uint8_t>(r >> 3);
    }
    return g;
}

}  // namespace

TEST(FrameFlood, FastCheckAgreesWithTheWholeFrameCrc) {
    uint32_t seed = 7;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        Bytes stream;
        for (int k = 0; k < 6; ++k) {
            Bytes g = flood(seed, static_cast<int>(seed % 300));
            stream.insert(stream.end(), g.begin(), g.end());
            Bytes f = build(static_cast<uint8_t>(seed % 120), Bytes(seed % 60, static_cast<uint8_t>(k)));
            stream.insert(stream.end(), f.begin(), f.end());
        }
        // Cut to the size of the ring, since a longer write would be refused whole. The cut may
        // fall inside a frame, which adds incomplete candidates at the end.
        stream.resize(std::min<size_t>(stream.size(), 1024));
        const int start = static_cast<int>(seed % 1024);  // anywhere in the ring, wrapping
        uint8_t sa[1024], sb[1024];
        ByteRing a, b;
        byte_ring_init(a, sa, sizeof sa, false);
        byte_ring_init(b, sb, sizeof sb, false);
        for (ByteRing* r : {&a, &b}) {
            Bytes skip(static_cast<size_t>(start), 0);
            // Writing and dropping start bytes moves both rings' positions there, so the same
            // stream wraps at a different place from round to round.
            if (start) byte_ring_write(*r, skip.data(), start);
            byte_ring_drop(*r, start);
            byte_ring_write(*r, stream.data(), static_cast<int>(stream.size()));
        }
        // Each mode runs until it returns 0. The second normal and scan runs start from whatever
        // the first scan left behind.
        for (bool scan : {false, true, false, true}) {
            for (;;) {
                uint8_t oa[FRAME_MAX], ob[FRAME_MAX];
                const int ra = frame_extract(a, oa, FRAME_MAX, scan);
                const int rb = reference_extract(b, ob, FRAME_MAX, scan);
                ASSERT_EQ(ra, rb);
                // Equal results are not enough: both must also have consumed the same number of
                // bytes, or the next call would start at different places.
                ASSERT_EQ(byte_ring_count(a), byte_ring_count(b));
                if (ra > 0) {
                    ASSERT_EQ(Bytes(oa, oa + ra), Bytes(ob, ob + rb));
                }
                if (ra == 0) break;
            }
        }
    }
}

TEST(FrameFlood, FalseStartsCostAStepEachNotAPassOverTheirFrame) {
    // 256 KB of bytes that all look like starts of 130-byte frames, then a
    // valid frame: the garbage goes at a few CRC steps per byte.
    uint8_t storage[1024];
    ByteRing ring;
    byte_ring_init(ring, storage, sizeof storage, false);
    Bytes stream(256 * 1024, 0x80);
    const Bytes good = build(6, {0x00, 0x01, 0x00, 0x02});
    stream.insert(stream.end(), good.begin(), good.end());
    // The counters are global, so what earlier tests added must go before this one measures.
    frame_stats_reset();
    Seen seen;
    size_t at = 0;
    while (at < stream.size()) {
        const int n = std::min<int>(byte_ring_free(ring), static_cast<int>(stream.size() - at));
        // Each pass has to free some room, even when nearly all of the ring is false starts;
        // otherwise this loop would not end.
        ASSERT_GT(n, 0);
        ASSERT_EQ(byte_ring_write(ring, stream.data() + at, n), n);
        at += static_cast<size_t>(n);
        frame_receive_pass(ring, record, &seen);
    }
    ASSERT_EQ(seen.frames.size(), 1u);
    EXPECT_EQ(seen.frames[0], good);
    // A full CRC over the 128 bytes each false start claims would come to about 33.5 million bytes
    // for the 262144 starts. The limit here is about 1.05 million.
    EXPECT_LE(frame_stats().crc_bytes, 4u * stream.size());
}
