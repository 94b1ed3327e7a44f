// Command line: the mixer software's options and this program's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app.h"
#include "core/run_settings.h"

namespace {

// What one run of the parser yields; bad stays empty when the parser names no option. The mixer
// settings are not in here: they land in the shared run_settings(), which the tests read
// separately.
struct Parsed {
    ParseResult r;
    std::string bad;
    AppOptions opt;
};

// Takes args by value because it puts a program name in front and hands out writable characters.
// Call run_settings_reset() first, or settings from an earlier parse show through in the next one.
Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "quvar32");
    std::vector<char*> argv;
    // The pointers are taken only after the insert above, since an insert may move the strings. No
    // null entry closes the list, so the parser has to go by the count.
    for (auto& a : args) argv.push_back(a.data());
    Parsed p{};
    const char* bad = nullptr;
    p.r = app_parse_cmdline(int(argv.size()), argv.data(), &p.opt, &bad);
    // Copied because args and argv end with this function and bad may point into them. The check
    // is needed: a std::string must not be built from a null pointer.
    if (bad) p.bad = bad;
    return p;
}

// The row without arguments pins the defaults: printing and bar off, log level 2, UDP. "-pr 3" is
// stored as 1, not 3, and the plain word "foo" is passed over without ending the parse.
TEST(Cmdline, SettingsOptions) {
    struct Case {
        std::vector<std::string> args;
        uint8_t print_tx, print_rx, gbar;
        int32_t log_level;
    } cases[] = {
        {{}, 0, 0, 0, 2},
        {{"-ps", "1", "-pr", "0"}, 1, 0, 0, 2},
        {{"foo", "-gbar", "1"}, 0, 0, 1, 2},
        {{"-gbar", "x"}, 0, 0, 0, 2},  // not a number reads as 0
        {{"-log6951", "7", "-wdc", "-mkdef"}, 0, 0, 0, 7},
        {{"-pr", "3"}, 0, 1, 0, 2},
        {{"-log6951", "-3"}, 0, 0, 0, -3},  // a negative number is a value, not an option
    };
    for (auto& c : cases) {
        run_settings_reset();
        Parsed p = parse(c.args);
        EXPECT_EQ(p.r, PARSE_OK);
        RunSettings& rs = run_settings();
        EXPECT_EQ(rs.print_tx, c.print_tx);
        EXPECT_EQ(rs.print_rx, c.print_rx);
        EXPECT_EQ(rs.global_bar_enabled, c.gbar);
        EXPECT_EQ(rs.media_log_level, c.log_level);
        EXPECT_EQ(rs.transport, uint32_t(TRANSPORT_UDP));
    }
}

// The settings are reset before each command line because --serial and --tcp change the shared
// transport. The options need no reset, as each parse replaces p as a whole.
TEST(Cmdline, OwnOptions) {
    run_settings_reset();
    Parsed p = parse({"--connect", "127.0.0.1", "--screenshot", "/tmp/x.png", "--after", "250"});
    ASSERT_EQ(p.r, PARSE_OK);
    EXPECT_EQ(p.opt.connect, "127.0.0.1");
    EXPECT_EQ(p.opt.screenshot, "/tmp/x.png");
    EXPECT_EQ(p.opt.after_ms, 250);
    EXPECT_FALSE(p.opt.screenshot_window);
    EXPECT_FALSE(p.opt.fullscreen);

    run_settings_reset();
    p = parse({"--screenshot", "/tmp/x.png", "--screenshot-window", "--fullscreen"});
    ASSERT_EQ(p.r, PARSE_OK);
    EXPECT_EQ(p.opt.screenshot, "/tmp/x.png");
    EXPECT_TRUE(p.opt.screenshot_window);
    EXPECT_TRUE(p.opt.fullscreen);

    run_settings_reset();
    p = parse({"--serial", "/dev/pts/7", "--baud", "115200"});
    ASSERT_EQ(p.r, PARSE_OK);
    EXPECT_EQ(run_settings().transport, uint32_t(TRANSPORT_SERIAL));
    EXPECT_STREQ(run_settings().serial_port, "/dev/pts/7");
    EXPECT_EQ(run_settings().serial_baud, 115200);

    run_settings_reset();
    p = parse({"--tcp"});
    EXPECT_EQ(run_settings().transport, uint32_t(TRANSPORT_TCP));

    run_settings_reset();
    p = parse({"--connect", "127.0.0.1", "--phones", "8099"});
    ASSERT_EQ(p.r, PARSE_OK);
    EXPECT_EQ(p.opt.phones_port, 8099);

    run_settings_reset();
    p = parse({"--offline", "shows/Spring Tour.show"});
    ASSERT_EQ(p.r, PARSE_OK);
    EXPECT_EQ(p.opt.offline, "shows/Spring Tour.show");
    // The option has to turn up in the usage text and in the shell completion as well as in the
    // parser.
    EXPECT_NE(std::string(app_usage()).find("--offline SHOW"), std::string::npos);
    EXPECT_NE(app_bash_completion().find("--offline"), std::string::npos);

    run_settings_reset();
    p = parse({"--osc", "9000", "--osc-bind", "10.0.0.2", "--osc-allow", "10.0.0.0/8", "--osc-allow", "192.168.1.7"});
    ASSERT_EQ(p.r, PARSE_OK);
    EXPECT_EQ(p.opt.osc_port, 9000);
    EXPECT_EQ(p.opt.osc_bind, "10.0.0.2");
    // A repeated --osc-allow adds to the list, in the order given, instead of replacing the
    // earlier entry.
    EXPECT_EQ(p.opt.osc_allow, (std::vector<std::string>{"10.0.0.0/8", "192.168.1.7"}));
}

// The parser must name the option at fault even after good ones: in the second row "foo" and
// "-gbar 1" pass and "--nope" is reported. The numeric rows lie outside the valid ranges: ports 0
// and 70000 (the highest is 65535) and prefix length 33 (an IPv4 address has 32 bits).
TEST(Cmdline, Failures) {
    struct Case {
        std::vector<std::string> args;
        ParseResult r;
        std::string bad;
    } cases[] = {
        {{"-x"}, PARSE_UNKNOWN, "-x"},
        {{"foo", "-gbar", "1", "--nope"}, PARSE_UNKNOWN, "--nope"},
        {{"--connect", "mixer.local"}, PARSE_BAD_VALUE, "--connect"},
        {{"--connect"}, PARSE_BAD_VALUE, "--connect"},
        {{"--screenshot"}, PARSE_BAD_VALUE, "--screenshot"},
        // A missing value never swallows the next option.
        {{"-ps"}, PARSE_BAD_VALUE, "-ps"},
        {{"--baud", "--after", "500"}, PARSE_BAD_VALUE, "--baud"},
        {{"-gbar", "-ps", "1"}, PARSE_BAD_VALUE, "-gbar"},
        {{"--serial", "--tcp"}, PARSE_BAD_VALUE, "--serial"},
        {{"--port", "0"}, PARSE_BAD_VALUE, "--port"},
        {{"--phones"}, PARSE_BAD_VALUE, "--phones"},
        {{"--offline"}, PARSE_BAD_VALUE, "--offline"},
        {{"--offline", "--tcp"}, PARSE_BAD_VALUE, "--offline"},
        {{"--phones", "0"}, PARSE_BAD_VALUE, "--phones"},
        {{"--phones", "70000"}, PARSE_BAD_VALUE, "--phones"},
        {{"--osc", "0"}, PARSE_BAD_VALUE, "--osc"},
        {{"--osc-bind", "localhost"}, PARSE_BAD_VALUE, "--osc-bind"},
        {{"--osc-allow", "10.0.0.0/33"}, PARSE_BAD_VALUE, "--osc-allow"},
        {{"--osc-allow"}, PARSE_BAD_VALUE, "--osc-allow"},
        // Only a unicast IPv4 address is a mixer.
        {{"--connect", "224.0.0.1"}, PARSE_BAD_VALUE, "--connect"},
        {{"--connect", "239.255.255.250"}, PARSE_BAD_VALUE, "--connect"},
        {{"--connect", "255.255.255.255"}, PARSE_BAD_VALUE, "--connect"},
        {{"--connect", "240.0.0.1"}, PARSE_BAD_VALUE, "--connect"},
        {{"--connect", "0.0.0.0"}, PARSE_BAD_VALUE, "--connect"},
    };
    for (auto& c : cases) {
        run_settings_reset();
        Parsed p = parse(c.args);
        EXPECT_EQ(p.r, c.r) << c.bad;
        EXPECT_EQ(p.bad, c.bad);
    }
}

// The early pass does not judge options: "-x" makes the full parse fail but does not stop this
// one.
TEST(Cmdline, EarlyPassOnlyStopsForMkdefAndHelp) {
    struct Case {
        std::vector<std::string> args;
        bool stops;
    } cases[] = {
        {{"-x"}, false},
        {{"-gbar", "1"}, false},
        {{"--help"}, true},
    };
    for (auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "quvar32");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        // Starts at a value other than 0, so that the 0 expected after --help must have been
        // written by the pass. Where the pass does not stop, the code is not checked.
        int code = 99;
        EXPECT_EQ(app_early_pass(int(argv.size()), argv.data(), &code), c.stops);
        if (c.stops) {
            EXPECT_EQ(code, 0);
        }
    }
}

}  // namespace
