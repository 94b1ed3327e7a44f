// Frame extraction throughput: a byte stream of good and damaged frames fed
// through the 1024-byte receive ring in 320-byte chunks, as each data-center
// step does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "protocol/frame.h"

namespace {

// Measures how fast frames can be pulled out of a byte ring. A fixed-seed generator builds one
// stream of intact, altered, shortened and noise-preceded frames, the same on every run. The timed
// loop pushes that stream through the ring and runs a receive pass after each chunk, while
// count_frame bumps the counter it gets through its context pointer.
std::vector<uint8_t> make_stream(size_t target) {
    std::vector<uint8_t> s;
    uint32_t seed = 12345;
    auto rnd = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    uint8_t frame[FRAME_MAX];
    uint8_t payload[240];
    while (s.size() < target) {
        int pairs = 1 + static_cast<int>(rnd() % 60);  // up to 60 (id, value) pairs
        for (int i = 0; i < pairs * 4; ++i) payload[i] = static_cast<uint8_t>(rnd());
        int n = frame_build(frame, sizeof frame, 3, payload, pairs * 4);
        unsigned kind = rnd() % 10;
        // The offset of 3 lands past the header, and XOR with a non-zero constant is certain to
        // change the byte.
        if (kind == 7) frame[3 + rnd() % (pairs * 4)] ^= 0x5A;  // damaged payload
        if (kind == 8) n -= 1 + static_cast<int>(rnd() % 4);    // cut short
        if (kind == 9) {                                          // line noise
            for (int i = 0; i < 3; ++i) s.push_back(static_cast<uint8_t>(rnd() | 1));
        }
        s.insert(s.end(), frame, frame + n);
    }
    return s;
}

void count_frame(const uint8_t*, int, void* ctx) { ++*static_cast<int64_t*>(ctx); }

void BM_FrameExtract(benchmark::State& state) {
    const std::vector<uint8_t> stream = make_stream(static_cast<size_t>(state.range(0)));
    uint8_t storage[1024];
    ByteRing ring;
    int64_t frames = 0;
    for (auto _ : state) {
        // Setting the ring up again each iteration keeps a partial frame at the stream's end from
        // carrying over into the next one.
        byte_ring_init(ring, storage, sizeof storage, false);
        for (size_t off = 0; off < stream.size(); off += 320) {
            int n = static_cast<int>(stream.size() - off < 320 ? stream.size() - off : 320);
            frame_bytes_to_ring(stream.data() + off, n, ring);
            frame_receive_pass(ring, count_frame, &frames);
        }
        benchmark::DoNotOptimize(frames);
    }
    // Uses the real stream length, since the last frame can run past the requested target.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameExtract)->Arg(64 * 1024);

}  // namespace
