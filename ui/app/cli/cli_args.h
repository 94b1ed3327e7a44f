// Command line of the headless mode: quvar32 --headless [options] COMMAND ...
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/opt_table.h"
#include "param/param_types.h"

// Exit codes of the headless commands.
enum CliExit {
    CLI_OK = 0,
    CLI_DIFFERENT = 1,      // diff-scene or show-diff found differences
    CLI_USAGE = 2,          // bad arguments, unknown parameter, bad value
    CLI_NOT_CONNECTED = 3,  // no mixer address, transport did not open
    CLI_REFUSED = 4,        // connection refused, another device model, value not taken
    CLI_TIMED_OUT = 5,      // the mixer did not answer in time
    CLI_BAD_FILE = 6,       // file unreadable, unwritable or not valid
    CLI_CANCELLED = 7,      // import-scene, show-push: the user said no
    CLI_PORT_BUSY = 8,      // serve: a port to serve phones or OSC on is taken
};

struct CliOptions {
    std::string connect;      // --connect ADDRESS (IPv4)
    int32_t port = 0;         // --port N: UDP port of the mixer, or the TCP port with --tcp
    bool tcp = false;         // --tcp
    std::string serial;       // --serial PATH
    int32_t baud = 0;         // --baud N
    int32_t timeout_ms = 3000;  // --timeout MS: longest wait without an answer
    int32_t count = 0;        // --count N: watch stops after N changes (0: no limit)
    int32_t duration_ms = 0;  // --duration MS: watch stops after MS (0: no limit)
    bool quiet = false;       // --quiet: no progress lines
    bool yes = false;         // --yes: import-scene and show-push without the question
    std::string id_names;     // --id-names FILE: the firmware's id_32ch.h
    int32_t phones_port = 0;  // --phones PORT: serve's port (0: the settings' port)
    int32_t osc_port = 0;     // --osc PORT: serve OSC too (0: off)
    std::string osc_bind = "127.0.0.1";   // --osc-bind ADDRESS
    std::vector<std::string> osc_allow;   // --osc-allow CIDR, repeatable
    std::string command;
    std::vector<std::string> args;
};

// Whether argv asks for the headless mode (--headless anywhere).
bool cli_requested(int argc, char** argv);
// Parses everything after the program name. CLI_OK, or CLI_USAGE with the
// reason in *error. Checks the command's operand count, not the operands.
int cli_parse(int argc, char** argv, CliOptions* out, std::string* error);
const char* cli_usage();
// The commands and options behind cli_usage(), for the bash completion.
const OptSection* cli_sections(size_t* count);

// The serve command needs the phones' server, which lives with the program's
// Qt side; the program installs it. CLI_USAGE while none is installed.
using CliServe = int (*)(const CliOptions& options);
void cli_set_serve(CliServe serve);
const char* cli_version();

// A value for a parameter: a raw number (decimal or 0x hex, 0..65535), or a
// display value as the pages show it ("-12.5dB", "150Hz", "1.2kHz", "20ms",
// "-30" for pan, "on"/"off", "-inf"). The flag bits of a level word are kept
// from *current. False with a reason when the text does not fit the kind.
bool cli_value_parse(ParamId id, const char* text, uint16_t current, uint16_t* out,
                     std::string* error);
