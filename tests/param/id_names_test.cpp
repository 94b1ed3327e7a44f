/*
 * Tests reading parameter names out of a C header that holds one typedef enum. id_names_scan()
 * splits the enum's body into names and hands each to a callback; id_names_load() reads a file and
 * fills a table that param_name() looks up by position. That table outlives a test, so the fixture
 * empties it after each one. A header is accepted only with the expected number of names and the
 * expected last name; otherwise the table ends up empty.
 */
#include "param/id_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Writes synthetic headers into a private temporary directory.
struct IdNamesFixture : ::testing::Test {
    std::string dir;
    void SetUp() override {
        const char* tmp = getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/idnamesXXXXXX";
        // mkdtemp() overwrites the X's in place, so it needs a writable, zero-terminated copy.
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back(0);
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        dir = buf.data();
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
        // A load that fails clears the table, which keeps names from one test out of the next.
        id_names_load("/nonexistent/leave-table-empty.h");
    }
    // Each call replaces the same file. The returned path is a temporary in the calls below and
    // lives until the load has returned.
    std::string write(const std::string& text) {
        std::string path = dir + "/id_32ch.h";
        FILE* f = fopen(path.c_str(), "w");
        EXPECT_NE(f, nullptr);
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
        return path;
    }
};

// A header in the firmware's style: n names, the last one given.
std::string header(int n, const char* last, const char* between = "") {
    // Gives ID_P0 to ID_P(n-2), then the text in between, then the last name without a comma. For
    // n = 4938 that is ID_P0 to ID_P4936 and the last name at index 4937.
    std::string s = "#pragma once\n// parameter ids\ntypedef enum {\n";
    for (int i = 0; i < n - 1; ++i) s += "    ID_P" + std::to_string(i) + ",\n";
    s += between;
    s += std::string("    ") + last + "\n} ParamIdEnum;\n";
    return s;
}

std::vector<std::string> scan(const std::string& body) {
    std::vector<std::string> names;
    id_names_scan(body.data(), static_cast<int>(body.size()),
                  [](const char* n, int len, void* ctx) {
                      // The name comes with a length, so the string is built from both and needs
                      // no terminator. The lambda captures nothing, and the vector reaches it
                      // through ctx.
                      static_cast<std::vector<std::string>*>(ctx)->emplace_back(n, static_cast<size_t>(len));
                  },
                  &names);
    return names;
}

}  // namespace

TEST(IdNamesScan, Cases) {
    using V = std::vector<std::string>;
    // Anything that cannot be part of a name ends one, including the start of a comment, and an
    // unclosed comment swallows the rest.
    struct Case {
        const char* body;
        V names;
    } cases[] = {
        {"A, B, /* block, X */ C, // line Y\n D", {"A", "B", "C", "D"}},
        {"ID_A/*x*/, ID_B", {"ID_A", "ID_B"}},
        {"ID_A//x\nID_B", {"ID_A", "ID_B"}},
        {"ID_X = 5, ID_Y", {"ID_X", "5", "ID_Y"}},  // a value is an entry too
        {"  LAST_OPEN", {"LAST_OPEN"}},              // name open at the end
        {"A /* never closed B", {"A"}},
        {"A // to the end", {"A"}},
        {"a1_b2,_c", {"a1_b2", "_c"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(scan(c.body), c.names) << c.body;
}

TEST_F(IdNamesFixture, FullHeaderLoads) {
    id_names_load(write(header(ID_NAMES_EXPECTED, "ID_M0_END", "    /* comments { do not count */\n")).c_str());
    ASSERT_EQ(id_names_count(), ID_NAMES_EXPECTED);
    EXPECT_STREQ(param_name(0), "ID_P0");
    EXPECT_STREQ(param_name(4936), "ID_P4936");
    EXPECT_STREQ(param_name(4937), "ID_M0_END");
    EXPECT_STREQ(param_name(4938), "ID_UNDEF");
    EXPECT_STREQ(param_name(0xFFFFFFFFu), "ID_UNDEF");
}

TEST_F(IdNamesFixture, NameBeforeCommentCounts) {
    // ID_P0 to ID_P4935 come first, so ID_A is number 4936 and the total is again 4938.
    std::string h = header(ID_NAMES_EXPECTED - 1, "ID_M0_END", "    ID_A/*x*/,\n");
    id_names_load(write(h).c_str());
    ASSERT_EQ(id_names_count(), ID_NAMES_EXPECTED);
    EXPECT_STREQ(param_name(4936), "ID_A");
}

TEST_F(IdNamesFixture, RejectedHeadersLoadNothing) {
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"4937 names", header(ID_NAMES_EXPECTED - 1, "ID_M0_END")},
        {"4939 names", header(ID_NAMES_EXPECTED + 1, "ID_M0_END")},
        {"wrong last name", header(ID_NAMES_EXPECTED, "ID_M1_END")},
        {"no typedef enum", "enum {\n A, B\n};\n"},
        {"no closing brace", "typedef enum {\n A, B\n"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        // A good header goes in first, so a count of 0 afterwards proves that the bad one cleared
        // the table.
        id_names_load(write(header(ID_NAMES_EXPECTED, "ID_M0_END")).c_str());
        ASSERT_EQ(id_names_count(), ID_NAMES_EXPECTED);
        id_names_load(write(c.text).c_str());
        EXPECT_EQ(id_names_count(), 0) << c.what;
        EXPECT_STREQ(param_name(0), "ID_UNDEF") << c.what;
    }
}

TEST_F(IdNamesFixture, UnreadableFileReportsOnStderr) {
    testing::internal::CaptureStderr();
    id_names_load((dir + "/missing.h").c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error reading file\n");
    EXPECT_EQ(id_names_count(), 0);
    EXPECT_STREQ(param_name(0), "ID_UNDEF");
}
