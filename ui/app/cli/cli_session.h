// The headless link: the same data center, pumps, transports and link timer
// as the window, driven by a main loop without a GUI library. Qt-free.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "param/param_types.h"

struct CliOptions;

// Opens the transport of the options. CLI_OK, or CLI_NOT_CONNECTED /
// CLI_REFUSED / CLI_TIMED_OUT with a message on standard error.
int session_open(const CliOptions& options);
void session_close();
// One turn of the headless main loop (wait, timers, data center).
void session_step();
// The same while a request is in flight whose answer the loop waits for:
// the answer usually follows within microseconds, so it is looked for a
// little while before the loop sleeps (a wake-up from sleep costs about a
// millisecond, far more than the exchange itself).
void session_step_awaiting();

// Reads the identifiers from the mixer into the table.
int session_read(const std::vector<ParamId>& ids);
// Reads every value (meter words as they come), every name and scene name.
int session_read_all();
// Writes values (through param_set when with_rules, else param_write, the
// raw write of a whole image) and reads them back; CLI_REFUSED when the mixer
// keeps other values.
int session_write(const std::vector<ParamId>& ids, const std::vector<uint16_t>& values,
                  bool with_rules);
// Writes names (slot 0..59) and scene names (1..16) and reads them back.
int session_write_names(const std::vector<int>& name_slots, const std::vector<std::string>& names,
                        const std::vector<int>& scenes, const std::vector<std::string>& scene_names);

// After writes that may not all have arrived: reads the values, names and
// scene names back and keeps in *bad those the mixer does not hold as
// wanted, or did not answer for. CLI_OK when it answered for all of them.
struct SessionVerifyBad {
    std::vector<ParamId> ids;
    std::vector<int> name_slots;  // not "slots": Qt's keyword macro
};
int session_verify(const std::vector<ParamId>& ids, const std::vector<uint16_t>& values,
                   const std::vector<int>& name_slots, const std::vector<std::string>& names, SessionVerifyBad* bad);

// Prints every change as it comes: changes by others, and values that
// differ from the last one seen. Ends after count changes or duration_ms
// (0: no limit) or on SIGINT/SIGTERM; CLI_TIMED_OUT when the mixer stops answering.
int session_watch(int count, int duration_ms);

// "75\tch1.fader\t1075\t-12.5dB" for the current table value.
std::string session_value_line(ParamId id);

// Progress line on standard error ("reading values 2880/5742"); rate-limited,
// the last one (done == total) always printed.
void session_progress(const char* what, int done, int total);

// Generic wait: runs steps until done() returns true. progress() counts
// something that grows while the mixer answers; each growth restarts the
// time-out. retry() runs when the tracked sets fell idle without done.
// CLI_OK, CLI_TIMED_OUT or CLI_REFUSED (locked out, connection lost).
template <typename Done, typename Progress, typename Retry>
int session_run_until(Done done, Progress progress, Retry retry);
int session_timeout_ms();
int session_failure();  // CLI_REFUSED when the link was refused or locked out, else CLI_OK
bool session_sets_idle();

#include "cli/cli_session_impl.h"
