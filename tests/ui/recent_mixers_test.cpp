// The list of mixer addresses last connected to, and its file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/recent_mixers.h"

namespace {

// Checks the remembered address list against a real file in a temporary folder made for each test.
// SetUp points the module at that file and TearDown resets the path and removes file and folder.
// Tests add addresses or write raw text, then compare the loaded list and the bytes on disk.
struct RecentFile : ::testing::Test {
    std::string dir, path;
    void SetUp() override {
        // mkdtemp writes the final name into this buffer, so it must be a writable array.
        char tmpl[] = "/tmp/quvar_recent_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        path = dir + "/" + RECENT_MIXERS_FILE;
        recent_mixers_set_path(path.c_str());
    }
    void TearDown() override {
        recent_mixers_set_path(nullptr);
        unlink(path.c_str());
        rmdir(dir.c_str());
    }
    void write(const std::string& text) {
        FILE* f = fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    std::string read() {
        FILE* f = fopen(path.c_str(), "r");
        // The marker tells a file that was never created from an empty one.
        if (!f) return "<missing>";
        char buf[512];
        size_t n = fread(buf, 1, sizeof buf, f);
        fclose(f);
        return std::string(buf, n);
    }
};

TEST_F(RecentFile, MissingFileIsAnEmptyList) { EXPECT_TRUE(recent_mixers_load().empty()); }

TEST_F(RecentFile, MostRecentFirstEachOnceAtMostFive) {
    // Adding .1 again moves it to the front, giving .1, .3, .2. After .4 and .5 the list is full,
    // so .6 pushes out .2, the oldest.
    for (const char* a : {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.1", "10.0.0.4", "10.0.0.5", "10.0.0.6"})
        ASSERT_TRUE(recent_mixers_add(a));
    EXPECT_EQ(recent_mixers_load(),
              (std::vector<std::string>{"10.0.0.6", "10.0.0.5", "10.0.0.4", "10.0.0.1", "10.0.0.3"}));
    EXPECT_EQ(read(), "10.0.0.6\n10.0.0.5\n10.0.0.4\n10.0.0.1\n10.0.0.3\n");
}

TEST_F(RecentFile, LinesThatAreNoAddressAreSkipped) {
    // A hand-edited or damaged file: what is not a dotted address, repeats
    // and Windows line ends.
    write("192.168.1.20\r\n\nmixer.local\n192.168.1.020\n1.2.3\n192.168.1.20\n\x1b[2J\n10.0.0.9");
    EXPECT_EQ(recent_mixers_load(), (std::vector<std::string>{"192.168.1.20", "10.0.0.9"}));
}

TEST_F(RecentFile, NoAddressIsNotRemembered) {
    EXPECT_FALSE(recent_mixers_add("192.168.1.256"));
    // Stored as it is, this text would become two lines and so two entries.
    EXPECT_FALSE(recent_mixers_add("10.0.0.1\n10.0.0.2"));
    EXPECT_FALSE(recent_mixers_add(nullptr));
    EXPECT_EQ(read(), "<missing>");
}

TEST_F(RecentFile, AFileThatIsTooLargeOrNotAFileIsIgnored) {
    write(std::string(5000, '1'));
    EXPECT_TRUE(recent_mixers_load().empty());
    unlink(path.c_str());
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    EXPECT_TRUE(recent_mixers_load().empty());
    EXPECT_FALSE(recent_mixers_add("10.0.0.1"));  // cannot replace a folder
    // TearDown's unlink cannot remove a folder, and its rmdir needs an empty one.
    rmdir(path.c_str());
}

}  // namespace
