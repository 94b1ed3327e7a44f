// Template body of session_run_until (included by cli_session.h).
#pragma once
#include "cli/cli_args.h"
#include "core/clock.h"

template <typename Done, typename Progress, typename Retry>
int session_run_until(Done done, Progress progress, Retry retry) {
    uint32_t last_progress = clock_ms();
    long last_count = progress();
    while (!done()) {
        session_step();
        // A refused or lost link ends the wait even when the same step also made done() true.
        if (int f = session_failure()) return f;
        long c = progress();
        if (c != last_count) {
            last_count = c;
            last_progress = clock_ms();
        }
        if (clock_ms() - last_progress > static_cast<uint32_t>(session_timeout_ms())) return CLI_TIMED_OUT;
        // done() is asked again because the step above may have brought the last answer; otherwise
        // retry() would run for a finished wait.
        if (session_sets_idle() && !done()) retry();
    }
    return 0;
}
