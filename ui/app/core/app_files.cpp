/*
 * Chooses between the working directory and two per-user folders, and builds file paths from that
 * choice. app_files_init fills one global object which the other functions read; its default value
 * stands for the working directory, so names come back unchanged before init and after a reset.
 * Init only computes folder names, so app_files_prepare has to succeed before the first write into
 * them.
 */
#include "core/app_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kPortableMark = "nativecfg.ini";
constexpr const char* kAppDir = "quvar32";

struct AppFiles {
    bool portable = true;
    std::string config, cache;
};
AppFiles g_files;

bool is_regular(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// $VAR when it is an absolute path (the XDG rule), else $HOME/fallback.
std::string base_dir(const char* var, const char* fallback) {
    const char* v = getenv(var);
    // An empty or relative value counts as unset. With HOME=/home/u and the fallback ".cache" the
    // result is "/home/u/.cache".
    if (v && v[0] == '/') return v;
    const char* home = getenv("HOME");
    if (!home || home[0] != '/') return "";
    return std::string(home) + "/" + fallback;
}

// mkdir -p, the last part private to the user.
bool make_dirs(const std::string& path) {
    // Runs one past the last index so that the full path is made too: "/a/b" makes "/a" at i = 2
    // and "/a/b" at i = 4. Starting at 1 skips a leading slash.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), i == path.size() ? 0700 : 0755) != 0 && errno != EEXIST) return false;
    }
    // mkdir also reports EEXIST for a plain file of that name, so the result is checked to be a
    // directory.
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void app_files_init() {
    g_files = AppFiles{};
    if (is_regular(kPortableMark)) return;
    std::string config = base_dir("XDG_CONFIG_HOME", ".config");
    std::string cache = base_dir("XDG_CACHE_HOME", ".cache");
    if (config.empty() || cache.empty()) return;  // no home: the working directory
    g_files.portable = false;
    g_files.config = config + "/" + kAppDir;
    g_files.cache = cache + "/" + kAppDir;
}

bool app_files_prepare() {
    return g_files.portable || (make_dirs(g_files.config) && make_dirs(g_files.cache));
}

std::string app_file_path(const char* name, AppFileKind kind) {
    if (g_files.portable) return name;
    return (kind == APP_FILE_CONFIG ? g_files.config : g_files.cache) + "/" + name;
}

bool app_files_portable() { return g_files.portable; }

std::string app_files_dir(AppFileKind kind) {
    if (g_files.portable) return "";
    return kind == APP_FILE_CONFIG ? g_files.config : g_files.cache;
}

void app_files_reset() { g_files = AppFiles{}; }
