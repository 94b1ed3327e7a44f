// Remote surface figures: a phone's touch message to the mixer's write set,
// one OSC write, one change on the mixer reaching 16 phones and 4 OSC
// subscribers, and a tick with 16 phones and meters running (its cost x 100
// ticks a second is the hub's CPU share). The surfaces keep no copy of the
// table: "visits" counts the subscriptions a change was looked up in, which
// is the number of subscribers, whatever the table's 5818 items.
#include <benchmark/benchmark.h>

#include <string>

#include "param/param_desc.h"
#include "param/param_table.h"
#include "remote/osc_hub.h"
#include "remote/remote_hub.h"
#include "remote/remote_scope.h"

namespace {

struct Phones {
    RemoteSettings settings;
    RemoteHub hub;
    std::vector<int> ids;
    uint32_t now = 100000;

    static RemoteLimits one_address() {
        RemoteLimits lim;
        lim.max_per_address = lim.address_factor = lim.max_clients;  // all from 127.0.0.1
        return lim;
    }
    // count phones, on AUX1..AUX14 in turn, or all on AUX1.
    explicit Phones(int count, bool one_mix = false) : hub(&settings, one_address()) {
        for (int a = 0; a < REMOTE_MIX_COUNT; ++a) {
            remote_settings_set_pin(&settings, a, "2580");
            settings.mix[a].allowed = true;
        }
        for (int i = 0; i < count; ++i) {
            const int id = hub.open("127.0.0.1", now);
            const std::string auth = "{\"t\":\"auth\",\"mix\":" + std::to_string(one_mix ? 1 : i % REMOTE_MIX_COUNT + 1) +
                                     ",\"pin\":\"2580\"}";
            hub.receive(id, auth.data(), auth.size(), now);
            ids.push_back(id);
        }
        hub.tick(now, true);
        drain();
    }
    // Messages of value changes taken from every phone (meters not counted).
    size_t drain() {
        size_t n = 0;
        for (int id : ids)
            for (const std::string& m : hub.take(id)) n += m.rfind("{\"t\":\"v\"", 0) == 0;
        return n;
    }
};

struct OscSubscribers {
    OscHub hub;
    uint32_t now = 100000;
    int count;
    explicit OscSubscribers(int n) : count(n) { renew(); }
    void renew() {
        for (int i = 0; i < count; ++i) send(peer(uint16_t(9000 + i)), osc_msg("/subscribe"));
        hub.take();
    }
    static OscPeer peer(uint16_t port) {
        OscPeer p;
        p.host = "127.0.0.1";
        p.port = port;
        return p;
    }
    void send(const OscPeer& from, const OscMessage& m) {
        const std::string b = osc_encode(m);
        hub.receive(from, reinterpret_cast<const uint8_t*>(b.data()), b.size(), now, 0);
    }
};

void BM_PhoneTouchToWriteSet(benchmark::State& state) {
    param_table_init();
    Phones p(1);
    const ParamId id = param_id_of(BLOCK_INPUT, 4, 13);
    int v = 0;
    for (auto _ : state) {
        p.now += 20;  // a finger's pace, inside the rate limit
        v = (v + 7) % 1200;
        const std::string m = "{\"t\":\"set\",\"id\":" + std::to_string(id) + ",\"v\":" + std::to_string(v) + "}";
        p.hub.receive(p.ids[0], m.data(), m.size(), p.now);
        if (!tracked_test(param_table().write_set, id)) state.SkipWithError("not written");
        benchmark::DoNotOptimize(param_table().write_set);
    }
}
BENCHMARK(BM_PhoneTouchToWriteSet);

// One OSC write taken in, written and sent to 4 subscribers.
void BM_OscWriteWith4Subscribers(benchmark::State& state) {
    param_table_init();
    OscSubscribers subs(4);
    const OscPeer writer = OscSubscribers::peer(7000);
    int v = 0;
    size_t sent = 0;
    for (auto _ : state) {
        subs.now += 1;  // inside the rate limit, beyond the 20 ms coalescing of one parameter: 32 faders
        v = (v + 1) % 1200;
        if (v % 1024 == 0) subs.renew();
        OscMessage m = osc_msg("/ch/" + std::to_string(1 + v % 32) + "/fader/raw");
        subs.send(writer, osc_add_int(m, v));
        sent = subs.hub.take().size();
    }
    state.counters["sent"] = double(sent);
}
BENCHMARK(BM_OscWriteWith4Subscribers);

// A change from the mixer, as the data center takes it in, to the messages
// for 16 phones (all on the mix it belongs to) and 4 OSC subscribers.
void BM_MixerChangeTo16PhonesAnd4OscSubscribers(benchmark::State& state) {
    param_table_init();
    Phones p(16, true);
    OscSubscribers subs(4);
    uint16_t v = 0;
    size_t phones = 0, osc = 0;
    const uint64_t visits0 = p.hub.core().stats().visits + subs.hub.core().stats().visits;
    uint64_t changes = 0;
    for (auto _ : state) {
        v = uint16_t((v + 1) % 1200);
        const ParamId id = remote_master_id(0);
        const uint16_t was = param_get(id);
        param_store(id, v);
        param_incoming_notify(id, v, was, 1);
        ++changes;
        p.now += 1;
        subs.now += 25;
        if (changes % 256 == 0) {
            state.PauseTiming();
            subs.renew();  // within the 10 s lapse
            state.ResumeTiming();
        }
        p.hub.tick(p.now, true);
        subs.hub.tick(subs.now);
        phones += p.drain();
        osc += subs.hub.take().size();
    }
    const uint64_t visits = p.hub.core().stats().visits + subs.hub.core().stats().visits - visits0;
    state.counters["phones_told"] = double(phones) / double(changes);
    state.counters["osc_told"] = double(osc) / double(changes);
    state.counters["visits"] = double(visits) / double(changes);
    state.counters["table_items"] = SURFACE_ITEM_COUNT;
}
BENCHMARK(BM_MixerChangeTo16PhonesAnd4OscSubscribers);

void BM_Tick16PhonesWithMeters(benchmark::State& state) {
    param_table_init();
    Phones p(16);
    for (auto _ : state) {
        p.now += 100;  // every tick sends meters
        p.hub.tick(p.now, true);
        benchmark::DoNotOptimize(p.drain());
    }
}
BENCHMARK(BM_Tick16PhonesWithMeters);

}  // namespace
