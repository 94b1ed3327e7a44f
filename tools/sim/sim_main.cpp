// quvar32-sim: runs one virtual mixer on loopback until interrupted, or, with
// --poke, acts once as a second client that changes a value on a running one.
// With --panel it reads panel commands from standard input until its end.
#include <poll.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <unistd.h>

#include "core/opt_table.h"
#include "sim.h"
#include "sim_client.h"
#include "sim_panel.h"

namespace {

// Written by the signal handler and polled by the waiting loops; volatile sig_atomic_t is the type
// a handler may portably write.
volatile sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }

#ifndef QUVAR_VERSION
// Fallback for a build that does not define the version on the compiler's command line.
#define QUVAR_VERSION "0.0.0"
#endif

// The command line: --help and the bash completion come from here.
constexpr OptDoc kLink[] = {
    {"--bind", "ADDR", OPT_TEXT, nullptr, "loopback address to bind (default 127.0.0.1)"},
    {"--port", "N", OPT_TEXT, nullptr, "UDP port of the mixer (default 8086, 0 = any)"},
    {"--tcp", "[N]", OPT_TEXT, nullptr, "also listen on TCP (default port 8087)"},
    {"--pty", nullptr, OPT_FLAG, nullptr, "serial link over a pseudo-terminal (path is printed)"},
    {"--ping-ms", "N", OPT_TEXT, nullptr, "serial ping period (default 1000, 0 = off)"},
};
// The defaults quoted in these texts are literals that repeat the initializers of SimOptions, so a
// changed default has to be edited in both places.
constexpr OptDoc kDevice[] = {
    {"--demo", nullptr, OPT_FLAG, nullptr, "start with a small band's names and mix"},
    {"--no-meters", nullptr, OPT_FLAG, nullptr, "keep meter words and analyser still"},
    {"--code", "HEX", OPT_TEXT, nullptr, "device code in identify replies (default 0xE001)"},
    {"--type", "HEX", OPT_TEXT, nullptr, "device type in identify replies (default 0x27)"},
    {"--name", "TEXT", OPT_TEXT, nullptr, "device name"},
    {"--password", "TEXT", OPT_TEXT, nullptr, "lock password (default empty)"},
    {"--reset-code", "HEX", OPT_TEXT, nullptr, "factory-reset code accepted with id 55 (default 0x5AA5)"},
    {"--reset-after", "MS", OPT_TEXT, nullptr, "answer a factory reset MS milliseconds later"},
    {"--reset-never", nullptr, OPT_FLAG, nullptr, "never answer a factory reset"},
    {"--media-files", "N", OPT_TEXT, nullptr, "files on the media player's USB disk (default 40)"},
    {"--no-disk", nullptr, OPT_FLAG, nullptr, "start without a USB disk"},
    {"--verbose", nullptr, OPT_FLAG, nullptr, "print queries and commands (secrets masked)"},
};
// The media percentages are rolled by chance() in the media player, per report for the loss and
// per disk answer for the other three: 0 never hits, 100 always does.
constexpr OptDoc kFaults[] = {
    {"--drop", "PCT", OPT_TEXT, nullptr, "drop PCT % of sent frames"},
    {"--drop-in", "PCT", OPT_TEXT, nullptr, "drop PCT % of received frames"},
    {"--delay", "MS", OPT_TEXT, nullptr, "delay every sent frame"},
    {"--garbage", "PCT", OPT_TEXT, nullptr, "garbage bytes before PCT % of sent frames"},
    {"--garbage-any", nullptr, OPT_FLAG, nullptr, "garbage may hold start bytes (false starts)"},
    {"--dup", "PCT", OPT_TEXT, nullptr, "send PCT % of frames twice"},
    {"--seed", "N", OPT_TEXT, nullptr, "seed of the fault generator"},
    {"--scene-stop-from", "ID", OPT_TEXT, nullptr, "scene data requests from ParamId ID on get no answer"},
    {"--scene-drop-store", nullptr, OPT_FLAG, nullptr, "drop scene store requests (imports never commit)"},
    {"--media-loss", "PCT", OPT_TEXT, nullptr, "lose PCT % of the media reports"},
    {"--media-garble", "PCT", OPT_TEXT, nullptr, "change one byte in PCT % of the disk answers"},
    {"--media-badsum", "PCT", OPT_TEXT, nullptr, "wrong checksum in PCT % of the disk answers"},
    {"--media-late", "PCT", OPT_TEXT, nullptr, "send PCT % of the disk answers again, late"},
};
// --poke and --panel stay local to main; --panel-no-ack travels to the mixer in SimOptions.
constexpr OptDoc kClient[] = {
    {"--poke", "ID=VALUE", OPT_TEXT, nullptr, "act as a second client: write one value and exit"},
    {"--panel", nullptr, OPT_FLAG, nullptr,
     "read panel commands from stdin, one a line:\n"
     "  key N          key event (N decimal or 0x hex, bit 15 = save)\n"
     "  fader F LEVEL  panel fader F (0..50) moved to LEVEL (0..16383)\n"
     "  enc E DELTA    encoder E (0..50) turned by DELTA (signed)\n"
     "  lamps          lamps the client has lit\n"
     "  faders         motor-fader positions the client has set"},
    {"--panel-no-ack", nullptr, OPT_FLAG, nullptr, "do not send motor-fader positions back (the client resends)"},
};
// These print and exit from inside the parsing loop, so whatever follows them on the command line
// is not looked at.
constexpr OptDoc kProgram[] = {
    {"--bash-completion", nullptr, OPT_FLAG, nullptr, "print the bash completion script and exit"},
    {"--help-man", nullptr, OPT_FLAG, nullptr, "print the options as manual page source (roff) and exit"},
    {"--version", nullptr, OPT_FLAG, nullptr, "print the version and exit"},
    {"--help", nullptr, OPT_FLAG, nullptr, "this text"},
};
// The tables feed the help, the manual page and the completion but not the parser: main matches
// options with its own strcmp chain. A new option needs an entry here and a branch there, or it is
// either listed without effect or works without being listed.
constexpr OptSection kSections[] = {
    {"Link (loopback addresses only):", kLink, std::size(kLink), false},
    {"The mixer:", kDevice, std::size(kDevice), false},
    {"Faults:", kFaults, std::size(kFaults), false},
    {"Second client and control panel:", kClient, std::size(kClient), false},
    {"Program:", kProgram, std::size(kProgram), false},
};

// Returned as a string so that --help can print it to standard output while usage() sends the same
// text to standard error after a mistake.
std::string usage_text() {
    return opt_usage("Usage: quvar32-sim [options]\n"
                     "The virtual QUVAR32 mixer: answers the control surface on 127.0.0.1 like a\n"
                     "mixer on the network, until interrupted.\n\n",
                     kSections, std::size(kSections),
                     "Example: quvar32-sim --demo & quvar32 --connect 127.0.0.1\n", 23);
}

void usage() { fputs(usage_text().c_str(), stderr); }

// Takes the word after option i as its value and moves i onto it. When there is none, the
// condition in main fails, the chain runs on to its last branch and the option is reported there.
// A value may begin with a dash: --name --demo names the device "--demo".
bool next_arg(int argc, char** argv, int& i, const char** out) {
    if (i + 1 >= argc) return false;
    *out = argv[++i];
    return true;
}

// Exit status 0 means that the mixer acknowledged this very value; 1 covers unreadable text, no
// socket and no answer. Of the options only the UDP port is used, since the client talks to
// 127.0.0.1.
int poke(const SimOptions& o, const char* assignment) {
    unsigned id = 0, value = 0;
    // The identifier is decimal, but %i also takes a 0x prefix or a minus sign for the value:
    // 5064=0x03 writes 3. Both numbers are cut to 16 bits below, so a value of -1 is sent as
    // 65535.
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
    // Holds the unfinished end of a line between reads, as one read may stop in the middle of a
    // command or bring several.
    std::string line;
    while (!g_stop) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        // The 200 ms limit bounds how long a signal that lands between the loop test and the poll
        // stays unnoticed. An interrupted poll returns -1 and leads back to the same test.
        if (poll(&p, 1, 200) <= 0) continue;
        char buf[256];
        ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        // The end of the input or a read error ends the panel, and main then stops the mixer. A
        // last line without a newline is not run.
        if (n <= 0) return;
        line.append(buf, static_cast<size_t>(n));
        // Each pass cuts one line from the front, so "lamps\nfaders\n" arriving in one read runs
        // two commands. The erase comes after the command has taken its copy.
        for (size_t end; (end = line.find('\n')) != std::string::npos; line.erase(0, end + 1)) {
            std::string answer = sim_panel_command(sim, line.substr(0, end).c_str());
            if (!answer.empty()) printf("%s\n", answer.c_str());
            // Standard output is block-buffered on a pipe, so without the flush a program driving
            // the panel would wait for an answer still held in the buffer.
            fflush(stdout);
        }
    }
}

}  // namespace

// Reads the options in order, a repeated one overriding the earlier, and then either pokes a
// running mixer once or runs its own until a signal or the end of the panel input. Both ways of
// waiting lead to sim_stop.
int main(int argc, char** argv) {
    SimOptions o;
    const char* poke_arg = nullptr;
    bool panel = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const char* v = nullptr;
        if (!strcmp(a, "--bind") && next_arg(argc, argv, i, &v)) {
            // snprintf cuts the text to the array and terminates it; 15 characters are enough for
            // the longest dotted address.
            snprintf(o.bind_addr, sizeof o.bind_addr, "%s", v);
        } else if (!strcmp(a, "--port") && next_arg(argc, argv, i, &v)) {
            o.udp_port = static_cast<uint16_t>(atoi(v));
        } else if (!strcmp(a, "--tcp")) {
            o.tcp = true;
            // The port is optional, so the next word is taken only if it does not begin with a
            // dash: "--tcp 9000" sets the port, "--tcp --demo" keeps 8087.
            if (i + 1 < argc && argv[i + 1][0] != '-') o.tcp_port = static_cast<uint16_t>(atoi(argv[++i]));
        } else if (!strcmp(a, "--pty")) {
            o.pty = true;
        } else if (!strcmp(a, "--code") && next_arg(argc, argv, i, &v)) {
            // Base 0 makes strtoul go by the prefix, so hex needs its 0x: 0xE001 and 57345 give
            // the same code.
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
            // Zero or less still gives a disk, one that holds an empty root folder and nothing
            // else; with --no-disk the player reports that no disk is there.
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
            // Only noted here and acted on after the loop, so a --port that follows --poke still
            // counts.
            poke_arg = v;
        } else if (!strcmp(a, "--help")) {
            fputs(usage_text().c_str(), stdout);
            return 0;
        } else if (!strcmp(a, "--version")) {
            printf("quvar32-sim %s\n", QUVAR_VERSION);
            return 0;
        } else if (!strcmp(a, "--help-man")) {
            fputs((".SH OPTIONS\n" + opt_roff(kSections, std::size(kSections))).c_str(), stdout);
            return 0;
        } else if (!strcmp(a, "--bash-completion")) {
            const OptMode mode{nullptr, kSections, std::size(kSections)};
            fputs(opt_bash_completion("quvar32-sim", &mode, 1).c_str(), stdout);
            return 0;
        } else {
            // Reached by unknown words and also by an option that needs a value but stands last.
            fprintf(stderr, "quvar32-sim: unknown option or missing value '%s'\n", a);
            usage();
            return 1;
        }
    }
    // Has to come before sim_start: the poke is meant for a mixer that already runs, and starting
    // another would compete for its port.
    if (poke_arg) return poke(o, poke_arg);

    Sim* sim = sim_start(o);
    if (!sim) {
        fprintf(stderr, "quvar32-sim: cannot bind %s (loopback addresses only)\n", o.bind_addr);
        return 1;
    }
    // The port is asked back from the mixer because with port 0 the system chooses it.
    printf("quvar32-sim: udp %s:%u", o.bind_addr, sim_udp_port(sim));
    if (o.tcp) printf(", tcp %s:%u", o.bind_addr, sim_tcp_port(sim));
    if (o.pty) printf(", serial %s", sim_pty_path(sim));
    printf("\n");
    // Lets a script that reads this line through a pipe learn the ports while the program goes on
    // running.
    fflush(stdout);
    // Until here a signal ends the process by its default action; from here on it only sets
    // g_stop, so that sim_stop gets to run.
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
