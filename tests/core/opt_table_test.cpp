#include "core/opt_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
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
constexpr OptSection kTool[] = {
    {"Commands:", kCmds, std::size(kCmds), true},
    {"Options:", kOpts, 2, false},
};

TEST(OptTable, UsageColumnsWrapsAndSections) {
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
    const std::string cmd = "cd '" + dir + "' && bash --norc -c '. ./completion.bash; COMP_WORDS=(" + line +
                            "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
                            "_prog; echo \"${COMPREPLY[*]}\"' 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST(OptTable, BashCompletionFollowsTheTables) {
    char tmpl[] = "/tmp/opt_table_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    std::ofstream(dir + "/song.json") << "{}";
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

}  // namespace
