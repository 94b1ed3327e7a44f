// Time from the last dropped write to screen and mixer agreeing, against an
// in-process quvar32-sim on loopback with 20 % of the frames lost each way.
// Each trial writes ten values, one frame each, like a user's quick edits;
// trials in which the virtual mixer dropped a write or its acknowledgement
// give one sample: from that drop to the first main-loop turn at which every
// write is acknowledged or repaired and the table equals the mixer's.
// Prints the median and the worst; bounded in time, stops by itself.
#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/clock.h"
#include "core/log.h"
#include "core/run_settings.h"
#include "os/thread.h"
#include "param/param_table.h"
#include "param/ui_hooks.h"
#include "protocol/datacenter.h"
#include "protocol/link.h"
#include "protocol/link_timer.h"
#include "protocol/repair.h"
#include "sim.h"

namespace {

constexpr int kTrials = 60;
constexpr int kWritesPerTrial = 10;
constexpr uint32_t kTrialLimitMs = 20000;

Sim* g_sim = nullptr;

void loop_once() {
    sem_main_loop_wait(link_tick_wait_ms(20));
    link_tick();
    datacenter_step();
}

template <typename Pred>
bool run_until(Pred pred, uint32_t timeout_ms) {
    const uint32_t start = clock_ms();
    while (!pred()) {
        if (clock_ms() - start > timeout_ms) return false;
        loop_once();
    }
    return true;
}

bool agree() {
    if (!repair_settled() || param_table().write_set.pending) return false;
    static std::vector<uint16_t> v(PARAM_COUNT);
    sim_get_all(g_sim, v.data());
    return std::memcmp(v.data(), param_table().values, sizeof(uint16_t) * PARAM_COUNT) == 0;
}

}  // namespace

int main() {
    log_set_sink([](const std::string&) {});
    ui_hooks().has_current_page = [] { return true; };
    param_table_init();
    datacenter_create();
    SimOptions o = sim_loopback_options();
    o.live_meters = false;
    o.drop_in_percent = 20;
    o.drop_out_percent = 20;
    o.seed = 5;
    g_sim = sim_start(o);
    if (!g_sim) {
        fprintf(stderr, "cannot start the virtual mixer on 127.0.0.1\n");
        return 1;
    }
    link_endpoints().udp_port = sim_udp_port(g_sim);
    link_set_peer(htonl(0x7F000001));
    run_settings().transport = TRANSPORT_UDP;
    link_open();
    link_timer_start();
    if (!run_until([] { return link_state().online && param_table().read_finished_announced && agree(); }, 60000)) {
        fprintf(stderr, "the first full read did not complete\n");
        return 1;
    }
    std::vector<uint32_t> samples;
    uint32_t rng = 12345;
    for (int t = 0; t < kTrials; ++t) {
        const uint32_t drop_before = sim_stats(g_sim).last_write_drop_ms;
        for (int k = 0; k < kWritesPerTrial; ++k) {
            rng = rng * 1103515245u + 12345u;
            const ParamId id = static_cast<ParamId>(1000 + (rng >> 8) % 3000);
            param_set(id, static_cast<uint16_t>(rng >> 16));
            loop_once();
        }
        if (!run_until(agree, kTrialLimitMs)) {
            printf("trial %d: no agreement within %u ms\n", t, kTrialLimitMs);
            continue;
        }
        const uint32_t agreed = clock_ms();
        const uint32_t drop = sim_stats(g_sim).last_write_drop_ms;
        if (drop != drop_before) samples.push_back(agreed - drop);
    }
    const RepairStats rs = repair_stats();
    const SimStats st = sim_stats(g_sim);
    link_close();
    sim_stop(g_sim);
    if (samples.empty()) {
        printf("no trial lost a write\n");
        return 1;
    }
    std::sort(samples.begin(), samples.end());
    printf("repair: 20%% of frames lost each way, %d trials of %d writes, %zu with a lost write\n", kTrials,
           kWritesPerTrial, samples.size());
    printf("repair: last dropped write -> screen and mixer agree: median %u ms, worst %u ms\n",
           samples[samples.size() / 2], samples.back());
    printf("repair: %u writes ran out of tries (%u sent again, %u late acks, %u reverted), %u values asked again; "
           "mixer lost %u frames in, %u out\n",
           rs.lost_writes, rs.rewrites, rs.late_acks, rs.reverted, rs.rerequests, st.dropped_in, st.dropped_out);
    return 0;
}
