/*
 * Keeps a small table of one-shot calls, the periodic link deadline and one optional wake-up time,
 * all in clock_ms() milliseconds. link_tick() runs what is due, and link_tick_wait_ms() turns the
 * nearest deadline into a sleep length. The two main-loop waits build on that, after a short spin
 * while a table read is pending.
 */
#include "protocol/link_timer.h"

#include <sched.h>
#include <time.h>

#include "core/clock.h"
#include "os/thread.h"
#include "param/param_table.h"
#include "protocol/link.h"

namespace {

struct LaterSlot {
    LaterFn fn;
    void* ctx;
    uint32_t due;
};

struct TimerState {
    LaterSlot later[LINK_LATER_SLOTS];
    bool running;
    uint32_t next_tick;
    bool wake_set;
    uint32_t wake_due;
};

TimerState g_timers;

// Wrap-safe "a is at or after b".
bool reached(uint32_t now, uint32_t due) { return static_cast<int32_t>(now - due) >= 0; }

}  // namespace

// A slot is free while its fn is null, so a null fn is refused. The due time may wrap past 32
// bits; reached() still orders it correctly for delays below 2^31 ms.
bool link_call_later(uint32_t delay_ms, LaterFn fn, void* ctx) {
    if (!fn) return false;
    for (LaterSlot& s : g_timers.later) {
        if (!s.fn) {
            s = LaterSlot{fn, ctx, clock_ms() + delay_ms};
            return true;
        }
    }
    return false;
}

void link_cancel_later(LaterFn fn) {
    for (LaterSlot& s : g_timers.later) {
        if (s.fn == fn) s.fn = nullptr;
    }
}

void link_wake_at(uint32_t due) {
    TimerState& t = g_timers;
    // The signed difference keeps the earlier time across a clock wrap: with 500 set, 700 is
    // dropped and 300 replaces it.
    if (t.wake_set && static_cast<int32_t>(due - t.wake_due) >= 0) return;
    t.wake_set = true;
    t.wake_due = due;
}

void link_timer_start() {
    g_timers.running = true;
    g_timers.next_tick = clock_ms() + LINK_TIMER_PERIOD_MS;
}

void link_timer_stop() { g_timers.running = false; }
bool link_timer_running() { return g_timers.running; }

void link_tick() {
    uint32_t now = clock_ms();
    for (LaterSlot& s : g_timers.later) {
        if (s.fn && reached(now, s.due)) {
            // The copy keeps fn and ctx intact when the call schedules into this same slot.
            LaterSlot run = s;
            s.fn = nullptr;  // free first: the call may schedule again
            run.fn(run.ctx);
        }
    }
    if (g_timers.running && reached(now, g_timers.next_tick)) {
        // A late main loop runs one tick, not a burst of missed ones.
        g_timers.next_tick = now + LINK_TIMER_PERIOD_MS;
        link_timer_tick();
    }
}

uint32_t link_tick_wait_ms(uint32_t cap) {
    uint32_t now = clock_ms();
    uint32_t best = cap;
    auto consider = [&](uint32_t due) {
        uint32_t wait = reached(now, due) ? 0 : due - now;
        if (wait < best) best = wait;
    };
    for (const LaterSlot& s : g_timers.later) {
        if (s.fn) consider(s.due);
    }
    if (g_timers.running) consider(g_timers.next_tick);
    if (g_timers.wake_set) {
        consider(g_timers.wake_due);
        // The wake-up has no call that would consume it. Left set, it would make every later wait
        // 0 and the main loop would spin.
        if (reached(now, g_timers.wake_due)) g_timers.wake_set = false;  // this wait ends now
    }
    return best;
}

void link_timers_reset() { g_timers = TimerState{}; }

namespace {
constexpr uint64_t kReadSpinUs = 300;

uint64_t monotonic_us() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}
}  // namespace

uint32_t link_main_wait_budget(uint32_t max_ms) {
    // Counts already posted are drained here, so they cannot cut short the caller's next sleep;
    // having found one makes the budget 0.
    bool signalled = false;
    while (sem_main_loop_wait(0)) signalled = true;
    if (signalled || link_input_queued()) return 0;
    if (param_table().read_set.pending) {
        uint64_t until = monotonic_us() + kReadSpinUs;
        while (monotonic_us() < until) {
            if (link_input_queued()) {
                while (sem_main_loop_wait(0)) {
                }
                return 0;
            }
            sched_yield();
        }
    }
    return link_tick_wait_ms(max_ms);
}

bool link_main_wait(uint32_t max_ms) {
    if (param_table().read_set.pending) {
        uint64_t until = monotonic_us() + kReadSpinUs;
        while (monotonic_us() < until) {
            if (link_input_queued()) {
                sem_main_loop_wait(0);  // take the receive thread's count
                return true;
            }
            sched_yield();
        }
    }
    return sem_main_loop_wait(link_tick_wait_ms(max_ms));
}
