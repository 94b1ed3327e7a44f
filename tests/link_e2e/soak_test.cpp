// Soak: the link against quvar32-sim over loopback UDP with every fault of
// the virtual mixer switched on (lost frames both ways, frames sent twice,
// garbage with false start bytes between frames, a 300 ms stall), while both
// sides change values, names and scene names. Bounded in time. At the end,
// after a resync, the program's table, names and scene names must equal the
// mixer's. The figures go to stdout.
#include <cstdio>
#include <string>

#include "e2e_fixture.h"

namespace {

constexpr uint32_t kInitialReadMs = 20000;
constexpr uint32_t kChurnMs = 12000;
constexpr uint32_t kStallAtMs = 5000;
constexpr uint32_t kStallMs = 300;
constexpr uint32_t kQuietMs = 5000;
constexpr uint32_t kConvergeMs = 20000;
constexpr int kMaxRounds = 5;

// Counts the valid frames in the byte stream the program received, from the
// "R: " dump of the transport (the same bytes that go into the receive ring).
struct RxCounter {
    uint8_t storage[4096];
    ByteRing ring;
    uint64_t bytes = 0;
    uint64_t frames = 0;
};

RxCounter& rx() {
    static RxCounter c;
    return c;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void count_rx(const std::string& line) {
    if (line.compare(0, 3, "R: ") != 0) return;
    RxCounter& c = rx();
    uint8_t chunk[1024];
    int n = 0;
    for (size_t i = 3; i + 1 < line.size() && n < static_cast<int>(sizeof chunk); i += 2) {
        int hi = hex_digit(line[i]);
        int lo = hex_digit(line[i + 1]);
        if (hi < 0 || lo < 0) break;
        chunk[n++] = static_cast<uint8_t>(hi << 4 | lo);
    }
    c.bytes += static_cast<uint64_t>(n);
    byte_ring_write(c.ring, chunk, n);
    frame_receive_pass(c.ring, [](const uint8_t*, int, void*) { ++rx().frames; }, nullptr);
}

// Small deterministic generator for the changes made during the soak.
struct Lcg {
    uint32_t x;
    uint32_t next() {
        x = x * 1664525u + 1013904223u;
        return x >> 8;
    }
};

// Identifiers both sides change: ordinary values, no meter words, no
// identifiers with side effects (scene number, lock, status, factory reset).
ParamId plain_id(Lcg& g) {
    for (;;) {
        ParamId id = static_cast<ParamId>(200 + g.next() % 4700);
        if (!param_is_meter_word(id) && id != 4927) return id;
    }
}

class SoakTest : public E2eTest {
protected:
    int name_mismatches() {
        int bad = 0;
        char name[32];
        for (int slot = 0; slot < NAME_SLOT_COUNT; ++slot) {
            sim_name_get(sim, slot, name);
            bad += strcmp(name_get(slot), name) != 0;
        }
        return bad;
    }
    int scene_name_mismatches() {
        int bad = 0;
        char name[32];
        for (int n = 1; n <= SCENE_COUNT; ++n) {
            sim_scene_name_get(sim, n, name);
            bad += strcmp(scene_name_get(n), name) != 0;
        }
        return bad;
    }
    static bool reads_done() {
        const ParamTable& t = param_table();
        return !t.read_set.pending && !t.name_read.pending && !t.scene_name_read.pending &&
               t.read_finished_announced;
    }
    static bool writes_done() {
        const ParamTable& t = param_table();
        return !t.write_set.pending && !t.name_write.pending && !t.scene_name_write.pending;
    }
};

TEST_F(SoakTest, FaultyLinkConvergesAfterResync) {
    rx() = RxCounter{};
    byte_ring_init(rx().ring, rx().storage, sizeof rx().storage, true);
    log_set_sink(count_rx);

    SimOptions o = quiet_options();
    o.live_meters = true;
    o.drop_out_percent = 3;
    o.drop_in_percent = 3;
    o.duplicate_percent = 5;
    o.garbage_percent = 10;
    o.garbage_any = true;
    o.seed = 20240611;
    start_udp(o);
    run_settings().print_rx = 1;
    const uint32_t t0 = clock_ms();

    ASSERT_TRUE(run_until([] { return link_state().online == 1; }, 8000));
    // The first full read (the link starts it when it goes online).
    const bool first_read = run_until(reads_done, kInitialReadMs);
    const uint32_t first_read_ms = clock_ms() - t0;

    // Changes from both sides, with one stall of the mixer in the middle.
    Lcg g{7};
    int local_writes = 0, remote_changes = 0, name_writes = 0, scene_name_writes = 0;
    const uint32_t churn_start = clock_ms();
    uint32_t next_change = churn_start;
    bool stalled = false;
    while (clock_ms() - churn_start < kChurnMs) {
        const uint32_t now = clock_ms();
        if (!stalled && now - churn_start >= kStallAtMs) {
            sim_stall(sim, kStallMs);
            stalled = true;
        }
        if (static_cast<int32_t>(now - next_change) >= 0) {
            next_change = now + 25;
            switch (g.next() % 8) {
                case 0: case 1: case 2:
                    param_set(plain_id(g), static_cast<uint16_t>(g.next()));
                    ++local_writes;
                    break;
                case 3: case 4: case 5:
                    sim_remote_change(sim, plain_id(g), static_cast<uint16_t>(g.next()));
                    ++remote_changes;
                    break;
                case 6: {
                    std::string n = "Soak" + std::to_string(g.next() % 1000);
                    name_set(static_cast<int>(g.next() % NAME_SLOT_COUNT), n.c_str());
                    ++name_writes;
                    break;
                }
                default: {
                    std::string n = "Scene " + std::to_string(g.next() % 1000);
                    scene_name_set(1 + static_cast<int>(g.next() % SCENE_COUNT), n.c_str());
                    ++scene_name_writes;
                    break;
                }
            }
        }
        loop_once();
    }
    run_until(writes_done, kQuietMs);

    // Resync with the faults still on; items that ran out of tries are read
    // again, as a reconnect would.
    sim_set_meters_live(sim, false);
    const uint32_t resync_start = clock_ms();
    resync_all();
    int rounds = 0;
    bool converged = false;
    while (!converged && rounds < kMaxRounds && clock_ms() - resync_start < kConvergeMs) {
        ++rounds;
        if (rounds > 1) resync_all();
        run_until(reads_done, kConvergeMs - (clock_ms() - resync_start));
        converged = mismatches() == 0 && name_mismatches() == 0 && scene_name_mismatches() == 0;
    }
    const uint32_t converge_ms = clock_ms() - resync_start;
    const int bad_values = mismatches();
    const int bad_names = name_mismatches();
    const int bad_scene_names = scene_name_mismatches();
    run_settings().print_rx = 0;

    const SimStats st = sim_stats(sim);
    printf("soak: total %u ms, first full read %s in %u ms\n", clock_ms() - t0,
           first_read ? "done" : "NOT done", first_read_ms);
    printf("soak: changes: %d local writes, %d remote changes, %d name writes, %d scene-name writes\n",
           local_writes, remote_changes, name_writes, scene_name_writes);
    printf("soak: program sent %zu frames; received %llu bytes holding %llu valid frames\n",
           e2e().sent.size(), static_cast<unsigned long long>(rx().bytes),
           static_cast<unsigned long long>(rx().frames));
    printf("soak: mixer received %u frames (+%u dropped), sent %u frames (+%u dropped)\n",
           st.frames_in, st.dropped_in, st.frames_out, st.dropped_out);
    printf("soak: faults: %u in dropped, %u out dropped, %u duplicated, %u with garbage, %u stall(s) "
           "of %u ms\n",
           st.dropped_in, st.dropped_out, st.duplicated_out, st.garbage_out, st.stalls, kStallMs);
    printf("soak: converged %s in %u ms after the resync (%d round(s)); mismatches: %d values, "
           "%d names, %d scene names\n",
           converged ? "yes" : "NO", converge_ms, rounds, bad_values, bad_names, bad_scene_names);
    fflush(stdout);

    EXPECT_TRUE(first_read);
    EXPECT_GT(local_writes, 0);
    EXPECT_GT(remote_changes, 0);
    // Every kind of fault really happened.
    EXPECT_GT(st.dropped_in, 0u);
    EXPECT_GT(st.dropped_out, 0u);
    EXPECT_GT(st.duplicated_out, 0u);
    EXPECT_GT(st.garbage_out, 0u);
    EXPECT_EQ(st.stalls, 1u);
    EXPECT_GT(rx().frames, 0u);
    EXPECT_TRUE(converged);
    EXPECT_EQ(bad_values, 0);
    EXPECT_EQ(bad_names, 0);
    EXPECT_EQ(bad_scene_names, 0);
    EXPECT_EQ(link_state().online, 1);
}

}  // namespace
