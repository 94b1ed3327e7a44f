// Replacing a file whole: content, permissions, and a failed write that
// leaves the old file and no temporary file behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/atomic_file.h"

namespace {

std::string read_all(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Counts the names in a folder that do not start with a dot, which leaves out "." and "..". A
// folder that cannot be opened counts as 0.
int entries(const std::string& dir) {
    int n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// Each test gets an empty folder and a path in it that does not exist yet, so entries(dir) shows
// exactly what the write left behind.
class AtomicFile : public ::testing::Test {
protected:
    void SetUp() override {
        char t[] = "/tmp/quvar_atomic_XXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
        path = dir + "/file.json";
    }
    void TearDown() override { EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0); }
    std::string dir, path;
};

TEST_F(AtomicFile, NewFileAndReplacementKeepingPermissions) {
    ASSERT_TRUE(file_write_atomic(path.c_str(), "first", 5));
    EXPECT_EQ(read_all(path), "first");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // A new file gets 0644. After the chmod below, the replacement has to keep 0600 and not fall
    // back to this default.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    chmod(path.c_str(), 0600);
    ASSERT_TRUE(file_write_atomic(path.c_str(), "second", 6));
    EXPECT_EQ(read_all(path), "second");
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(entries(dir), 1);
}

TEST_F(AtomicFile, MissingFolderFailsWithErrnoAndWritesNothing) {
    const std::string bad = dir + "/no/such/file";
    // Cleared first, so that the ENOENT checked below comes from this call.
    errno = 0;
    EXPECT_FALSE(file_write_atomic(bad.c_str(), "x", 1));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(file_write_atomic(nullptr, "x", 1));
    EXPECT_EQ(entries(dir), 0);
}

// A full disk, as a file-size limit: the old content stays whole.
TEST_F(AtomicFile, FailedWriteLeavesTheOldFileWhole) {
    ASSERT_TRUE(file_write_atomic(path.c_str(), "old content", 11));
    const std::string big(64 * 1024, 'x');
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error instead.
    auto prev = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // 4096 bytes are far less than the 65536 to be written, so the write must fail. Only the soft
    // limit is lowered, which lets the old one be restored without privileges.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool ok = file_write_atomic(path.c_str(), big.data(), big.size());
    // Limit and signal handler are restored before any EXPECT, so a failed check does not return
    // or report under the small limit.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, prev);
    EXPECT_FALSE(ok);
    EXPECT_EQ(read_all(path), "old content");
    EXPECT_EQ(entries(dir), 1);
}

}  // namespace
