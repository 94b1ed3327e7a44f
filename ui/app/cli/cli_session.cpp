#include "cli/cli_session.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include "cli/cli_args.h"
#include "display/param_names.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/run_settings.h"
#include "core/utf8_cut.h"
#include "display/value_format.h"
#include "os/thread.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/strips.h"
#include "param/ui_hooks.h"
#include "protocol/datacenter.h"
#include "protocol/link.h"
#include "protocol/link_hooks.h"
#include "protocol/link_timer.h"
#include "protocol/pumps.h"

namespace {

struct Session {
    std::string peer_text;       // for messages
    int timeout_ms = 3000;
    bool quiet = false;
    bool tcp = false;
    bool tcp_was_connecting = false;
    bool refused = false;
    std::vector<uint8_t> seen;   // value arrived in a type-6 reply since the last clear
    std::vector<uint8_t> known;  // a value was seen at all (watch)
    std::vector<uint16_t> last;  // last value seen (watch)
    uint8_t name_seen[NAME_SLOT_COUNT];
    uint8_t scene_name_seen[SCENE_COUNT];
    long name_answers = 0;        // names and scene names that arrived, ever
    long scene_name_answers = 0;
    bool watching = false;
    int changes = 0;
    uint32_t last_progress_print = 0;
    int last_progress_done = -1;
};

Session g_s;
volatile sig_atomic_t g_stop = 0;

void on_signal(int) { g_stop = 1; }

void print_change(ParamId id) {
    std::string line = session_value_line(id);
    printf("%s\n", line.c_str());
    fflush(stdout);
    ++g_s.changes;
}

// The headless "page": every incoming value is recorded.
void on_param_changed(ParamId id, uint16_t value, int remote) {
    if (id > PARAM_ID_LAST) return;
    bool changed = !g_s.known[id] || g_s.last[id] != value;
    bool was_known = g_s.known[id];
    if (!remote) g_s.seen[id] = 1;
    g_s.known[id] = 1;
    g_s.last[id] = value;
    if (g_s.watching && (remote || (was_known && changed))) print_change(id);
}

void on_name_changed(int slot, const char* name) {
    if (slot >= 0 && slot < NAME_SLOT_COUNT) g_s.name_seen[slot] = 1;
    ++g_s.name_answers;
    // Names come from the mixer: escaped, so that they can neither act on the
    // terminal nor add lines or fields.
    if (g_s.watching)
        printf("name\t%d\t%s\n", slot, term_escape(name ? name : "", name ? strlen(name) : 0).c_str()), fflush(stdout);
}

void on_scene_name_changed(int scene, const char* name) {
    ++g_s.scene_name_answers;
    if (scene >= 1 && scene <= SCENE_COUNT) g_s.scene_name_seen[scene - 1] = 1;
}

void install_hooks() {
    ui_hooks() = UiHooks{};
    ui_hooks().has_current_page = [] { return true; };
    ui_hooks().param_changed = on_param_changed;
    ui_hooks().name_changed = on_name_changed;
    ui_hooks().scene_name_changed = on_scene_name_changed;
    link_hooks_reset();
}

template <int N>
bool set_empty(const TrackedSet<N>& s) {
    for (int w = 0; w < TrackedSet<N>::kWords; ++w) {
        if (s.bits[w]) return false;
    }
    return true;
}

long count_seen(const std::vector<ParamId>& ids) {
    long n = 0;
    for (ParamId id : ids) n += g_s.seen[id];
    return n;
}

bool usable_for_read(ParamId id) { return !param_is_meter_word(id); }

// The data center asks for one name per 20 ms step. Here the next one goes
// out as soon as the last one was answered, one in flight at a time as the
// scene transfers read their slot names; lost ones still come again at the
// data center's pace. Called once per turn of a wait.
struct NamePacer {
    long names = -1;
    long scene_names = -1;
    void step() {
        if (g_s.name_answers != names) {
            names = g_s.name_answers;
            pump_name_read();
        }
        if (g_s.scene_name_answers != scene_names) {
            scene_names = g_s.scene_name_answers;
            pump_scene_name_read();
        }
    }
};

bool name_reads_idle() {
    const ParamTable& t = param_table();
    return set_empty(t.name_read) && set_empty(t.scene_name_read);
}

// Waits until no name read is left: the answer of a read still under way
// would otherwise land on a name written after it.
int drain_name_reads() {
    NamePacer pacer;
    auto answers = [] { return g_s.name_answers + g_s.scene_name_answers; };
    return session_run_until([&] { return pacer.step(), name_reads_idle(); }, answers, [] {});
}

}  // namespace

int session_timeout_ms() { return g_s.timeout_ms; }

int session_failure() {
    if (run_settings().transport == TRANSPORT_LOCKED_OUT) {
        fprintf(stderr, "refused: the device at %s is another mixer model\n", g_s.peer_text.c_str());
        return CLI_REFUSED;
    }
    if (g_s.tcp) {
        int st = link_tcp_state();
        if (st == 1) g_s.tcp_was_connecting = true;
        if (st == 0 && g_s.tcp_was_connecting) {
            fprintf(stderr, "refused: no data center accepts connections on %s\n", g_s.peer_text.c_str());
            return CLI_REFUSED;
        }
    }
    return CLI_OK;
}

bool session_sets_idle() {
    const ParamTable& t = param_table();
    return set_empty(t.read_set) && set_empty(t.write_set) && set_empty(t.name_read) &&
           set_empty(t.name_write) && set_empty(t.scene_name_read) && set_empty(t.scene_name_write);
}

void session_step() {
    link_main_wait(20);
    link_tick();
    datacenter_step();
}

void session_step_awaiting() {
    constexpr uint64_t kAnswerSpinUs = 300;
    auto now_us = [] {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
    };
    const uint64_t until = now_us() + kAnswerSpinUs;
    while (!link_input_queued() && now_us() < until) sched_yield();
    // The receive thread's count is left for a later wait: taking it here
    // could meet the moment before it is raised, and a timed wait, even of
    // 0 ms, then sleeps for the timer's slack. The transfer machines also act
    // on time (resends, the store request 500 ms into the commit): short
    // sleeps keep them on time.
    if (!link_input_queued()) link_main_wait(2);
    link_tick();
    datacenter_step();
}

void session_progress(const char* what, int done, int total) {
    if (g_s.quiet) return;
    uint32_t now = clock_ms();
    if (done != total && now - g_s.last_progress_print < 250) return;
    if (done == total && g_s.last_progress_done == total) return;
    g_s.last_progress_done = done;
    g_s.last_progress_print = now;
    bool tty = isatty(STDERR_FILENO);
    fprintf(stderr, "%s%s %d/%d%s", tty ? "\r" : "", what, done, total, tty && done != total ? "" : "\n");
    fflush(stderr);
}

int session_open(const CliOptions& o) {
    g_s = Session{};
    g_s.timeout_ms = o.timeout_ms;
    g_s.quiet = o.quiet;
    g_s.seen.assign(PARAM_COUNT, 0);
    g_s.known.assign(PARAM_COUNT, 0);
    g_s.last.assign(PARAM_COUNT, 0);
    RunSettings& rs = run_settings();
    if (o.serial.empty() && !o.tcp && o.connect.empty()) {
        fprintf(stderr, "not connected: give --connect ADDRESS, --tcp or --serial PATH\n");
        return CLI_NOT_CONNECTED;
    }
    if (!o.serial.empty()) {
        rs.transport = TRANSPORT_SERIAL;
        snprintf(rs.serial_port, sizeof rs.serial_port, "%s", o.serial.c_str());
        if (o.baud > 0) rs.serial_baud = o.baud;
        g_s.peer_text = term_escape(o.serial);
    } else if (o.tcp) {
        rs.transport = TRANSPORT_TCP;
        if (o.port > 0) link_endpoints().tcp_port = static_cast<uint16_t>(o.port);
        g_s.peer_text = "127.0.0.1:" + std::to_string(link_endpoints().tcp_port);
        g_s.tcp = true;
    } else {
        rs.transport = TRANSPORT_UDP;
        if (o.port > 0) link_endpoints().udp_port = static_cast<uint16_t>(o.port);
        g_s.peer_text = term_escape(o.connect) + ":" + std::to_string(link_endpoints().udp_port);
    }
    // The command reads what it needs itself; the window's one-time resync
    // after going online would only repeat it (and drop pending writes).
    rs.disable_reconnect = 1;
    link_state().resync_done_once = 1;
    log_set_sink([](const std::string&) {});  // console lines of the window's debug mode
    install_hooks();
    param_desc_init();
    strips_init();
    param_table_init();
    datacenter_create();
    link_state().resync_done_once = 1;
    link_open();
    sem_main_loop();
    rs.datacenter_running = 1;
    if (rs.transport == TRANSPORT_SERIAL && !link_serial_open()) {
        fprintf(stderr, "not connected: cannot open the serial port %s\n", term_escape(o.serial).c_str());
        return CLI_NOT_CONNECTED;
    }
    if (rs.transport == TRANSPORT_UDP) {
        in_addr a{};
        inet_pton(AF_INET, o.connect.c_str(), &a);
        link_set_peer(a.s_addr);
    }
    if (g_s.tcp) {
        g_s.tcp_was_connecting = link_tcp_state() == 1;
        int r = session_run_until([] { return link_tcp_state() == 2; }, [] { return 0L; }, [] {});
        if (r == CLI_TIMED_OUT) fprintf(stderr, "timed out: no connection to %s\n", g_s.peer_text.c_str());
        if (r != CLI_OK) return r;
    }
    link_timer_start();
    request_identify();
    return CLI_OK;
}

void session_close() {
    link_timer_stop();
    link_close();
    log_set_sink(nullptr);
}

static int report_timeout(int r, const char* what) {
    if (r == CLI_TIMED_OUT)
        fprintf(stderr, "timed out: the mixer at %s did not answer (%s)\n", g_s.peer_text.c_str(), what);
    return r;
}

int session_read(const std::vector<ParamId>& ids) {
    for (ParamId id : ids) {
        g_s.seen[id] = 0;
        param_request(id);
    }
    auto done = [&] {
        for (ParamId id : ids) {
            if (usable_for_read(id) ? !g_s.seen[id] : tracked_test(param_table().read_set, id)) return false;
        }
        return true;
    };
    auto retry = [&] {
        for (ParamId id : ids) {
            if (usable_for_read(id) && !g_s.seen[id]) param_request(id);
        }
    };
    return report_timeout(session_run_until(done, [&] { return count_seen(ids); }, retry), "read");
}

int session_read_all() {
    std::vector<ParamId> ids;
    for (int id = 0; id < PARAM_COUNT; ++id) {
        if (usable_for_read(static_cast<ParamId>(id))) ids.push_back(static_cast<ParamId>(id));
    }
    std::fill(g_s.seen.begin(), g_s.seen.end(), 0);
    memset(g_s.name_seen, 0, sizeof g_s.name_seen);
    memset(g_s.scene_name_seen, 0, sizeof g_s.scene_name_seen);
    request_all_params();
    request_names();
    request_scene_names();
    const int total = static_cast<int>(ids.size()) + NAME_SLOT_COUNT + SCENE_COUNT;
    auto names_seen = [] {
        long n = 0;
        for (uint8_t b : g_s.name_seen) n += b;
        for (uint8_t b : g_s.scene_name_seen) n += b;
        return n;
    };
    auto progress = [&] { return count_seen(ids) + names_seen(); };
    NamePacer pacer;
    auto done = [&] {
        pacer.step();
        session_progress("reading values and names", static_cast<int>(progress()), total);
        return progress() == total;
    };
    auto retry = [&] {
        for (ParamId id : ids) {
            if (!g_s.seen[id]) param_request(id);
        }
        for (int s = 0; s < NAME_SLOT_COUNT; ++s) {
            if (!g_s.name_seen[s]) tracked_mark(param_table().name_read, s);
        }
        for (int n = 0; n < SCENE_COUNT; ++n) {
            if (!g_s.scene_name_seen[n]) tracked_mark(param_table().scene_name_read, n);
        }
    };
    int r = session_run_until(done, progress, retry);
    // The end of the full read asks for every name once more (as the window
    // does): those answers are taken here, before anything is written.
    if (r == CLI_OK) r = drain_name_reads();
    return report_timeout(r, "full read");
}

int session_write(const std::vector<ParamId>& ids, const std::vector<uint16_t>& values, bool with_rules) {
    ChangeOriginScope origin(SOURCE_CLI);
    for (size_t i = 0; i < ids.size(); ++i) {
        if (with_rules) param_set(ids[i], values[i]);
        else param_write(ids[i], values[i]);
    }
    const int total = static_cast<int>(ids.size());
    // Every marked write counts: param_set may have marked a linked partner too.
    auto pending = [] {
        long n = 0;
        for (uint32_t w : param_table().write_set.bits) n += __builtin_popcount(w);
        return n;
    };
    auto done = [&] {
        long left = pending();
        if (total > 60) session_progress("writing", total - static_cast<int>(left), total);
        return left == 0;
    };
    // Items that ran out of tries fall out of the write set; the read-back
    // below tells whether the mixer took them.
    int r = session_run_until(done, [&] { return -pending(); }, [] {});
    if (r != CLI_OK) return report_timeout(r, "write");
    std::vector<uint16_t> wanted(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) wanted[i] = param_get(ids[i]);
    r = session_read(ids);
    if (r != CLI_OK) return r;
    int refused = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (param_get(ids[i]) == wanted[i]) continue;
        if (++refused <= 5)
            fprintf(stderr, "refused: %s keeps %u (wanted %u)\n", param_key(ids[i]), param_get(ids[i]), wanted[i]);
    }
    return refused ? CLI_REFUSED : CLI_OK;
}

int session_write_names(const std::vector<int>& slots, const std::vector<std::string>& names,
                        const std::vector<int>& scenes, const std::vector<std::string>& scene_names) {
    if (int r = drain_name_reads()) return report_timeout(r, "name read");
    ChangeOriginScope origin(SOURCE_CLI);
    for (size_t i = 0; i < slots.size(); ++i) name_set(slots[i], names[i].c_str());
    for (size_t i = 0; i < scenes.size(); ++i) scene_name_set(scenes[i], scene_names[i].c_str());
    ParamTable& t = param_table();
    auto left = [&] {
        long n = 0;
        for (int s : slots) n += tracked_test(t.name_write, s);
        for (int s : scenes) n += tracked_test(t.scene_name_write, s - 1);
        return n;
    };
    // The next name goes out once the last one was acknowledged, as the
    // reads do (the data center alone sends one per 20 ms step).
    long acked_at = -1;
    auto done = [&] {
        long l = left();
        if (l != acked_at) {
            acked_at = l;
            pump_name_write();
            pump_scene_name_write();
        }
        return l == 0;
    };
    int r = session_run_until(done, [&] { return -left(); }, [] {});
    if (r != CLI_OK) return report_timeout(r, "name write");
    // Read back.
    for (int s : slots) g_s.name_seen[s] = 0, tracked_mark(t.name_read, s);
    for (int n : scenes) g_s.scene_name_seen[n - 1] = 0, tracked_mark(t.scene_name_read, n - 1);
    auto unseen = [&] {
        long n = 0;
        for (int s : slots) n += !g_s.name_seen[s];
        for (int s : scenes) n += !g_s.scene_name_seen[s - 1];
        return n;
    };
    auto retry = [&] {
        for (int s : slots) if (!g_s.name_seen[s]) tracked_mark(t.name_read, s);
        for (int n : scenes) if (!g_s.scene_name_seen[n - 1]) tracked_mark(t.scene_name_read, n - 1);
    };
    NamePacer pacer;
    r = session_run_until([&] { return pacer.step(), unseen() == 0; }, [&] { return -unseen(); }, retry);
    if (r != CLI_OK) return report_timeout(r, "name read");
    int refused = 0;
    for (size_t i = 0; i < slots.size(); ++i) refused += names[i] != name_get(slots[i]);
    for (size_t i = 0; i < scenes.size(); ++i) refused += scene_names[i] != scene_name_get(scenes[i]);
    if (refused) fprintf(stderr, "refused: the mixer keeps other texts for %d names\n", refused);
    return refused ? CLI_REFUSED : CLI_OK;
}

int session_verify(const std::vector<ParamId>& ids, const std::vector<uint16_t>& values,
                   const std::vector<int>& slots, const std::vector<std::string>& names, SessionVerifyBad* bad) {
    ParamTable& t = param_table();
    // Nothing still queued from the failed writes may count as an answer.
    for (ParamId id : ids) {
        tracked_ack(t.write_set, id);
        g_s.seen[id] = 0;
        param_request(id);
    }
    for (int s : slots) {
        if (s < 0 || s >= NAME_SLOT_COUNT) continue;
        tracked_ack(t.name_write, s);
        g_s.name_seen[s] = 0;
        tracked_mark(t.name_read, s);
    }
    auto unseen = [&] {
        long n = 0;
        for (ParamId id : ids) n += !g_s.seen[id];
        for (int s : slots) n += !g_s.name_seen[s];
        return n;
    };
    auto retry = [&] {
        for (ParamId id : ids) if (!g_s.seen[id]) param_request(id);
        for (int s : slots) if (!g_s.name_seen[s]) tracked_mark(t.name_read, s);
    };
    NamePacer pacer;
    int r = session_run_until([&] { return pacer.step(), unseen() == 0; }, [&] { return -unseen(); }, retry);
    bad->ids.clear();
    bad->name_slots.clear();
    for (size_t i = 0; i < ids.size(); ++i)
        if (!g_s.seen[ids[i]] || param_get(ids[i]) != values[i]) bad->ids.push_back(ids[i]);
    for (size_t i = 0; i < slots.size(); ++i)
        if (!g_s.name_seen[slots[i]] || names[i] != name_get(slots[i])) bad->name_slots.push_back(slots[i]);
    return r;
}

int session_watch(int count, int duration_ms) {
    // The mixer answers before anything is watched.
    int r = session_read({1});
    if (r != CLI_OK) return r;
    g_stop = 0;
    signal(SIGINT, on_signal);
    signal(SIGTERM, on_signal);
    g_s.watching = true;
    g_s.changes = 0;
    if (!g_s.quiet) fprintf(stderr, "watching %s\n", g_s.peer_text.c_str());
    uint32_t start = clock_ms();
    int result = CLI_OK;
    while (!g_stop) {
        if (count > 0 && g_s.changes >= count) break;
        if (duration_ms > 0 && clock_ms() - start >= static_cast<uint32_t>(duration_ms)) break;
        session_step();
        if ((result = session_failure()) != CLI_OK) break;
        // The heartbeat keeps the link busy; silence means the mixer is gone.
        if (clock_ms() - link_state().last_type6_ms > static_cast<uint32_t>(g_s.timeout_ms) + 2000) {
            fprintf(stderr, "timed out: the mixer at %s stopped answering\n", g_s.peer_text.c_str());
            result = CLI_TIMED_OUT;
            break;
        }
    }
    g_s.watching = false;
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    return result;
}

std::string session_value_line(ParamId id) {
    char buf[160];
    std::string key = param_key(id);
    snprintf(buf, sizeof buf, "%u\t%s\t%u\t%s", id, key.c_str(), param_get(id), format_param_line(id));
    return buf;
}
