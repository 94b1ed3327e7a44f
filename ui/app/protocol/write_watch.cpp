/*
 * Keeps one bit per parameter still to be acknowledged, and a count that equals the number of set
 * bits.
 */
#include "protocol/write_watch.h"

#include <bitset>

#include "param/param_table.h"

namespace {
std::bitset<PARAM_COUNT> g_waiting;
int g_count = 0;
}  // namespace

void write_watch_start() {
    const ParamSet& s = param_table().write_set;
    g_waiting.reset();
    g_count = 0;
    for (int id = 0; id < PARAM_COUNT; ++id) {
        if (tracked_test(s, id)) {
            g_waiting.set(static_cast<size_t>(id));
            ++g_count;
        }
    }
}

void write_watch_ack(ParamId id) {
    // A repeated or unmarked id finds its bit clear, so the count drops once per id.
    if (id >= PARAM_COUNT || !g_waiting.test(id)) return;
    g_waiting.reset(id);
    --g_count;
}

int write_watch_outstanding() { return g_count; }

void write_watch_stop() {
    g_waiting.reset();
    g_count = 0;
}
