/*
 * Turns the headless argument list into a CliOptions and a value text into the 16-bit word of a
 * parameter, and builds the help text from its option tables. cli_parse stores options in one
 * pass, then checks the choice of transport and the operand count; the operands are left to the
 * commands, which pass value texts to cli_value_parse. kCommands decides which commands are
 * accepted while kCliCommands documents them, so a new command needs an entry in both, and a
 * branch in cli_main. Nothing here contacts the mixer, so a mistake in the arguments shows before
 * any connection.
 */
#include "cli/cli_args.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <strings.h>

#include "param/param_desc.h"

#ifndef QUVAR_VERSION
// Fallback for builds that do not define the version on the compiler's command line.
#define QUVAR_VERSION "0.0.0"
#endif

namespace {

// Both limits are inclusive and count the operands after the command word.
struct Command {
    const char* name;
    int min_args;
    int max_args;  // -1: any number
};

constexpr Command kCommands[] = {
    {"get", 1, -1},          {"set", 1, -1},          {"watch", 0, 0},
    {"dump", 1, 1},          {"restore", 1, 1},       {"names", 0, 1},
    {"export-scene", 2, 2},  {"import-scene", 2, 2},  {"diff-scene", 2, 2},
    {"serve", 0, 0},
    {"show-pull", 1, 1},     {"show-push", 1, 1},     {"show-diff", 1, 1},
};

// Takes the whole string or nothing: "8086x" fails because strtol stops at the x. An overflowing
// number needs no errno check, as strtol then returns LONG_MAX or LONG_MIN, which lie outside the
// ranges the callers pass. *out keeps its old value on failure.
bool parse_int(const char* s, long lo, long hi, int32_t* out) {
    if (!s || !s[0]) return false;
    char* end = nullptr;
    long v = strtol(s, &end, 10);
    if (*end || v < lo || v > hi) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// One mixer's address: not 0.x, multicast, reserved, or the broadcast
// address of an adapter of this machine (the command line never broadcasts).
bool unicast_ipv4(const char* text) {
    in_addr addr{};
    if (inet_pton(AF_INET, text, &addr) != 1) return false;
    uint32_t a = ntohl(addr.s_addr);
    if ((a >> 24) == 0 || (a >> 28) >= 0xE) return false;
    ifaddrs* list = nullptr;
    bool broadcast = false;
    // If the adapter list cannot be read, the range checks above decide alone.
    if (getifaddrs(&list) == 0) {
        for (const ifaddrs* i = list; i && !broadcast; i = i->ifa_next) {
            // An adapter may have no address at all, and ifa_broadaddr shares its storage with the
            // point-to-point peer address, so it means a broadcast address only when IFF_BROADCAST
            // is set.
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_BROADCAST) ||
                !i->ifa_broadaddr)
                continue;
            // Both sides are in network byte order, so they compare without conversion.
            broadcast = reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr == addr.s_addr;
        }
        freeifaddrs(list);
    }
    return !broadcast;
}

// Always false, so that a caller can report and fail in one return statement. A null error drops
// the text.
bool set_error(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// Compares the suffix without regard to case and gives the length of what stands before it:
// "150Hz" with "Hz" gives 3. A text that is only the unit fails, since no number would be left.
bool ends_with_unit(const char* s, const char* unit, size_t* number_len) {
    size_t n = strlen(s), u = strlen(unit);
    if (n <= u || strcasecmp(s + n - u, unit) != 0) return false;
    *number_len = n - u;
    return true;
}

}  // namespace

bool cli_requested(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && strcmp(argv[i], "--headless") == 0) return true;
    }
    return false;
}

const char* cli_version() { return QUVAR_VERSION; }

namespace {

// The headless command line: --headless --help and the bash completion come from here.
constexpr OptDoc kCliCommands[] = {
    {"get", "ID|NAME ...", OPT_KEYS, "--headless names", "print id, name, raw value and value text"},
    {"set", "ID|NAME=VALUE ...", OPT_KEY_VALUES, "--headless names",
     "write values (raw number, or \"-12.5dB\", \"150Hz\", \"on\" ...)"},
    {"watch", nullptr, OPT_FLAG, nullptr, "print changes as they come (--count, --duration)"},
    {"dump", "FILE", OPT_FILE, nullptr, "every value, name and scene name as JSON"},
    {"restore", "FILE", OPT_FILE, nullptr, "write a dump back; only differing values are sent"},
    {"names", "[TEXT]", OPT_TEXT, nullptr, "list the parameter names (those containing TEXT)"},
    {"export-scene", "N FILE", OPT_FILE, nullptr, "save scene N of the mixer as a scene file"},
    {"import-scene", "FILE N", OPT_FILE, nullptr, "show the differences, then write the file into scene N"},
    {"diff-scene", "FILE N", OPT_FILE, nullptr, "what importing FILE would change in scene N"},
    {"serve", nullptr, OPT_FLAG, nullptr,
     "stay connected and serve the phones' page until stopped\n(--phones PORT, else the port of phones.cfg; --osc PORT)"},
    {"show-pull", "FILE", OPT_FILE, nullptr, "save the mix and all 16 scenes as a show file"},
    {"show-push", "FILE", OPT_FILE, nullptr, "show the differences, then send only those"},
    {"show-diff", "FILE", OPT_FILE, nullptr, "what pushing the show FILE would change"},
};
constexpr OptDoc kCliOptions[] = {
    {"--connect", "ADDR", OPT_TEXT, nullptr, "the mixer's IPv4 address (UDP)"},
    {"--port", "N", OPT_TEXT, nullptr, "the mixer's UDP port (8086), or the TCP port with --tcp (8087)"},
    {"--tcp", nullptr, OPT_FLAG, nullptr, "a data center on this machine over TCP"},
    {"--serial", "PATH", OPT_FILE, nullptr, "the serial port PATH"},
    {"--baud", "N", OPT_TEXT, nullptr, "the serial port's speed"},
    {"--timeout", "MS", OPT_TEXT, nullptr, "longest wait for an answer (default 3000)"},
    {"--count", "N", OPT_TEXT, nullptr, "watch: stop after N changes"},
    {"--duration", "MS", OPT_TEXT, nullptr, "watch: stop after MS milliseconds"},
    {"--yes", nullptr, OPT_FLAG, nullptr, "import-scene, show-push: do not ask before writing"},
    {"--quiet", nullptr, OPT_FLAG, nullptr, "no progress lines"},
    {"--id-names", "FILE", OPT_FILE, nullptr, "accept the ID_ names of the firmware's id_32ch.h"},
    {"--phones", "PORT", OPT_TEXT, nullptr, "serve: the phones' page port"},
    {"--osc", "PORT", OPT_TEXT, nullptr, "serve: Open Sound Control on PORT (UDP and TCP with SLIP)"},
    {"--osc-bind", "ADDRESS", OPT_TEXT, nullptr, "serve: the address OSC listens on (default 127.0.0.1)"},
    {"--osc-allow", "CIDR", OPT_TEXT, nullptr,
     "serve: OSC clients allowed from the network CIDR (repeatable;\nnone given: this machine only)"},
    {"--help", nullptr, OPT_FLAG, nullptr, "this text"},
};
constexpr OptSection kCliSections[] = {
    {"Commands:", kCliCommands, std::size(kCliCommands), true},
    {"Options:", kCliOptions, std::size(kCliOptions), false},
};

}  // namespace

// The sections are static data: the caller must not free them, and they stay valid for the whole
// run.
const OptSection* cli_sections(size_t* count) {
    *count = std::size(kCliSections);
    return kCliSections;
}

// Built at the first call and kept in a static string, so the returned pointer stays valid.
const char* cli_usage() {
    static const std::string text =
        opt_usage("Usage: quvar32 --headless [options] COMMAND [ARGS]\n\n", kCliSections,
                  std::size(kCliSections),
                  "Exit codes: 0 done, 1 diff-scene or show-diff found differences, 2 usage,\n"
                  "3 not connected, 4 refused, 5 timed out, 6 bad file, 7 import or push cancelled,\n"
                  "8 serve: a port to serve on is taken.\n",
                  27);
    return text.c_str();
}

// *out is reset first, so whatever is not given has the default from CliOptions. The first operand
// becomes the command and later ones its arguments; options may stand before, between or after
// them. After a failure *out may be partly filled and should not be used.
int cli_parse(int argc, char** argv, CliOptions* out, std::string* error) {
    *out = CliOptions{};
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // Takes the next argument whatever it looks like and moves i past it. With "--port --tcp"
        // the port value is "--tcp", which parse_int refuses, so the error names --port.
        auto value = [&](const char** v) {
            if (i + 1 >= argc) return false;
            *v = argv[++i];
            return true;
        };
        const char* v = nullptr;
        if (!strcmp(a, "--headless")) continue;
        // A lone "-" is no operand; it runs through the option chain and ends as an unknown
        // option.
        if (a[0] != '-' || (a[1] && isdigit(static_cast<unsigned char>(a[1])))) {
            // A leading minus followed by a digit is an operand ("set ch1.pan=-30" style values).
            if (out->command.empty()) out->command = a;
            else out->args.push_back(a);
            continue;
        }
        bool ok = true;
        if (!strcmp(a, "--tcp")) out->tcp = true;
        else if (!strcmp(a, "--quiet")) out->quiet = true;
        else if (!strcmp(a, "--yes")) out->yes = true;
        else if (!strcmp(a, "--connect")) {
            // value() has to come first, as v is null until it succeeds. A host name fails here
            // because inet_pton accepts only dotted IPv4 addresses.
            ok = value(&v) && unicast_ipv4(v);
            if (ok) out->connect = v;
        } else if (!strcmp(a, "--serial")) {
            ok = value(&v) && v[0] && strlen(v) < 64;
            if (ok) out->serial = v;
        } else if (!strcmp(a, "--id-names")) {
            ok = value(&v) && v[0];
            if (ok) out->id_names = v;
        } else if (!strcmp(a, "--port")) ok = value(&v) && parse_int(v, 1, 65535, &out->port);
        else if (!strcmp(a, "--baud")) ok = value(&v) && parse_int(v, 1, 4000000, &out->baud);
        else if (!strcmp(a, "--phones")) ok = value(&v) && parse_int(v, 1, 65535, &out->phones_port);
        else if (!strcmp(a, "--osc")) ok = value(&v) && parse_int(v, 1, 65535, &out->osc_port);
        else if (!strcmp(a, "--osc-bind")) {
            in_addr ia{};
            ok = value(&v) && inet_pton(AF_INET, v, &ia) == 1;
            if (ok) out->osc_bind = v;
        } else if (!strcmp(a, "--osc-allow")) {
            // The network itself is checked when the server starts.
            ok = value(&v) && v[0] && strlen(v) < 32 && strspn(v, "0123456789./") == strlen(v);
            // Each use adds a network, whereas repeating another option with a value overwrites
            // the earlier one.
            if (ok) out->osc_allow.push_back(v);
        }
        else if (!strcmp(a, "--timeout")) ok = value(&v) && parse_int(v, 1, 600000, &out->timeout_ms);
        else if (!strcmp(a, "--count")) ok = value(&v) && parse_int(v, 1, 1000000000, &out->count);
        else if (!strcmp(a, "--duration")) ok = value(&v) && parse_int(v, 1, 1000000000, &out->duration_ms);
        else {
            set_error(error, std::string("unknown option '") + a + "'");
            return CLI_USAGE;
        }
        if (!ok) {
            set_error(error, std::string("bad or missing value for '") + a + "'");
            return CLI_USAGE;
        }
    }
    // Each transport given counts as 1, so --tcp with --serial makes 2 and is refused. None at all
    // passes here, since names works without a mixer.
    int transports = !out->connect.empty() + out->tcp + !out->serial.empty();
    if (transports > 1) {
        set_error(error, "give only one of --connect, --tcp and --serial");
        return CLI_USAGE;
    }
    if (out->command.empty()) {
        set_error(error, "no command given");
        return CLI_USAGE;
    }
    for (const Command& c : kCommands) {
        if (out->command != c.name) continue;
        int n = static_cast<int>(out->args.size());
        // A negative max_args lifts the upper limit. "export-scene 3" has n = 1, below its minimum
        // of 2, and is refused.
        if (n < c.min_args || (c.max_args >= 0 && n > c.max_args)) {
            set_error(error, std::string("wrong number of arguments for '") + c.name + "'");
            return CLI_USAGE;
        }
        return CLI_OK;
    }
    set_error(error, "unknown command '" + out->command + "'");
    return CLI_USAGE;
}

// Tries the readings in a fixed order: whole raw number, on or off, minus infinity, then a display
// number with an optional unit. *out is written only on success. Whether a text is accepted does
// not depend on current, which supplies just the flag bits of level kinds; cmd_set relies on this
// when it parses twice.
bool cli_value_parse(ParamId id, const char* text, uint16_t current, uint16_t* out,
                     std::string* error) {
    if (!text || !text[0]) return set_error(error, "empty value");
    const int kind = param_kind(id);
    // Words of these kinds hold the value in the low 14 bits (0x3FFF) and flags in the top two
    // (0xC000).
    const bool level = kind == 14 || kind == 15 || kind == 16;
    char* end = nullptr;
    // A plain integer is raw for each kind, so "150" is the word 150 while "150Hz" and "150.0" are
    // read as display values. On a level it replaces the whole word, flag bits included.
    if (isdigit(static_cast<unsigned char>(text[0])) && !strchr(text, '.')) {
        unsigned long v = strtoul(text, &end, 0);
        // Text left over means a unit may follow, so "150Hz" goes on to the display reading
        // instead of failing here.
        if (*end == 0) {
            if (v > 65535) return set_error(error, std::string("'") + text + "' is above 65535");
            *out = static_cast<uint16_t>(v);
            return true;
        }
    }
    // These kinds take the words on and off as 1 and 0.
    if (kind == 1 || kind == 36 || kind == 0) {
        if (!strcasecmp(text, "on")) return *out = 1, true;
        if (!strcasecmp(text, "off")) return *out = 0, true;
    }
    // Clears the value bits and keeps the flags: with current 0x8123 the result is 0x8000.
    if (level && (!strcasecmp(text, "-inf") || !strcmp(text, "-\xE2\x88\x9E"))) {
        *out = static_cast<uint16_t>(current & 0xC000);
        return true;
    }
    const ValueKind& vk = value_kind(kind);
    // No display number can be converted for these kinds, so a text that got this far is refused.
    if (vk.scale == 0 || kind == 17 || kind == 18 || kind == 24 || kind == 0 || kind == 1) {
        return set_error(error, std::string("'") + text + "': give a raw number for this parameter");
    }
    // Display number with the kind's unit, if any.
    const bool hz = kind >= 19 && kind <= 21;
    std::string number = text;
    double factor = 1.0;
    size_t len = 0;
    // kHz must be tried before Hz, because "1.2kHz" ends in both; cutting only "Hz" would leave
    // "1.2k", which strtod does not read to its end.
    if (hz && ends_with_unit(text, "kHz", &len)) factor = 1000.0, number.resize(len);
    else if (hz && ends_with_unit(text, "Hz", &len)) number.resize(len);
    else if (vk.unit && vk.unit[0] && ends_with_unit(text, vk.unit, &len)) number.resize(len);
    else if (kind == 2 && (text[0] == 'L' || text[0] == 'R') && text[1] == ' ') {
        // The side becomes a sign: "L 30%" turns into "-30" and "R 30%" into "30".
        number = std::string(text[0] == 'L' ? "-" : "") + (text + 2);
        if (!number.empty() && number.back() == '%') number.pop_back();
    }
    double x = strtod(number.c_str(), &end);
    // strtod also reads "inf" and "nan", which isfinite stops. The end pointer refers to the
    // buffer of number, so number must not change between the two lines.
    if (number.empty() || *end || !std::isfinite(x)) {
        return set_error(error, std::string("'") + text + "' is not a value of this parameter");
    }
    x *= factor;
    double scaled = x * vk.scale;
    // The limits are in scaled units: with a scale of 10, -12.5 is tested as -125. The small
    // margin keeps a value exactly at a limit from failing through floating-point rounding.
    if (scaled < vk.min - 1e-6 || scaled > vk.max + 1e-6) {
        return set_error(error, std::string("'") + text + "' is out of range");
    }
    int raw = display_to_raw(kind, x);
    // Puts the flags of the present word back over the new value: current 0x4000 and raw 0x0123
    // give 0x4123.
    if (level) raw = (current & 0xC000) | (raw & 0x3FFF);
    *out = static_cast<uint16_t>(raw);
    return true;
}
