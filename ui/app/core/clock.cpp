/*
 * Serves ticks from the steady clock, or from a hand-set atomic counter in manual mode.
 */
#include "core/clock.h"

#include <atomic>
#include <chrono>

namespace {
std::atomic<bool> g_manual{false};
std::atomic<uint32_t> g_manual_ms{0};

uint32_t steady_ms() {
    using namespace std::chrono;
    // The cast keeps the low 32 bits, so the tick wraps to 0 after about 49.7 days.
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
}  // namespace

uint32_t clock_ms() { return g_manual ? g_manual_ms.load() : steady_ms(); }
void clock_set_manual(bool manual) { g_manual = manual; }
void clock_set_ms(uint32_t ms) { g_manual_ms = ms; }
void clock_advance_ms(uint32_t ms) { g_manual_ms += ms; }
