// Full value resync over UDP on loopback against quvar32-sim (a separate
// process), beside the floor: a bare client doing the same 96 request/reply
// exchanges of 60 identifiers with the same virtual mixer.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <algorithm>

#include "core/clock.h"
#include "core/log.h"
#include "core/run_settings.h"
#include "os/thread.h"
#include "param/param_table.h"
#include "param/ui_hooks.h"
#include "protocol/datacenter.h"
#include "protocol/frame.h"
#include "protocol/link.h"
#include "protocol/link_timer.h"

namespace {

// Times a complete parameter read through the program's own link and sets it against a reference
// figure: a minimal socket client in one benchmark, the same link over the other transport in the
// other. Each benchmark spawns the simulator, does an untimed warm-up, alternates the two
// measurements for five rounds, kills the simulator and reports medians and their ratio. The link,
// run settings, parameter table and UI hooks are global, so core_read_all sets them up again on
// each call and the runs must not overlap.
double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

struct SimProcess {
    pid_t pid = -1;
    uint16_t port = 0;
    uint16_t tcp_port = 0;
};

// Starts quvar32-sim on an ephemeral loopback port and reads the port it prints.
SimProcess sim_spawn() {
    SimProcess p;
    std::string exe = std::string(QUVAR_BINARY_DIR) + "/tools/sim/quvar32-sim";
    int fds[2];
    if (pipe(fds) != 0) return p;
    p.pid = fork();
    if (p.pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        execl(exe.c_str(), exe.c_str(), "--port", "0", "--tcp", "0", "--no-meters",
              static_cast<char*>(nullptr));
        // Reached only when execl fails; _exit ends the child without running the exit handlers it
        // inherited from the benchmark process.
        _exit(127);
    }
    // With the parent's write end closed, a child that dies before printing hangs up the pipe:
    // poll returns at once, read gives 0 and the port stays 0, which callers treat as a failed
    // start.
    close(fds[1]);
    char line[256] = {};
    pollfd pf{fds[0], POLLIN, 0};
    if (poll(&pf, 1, 3000) > 0) {
        // Reading one byte less than the zero-filled buffer holds keeps the text terminated for
        // strstr and atoi.
        ssize_t n = read(fds[0], line, sizeof line - 1);
        // "quvar32-sim: udp 127.0.0.1:P, tcp 127.0.0.1:Q"
        const char* udp = n > 0 ? strstr(line, "udp ") : nullptr;
        const char* colon = udp ? strchr(udp, ':') : nullptr;
        if (colon) p.port = static_cast<uint16_t>(atoi(colon + 1));
        const char* tcp = n > 0 ? strstr(line, "tcp ") : nullptr;
        colon = tcp ? strchr(tcp, ':') : nullptr;
        if (colon) p.tcp_port = static_cast<uint16_t>(atoi(colon + 1));
    }
    close(fds[0]);
    return p;
}

void sim_kill(SimProcess& p) {
    if (p.pid > 0) {
        kill(p.pid, SIGTERM);
        // Waiting for the child reaps it, so no zombie is left and the next benchmark starts with
        // this simulator gone.
        waitpid(p.pid, nullptr, 0);
    }
    p.pid = -1;
}

// The floor: one socket, each request sent when the previous reply arrived.
double bare_read_all(uint16_t port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    uint8_t req[FRAME_MAX], reply[FRAME_MAX], ids[120];
    double start = now_ms();
    for (int first = 0; first < PARAM_COUNT; first += 60) {
        int count = PARAM_COUNT - first < 60 ? PARAM_COUNT - first : 60;
        for (int i = 0; i < count; ++i) {
            // Identifiers go out high byte first: 300 becomes 1, 44.
            ids[2 * i] = static_cast<uint8_t>((first + i) >> 8);
            ids[2 * i + 1] = static_cast<uint8_t>(first + i);
        }
        int n = frame_build(req, sizeof req, 6, ids, 2 * count);
        // A lost datagram costs a 200 ms wait before the same request is sent again; after four
        // tries, about 0.8 s, the loop moves on to the next block.
        for (int attempt = 0; attempt < 4; ++attempt) {
            sendto(fd, req, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            pollfd pf{fd, POLLIN, 0};
            if (poll(&pf, 1, 200) > 0 && recv(fd, reply, sizeof reply, 0) > 0) break;
        }
    }
    double t = now_ms() - start;
    close(fd);
    return t;
}

// The program's link: data center, UDP (or TCP) transport, main loop, until
// read-finished. A TCP link is connected before the clock starts.
double core_read_all(uint16_t port, bool tcp = false) {
    clock_set_manual(false);
    run_settings_reset();
    run_settings().heartbeat_enabled = 0;
    ui_hooks().has_current_page = [] { return true; };
    log_set_sink([](const std::string&) {});
    param_table_init();
    datacenter_create();
    link_reset();
    if (tcp) {
        run_settings().transport = TRANSPORT_TCP;
        link_endpoints().tcp_port = port;
    } else {
        link_endpoints().udp_port = port;
        link_set_peer(htonl(INADDR_LOOPBACK));
    }
    // Transport, port and peer are set after link_reset and before the link is opened.
    link_open();
    // Steps the data center about once a millisecond until the TCP link reports state 2, giving up
    // after 1000 steps. For UDP the first condition is false and the loop is skipped.
    for (int i = 0; tcp && link_tcp_state() != 2 && i < 1000; ++i) {
        datacenter_step();
        usleep(1000);
    }
    double start = now_ms();
    request_all_params();
    while (!param_table().read_finished && now_ms() - start < 30000) {
        datacenter_step();
        // Checked again right after the step, so that a finished read does not pay for one more
        // link_main_wait.
        if (param_table().read_finished) break;
        link_main_wait(20);
    }
    double t = now_ms() - start;
    link_reset();
    log_set_sink(nullptr);
    ui_hooks() = UiHooks{};
    // A read that did not finish within 30 s gives -1, which the callers' ratio checks treat as no
    // result.
    return param_table().read_finished ? t : -1;
}

void BM_LinkFullResync(benchmark::State& state) {
    SimProcess sim = sim_spawn();
    if (sim.port == 0) {
        // Needed even without a port: the child may be running but silent, and must still be ended
        // and reaped.
        sim_kill(sim);
        state.SkipWithError("quvar32-sim not found or did not start (build target quvar32-sim)");
        return;
    }
    core_read_all(sim.port);  // warm-up
    bare_read_all(sim.port);
    // The machine is shared: alternate the two and take the medians.
    constexpr int kRounds = 5;
    std::vector<double> cores, floors;
    for (auto _ : state) {
        for (int i = 0; i < kRounds; ++i) {
            cores.push_back(core_read_all(sim.port));
            floors.push_back(bare_read_all(sim.port));
        }
        std::sort(cores.begin(), cores.end());
        std::sort(floors.begin(), floors.end());
        // The reported time is the median core run in seconds; the floor runs in the same
        // iteration are left out of it.
        state.SetIterationTime(cores[kRounds / 2] / 1000.0);
    }
    sim_kill(sim);
    double core = cores[kRounds / 2];
    double floor = floors[kRounds / 2];
    double ratio = floor > 0 && core > 0 ? core / floor : 0;
    state.counters["resync_ms"] = core;
    state.counters["floor_ms"] = floor;
    state.counters["ratio"] = ratio;
    printf("link full resync (%d ids, first read request to read-finished): %.2f ms; "
           "bare client floor: %.2f ms; ratio %.2f (goal <= 1.5; medians of %d)\n",
           PARAM_COUNT, core, floor, ratio, kRounds);
}
// A single iteration matters: the vectors then hold exactly five entries, so index kRounds / 2 = 2
// is the median. Further iterations would append to the sorted vectors and that index would no
// longer be the middle.
BENCHMARK(BM_LinkFullResync)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same resync over TCP to a data center on this machine, beside UDP.
void BM_LinkFullResyncTcpVsUdp(benchmark::State& state) {
    SimProcess sim = sim_spawn();
    if (sim.port == 0 || sim.tcp_port == 0) {
        sim_kill(sim);
        state.SkipWithError("quvar32-sim not found or did not start (build target quvar32-sim)");
        return;
    }
    // This run's result is dropped, so that first-use costs do not fall on the first measured
    // round.
    core_read_all(sim.tcp_port, true);  // warm-up
    constexpr int kRounds = 5;
    std::vector<double> tcps, udps;
    for (auto _ : state) {
        for (int i = 0; i < kRounds; ++i) {
            tcps.push_back(core_read_all(sim.tcp_port, true));
            udps.push_back(core_read_all(sim.port));
        }
        std::sort(tcps.begin(), tcps.end());
        std::sort(udps.begin(), udps.end());
        state.SetIterationTime(tcps[kRounds / 2] / 1000.0);
    }
    sim_kill(sim);
    double tcp = tcps[kRounds / 2];
    double udp = udps[kRounds / 2];
    double ratio = tcp > 0 && udp > 0 ? tcp / udp : 0;
    state.counters["tcp_ms"] = tcp;
    state.counters["udp_ms"] = udp;
    state.counters["ratio"] = ratio;
    printf("link full resync over TCP: %.2f ms; over UDP: %.2f ms; TCP / UDP %.2f (goal <= 1.5; "
           "medians of %d)\n",
           tcp, udp, ratio, kRounds);
}
BENCHMARK(BM_LinkFullResyncTcpVsUdp)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
