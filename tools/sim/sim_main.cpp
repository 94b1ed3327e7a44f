// quvar32-sim: runs one virtual mixer on loopback until interrupted, or, with
// --poke, acts once as a second client that changes a value on a running one.
// With --panel it reads panel commands from standard input until its end.
#include <poll.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "sim.h"
#include "sim_client.h"
#include "sim_panel.h"

namespace {

volatile sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }

void usage() {
    fprintf(stderr,
            "usage: quvar32-sim [options]\n"
            "  --bind ADDR          loopback address to bind (default 127.0.0.1)\n"
            "  --port N             UDP port of the mixer (default 8086, 0 = any)\n"
            "  --tcp [N]            also listen on TCP (default port 8087)\n"
            "  --pty                serial link over a pseudo-terminal (path is printed)\n"
            "  --code HEX           device code in identify replies (default 0xE001)\n"
            "  --type HEX           device type in identify replies (default 0x27)\n"
            "  --name TEXT          device name\n"
            "  --password TEXT      lock password (default empty)\n"
            "  --reset-code HEX     factory-reset code accepted with id 55 (default 0x5AA5)\n"
            "  --reset-after MS     answer a factory reset MS milliseconds later\n"
            "  --reset-never        never answer a factory reset\n"
            "  --ping-ms N          serial ping period (default 1000, 0 = off)\n"
            "  --demo               start with a small band's names and mix\n"
            "  --no-meters          keep meter words and analyser still\n"
            "  --drop PCT           drop PCT %% of sent frames\n"
            "  --drop-in PCT        drop PCT %% of received frames\n"
            "  --delay MS           delay every sent frame\n"
            "  --garbage PCT        garbage bytes before PCT %% of sent frames\n"
            "  --garbage-any        garbage may hold start bytes (false starts)\n"
            "  --dup PCT            send PCT %% of frames twice\n"
            "  --seed N             seed of the fault generator\n"
            "  --scene-stop-from ID scene data requests from ParamId ID on get no answer\n"
            "  --scene-drop-store   drop scene store requests (imports never commit)\n"
            "  --verbose            print queries and commands (secrets masked)\n"
            "  --poke ID=VALUE      act as a second client: write one value and exit\n"
            "  --panel              read panel commands from stdin, one a line:\n"
            "                         key N          key event (N decimal or 0x hex, bit 15 = save)\n"
            "                         fader F LEVEL  panel fader F (0..50) moved to LEVEL (0..16383)\n"
            "                         enc E DELTA    encoder E (0..50) turned by DELTA (signed)\n"
            "                         lamps          lamps the client has lit\n"
            "                         faders         motor-fader positions the client has set\n"
            "  --panel-no-ack       do not send motor-fader positions back (the client resends)\n"
            "  --media-files N      files on the media player's USB disk (default 40)\n"
            "  --no-disk            start without a USB disk\n"
            "  --media-loss PCT     lose PCT %% of the media reports\n"
            "  --media-garble PCT   change one byte in PCT %% of the disk answers\n"
            "  --media-badsum PCT   wrong checksum in PCT %% of the disk answers\n"
            "  --media-late PCT     send PCT %% of the disk answers again, late\n");
}

bool next_arg(int argc, char** argv, int& i, const char** out) {
    if (i + 1 >= argc) return false;
    *out = argv[++i];
    return true;
}

int poke(const SimOptions& o, const char* assignment) {
    unsigned id = 0, value = 0;
    if (sscanf(assignment, "%u=%i", &id, reinterpret_cast<int*>(&value)) != 2) {
        usage();
        return 1;
    }
    SimClient* c = sim_client_open(o.udp_port);
    if (!c) return 1;
    bool ok = sim_client_write(c, static_cast<ParamId>(id), static_cast<uint16_t>(value), 500);
    sim_client_close(c);
    printf("%s\n", ok ? "acknowledged" : "no answer");
    return ok ? 0 : 1;
}

// Panel commands from stdin until its end or a signal. stdin is read
// unbuffered so that the wait can also watch for the signal.
void run_panel(Sim* sim) {
    std::string line;
    while (!g_stop) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        char buf[256];
        ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) return;
        line.append(buf, static_cast<size_t>(n));
        for (size_t end; (end = line.find('\n')) != std::string::npos; line.erase(0, end + 1)) {
            std::string answer = sim_panel_command(sim, line.substr(0, end).c_str());
            if (!answer.empty()) printf("%s\n", answer.c_str());
            fflush(stdout);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    SimOptions o;
    const char* poke_arg = nullptr;
    bool panel = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const char* v = nullptr;
        if (!strcmp(a, "--bind") && next_arg(argc, argv, i, &v)) {
            snprintf(o.bind_addr, sizeof o.bind_addr, "%s", v);
        } else if (!strcmp(a, "--port") && next_arg(argc, argv, i, &v)) {
            o.udp_port = static_cast<uint16_t>(atoi(v));
        } else if (!strcmp(a, "--tcp")) {
            o.tcp = true;
            if (i + 1 < argc && argv[i + 1][0] != '-') o.tcp_port = static_cast<uint16_t>(atoi(argv[++i]));
        } else if (!strcmp(a, "--pty")) {
            o.pty = true;
        } else if (!strcmp(a, "--code") && next_arg(argc, argv, i, &v)) {
            o.device_code = static_cast<uint16_t>(strtoul(v, nullptr, 0));
        } else if (!strcmp(a, "--type") && next_arg(argc, argv, i, &v)) {
            o.device_type = static_cast<uint8_t>(strtoul(v, nullptr, 0));
        } else if (!strcmp(a, "--name") && next_arg(argc, argv, i, &v)) {
            snprintf(o.name, sizeof o.name, "%s", v);
        } else if (!strcmp(a, "--password") && next_arg(argc, argv, i, &v)) {
            snprintf(o.password, sizeof o.password, "%s", v);
        } else if (!strcmp(a, "--reset-code") && next_arg(argc, argv, i, &v)) {
            o.factory_reset_code = static_cast<uint16_t>(strtoul(v, nullptr, 0));
        } else if (!strcmp(a, "--reset-after") && next_arg(argc, argv, i, &v)) {
            o.factory_reset_answer_ms = static_cast<uint32_t>(strtoul(v, nullptr, 10));
        } else if (!strcmp(a, "--reset-never")) {
            o.factory_reset_silent = true;
        } else if (!strcmp(a, "--ping-ms") && next_arg(argc, argv, i, &v)) {
            o.ping_interval_ms = static_cast<uint32_t>(atoi(v));
        } else if (!strcmp(a, "--demo")) {
            o.demo = true;
        } else if (!strcmp(a, "--no-meters")) {
            o.live_meters = false;
        } else if (!strcmp(a, "--drop") && next_arg(argc, argv, i, &v)) {
            o.drop_out_percent = atoi(v);
        } else if (!strcmp(a, "--drop-in") && next_arg(argc, argv, i, &v)) {
            o.drop_in_percent = atoi(v);
        } else if (!strcmp(a, "--delay") && next_arg(argc, argv, i, &v)) {
            o.delay_ms = static_cast<uint32_t>(atoi(v));
        } else if (!strcmp(a, "--garbage") && next_arg(argc, argv, i, &v)) {
            o.garbage_percent = atoi(v);
        } else if (!strcmp(a, "--garbage-any")) {
            o.garbage_any = true;
        } else if (!strcmp(a, "--dup") && next_arg(argc, argv, i, &v)) {
            o.duplicate_percent = atoi(v);
        } else if (!strcmp(a, "--seed") && next_arg(argc, argv, i, &v)) {
            o.seed = static_cast<uint32_t>(strtoul(v, nullptr, 0));
        } else if (!strcmp(a, "--scene-stop-from") && next_arg(argc, argv, i, &v)) {
            o.scene_stop_from = atoi(v);
        } else if (!strcmp(a, "--scene-drop-store")) {
            o.scene_drop_store = true;
        } else if (!strcmp(a, "--verbose")) {
            o.verbose = true;
        } else if (!strcmp(a, "--media-files") && next_arg(argc, argv, i, &v)) {
            o.media.files = atoi(v);
        } else if (!strcmp(a, "--no-disk")) {
            o.media.disk_plugged = false;
        } else if (!strcmp(a, "--media-loss") && next_arg(argc, argv, i, &v)) {
            o.media.lost_percent = atoi(v);
        } else if (!strcmp(a, "--media-garble") && next_arg(argc, argv, i, &v)) {
            o.media.garbled_percent = atoi(v);
        } else if (!strcmp(a, "--media-badsum") && next_arg(argc, argv, i, &v)) {
            o.media.bad_sum_percent = atoi(v);
        } else if (!strcmp(a, "--media-late") && next_arg(argc, argv, i, &v)) {
            o.media.late_percent = atoi(v);
        } else if (!strcmp(a, "--panel")) {
            panel = true;
        } else if (!strcmp(a, "--panel-no-ack")) {
            o.panel_no_ack = true;
        } else if (!strcmp(a, "--poke") && next_arg(argc, argv, i, &v)) {
            poke_arg = v;
        } else {
            usage();
            return !strcmp(a, "--help") ? 0 : 1;
        }
    }
    if (poke_arg) return poke(o, poke_arg);

    Sim* sim = sim_start(o);
    if (!sim) {
        fprintf(stderr, "quvar32-sim: cannot bind %s (loopback addresses only)\n", o.bind_addr);
        return 1;
    }
    printf("quvar32-sim: udp %s:%u", o.bind_addr, sim_udp_port(sim));
    if (o.tcp) printf(", tcp %s:%u", o.bind_addr, sim_tcp_port(sim));
    if (o.pty) printf(", serial %s", sim_pty_path(sim));
    printf("\n");
    fflush(stdout);
    signal(SIGINT, on_signal);
    signal(SIGTERM, on_signal);
    if (panel) {
        run_panel(sim);
    } else {
        while (!g_stop) pause();
    }
    sim_stop(sim);
    return 0;
}
