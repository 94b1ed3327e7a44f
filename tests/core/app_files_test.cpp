// Where the program keeps its files: the working directory when it holds
// nativecfg.ini (portable use), else the user's config and cache folders.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/app_files.h"

namespace {

// Sets an environment variable for the length of a scope, or removes it when v is null. The
// destructor puts back the old value, or removes the variable if there was none.
struct Env {
    std::string name;
    std::string old;
    bool had;
    Env(const char* n, const char* v) : name(n), had(getenv(n) != nullptr) {
        // Copied into a string, because the pointer from getenv may no longer be valid after
        // setenv.
        if (had) old = getenv(n);
        if (v) setenv(n, v, 1);
        else unsetenv(n);
    }
    ~Env() {
        if (had) setenv(name.c_str(), old.c_str(), 1);
        else unsetenv(name.c_str());
    }
};

bool is_dir(const std::string& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Gives each test an empty home folder with a working directory inside it. Relative paths
// therefore resolve in work, away from the directory the tests were started in.
struct AppFiles : ::testing::Test {
    std::string home, work;
    char old_cwd[4096] = "";
    void SetUp() override {
        char h[] = "/tmp/quvar_home_XXXXXX";
        ASSERT_NE(mkdtemp(h), nullptr);
        home = h;
        work = home + "/work";
        ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
        ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
        ASSERT_EQ(chdir(work.c_str()), 0);
    }
    void TearDown() override {
        app_files_reset();
        // Leaves the temporary directory before it is removed, since work lies inside home.
        EXPECT_EQ(chdir(old_cwd), 0);
        EXPECT_EQ(system(("rm -rf '" + home + "'").c_str()), 0);
    }
};

TEST_F(AppFiles, WithoutNativecfgTheUsersFolders) {
    // All three variables are set or cleared, so the environment of whoever runs the tests has no
    // influence.
    Env h("HOME", home.c_str()), c("XDG_CONFIG_HOME", nullptr), k("XDG_CACHE_HOME", nullptr);
    app_files_init();
    EXPECT_FALSE(app_files_portable());
    EXPECT_EQ(app_file_path("nativecfg.ini", APP_FILE_CONFIG), home + "/.config/quvar32/nativecfg.ini");
    EXPECT_EQ(app_file_path("playlist.json", APP_FILE_CACHE), home + "/.cache/quvar32/playlist.json");
    // Nothing is made until the program is about to write.
    EXPECT_FALSE(is_dir(home + "/.config"));
    ASSERT_TRUE(app_files_prepare());
    EXPECT_TRUE(is_dir(home + "/.config/quvar32"));
    EXPECT_TRUE(is_dir(home + "/.cache/quvar32"));
    struct stat st {};
    ASSERT_EQ(stat((home + "/.config/quvar32").c_str(), &st), 0);
    // The folder is open to its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(AppFiles, XdgVariablesWhenAbsolute) {
    // One variable is absolute and one relative, so a single run covers both the accepted case and
    // the fallback below HOME.
    Env h("HOME", home.c_str()), c("XDG_CONFIG_HOME", (home + "/cfg").c_str()), k("XDG_CACHE_HOME", "relative");
    app_files_init();
    EXPECT_EQ(app_files_dir(APP_FILE_CONFIG), home + "/cfg/quvar32");
    EXPECT_EQ(app_files_dir(APP_FILE_CACHE), home + "/.cache/quvar32");  // a relative one is ignored
}

TEST_F(AppFiles, NativecfgInTheWorkingDirectoryKeepsEverythingThere) {
    Env h("HOME", home.c_str());
    // The file must exist before app_files_init. It is created through a relative path and so
    // lands in work.
    FILE* f = fopen("nativecfg.ini", "w");
    ASSERT_NE(f, nullptr);
    fputs("[app]\nLANG=en\n", f);
    fclose(f);
    app_files_init();
    EXPECT_TRUE(app_files_portable());
    EXPECT_EQ(app_file_path("phones.cfg", APP_FILE_CONFIG), "phones.cfg");
    EXPECT_EQ(app_file_path("playlist.json", APP_FILE_CACHE), "playlist.json");
    EXPECT_TRUE(app_files_prepare());
    EXPECT_FALSE(is_dir(home + "/.config"));  // nothing made in the home folder
}

TEST_F(AppFiles, NoHomeNoXdgTheWorkingDirectory) {
    Env h("HOME", nullptr), c("XDG_CONFIG_HOME", nullptr), k("XDG_CACHE_HOME", nullptr);
    app_files_init();
    // Portable mode is expected although there is no nativecfg.ini here: with no home and no XDG
    // folder, the working directory is what remains.
    EXPECT_TRUE(app_files_portable());
    EXPECT_EQ(app_file_path("quvar32-window.ini", APP_FILE_CONFIG), "quvar32-window.ini");
}

TEST_F(AppFiles, AFolderThatCannotBeMadeIsReported) {
    Env h("HOME", home.c_str()), c("XDG_CONFIG_HOME", nullptr), k("XDG_CACHE_HOME", nullptr);
    // With XDG_CONFIG_HOME unset the config folder would be .config/quvar32 under home, and no
    // directory can be made below a regular file.
    FILE* f = fopen((home + "/.config").c_str(), "w");  // a file where the folder belongs
    ASSERT_NE(f, nullptr);
    fclose(f);
    app_files_init();
    EXPECT_FALSE(app_files_prepare());
}

}  // namespace
