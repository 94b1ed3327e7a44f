// Argument handling and value parsing of the headless command line.
#include "cli/cli_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "param/param_desc.h"
#include "param/strips.h"

namespace {

// Each row pairs a command line with the return code and the piece of error text it must give.
// parse() puts the program name in front, so argv starts at the first real argument. The reason is
// searched for error_part, not compared whole, so the wording around it may change without
// touching the table.
struct ArgCase {
    std::vector<const char*> argv;
    int code;
    const char* error_part;  // part of the reason, or "" when accepted
};

// Imitates main's argument vector: for "--headless names" cli_parse gets a count of 3. The casts
// only satisfy the char** signature; the pointers lead to string literals, so cli_parse must not
// write through them. No null pointer follows the last entry, which leaves the count as the only
// bound.
int parse(const std::vector<const char*>& args, CliOptions* o, std::string* err) {
    std::vector<char*> argv{const_cast<char*>("quvar32")};
    for (const char* a : args) argv.push_back(const_cast<char*>(a));
    return cli_parse(static_cast<int>(argv.size()), argv.data(), o, err);
}

// Ports 0 and 65536 sit just outside 1 to 65535, and 12ab starts well but ends badly, so a number
// must be read to its end. Where an option's value is at fault, the expected piece holds the
// option's name, which ties the refusal to that option and not to the command behind it.
TEST(CliArgs, Table) {
    const ArgCase cases[] = {
        {{"--headless", "--connect", "127.0.0.1", "get", "75"}, CLI_OK, ""},
        {{"--headless", "get", "ch1.fader", "ch2.fader"}, CLI_OK, ""},
        {{"--headless", "--tcp", "--port", "9000", "watch"}, CLI_OK, ""},
        {{"--headless", "--serial", "/dev/ttyUSB1", "--baud", "115200", "dump", "f.json"}, CLI_OK, ""},
        {{"--headless", "set", "ch3.pan=-30"}, CLI_OK, ""},
        {{"--headless", "names"}, CLI_OK, ""},
        {{"--headless", "diff-scene", "a.scn", "3"}, CLI_OK, ""},
        {{"--headless", "show-pull", "a.show"}, CLI_OK, ""},
        {{"--headless", "--yes", "show-push", "a.show"}, CLI_OK, ""},
        {{"--headless", "show-diff", "a.show"}, CLI_OK, ""},
        {{"--headless", "show-push"}, CLI_USAGE, "wrong number of arguments for 'show-push'"},
        {{"--headless", "show-pull", "a.show", "b.show"}, CLI_USAGE, "wrong number"},
        {{"--headless"}, CLI_USAGE, "no command"},
        {{"--headless", "frobnicate"}, CLI_USAGE, "unknown command"},
        {{"--headless", "--bogus", "get", "1"}, CLI_USAGE, "unknown option '--bogus'"},
        {{"--headless", "get"}, CLI_USAGE, "wrong number of arguments for 'get'"},
        {{"--headless", "watch", "x"}, CLI_USAGE, "wrong number"},
        {{"--headless", "dump"}, CLI_USAGE, "wrong number"},
        {{"--headless", "export-scene", "3"}, CLI_USAGE, "wrong number"},
        {{"--headless", "--connect", "mixer.local", "get", "1"}, CLI_USAGE, "'--connect'"},
        {{"--headless", "--connect"}, CLI_USAGE, "'--connect'"},
        {{"--headless", "--connect", "255.255.255.255", "get", "1"}, CLI_USAGE, "'--connect'"},
        {{"--headless", "--connect", "224.0.0.1", "get", "1"}, CLI_USAGE, "'--connect'"},
        {{"--headless", "--connect", "0.1.2.3", "get", "1"}, CLI_USAGE, "'--connect'"},
        {{"--headless", "--port", "0", "get", "1"}, CLI_USAGE, "'--port'"},
        {{"--headless", "--connect", "127.0.0.1", "--phones", "8099", "serve"}, CLI_OK, ""},
        {{"--headless", "serve", "now"}, CLI_USAGE, "wrong number"},
        {{"--headless", "--phones", "0", "serve"}, CLI_USAGE, "'--phones'"},
        {{"--headless", "--phones", "65536", "serve"}, CLI_USAGE, "'--phones'"},
        {{"--headless", "--connect", "127.0.0.1", "--osc", "9000", "--osc-bind", "10.0.0.2", "--osc-allow",
          "10.0.0.0/8", "serve"},
         CLI_OK, ""},
        {{"--headless", "--osc", "0", "serve"}, CLI_USAGE, "'--osc'"},
        {{"--headless", "--osc-bind", "mixer.local", "serve"}, CLI_USAGE, "'--osc-bind'"},
        {{"--headless", "--osc-allow", "serve"}, CLI_USAGE, "'--osc-allow'"},
        {{"--headless", "--port", "65536", "get", "1"}, CLI_USAGE, "'--port'"},
        {{"--headless", "--port", "12ab", "get", "1"}, CLI_USAGE, "'--port'"},
        {{"--headless", "--timeout", "-5", "get", "1"}, CLI_USAGE, "'--timeout'"},
        {{"--headless", "--count", "0", "watch"}, CLI_USAGE, "'--count'"},
        {{"--headless", "--tcp", "--connect", "127.0.0.1", "get", "1"}, CLI_USAGE, "only one"},
    };
    // Options and error text are new for each row, so a leftover from one cannot make the next
    // pass. The joined words label a failure, because EXPECT lets the loop run on.
    for (const ArgCase& c : cases) {
        CliOptions o;
        std::string err;
        std::string line;
        for (const char* a : c.argv) line += std::string(a) + " ";
        EXPECT_EQ(parse(c.argv, &o, &err), c.code) << line;
        // An empty part would be found in any text, so accepted rows skip the search.
        if (c.error_part[0]) {
            EXPECT_NE(err.find(c.error_part), std::string::npos) << line << ": " << err;
        }
    }
}

TEST(CliArgs, FieldsAndOperands) {
    CliOptions o;
    std::string err;
    ASSERT_EQ(parse({"--headless", "--connect", "127.0.0.2", "--port", "9001", "--timeout", "700", "--quiet",
                     "set", "ch1.fader=-3dB", "ch3.pan=-30"},
                    &o, &err),
              CLI_OK);
    EXPECT_EQ(o.connect, "127.0.0.2");
    EXPECT_EQ(o.port, 9001);
    EXPECT_EQ(o.timeout_ms, 700);
    EXPECT_TRUE(o.quiet);
    EXPECT_EQ(o.command, "set");
    // ASSERT guards the index below, where EXPECT would go on and read past the end. The count of
    // 2 also shows that the command word is not among the operands.
    ASSERT_EQ(o.args.size(), 2u);
    EXPECT_EQ(o.args[1], "ch3.pan=-30");
    // A negative number is an operand, not an option.
    ASSERT_EQ(parse({"--headless", "get", "-5"}, &o, &err), CLI_OK);
    // o still held the operands of the set command, so -5 at index 0 also shows that a new parse
    // replaces the old list instead of appending to it.
    EXPECT_EQ(o.args[0], "-5");
}

// --headless stands last, behind another option and its value, so a look at the first argument
// alone would not find it.
TEST(CliArgs, Requested) {
    char a0[] = "quvar32", a1[] = "--connect", a2[] = "127.0.0.1", a3[] = "--headless";
    char* with[] = {a0, a1, a2, a3};
    char* without[] = {a0, a1, a2};
    EXPECT_TRUE(cli_requested(4, with));
    EXPECT_FALSE(cli_requested(3, without));
}

// current is the raw value before the change, which matters where flag bits must survive. raw is
// compared only for accepted rows; the 0 in refused rows is a filler.
struct ValueCase {
    ParamId id;
    const char* text;
    uint16_t current;
    bool ok;
    uint16_t raw;
};

TEST(CliValues, Table) {
    param_desc_init();
    strips_init();
    // Decibels map to 1200 + 10 * dB: -12.5 gives 1075, 10.0 gives 1300. A whole number such as
    // 1200 or 0x4B0 is taken as the raw value itself.
    const ParamId fader = param_id_of(BLOCK_INPUT, 0, PARAM_FADER);  // kind 15
    // Pan maps to 100 + percent with left negative: -30 and L 30% give 70, R 50% gives 150. -101
    // would fall to -1 and is refused.
    const ParamId pan = param_id_of(BLOCK_INPUT, 2, 11);             // kind 2
    // Gain maps to 500 + 10 * dB: 1.5dB gives 515, -3 gives 470.
    const ParamId gain = param_id_of(BLOCK_INPUT, 2, 58);            // band 2 gain, kind 22
    // Two scales meet here: 150Hz is stored as 150, but 50Hz as 500, ten times the figure, with
    // bit 0x8000 set.
    const ParamId hpf = param_id_of(BLOCK_INPUT, 0, 49);             // kind 19
    const ParamId eq_on = param_id_of(BLOCK_INPUT, 0, 46);           // kind 0 switch
    const ParamId delay = param_id_of(BLOCK_INPUT, 0, 38);           // kind 4, ms
    const ValueCase cases[] = {
        {fader, "1200", 0, true, 1200},
        {fader, "0x4B0", 0, true, 1200},
        {fader, "65536", 0, false, 0},
        {fader, "-12.5dB", 0, true, 1075},
        {fader, "-12.5db", 0x8000, true, 0x8000 | 1075},  // flag bit kept
        {fader, "-12.5", 0, true, 1075},
        {fader, "10.0dB", 0, true, 1300},
        {fader, "10.1dB", 0, false, 0},                     // above the fader's top
        {fader, "-inf", 0x4000 | 1200, true, 0x4000},
        {fader, "-12.5Hz", 0, false, 0},
        {fader, "loud", 0, false, 0},
        {pan, "-30", 0, true, 70},
        {pan, "L 30%", 0, true, 70},
        {pan, "R 50%", 0, true, 150},
        {pan, "-101", 0, false, 0},
        {gain, "1.5dB", 0, true, 515},
        {gain, "-3", 0, true, 470},
        {hpf, "150Hz", 0, true, 150},
        {hpf, "1.2kHz", 0, true, 1200},
        {hpf, "50Hz", 0, true, 0x8000 | 500},
        {eq_on, "on", 0, true, 1},
        {eq_on, "off", 5, true, 0},
        {delay, "3.5ms", 0, true, 35},
        {delay, "", 0, false, 0},
    };
    for (const ValueCase& c : cases) {
        uint16_t raw = 0;
        std::string err;
        bool ok = cli_value_parse(c.id, c.text, c.current, &raw, &err);
        EXPECT_EQ(ok, c.ok) << c.text << " " << err;
        if (ok && c.ok) {
            EXPECT_EQ(raw, c.raw) << c.text;
        }
        // Holds for every refusal, also one the table did not expect.
        if (!ok) {
            EXPECT_FALSE(err.empty()) << c.text;
        }
    }
}

}  // namespace
