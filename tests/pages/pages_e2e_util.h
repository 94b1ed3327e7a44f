// Running the program's own main loop in real time against a virtual mixer
// on 127.0.0.1 (the end-to-end tests of the pages).
#pragma once
#include <chrono>

#include "pages_app.h"

using SteadyClock = std::chrono::steady_clock;

// Runs the main loop until done() or the time-out; true when done.
template <typename F>
bool run_until(F done, int timeout_ms) {
    const auto end = SteadyClock::now() + std::chrono::milliseconds(timeout_ms);
    while (SteadyClock::now() < end) {
        pages_app_step();
        if (done()) return true;
    }
    return false;
}

inline void run_for(int ms) {
    run_until([] { return false; }, ms);
}
