/*
 * Replaces a file by filling a locked temporary file in the same folder and renaming it over the
 * target. Each write first clears temporary files that earlier writes left behind. The lock ties
 * the two functions together: the writer holds it until it closes the file, and the cleanup
 * deletes only what it can lock itself.
 */
#include "core/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// "a" gives ".", "/a" gives "/" and "/x/a" gives "/x".
std::string folder_of(const char* path) {
    std::string dir(path);
    size_t slash = dir.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
}

// write may take only part of the data, so the loop goes on with the rest. A result of 0 counts as
// failure, or the loop could spin forever.
bool write_all(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

constexpr int kTempSuffix = 6;  // mkstemp's XXXXXX

// Stops at the first character that does not fit, the terminator included, so a shorter name is
// not read past its end.
bool temp_suffix(const char* s) {
    for (int i = 0; i < kTempSuffix; ++i) {
        const char c = s[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return s[kTempSuffix] == '\0';
}

std::string base_of(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace

int file_remove_stale_temps(const char* path) {
    if (!path || !path[0]) return 0;
    // The dot belongs to the prefix: for "x/a.ini" the folder "x" is searched for "a.ini." and six
    // more characters.
    const std::string dir = folder_of(path), base = base_of(path) + ".";
    DIR* d = opendir(dir.c_str());
    if (!d) return 0;
    int removed = 0;
    while (dirent* e = readdir(d)) {
        if (strncmp(e->d_name, base.c_str(), base.size()) != 0 || !temp_suffix(e->d_name + base.size())) continue;
        const std::string file = dir + "/" + e->d_name;
        // O_NOFOLLOW makes the open fail on a symbolic link, and O_NONBLOCK keeps a FIFO from
        // blocking it.
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st {};
        // A write in progress holds its file locked: it stays.
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            unlink(file.c_str()) == 0)
            ++removed;
        close(fd);
    }
    closedir(d);
    return removed;
}

bool file_write_atomic(const char* path, const void* data, size_t n) {
    if (!path || !path[0]) {
        errno = EINVAL;
        return false;
    }
    file_remove_stale_temps(path);
    // The same folder means the same file system, which rename needs to replace the target in one
    // step.
    std::string tmp = std::string(path) + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) return false;
    // Held while the write runs, so that no cleanup takes it for a stale one.
    flock(fd, LOCK_EX);
    struct stat st;
    // mkstemp creates the file with mode 0600, so the old file's mode, or 0644 for a new file, is
    // set explicitly.
    fchmod(fd, stat(path, &st) == 0 ? (st.st_mode & 07777) : 0644);
    // The content is synced before the rename; otherwise a crash could leave the new name on
    // incomplete data.
    bool ok = write_all(fd, static_cast<const char*>(data), n) && fsync(fd) == 0;
    int saved = errno;
    // close stands first so that it runs even after a failed write.
    ok = close(fd) == 0 && ok;
    if (ok && rename(tmp.c_str(), path) != 0) ok = false;
    if (!ok) {
        // unlink may change errno, so the cause of the failure is put back after it.
        saved = errno ? errno : saved;
        unlink(tmp.c_str());
        errno = saved;
        return false;
    }
    // The rename itself reaches the disk with the folder (best effort).
    int dir = open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}
