// A whole show over UDP loopback: show-pull from a demo mixer, and show-push
// of a show in which the mix and all 16 scenes differ to a blank mixer (it
// reads the mixer's show first, then writes the differences and imports the
// 16 scenes). Each run goes through the headless command line in this
// process against an in-process quvar32-sim on 127.0.0.1. The floor is the
// number of frames the mixer received during the run times one bare
// request/answer round trip measured with a plain client; the scene import's
// 500 ms wait before each store request is shown apart, as it is part of the
// transfer itself.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "cli/cli_main.h"
#include "protocol/frame.h"
#include "show/show_file.h"
#include "scenes/scene_transfer.h"
#include "sim.h"
#include "sim_client.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

Sim* start(bool demo) {
    SimOptions o = sim_loopback_options();
    o.live_meters = false;
    o.demo = demo;
    return sim_start(o);
}

// One request/answer exchange with a bare client: a scene data read of 60
// values, the exchange most of a show transfer is made of. The best mean of
// five runs of 400, as the machine is shared.
double round_trip_ms(Sim* sim) {
    SimClient* c = sim_client_open(sim_udp_port(sim));
    uint8_t frame[64], answer[512];
    double best = 1e9;
    int lost = 0;
    for (int run = 0; run < 6; ++run) {
        Clock::time_point t = Clock::now();
        for (int i = 0; i < 400; ++i) {
            const uint8_t p[4] = {3, SCENE_CHUNK, 0, static_cast<uint8_t>(i & 0x3F)};
            sim_client_send(c, frame, frame_build(frame, sizeof frame, 90, p, sizeof p));
            lost += sim_client_wait(c, 90, answer, sizeof answer, 1000) <= 0;
        }
        double ms = ms_since(t) / 400;
        if (run > 0 && ms < best) best = ms;  // the first run warms up
    }
    sim_client_close(c);
    if (lost) fprintf(stderr, "round trip: %d answers lost\n", lost);
    return best;
}

struct Run {
    int code;
    double ms;
    uint32_t frames;
};

Run run(Sim* sim, std::vector<std::string> args) {
    std::vector<std::string> all{"quvar32", "--headless", "--quiet", "--connect", "127.0.0.1", "--port",
                                 std::to_string(sim_udp_port(sim))};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const uint32_t before = sim_stats(sim).frames_in;
    Clock::time_point t = Clock::now();
    int code = cli_main(static_cast<int>(all.size()), argv.data());
    return {code, ms_since(t), sim_stats(sim).frames_in - before};
}

void print(const char* what, const Run& r, double rtt_ms, double fixed_ms) {
    const double floor = r.frames * rtt_ms;
    printf("%-34s exit %d  %6.0f ms  %5u exchanges (%.3f ms each)  floor %5.0f ms", what, r.code, r.ms, r.frames,
           r.ms / r.frames, floor);
    if (fixed_ms > 0) {
        printf("  + %5.0f ms store waits  = %7.0f ms  ratio %.2f (%.2f without the waits)\n", fixed_ms,
               floor + fixed_ms, r.ms / (floor + fixed_ms), (r.ms - fixed_ms) / floor);
    } else {
        printf("  ratio %.2f\n", r.ms / floor);
    }
}

}  // namespace

int main() {
    char tmpl[] = "/tmp/quvar_show_benchXXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;
    const std::string pulled = dir + "/pulled.show", full = dir + "/full.show";

    Sim* demo = start(true);
    Sim* blank = start(false);
    if (!demo || !blank) return 1;
    const double rtt = round_trip_ms(demo);
    printf("one scene data read (60 values) over UDP loopback, bare client: %.3f ms (best mean of 5 x 400)\n", rtt);

    Run pull = run(demo, {"show-pull", pulled});
    print("show-pull (mix + 16 scenes)", pull, rtt, 0);

    // Every scene differs from the blank mixer's, and so does the mix.
    auto show = show_new();
    std::string err;
    if (show_read_file(pulled.c_str(), show.get(), &err) != SHOW_OK) {
        fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }
    for (int n = 0; n < SCENE_COUNT; ++n) {
        show->scenes[n].data[75] = static_cast<uint16_t>(900 + n);
        snprintf(show->scenes[n].names[0], NAME_BYTES, "Kick %d", n + 1);
    }
    if (!show_write_file(full.c_str(), *show, &err)) return 1;
    // The differences go to standard output; only the figures are wanted here.
    fflush(stdout);
    int saved = dup(1);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    Run push = run(blank, {"--yes", "show-push", full});
    Run again = run(blank, {"show-diff", full});
    fflush(stdout);
    dup2(saved, 1);
    close(null_fd);
    close(saved);
    print("show-push (mix + 16 scenes)", push, rtt, SCENE_COUNT * SCENE_STORE_MS);
    print("show-diff afterwards (no changes)", again, rtt, 0);

    sim_stop(demo);
    sim_stop(blank);
    std::string cmd = "rm -rf '" + dir + "'";
    return system(cmd.c_str()) == 0 && pull.code == 0 && push.code == 0 && again.code == 0 ? 0 : 1;
}
