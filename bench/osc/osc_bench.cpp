// OSC figures on real sockets (127.0.0.1): the program (window, link, OSC
// server) runs in the main thread against the virtual mixer; the OSC clients
// are plain UDP sockets in threads of their own. Prints figures; asserts
// nothing.
//
//   OSC message -> frame on the wire   a client sends /ch/N/fader/raw; the link's write frame carrying it leaves
//   sustained load                      4 clients x 500 messages a second for 5 s: taken in, written, lost;
//                                       message -> frame of a fifth client meanwhile
//   change -> subscribed client         a change on the mixer to the message at a subscribed client
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "core/run_settings.h"
#include "pages_app.h"
#include "pages_e2e_util.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "protocol/link.h"
#include "remote/osc_packet.h"
#include "remote/osc_server.h"
#include "sim.h"
#include "window.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs the window, link and OSC server against a simulated mixer and times OSC traffic in both
// directions. Outbound writes are timed from a client's send to the moment wire_tap, hooked into
// the link, sees the expected id and level in a frame; this is done idle, then while four threads
// load the server. The return path is timed by a listener thread that matches decoded messages
// against an expected string. The main thread has to keep pumping through run_until and run_for
// for the program to make progress, so the waits are built on those calls.
double ms_since(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// One expected write. A default time point in at means not seen yet, both for the tap and for the
// waiting loop.
struct WireWatch {
    ParamId id = 0;
    uint16_t value = 0;
    Clock::time_point at{};
};
WireWatch g_wire;

// Once at is set the tap returns early, so a repeat of the same write cannot replace the first
// time.
void wire_tap(const uint8_t* b, int n, void*) {
    if (n < 9 || b[2] != 3 || g_wire.at != Clock::time_point{}) return;
    // Pairs of four bytes start after 3 header bytes and stop before the last 2, so the shortest
    // frame with one pair has 3 + 4 + 2 = 9 bytes.
    for (int p = 3; p + 4 <= n - 2; p += 4)
        if (((b[p] << 8) | b[p + 1]) == g_wire.id && (((b[p + 2] << 8) | b[p + 3]) & LEVEL_MASK) == g_wire.value)
            g_wire.at = Clock::now();
}

// Takes a copy because it sorts. For an even count it returns the upper of the two middle values:
// index 2 of 4.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
double top(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }

// A UDP client on loopback.
struct Client {
    // Owned by this object and closed in the destructor, so pass clients by reference: a copy
    // would close the same descriptor twice.
    int fd = -1;
    sockaddr_in to{};
    explicit Client(uint16_t port) {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in me{};
        me.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &me.sin_addr);
        // The port in me is zero, so the system picks a free one and each client has its own
        // source address for replies.
        bind(fd, reinterpret_cast<sockaddr*>(&me), sizeof me);
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    }
    ~Client() { close(fd); }
    void send(const std::string& p) { sendto(fd, p.data(), p.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to); }
};

std::string raw_set(int ch, int v) {
    OscMessage m = osc_msg("/ch/" + std::to_string(ch) + "/fader/raw");
    return osc_encode(osc_add_int(m, v));
}

// Message -> frame for one client's single writes (main thread sends).
void message_to_frame(Client& c, int rounds, int first_value, int gap_ms, std::vector<double>* out, int* missed) {
    link_set_send_tap(wire_tap, nullptr);
    for (int k = 0; k < rounds; ++k) {
        // Cycles through the odd channels 17, 19 up to 31.
        const int ch = 17 + (k % 8) * 2;  // channels the load does not touch
        const ParamId id = param_id_of(BLOCK_INPUT, ch - 1, PARAM_FADER);
        uint16_t v = uint16_t(first_value + k);
        // Moves on by one if the fader already has this level, so that the message is a real
        // change.
        if ((param_get(id) & LEVEL_MASK) == v) ++v;
        // Armed before sending; otherwise the frame could leave while the tap still watches the
        // previous write.
        g_wire = WireWatch{id, v, {}};
        const auto t0 = Clock::now();
        // Bits outside LEVEL_MASK keep their current value, so only the level changes.
        c.send(raw_set(ch, (param_get(id) & ~LEVEL_MASK) | v));
        run_until([&] { return g_wire.at != Clock::time_point{}; }, 300);
        if (g_wire.at != Clock::time_point{}) out->push_back(ms_since(t0, g_wire.at));
        else ++*missed;
        run_for(gap_ms);
    }
    link_set_send_tap(nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    // Has to be set before QApplication is constructed, which picks the platform plugin; a value
    // from the environment wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    driver_init(false, DISPLAY_WIDTH, DISPLAY_HEIGHT);
    clock_set_manual(false);
    run_settings_reset();
    SimOptions o = sim_loopback_options();
    Sim* sim = sim_start(o);
    if (!sim) return 1;
    if (!pages_app_start_synced(sim_udp_port(sim))) {
        fprintf(stderr, "no sync with the virtual mixer\n");
        return 1;
    }
    run_for(500);
    if (!osc_start(QStringLiteral("127.0.0.1"), 0, {})) return 1;
    // The server was started on port 0, so the real port must be asked for.
    const uint16_t port = osc_server()->port();

    Client single(port);
    std::vector<double> idle;
    int idle_missed = 0, loaded_missed = 0;
    message_to_frame(single, 200, 300, 10, &idle, &idle_missed);
    std::vector<double> spaced;
    message_to_frame(single, 100, 500, 60, &spaced, &idle_missed);

    // Four clients at 500 messages a second each, paced, on channels 1-8.
    constexpr int kClients = 4, kPerSecond = 500, kSeconds = 5;
    // The earlier rounds are already counted in these totals, so the load is measured as a
    // difference from here.
    const uint64_t received0 = osc_server()->hub().stats().received;
    const uint64_t written0 = osc_server()->hub().stats().written;
    std::atomic<long> sent{0};
    std::vector<std::thread> load;
    for (int c = 0; c < kClients; ++c) {
        load.emplace_back([&, c] {
            Client cl(port);
            const auto start = Clock::now();
            for (int k = 0; k < kPerSecond * kSeconds; ++k) {
                // Deadlines are absolute, 2000 microseconds apart: message 3 is due 6 ms after the
                // start. A late wake-up therefore does not push back the messages after it.
                std::this_thread::sleep_until(start + std::chrono::microseconds(k * 1000000LL / kPerSecond));
                // Each thread alternates between two channels of its own, thread 3 between 7 and
                // 8, with levels falling from 1200 to 601 and starting over.
                cl.send(raw_set(1 + c * 2 + (k & 1), 1200 - (k % 600)));
                ++sent;
            }
        });
    }
    std::vector<double> loaded;
    const auto t_load = Clock::now();
    message_to_frame(single, 150, 700, 10, &loaded, &loaded_missed);
    for (auto& t : load) t.join();
    const double load_s = ms_since(t_load, Clock::now()) / 1000.0;
    run_for(300);
    const uint64_t received = osc_server()->hub().stats().received - received0;
    const uint64_t written = osc_server()->hub().stats().written - written0;

    // A subscriber: changes on the mixer to the message at the client.
    Client sub(port);
    {
        OscMessage m = osc_msg("/subscribe");
        osc_add_string(m, "raw");
        sub.send(osc_encode(m));
    }
    run_for(200);
    // Guards needle and seen, which the main thread resets each round while the listener reads and
    // sets them.
    std::mutex mu;
    std::string needle;
    Clock::time_point seen{};
    std::atomic<bool> listen{true};
    std::thread listener([&] {
        char buf[65536];
        while (listen) {
            // The timeout lets the thread notice a cleared listen flag within about 50 ms, even
            // when nothing arrives.
            pollfd p{sub.fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = recv(sub.fd, buf, sizeof buf, 0);
            if (n <= 0) continue;
            // Taken before decoding and locking, so neither adds to the measured delay.
            const auto at = Clock::now();
            std::vector<OscTimed> msgs;
            if (!osc_decode(reinterpret_cast<const uint8_t*>(buf), size_t(n), 0, &msgs, nullptr)) continue;
            std::lock_guard<std::mutex> g(mu);
            for (auto& t : msgs) {
                if (t.msg.args.size() != 1 || t.msg.args[0].type != 'i') continue;
                // Masked like the needle, so the other bits of the raw value cannot spoil the
                // match.
                const std::string key = t.msg.path + "=" + std::to_string(t.msg.args[0].i & LEVEL_MASK);
                if (key == needle && seen == Clock::time_point{}) seen = at;
            }
        }
    });
    std::vector<double> change;
    for (int round = 0; round < 100; ++round) {
        const int ch = 1 + round % 32;
        const ParamId id = param_id_of(BLOCK_INPUT, ch - 1, PARAM_FADER);
        uint16_t v = uint16_t(400 + round);
        if ((sim_get(sim, id) & LEVEL_MASK) == v) ++v;
        {
            std::lock_guard<std::mutex> g(mu);
            needle = "/ch/" + std::to_string(ch) + "/fader/raw=" + std::to_string(v);
            // Cleared together with the new needle under one lock, so a late message from the
            // previous round cannot count for this one.
            seen = Clock::time_point{};
        }
        const auto t0 = Clock::now();
        // The top two bits of the mixer's value are kept and only the level below them is
        // replaced.
        sim_remote_change(sim, id, uint16_t((sim_get(sim, id) & 0xC000) | v));
        run_until([&] {
            std::lock_guard<std::mutex> g(mu);
            return seen != Clock::time_point{};
        }, 2000);
        {
            std::lock_guard<std::mutex> g(mu);
            // A change that never arrived is entered as the full 2000 ms, so it shows up in the
            // worst figure instead of vanishing.
            change.push_back(seen == Clock::time_point{} ? 2000.0 : ms_since(t0, seen));
        }
        run_for(30);
        if (round % 20 == 19) {
            OscMessage m = osc_msg("/subscribe");
            osc_add_string(m, "raw");
            sub.send(osc_encode(m));  // renewed
        }
    }
    listen = false;
    // Must finish before sub, mu and needle go out of scope, since the thread refers to them.
    listener.join();

    printf("osc (127.0.0.1, real sockets, the window and the link in the main thread)\n");
    printf("  OSC message -> frame on the wire   10 ms apart: median %.2f ms, max %.2f ms (%zu); 60 ms apart: median %.2f ms, "
           "max %.2f ms (%zu) (goal median <= 1 ms)\n",
           median(idle), top(idle), idle.size(), median(spaced), top(spaced), spaced.size());
    // Lost is everything sent minus everything taken in. The fifth client's messages count as sent
    // too, one per round whether seen or missed: 10000 + 150 for a full run.
    printf("  sustained %d clients x %d/s, %.1f s  sent %ld, taken in %llu, written %llu, lost %lld; "
           "message -> frame meanwhile median %.2f ms, max %.2f ms (%zu; %d not seen within 300 ms)\n",
           kClients, kPerSecond, load_s, sent.load(), (unsigned long long)received, (unsigned long long)written,
           (long long)sent.load() + (long long)(loaded.size() + size_t(loaded_missed)) - (long long)received, median(loaded), top(loaded), loaded.size(), loaded_missed);
    printf("  mixer change -> subscribed client  worst %.2f ms, median %.2f ms (100 changes; goal <= 25 ms worst)\n",
           top(change), median(change));

    // Shut down in the reverse order of starting: server, window and link, mixer, then driver.
    osc_stop();
    pages_app_stop();
    sim_stop(sim);
    driver_shutdown();
    return 0;
}
