/*
 * Checks the texts built from option tables: the usage screen, a bash completion script and roff
 * manual items. Usage and manual output are compared as whole strings, while the completion tests
 * write the script into a temporary directory, have a real bash run its _prog function on a typed
 * line and compare COMPREPLY. The usage test and the first completion test share the tables at the
 * top, so changing an entry or the order there changes what both expect.
 */
#include "core/opt_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr OptDoc kOpts[] = {
    {"-v", nullptr, OPT_FLAG, nullptr, "verbose"},
    {"--out", "FILE", OPT_FILE, nullptr, "write to FILE"},
    {"--mode", "M", OPT_WORDS, "fast slow", "fast or slow;\nslow is the default"},
    {"--a-rather-long-option", "VALUE", OPT_TEXT, nullptr, "wraps"},
};
constexpr OptDoc kCmds[] = {
    {"show", "ID", OPT_TEXT, nullptr, "show ID"},
    {"load", "FILE", OPT_FILE, nullptr, "load FILE"},
};
constexpr OptSection kMain[] = {{nullptr, kOpts, std::size(kOpts), false}};
// The count 2 cuts kOpts after --out, which is why "prog --tool -" offers "-v --out" and not
// --mode.
constexpr OptSection kTool[] = {
    {"Commands:", kCmds, std::size(kCmds), true},
    {"Options:", kOpts, 2, false},
};

TEST(OptTable, UsageColumnsWrapsAndSections) {
    // Help starts at column 12. "  --mode M" is 10 characters and leaves the two-space gap, but "
    // --out FILE" is already 12, so its help moves to the next line. A newline inside a help text
    // continues at the same column.
    EXPECT_EQ(opt_usage("usage: x\n", kMain, 1, "end\n", 12),
              "usage: x\n"
              "  -v        verbose\n"
              "  --out FILE\n"
              "            write to FILE\n"
              "  --mode M  fast or slow;\n"
              "            slow is the default\n"
              "  --a-rather-long-option VALUE\n"
              "            wraps\n"
              "\n"
              "end\n");
    // With column 14 the 12 characters of "  --out FILE" fit again. A null intro or ending adds
    // nothing, and a blank line separates the sections.
    EXPECT_EQ(opt_usage(nullptr, kTool, 2, nullptr, 14),
              "Commands:\n"
              "  show ID     show ID\n"
              "  load FILE   load FILE\n"
              "\n"
              "Options:\n"
              "  -v          verbose\n"
              "  --out FILE  write to FILE\n");
}

// Runs the generated script in bash (without the bash-completion package,
// so its own fallbacks are used) and returns COMPREPLY for the line.
std::string complete(const std::string& script, const std::string& line, const std::string& dir) {
    const std::string path = dir + "/completion.bash";
    std::ofstream(path) << script;
    // The line is pasted in as shell text, so a trailing "" becomes an empty last word and
    // COMP_CWORD points at it. The directory comes first in PATH so that a program written there
    // is found as prog, and stderr is merged so that a bash error shows up as a wrong reply.
    const std::string cmd = "cd '" + dir + "' && PATH=\"" + dir + ":$PATH\" bash --norc -c '. ./completion.bash; COMP_WORDS=(" + line +
                            "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
                            "_prog; echo \"${COMPREPLY[*]}\"' 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    // Drops the newline that echo adds.
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST(OptTable, BashCompletionFollowsTheTables) {
    char tmpl[] = "/tmp/opt_table_XXXXXX";
    // mkdtemp writes the final name into the array, so it has to be writable and is read only
    // afterwards.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    std::ofstream(dir + "/song.json") << "{}";
    // The mode with a null trigger applies until the word --tool appears on the line.
    const OptMode modes[] = {{nullptr, kMain, 1}, {"--tool", kTool, 2}};
    const std::string script = opt_bash_completion("prog", modes, 2);
    EXPECT_NE(script.find("complete -F _prog prog"), std::string::npos);
    struct Case {
        const char* line;
        const char* reply;
    } cases[] = {
        {"prog --m", "--mode"},
        {"prog --mode \"\"", "fast slow"},
        {"prog --mode s", "slow"},
        {"prog --out so", "song.json"},
        {"prog --a-rather-long-option \"\"", ""},
        {"prog -", "-v --out --mode --a-rather-long-option"},
        // The trigger word switches to the second table.
        {"prog --tool \"\"", "show load"},
        {"prog --tool -", "-v --out"},
        {"prog --tool load so", "song.json"},
        {"prog --tool show \"\"", ""},
        // A value of an option is not a command.
        {"prog --tool --out show \"\"", "show load"},
    };
    for (const Case& c : cases) EXPECT_EQ(complete(script, c.line, dir), c.reply) << c.line;
    std::string rm = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(rm.c_str()), 0);
}

// Commands whose arguments are keys the program lists itself.
constexpr OptDoc kKeyCmds[] = {
    {"get", "KEY ...", OPT_KEYS, "--list", "print KEY"},
    {"set", "KEY=VALUE ...", OPT_KEY_VALUES, "--list", "write KEY"},
};
constexpr OptSection kKeys[] = {{"Commands:", kKeyCmds, std::size(kKeyCmds), true}};

TEST(OptTable, CompletesKeysListedByTheProgram) {
    char tmpl[] = "/tmp/opt_table_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    // The program: "prog --list TEXT" prints its keys containing TEXT as
    // "ID<TAB>KEY<TAB>LABEL" lines.
    std::ofstream(dir + "/prog") << "#!/bin/sh\n[ \"$1\" = --list ] || exit 2\n"
                                    "printf '1\\tch1.fader\\tCH1\\n2\\tch1.pan\\tCH1\\n3\\tch2.fader\\tCH2\\n' | "
                                    "grep -F -- \"$2\"\n";
    // A file made by ofstream has no execute permission, and the completion script must be able to
    // run prog.
    ASSERT_EQ(chmod((dir + "/prog").c_str(), 0755), 0);
    const OptMode modes[] = {{nullptr, kKeys, 1}};
    const std::string script = opt_bash_completion("prog", modes, 1);
    // KEY ... repeats, so the second word of get completes as well. For set, "=" is appended so
    // that typing can go on with the value.
    struct Case {
        const char* line;
        const char* reply;
    } cases[] = {
        {"prog get ch1.", "ch1.fader ch1.pan"},
        {"prog get ch1.fader ch2", "ch2.fader"},
        {"prog set ch1.f", "ch1.fader="},
        {"prog set ch", "ch1.fader= ch1.pan= ch2.fader="},
        {"prog get nothing", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(complete(script, c.line, dir), c.reply) << c.line;
    std::string rm = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(rm.c_str()), 0);
}

TEST(OptTable, ManualPageItemsFromTheTables) {
    // Static storage is required: sections is constexpr and holds the address of opts.
    static constexpr OptDoc opts[] = {
        {"--out", "FILE", OPT_FILE, nullptr, "write to FILE,\nnot to stdout"},
        {"--panel", nullptr, OPT_FLAG, nullptr, "commands, one a line:\n  key N    a key\n  lamps    the lamps"},
        {".dot", nullptr, OPT_FLAG, nullptr, ".starts with a dot \\ and a backslash"},
    };
    static constexpr OptSection sections[] = {{"Options:", opts, std::size(opts), false}};
    // Single newlines are joined with a space, while indented lines become a no-fill block without
    // their indent. A leading dot gets \& because roff would take the line for a request.
    EXPECT_EQ(opt_roff(sections, 1),
              ".SS \"Options\"\n"
              ".TP\n\\fB\\-\\-out\\fR \\fIFILE\\fR\n"
              "write to FILE, not to stdout\n"
              ".TP\n\\fB\\-\\-panel\\fR\n"
              "commands, one a line:\n"
              ".RS\n.nf\nkey N    a key\nlamps    the lamps\n.fi\n.RE\n"
              ".TP\n\\fB\\&.dot\\fR\n"
              "\\&.starts with a dot \\e and a backslash\n");
}

}  // namespace
