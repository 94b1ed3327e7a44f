// Phone page figures on real sockets (127.0.0.1): the program (window, link,
// phone server) runs in the main thread against the virtual mixer; sixteen
// hand-made phones run in a thread of their own, so the main thread's CPU
// time is the program's. Prints figures; asserts nothing.
//
//   touch message -> frame on the wire   phone sends a set; the link's write frame carrying it leaves
//   mixer change -> every phone           a change on the mixer to the message on each of 16 phones
//   CPU                                   main thread, 16 phones bound and meters running vs. the window alone
//   page load                             GET / on loopback to the last byte; and to the list of mixes on its socket
#include <QApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <QWebSocket>
#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/run_settings.h"
#include "pages_app.h"
#include "pages_e2e_util.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "protocol/link.h"
#include "remote/phone_server.h"
#include "remote/remote_scope.h"
#include "sim.h"
#include "window.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPhones = 16;

double ms_since(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double thread_cpu_s() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The phones, in their own thread. Each remembers when it last saw a needle.
class PhoneThread : public QThread {
public:
    explicit PhoneThread(uint16_t port) : port_(port) {}
    std::atomic<int> bound{0};
    std::atomic<long> messages{0};

    // Times the phones saw their needle (zero: not yet).
    std::vector<Clock::time_point> seen() {
        std::lock_guard<std::mutex> g(mu_);
        return seen_;
    }
    // Phone i sends text; returns when it was handed to its socket.
    Clock::time_point say(int i, const QString& text) {
        std::atomic<bool> done{false};
        Clock::time_point at;
        QMetaObject::invokeMethod(obj_, [&] {
            at = Clock::now();
            ws_[i]->sendTextMessage(text);
            ws_[i]->flush();
            done = true;
        }, Qt::QueuedConnection);
        while (!done) QThread::yieldCurrentThread();
        return at;
    }
    int mix_of(int i) const { return mixes_[i]; }

protected:
    void run() override {
        QObject holder;
        obj_ = &holder;
        std::vector<int> offered;
        for (int a = 0; a < REMOTE_MIX_COUNT; ++a)
            if (remote_mix_offered(a)) offered.push_back(a);
        for (int i = 0; i < kPhones; ++i) {
            auto* ws = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, &holder);
            const int aux = offered[size_t(i) % offered.size()];
            mixes_.push_back(aux);
            QObject::connect(ws, &QWebSocket::connected, ws, [ws, aux] {
                ws->sendTextMessage(QStringLiteral("{\"t\":\"auth\",\"mix\":%1,\"pin\":\"2468\"}").arg(aux + 1));
            });
            QObject::connect(ws, &QWebSocket::textMessageReceived, ws, [this, i, aux](const QString& m) {
                ++messages;
                const std::string s = m.toStdString();
                if (s.rfind("{\"t\":\"mix\",", 0) == 0) ++bound;
                std::lock_guard<std::mutex> g(mu_);
                const std::string& needle = needles_[size_t(aux)];
                if (!needle.empty() && seen_[size_t(i)] == Clock::time_point{} && s.find(needle) != std::string::npos)
                    seen_[size_t(i)] = Clock::now();
            });
            ws->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port_)));
            ws_.push_back(ws);
        }
        ready_ = true;
        exec();
        obj_ = nullptr;
    }

public:
    std::atomic<bool> ready_{false};
    std::vector<std::string> needles_ = std::vector<std::string>(REMOTE_MIX_COUNT);
    void watch_ids(const std::vector<std::string>& per_mix) {
        std::lock_guard<std::mutex> g(mu_);
        needles_ = per_mix;
        seen_.assign(kPhones, Clock::time_point{});
    }

private:
    uint16_t port_;
    QObject* obj_ = nullptr;
    std::vector<QWebSocket*> ws_;
    std::vector<int> mixes_;
    std::mutex mu_;
    std::vector<Clock::time_point> seen_ = std::vector<Clock::time_point>(kPhones);
};

// The write frame (type 3: id, value pairs) carrying an id leaves the link.
struct WireWatch {
    ParamId id = 0;
    uint16_t value = 0;
    Clock::time_point at{};
};
WireWatch g_wire;

void wire_tap(const uint8_t* b, int n, void*) {
    if (n < 9 || b[2] != 3 || g_wire.at != Clock::time_point{}) return;
    for (int p = 3; p + 4 <= n - 2; p += 4)
        if (((b[p] << 8) | b[p + 1]) == g_wire.id && (((b[p + 2] << 8) | b[p + 3]) & LEVEL_MASK) == g_wire.value)
            g_wire.at = Clock::now();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double cpu_share(int seconds) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    const double c0 = thread_cpu_s();
    const auto w0 = Clock::now();
    while (Clock::now() < end) pages_app_step();
    return 100.0 * (thread_cpu_s() - c0) / std::chrono::duration<double>(Clock::now() - w0).count();
}

}  // namespace

int main(int argc, char** argv) {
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
    run_for(1000);

    // The window alone.
    const double cpu_alone = cpu_share(5);

    phones_set_settings_path("/dev/null");  // nothing written
    RemoteSettings& s = phones_settings();
    s = RemoteSettings();
    for (int a = 0; a < REMOTE_MIX_COUNT; ++a) {
        remote_settings_set_pin(&s, a, "2468");
        s.mix[a].allowed = true;
    }
    RemoteLimits lim;
    lim.max_per_address = lim.address_factor = lim.max_clients;  // every phone comes from 127.0.0.1
    phones_set_limits(lim);
    const uint16_t port = phones_start(QStringLiteral("127.0.0.1"), 0);

    // Page load: request to last byte, and to the list of mixes on a socket.
    std::vector<double> load, usable;
    for (int i = 0; i < 30; ++i) {
        QTcpSocket t;
        QByteArray got;
        const auto t0 = Clock::now();
        t.connectToHost(QStringLiteral("127.0.0.1"), port);
        run_until([&] { return t.state() == QAbstractSocket::ConnectedState; }, 5000);
        t.write("GET / HTTP/1.1\r\nHost: phone\r\n\r\n");
        run_until([&] {
            got += t.readAll();
            return got.contains("</html>");
        }, 5000);
        load.push_back(ms_since(t0, Clock::now()));
        QWebSocket ws;
        bool list = false;
        QObject::connect(&ws, &QWebSocket::textMessageReceived, [&](const QString& m) { list |= m.contains("\"mixes\""); });
        ws.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port)));
        run_until([&] { return list; }, 5000);
        usable.push_back(ms_since(t0, Clock::now()));
        ws.close();
        run_for(5);
    }

    PhoneThread phones(port);
    phones.start();
    run_until([&] { return phones.bound == kPhones; }, 10000);
    if (phones.bound != kPhones) {
        fprintf(stderr, "only %d phones bound\n", phones.bound.load());
        return 1;
    }
    run_for(500);

    // Touch message -> frame on the wire: as a drag (the next message 5 to
    // 40 ms after the last, at random against the link's 20 ms write pass)
    // and as single taps (every 150 ms, the link's write set idle between).
    std::srand(26);
    link_set_send_tap(wire_tap, nullptr);
    std::vector<double> touch_drag, touch_tap;
    for (int k = 0; k < 300; ++k) {
        const bool drag = k < 200;
        const int i = k % kPhones, aux = phones.mix_of(i);
        const ParamId id = remote_send_shown({BLOCK_INPUT, uint8_t(k % 32)}, aux);
        const uint16_t v = uint16_t(((param_get(id) & LEVEL_MASK) == 500 + k) ? 501 + k : 500 + k);
        g_wire = WireWatch{id, v, {}};
        const auto t0 = phones.say(i, QStringLiteral("{\"t\":\"set\",\"id\":%1,\"v\":%2}").arg(id).arg(v));
        run_until([&] { return g_wire.at != Clock::time_point{}; }, 2000);
        if (g_wire.at != Clock::time_point{}) (drag ? touch_drag : touch_tap).push_back(ms_since(t0, g_wire.at));
        const int gap = drag ? 5 + std::rand() % 36 : 150;
        run_until([&] { return ms_since(t0, Clock::now()) >= gap; }, 200);
    }
    link_set_send_tap(nullptr, nullptr);

    // Mixer change -> a message on every one of the 16 phones: one change on
    // the mixer per mix (the CH1 send into it) at once.
    std::vector<double> worst;
    for (int round = 0; round < 50; ++round) {
        std::vector<std::string> needles(REMOTE_MIX_COUNT);
        std::vector<std::pair<ParamId, uint16_t>> changes;
        for (int a = 0; a < REMOTE_MIX_COUNT; ++a) {
            if (!remote_mix_offered(a)) continue;
            const ParamId id = remote_send_shown({BLOCK_INPUT, 0}, a);
            const uint16_t v = uint16_t(((sim_get(sim, id) & LEVEL_MASK) == 300 + round) ? 301 + round : 300 + round);
            needles[size_t(a)] = "{\"id\":" + std::to_string(id) + ",\"v\":" + std::to_string(v) + ",";
            changes.push_back({id, uint16_t((sim_get(sim, id) & 0xC000) | v)});
        }
        phones.watch_ids(needles);
        const auto t0 = Clock::now();
        for (auto& [id, v] : changes) sim_remote_change(sim, id, v);
        run_until([&] {
            for (auto t : phones.seen())
                if (t == Clock::time_point{}) return false;
            return true;
        }, 3000);
        double w = 0;
        for (auto t : phones.seen()) w = std::max(w, t == Clock::time_point{} ? 3000.0 : ms_since(t0, t));
        worst.push_back(w);
        run_for(20);
    }

    // CPU with 16 phones bound and the meters running.
    const long m0 = phones.messages;
    const double cpu_phones = cpu_share(5);
    const long meter_msgs = phones.messages - m0;

    printf("phones (16 on %d mixes, 127.0.0.1, real sockets)\n", int(std::min(kPhones, REMOTE_MIX_COUNT)));
    auto top = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
    printf("  touch message -> frame on the wire   drag (5-40 ms apart): median %.2f ms, max %.2f ms (%zu); "
           "single taps: median %.2f ms, max %.2f ms (%zu) (goal median <= 5 ms)\n",
           median(touch_drag), top(touch_drag), touch_drag.size(), median(touch_tap), top(touch_tap), touch_tap.size());
    printf("  mixer change -> all 16 phones         worst %.2f ms, median of worst %.2f ms (50 rounds; goal <= 50 ms)\n",
           *std::max_element(worst.begin(), worst.end()), median(worst));
    printf("  CPU, main thread                      window alone %.2f %%, with 16 phones + meters %.2f %%: +%.2f %% of a core "
           "(goal <= 5 %%; %ld messages to phones in 5 s)\n",
           cpu_alone, cpu_phones, cpu_phones - cpu_alone, meter_msgs);
    printf("  page load on loopback                 median %.2f ms to the last byte, %.2f ms to the list of mixes (goal <= 200 ms)\n",
           median(load), median(usable));

    phones.quit();
    phones.wait();
    phones_stop();
    pages_app_stop();
    sim_stop(sim);
    driver_shutdown();
    return 0;
}
