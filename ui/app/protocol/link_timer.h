// Timers of the link without a GUI library: the 1000 ms link timer and
// one-shot delayed calls. Whoever runs the main loop calls link_tick(); time
// comes from clock_ms(), so tests drive it with the manual clock.
#pragma once
#include <cstdint>

using LaterFn = void (*)(void* ctx);

inline constexpr int LINK_LATER_SLOTS = 16;
inline constexpr uint32_t LINK_TIMER_PERIOD_MS = 1000;

// Run fn(ctx) once, delay_ms from now, from a later link_tick(). Returns
// false when all slots are taken (the call is then lost).
bool link_call_later(uint32_t delay_ms, LaterFn fn, void* ctx);
// Drop every delayed call of fn (any ctx).
void link_cancel_later(LaterFn fn);

// Start the periodic link timer (first tick one period from now).
void link_timer_start();
void link_timer_stop();
bool link_timer_running();

// Ends the main loop's wait by due at the latest (one wake-up, no call: the
// step that follows does the work). An earlier due replaces a later one.
void link_wake_at(uint32_t due);

// Runs due delayed calls and, once per period, link_timer_tick().
void link_tick();
// Milliseconds until the next due item (for the main loop's wait), at most cap.
uint32_t link_tick_wait_ms(uint32_t cap);

void link_timers_reset();  // tests: drop everything

// The main loop's wait: on the main-loop semaphore for at most max_ms (less
// when a timer falls due sooner). While a table read is in progress it first
// polls the semaphore for a few hundred microseconds, so that a reply that
// is already on its way does not cost a sleep and a wake-up per request.
// Returns whether the semaphore was signalled.
bool link_main_wait(uint32_t max_ms);
// The first half of link_main_wait without the sleep: takes every count of
// the semaphore (after the short look-ahead during a table read) and
// returns the number of milliseconds the caller may sleep, at most max_ms:
// 0 when link bytes or a timer are due now.
uint32_t link_main_wait_budget(uint32_t max_ms);
