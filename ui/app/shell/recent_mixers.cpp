/*
 * Reads and updates a short most-recent-first address list in a text file. The path is the only
 * state kept in memory: each add loads the file, puts the address in front, trims the list and
 * writes all of it back.
 */
#include "shell/recent_mixers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "core/atomic_file.h"
#include "protocol/kv_text.h"

namespace {

std::string g_path = RECENT_MIXERS_FILE;
constexpr off_t kMaxBytes = 4096;  // five short lines; anything larger is not this file

bool read_small(const char* path, std::string* out) {
    // O_NONBLOCK keeps open from waiting for a writer if the path is a FIFO; the regular-file test
    // below then refuses it.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxBytes;
    char buf[kMaxBytes];
    ssize_t n = ok ? read(fd, buf, sizeof buf) : -1;
    close(fd);
    if (n < 0) return false;
    out->assign(buf, size_t(n));
    return true;
}

}  // namespace

const char* recent_mixers_path() { return g_path.c_str(); }
void recent_mixers_set_path(const char* path) { g_path = path ? path : RECENT_MIXERS_FILE; }

std::vector<std::string> recent_mixers_load() {
    std::vector<std::string> list;
    std::string text;
    if (!read_small(g_path.c_str(), &text)) return list;
    size_t pos = 0;
    while (pos < text.size() && int(list.size()) < RECENT_MIXERS_MAX) {
        // A last line without a newline ends at the end of the text; pos then lies past it and the
        // loop stops.
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (ipv4_valid(line.c_str()) && std::find(list.begin(), list.end(), line) == list.end())
            list.push_back(line);
    }
    return list;
}

bool recent_mixers_add(const char* address) {
    if (!address || !ipv4_valid(address)) return false;
    std::vector<std::string> list = recent_mixers_load();
    // Removing before inserting moves a known address: A, B, C with C added becomes C, A, B. A new
    // address on a full list makes six, and the resize drops the oldest.
    list.erase(std::remove(list.begin(), list.end(), std::string(address)), list.end());
    list.insert(list.begin(), address);
    if (int(list.size()) > RECENT_MIXERS_MAX) list.resize(RECENT_MIXERS_MAX);
    std::string text;
    for (const std::string& a : list) text += a + "\n";
    return file_write_atomic(g_path.c_str(), text.data(), text.size());
}
