// Entry point, start-up order, command line and the main loop.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Options of this program beyond the mixer software's own.
struct AppOptions {
    std::string connect;      // --connect ADDRESS: UDP peer, no device list at start
    std::string offline;      // --offline SHOW: the show file on the built-in virtual mixer
    int32_t port = 0;         // --port N: the mixer's UDP port (0: keep 8086)
    bool tcp = false;         // --tcp
    std::string serial;       // --serial PATH
    int32_t baud = 0;         // --baud N (0: keep the default)
    std::string screenshot;   // --screenshot FILE
    bool screenshot_window = false;  // --screenshot-window: the window at its size, not the design at scale 1
    bool fullscreen = false;  // --fullscreen
    int32_t after_ms = 1000;  // --after MS
    std::string page;         // --page NAME[:ARG]: opened once the link is synced
    int32_t page_arg = 0;
    int32_t phones_port = 0;  // --phones PORT: serve the phones' page (0: as the settings say)
    int32_t osc_port = 0;     // --osc PORT: Open Sound Control (0: off)
    std::string osc_bind = "127.0.0.1";   // --osc-bind ADDRESS
    std::vector<std::string> osc_allow;   // --osc-allow CIDR, repeatable
};

enum ParseResult { PARSE_OK = 0, PARSE_UNKNOWN = 1, PARSE_BAD_VALUE = 2 };

// Main command-line pass (arguments from the second on). Sets run_settings()
// for -ps, -pr, -gbar, -log6951 and the transport options, and opt for the
// rest. On failure *bad is the offending argument.
ParseResult app_parse_cmdline(int argc, char** argv, AppOptions* opt, const char** bad);
// Early pass: 0 to go on, or the exit code (-mkdef, --help) in *exit_code.
bool app_early_pass(int argc, char** argv, int* exit_code);
const char* app_usage();
// The bash completion script of quvar32, from the same tables as the help.
std::string app_bash_completion();
// The options of the window and of --headless as manual page source (the
// manual page's OPTIONS and HEADLESS MODE sections).
std::string app_manual_options();

// The whole program: returns the exit code.
int app_main(int argc, char** argv);
// After the window exists, up to the link timer. -1 to go on, else exit code.
int app_init(int argc, char** argv);
void ui_build();
void main_loop_step();
// Registers the page modules' records (the shell registers the names).
void pages_register();
