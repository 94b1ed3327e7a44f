/*
 * Turns the phone-mix settings into text and back, and stores and checks each mix's PIN as a
 * salted hash. Loading resets the caller's struct to the defaults, then feeds the file line by
 * line to a parser that changes only what an accepted line names. Saving writes the same key=value
 * lines, so parser and writer must change together. The caller owns the RemoteSettings, and a new
 * PIN reaches the file only when the caller saves.
 */
#include "remote/remote_settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/atomic_file.h"

bool remote_settings_set_pin(RemoteSettings* s, int aux, const char* pin) {
    if (!s || aux < 0 || aux >= REMOTE_MIX_COUNT || !remote_pin_valid(pin)) return false;
    RemoteMixSettings& m = s->mix[aux];
    if (!remote_salt_new(m.salt)) return false;
    remote_pin_hash(m.salt, pin, m.hash);
    m.has_pin = true;
    return true;
}

bool remote_settings_check_pin(const RemoteSettings& s, int aux, const char* pin) {
    if (aux < 0 || aux >= REMOTE_MIX_COUNT || !remote_pin_valid(pin)) return false;
    const RemoteMixSettings& m = s.mix[aux];
    uint8_t h[REMOTE_HASH_BYTES];
    remote_pin_hash(m.salt, pin, h);
    // A mix without a PIN is compared all the same, so both take as long.
    return remote_equal_ct(h, m.hash, sizeof h) && m.has_pin;
}

namespace {

// Cuts the line in place at the first '='; a line without one, such as the header that saving
// writes, is ignored.
void parse_line(char* line, RemoteSettings* s) {
    char* eq = std::strchr(line, '=');
    if (!eq) return;
    *eq = 0;
    const char* key = line;
    const char* val = eq + 1;
    if (!std::strcmp(key, "enabled")) {
        s->enabled = !std::strcmp(val, "1");
    } else if (!std::strcmp(key, "port")) {
        char* end = nullptr;
        const long p = std::strtol(val, &end, 10);
        if (end && !*end && p >= 1 && p <= 65535) s->port = int(p);
    } else if (!std::strncmp(key, "aux", 3)) {
        char* end = nullptr;
        const long n = std::strtol(key + 3, &end, 10);
        // Keys count from 1 and the array from 0: aux3 fills mix[2], while aux0 and aux15 are
        // dropped before they can index outside mix.
        if (!end || *end || n < 1 || n > REMOTE_MIX_COUNT) return;
        // aux3=ALLOWED,SALT,HASH (salt and hash empty when no PIN is set)
        char buf[160];
        std::snprintf(buf, sizeof buf, "%s", val);
        char* parts[3] = {buf, nullptr, nullptr};
        for (int i = 1; i < 3; ++i) {
            char* c = parts[i - 1] ? std::strchr(parts[i - 1], ',') : nullptr;
            if (!c) return;
            *c = 0;
            parts[i] = c + 1;
        }
        // Filled in a local and copied as a whole at the end, so a bad hex field leaves the mix as
        // it was instead of half changed.
        RemoteMixSettings m;
        m.allowed = !std::strcmp(parts[0], "1");
        if (*parts[1] || *parts[2]) {
            if (!remote_unhex(parts[1], m.salt, REMOTE_SALT_BYTES) ||
                !remote_unhex(parts[2], m.hash, REMOTE_HASH_BYTES))
                return;
            m.has_pin = true;
        }
        s->mix[n - 1] = m;
    }
}

}  // namespace

bool remote_settings_load(const char* path, RemoteSettings* out) {
    *out = RemoteSettings();
    struct stat st{};
    if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > REMOTE_SETTINGS_MAX_BYTES)
        return false;
    FILE* f = std::fopen(path, "r");
    if (!f) return false;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        // Values are compared whole, so a leftover line end would turn enabled=1 into off.
        line[std::strcspn(line, "\r\n")] = 0;
        parse_line(line, out);
    }
    std::fclose(f);
    return true;
}

bool remote_settings_save(const char* path, const RemoteSettings& s) {
    if (!path || !*path) return false;
    std::string text = "# phone mixes\n";
    text += std::string("enabled=") + (s.enabled ? "1" : "0") + "\n";
    text += "port=" + std::to_string(s.port) + "\n";
    for (int a = 0; a < REMOTE_MIX_COUNT; ++a) {
        const RemoteMixSettings& m = s.mix[a];
        text += "aux" + std::to_string(a + 1) + "=" + (m.allowed ? "1" : "0") + ",";
        // Both commas are written even without a PIN, as in aux3=1,, because the parser drops a
        // line with fewer than three fields.
        if (m.has_pin)
            text += remote_hex(m.salt, sizeof m.salt) + "," + remote_hex(m.hash, sizeof m.hash);
        else
            text += ",";
        text += "\n";
    }
    return file_write_atomic(path, text.data(), text.size());
}
