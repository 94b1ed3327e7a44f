// Running the program's own main loop in real time against a virtual mixer
// on 127.0.0.1 (the end-to-end tests of the pages).
#pragma once
#include <chrono>

#include "pages_app.h"
#include "param/param_table.h"
#include "protocol/link.h"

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

// Starts the program against a virtual mixer on 127.0.0.1:port and runs it
// until the link is online and the full read it makes once online is done:
// writes made before that read ends would be overwritten by it.
inline bool pages_app_start_synced(uint16_t port, int timeout_ms = 30000) {
    pages_app_start("127.0.0.1", port);
    return run_until(
        [] { return link_state().online && link_state().resync_done_once && param_table().read_finished; },
        timeout_ms);
}
