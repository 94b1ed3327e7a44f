/*
 * Reads and writes single keys in the [app] section of a small ini file. Nothing is cached: each
 * call loads the file again through read_lines, so edits made outside the program show at the next
 * read. A write changes or adds one line in the loaded list and then puts the whole list back,
 * which keeps comments and other sections. The path is a global that both directions use, so it
 * has to be set before the first access.
 */
#include "core/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"

namespace {

constexpr const char* kDefaultPath = "./nativecfg.ini";
constexpr const char* kSection = "app";

std::string g_path = kDefaultPath;

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Folds only the ASCII letters, so the result does not depend on the locale.
bool same_nocase(const std::string& a, const char* b) {
    size_t n = strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

constexpr long kMaxFileBytes = 64 * 1024;  // the file holds a few short lines

enum FileCheck { FILE_MISSING, FILE_OK, FILE_REFUSED };

// The file is read only when it is a regular file of sane size: a FIFO, a
// device or a huge file must neither hang start-up nor eat memory.
FileCheck open_checked(int* fd_out) {
    // O_NONBLOCK keeps the open from waiting for a writer on a FIFO. The checks then use the
    // descriptor, so they apply to the very file that will be read.
    int fd = open(g_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // Only ENOENT counts as missing. Any other error, such as a lack of permission, is a refusal,
    // which also stops settings_write.
    if (fd < 0) return errno == ENOENT ? FILE_MISSING : FILE_REFUSED;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileBytes) {
        close(fd);
        log_printf("%s is not a regular file of at most %ld bytes: ignored\n", g_path.c_str(),
                   kMaxFileBytes);
        return FILE_REFUSED;
    }
    *fd_out = fd;
    return FILE_OK;
}

FileCheck read_lines(std::vector<std::string>* lines) {
    int fd = -1;
    FileCheck c = open_checked(&fd);
    if (c != FILE_OK) return c;
    std::string text;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
        if (static_cast<long>(text.size()) > kMaxFileBytes) break;  // grew while read
    }
    close(fd);
    size_t pos = 0;
    // "a\nb" and "a\nb\n" both give two lines. A '\r' before the newline stays in the line; trim
    // drops it when the line is parsed, and a write puts it back.
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        lines->push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return FILE_OK;
}

// "[name]" -> name, or false when the line is no section header.
bool section_of(const std::string& line, std::string* name) {
    // Spaces inside the brackets do not count: "[ app ]" gives "app".
    std::string t = trim(line);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
    *name = trim(t.substr(1, t.size() - 2));
    return true;
}

// "key = value" -> key, value; comments and other lines give false.
bool entry_of(const std::string& line, std::string* key, std::string* value) {
    std::string t = trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') return false;
    // The first '=' splits the line, so "K=a=b" gives the key "K" and the value "a=b".
    size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    *key = trim(t.substr(0, eq));
    std::string v = trim(t.substr(eq + 1));
    // Matching surrounding quotes are not part of the value.
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
    *value = v;
    return true;
}

}  // namespace

void settings_set_path(const char* path) { g_path = path ? path : kDefaultPath; }

// The pointer holds only until the next settings_set_path.
const char* settings_path() { return g_path.c_str(); }

// Returns the length of the value, or 0 when there is none, so a missing key and an empty value
// look alike. Once buf and size are valid, buf ends in a terminator on every path. The first match
// wins.
int settings_read(const char* key, char* buf, int size) {
    if (!buf || size <= 0) return 0;
    buf[0] = 0;
    if (!key) return 0;
    std::vector<std::string> lines;
    if (read_lines(&lines) != FILE_OK) return 0;
    bool in_app = false;
    for (const std::string& line : lines) {
        std::string name, k, v;
        if (section_of(line, &name)) {
            in_app = same_nocase(name, kSection);
        } else if (in_app && entry_of(line, &k, &v) && same_nocase(k, key)) {
            int n = static_cast<int>(v.size());
            // Leaves room for the terminator: with size 4, "english" becomes "eng" and 3 is
            // returned.
            if (n > size - 1) n = size - 1;
            memcpy(buf, v.data(), static_cast<size_t>(n));
            buf[n] = 0;
            return n;
        }
    }
    return 0;
}

int settings_write(const char* key, const char* value) {
    if (!key || !value) return -1;
    std::vector<std::string> lines;
    // A missing file is created; one that is not a plain small file is left alone.
    if (read_lines(&lines) == FILE_REFUSED) return -1;
    std::string entry = std::string(key) + "=" + value;
    int app_line = -1;
    int insert_at = -1;
    bool in_app = false;
    bool done = false;
    for (size_t i = 0; i < lines.size() && !done; ++i) {
        std::string name, k, v;
        if (section_of(lines[i], &name)) {
            // Only the first [app] section is searched. An entry added there is also the one
            // settings_read meets first, even if a later [app] section holds the same key.
            if (in_app) break;
            in_app = same_nocase(name, kSection);
            if (in_app) {
                app_line = static_cast<int>(i);
                insert_at = static_cast<int>(i) + 1;
            }
        } else if (in_app) {
            if (entry_of(lines[i], &k, &v) && same_nocase(k, key)) {
                // The whole line is replaced, so old spacing and quotes go and the key takes the
                // caller's spelling.
                lines[i] = entry;
                done = true;
            } else if (!trim(lines[i]).empty()) {
                // Follows the last line that is not blank, so a new entry lands before the blank
                // lines that part the sections. For "[app]", "A=1", "", "[x]" it ends at 2, right
                // after "A=1".
                insert_at = static_cast<int>(i) + 1;
            }
        }
    }
    if (!done) {
        if (app_line < 0) {
            // Without an [app] section, one is added at the end of the file.
            lines.push_back("[app]");
            lines.push_back(entry);
        } else {
            lines.insert(lines.begin() + insert_at, entry);
        }
    }
    FILE* f = fopen(g_path.c_str(), "w");
    if (!f) return -1;
    for (const std::string& l : lines) {
        fputs(l.c_str(), f);
        fputc('\n', f);
    }
    // fclose writes out what is still buffered, so a full disk may show only here.
    return fclose(f) == 0 ? 0 : -1;
}

void settings_lang(char* buf, int size) {
    if (!buf || size <= 0) return;
    // Keeps the value within SETTINGS_VALUE_MAX characters even when the caller's buffer is
    // larger.
    if (size > SETTINGS_VALUE_MAX + 1) size = SETTINGS_VALUE_MAX + 1;
    // An empty LANG entry also falls back to "en".
    if (settings_read("LANG", buf, size) == 0) snprintf(buf, static_cast<size_t>(size), "%s", "en");
}

int settings_write_lang(const char* lang) { return settings_write("LANG", lang); }

bool settings_debug_mode() {
    // Needs no initial value: settings_read empties it first, so a missing file or key compares as
    // "". The match is exact, and "Yes" does not count.
    char buf[SETTINGS_VALUE_MAX + 1];
    settings_read("DEBUG", buf, sizeof buf);
    return strcmp(buf, "yes") == 0;
}
