// Phones' hub figures: a touch message to the mixer's write set, a change on
// the mixer to a message for each of 16 phones, and a tick with 16 phones and
// meters running (its cost x 100 ticks a second is the hub's CPU share).
#include <benchmark/benchmark.h>

#include <string>

#include "param/param_desc.h"
#include "param/param_table.h"
#include "remote/remote_hub.h"
#include "remote/remote_scope.h"

namespace {

struct Phones {
    RemoteSettings settings;
    RemoteHub hub{&settings};
    std::vector<int> ids;
    uint32_t now = 100000;

    explicit Phones(int count) {
        param_table_init();
        for (int a = 0; a < REMOTE_MIX_COUNT; ++a) {
            remote_settings_set_pin(&settings, a, "2580");
            settings.mix[a].allowed = true;
        }
        for (int i = 0; i < count; ++i) {
            const int id = hub.open("127.0.0.1", now);
            const std::string auth = "{\"t\":\"auth\",\"mix\":" + std::to_string(i % REMOTE_MIX_COUNT + 1) +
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

void BM_PhoneTouchToWriteSet(benchmark::State& state) {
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

void BM_MixerChangeTo16Phones(benchmark::State& state) {
    Phones p(16);
    uint16_t v = 0;
    size_t sent = 0;
    for (auto _ : state) {
        v = uint16_t((v + 1) % 1200);
        for (int a = 0; a < REMOTE_MIX_COUNT; ++a) param_store(remote_master_id(a), v);
        p.now += 1;
        p.hub.tick(p.now, true);
        sent = p.drain();
        if (sent != p.ids.size()) state.SkipWithError(("not every phone was told: " + std::to_string(sent)).c_str());
    }
    state.counters["phones"] = double(sent);
}
BENCHMARK(BM_MixerChangeTo16Phones);

void BM_Tick16PhonesWithMeters(benchmark::State& state) {
    Phones p(16);
    for (auto _ : state) {
        p.now += 100;  // every tick sends meters
        p.hub.tick(p.now, true);
        benchmark::DoNotOptimize(p.drain());
    }
}
BENCHMARK(BM_Tick16PhonesWithMeters);

}  // namespace
