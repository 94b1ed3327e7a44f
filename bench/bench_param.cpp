// Parameter-model figures: one linked write and a full re-read request.
#include <benchmark/benchmark.h>

#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/ui_hooks.h"

namespace {

// Times two operations on the global parameter table: writing one fader of a linked input pair,
// and requesting a re-read of everything. Each benchmark first resets the table and the UI hooks,
// so neither depends on the other.
void BM_ParamSetLinkedInputPair(benchmark::State& state) {
    param_table_init();
    ui_hooks() = UiHooks{};
    param_set(5056, 1u << 2);  // inputs 4 and 5 linked
    const ParamId fader = param_id_of(BLOCK_INPUT, 4, PARAM_FADER);
    uint16_t v = 0;
    for (auto _ : state) {
        param_set(fader, v);
        // Steps by 7 within 0 to 1299, so each write differs from the one before: 1295 is followed
        // by 2.
        v = static_cast<uint16_t>((v + 7) % 1300);
        benchmark::DoNotOptimize(param_table().values[fader + 72]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParamSetLinkedInputPair);

void BM_RequestAllParams(benchmark::State& state) {
    param_table_init();
    ui_hooks() = UiHooks{};
    for (auto _ : state) {
        request_all_params();
        benchmark::DoNotOptimize(param_table().read_set.bits[0]);
    }
    state.SetItemsProcessed(state.iterations() * PARAM_COUNT);
}
BENCHMARK(BM_RequestAllParams);

}  // namespace
