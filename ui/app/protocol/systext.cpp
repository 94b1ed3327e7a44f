/*
 * Turns key=value texts into frames and answers into calls on the link hooks. User values pass
 * through command_of, which checks them, formats the text and hands it to send_command; send_text
 * then frames it for the link. Answers are read in place by a KvReader, either pair by pair with
 * kv_next or by name with kv_find, and each hook is tested before it is called because it may be
 * unset. The masker at the end works on raw bytes instead, and keeps its state between calls so
 * that a secret split over two chunks stays hidden in dumps.
 */
#include "protocol/systext.h"

#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "param/param_table.h"
#include "protocol/frame.h"
#include "protocol/kv_text.h"
#include "protocol/link.h"
#include "protocol/link_hooks.h"

namespace {

constexpr uint16_t kGreen = 0x07E0;
constexpr uint16_t kRed = 0xF800;
constexpr int kToastFont = 20;

bool is_line_end(char c) { return c == '\n'; }

int send_text(uint8_t type, const char* text) {
    if (!text) return -1;
    size_t n = strlen(text);
    if (n > 251) return -1;  // a frame holds at most 252 payload bytes
    uint8_t buf[FRAME_MAX];
    int len = frame_build(buf, sizeof buf, type, reinterpret_cast<const uint8_t*>(text),
                          static_cast<int>(n));
    if (len <= 0) return -1;
    link_send(buf, len);
    secret_wipe(buf, sizeof buf);  // commands may carry passwords and keys
    return 0;
}

void toast(const char* text, uint16_t color, uint32_t ms) {
    if (auto f = link_hooks().toast_show) f(link_tr(text), color, ms, true, kToastFont);
}

bool starts_with(const char* s, const char* prefix) {
    return strncmp(s, prefix, strlen(prefix)) == 0;
}

}  // namespace

// The reader only points into the text, which must outlive it. For "A=1" with length 3, last
// points at the "1"; a null last marks a text with nothing to read.
KvReader kv_open(const char* text, int length) {
    KvReader r;
    r.start = text;
    r.cursor = text;
    r.last = (text && length > 0) ? text + length - 1 : nullptr;
    // Nothing to read (a null text gets no cursor arithmetic at all).
    if (!r.last) r.cursor = r.start ? r.start + 1 : nullptr;
    return r;
}

// Lines that give no usable pair are skipped rather than reported, so 0 means the end of the text
// and not a bad line. The line " A = x y \r\n" gives key "A" and value "x y": outer spaces go,
// inner ones stay.
int kv_next(KvReader& r, char* key, int key_cap, char* value, int value_cap) {
    if (!r.start || !r.last) return 0;
    const char* end = r.last + 1;
    while (r.cursor && r.cursor <= r.last) {
        const char* line = r.cursor;
        const char* line_end = line;
        while (line_end < end && !is_line_end(*line_end)) ++line_end;
        // The cursor moves on before any check, so each "continue" below lands on the next line
        // instead of reading this one again.
        r.cursor = line_end + 1;

        const char* p = line;
        while (p < line_end && *p == ' ') ++p;
        if (p == line_end || *p == '\0') continue;
        // The "=" is looked for after the line's first character.
        const char* eq = p + 1;
        while (eq < line_end && *eq != '=') ++eq;
        if (eq >= line_end) continue;

        const char* kend = eq;
        while (kend > p && kend[-1] == ' ') --kend;
        int klen = static_cast<int>(kend - p);
        // One place is kept for the terminator: a capacity of 32 takes keys of up to 31
        // characters, and a longer key drops its line.
        if (klen == 0 || klen >= key_cap) continue;

        const char* v = eq + 1;
        while (v < end && *v == ' ') ++v;
        if (v >= end) continue;  // the text ends right after the "="
        // An empty value counts as a pair when something follows it: "A=\n" returns "A" with "",
        // while a text that ends in "A=" was skipped above.
        if (*v == '\0' || *v == '\r' || *v == '\n') {
            memcpy(key, p, static_cast<size_t>(klen));
            key[klen] = '\0';
            if (value_cap > 0) value[0] = '\0';
            return 1;
        }
        // The value ends at the first "\r" or zero byte of its own line.
        const char* vend = v;
        while (vend < line_end && *vend != '\r' && *vend != '\0') ++vend;
        while (vend > v && vend[-1] == ' ') --vend;
        int vlen = static_cast<int>(vend - v);
        // A value that does not fit is dropped with its line, never cut short, so a caller does
        // not act on half a value.
        if (vlen >= value_cap) continue;
        memcpy(key, p, static_cast<size_t>(klen));
        key[klen] = '\0';
        memcpy(value, v, static_cast<size_t>(vlen));
        value[vlen] = '\0';
        return 1;
    }
    return 0;
}

// Searches from the start of the text and puts the cursor back, so it can be called in any order
// and in the middle of a kv_next walk. With duplicate keys the first line wins.
int kv_find(KvReader& r, const char* key, char* value, int value_cap) {
    if (value_cap > 0) value[0] = '\0';
    const char* saved = r.cursor;
    r.cursor = r.start;
    char k[KV_FIND_KEY_CAPACITY];
    int found = 0;
    while (kv_next(r, k, sizeof k, value, value_cap)) {
        if (strcmp(k, key) == 0) {
            found = 1;
            break;
        }
    }
    // kv_next used the caller's buffer for each pair it passed, so the last one that did not match
    // has to be cleared.
    if (!found && value_cap > 0) value[0] = '\0';
    r.cursor = saved;
    return found;
}

int send_query(const char* text) { return send_text(57, text); }

int send_command(const char* text) {
    if (!text || strlen(text) > SYSTEXT_COMMAND_MAX) return -1;
    return send_text(58, text);
}

void systext_on_query_answer(const char* text) {
    if (!text) return;
    KvReader r = kv_open(text, static_cast<int>(strlen(text)));
    char key[KV_CAPACITY];
    char value[KV_CAPACITY];
    const LinkHooks& h = link_hooks();
    while (kv_next(r, key, sizeof key, value, sizeof value)) {
        if (strcmp(key, "DEVNAME") == 0) {
            if (strcmp(value, "unnamed") == 0) {
                send_command("DEVNAME=QUVAR32");
                // The label below shows the new name at once, without waiting for the answer to
                // the command.
                snprintf(value, sizeof value, "%s", "QUVAR32");
            }
            if (h.set_device_name_label) h.set_device_name_label(value);
        } else if (strcmp(key, "FW_VER") == 0) {
            if (h.set_firmware_label) h.set_firmware_label(value);
        } else if (strcmp(key, "FW_BUILD") == 0 || strcmp(key, "LAYER") == 0) {
            // shown nowhere
        } else if (strcmp(key, "SCENEKEYLOCK") == 0) {
            if (h.set_scene_key_lock) h.set_scene_key_lock(strcmp(value, "ON") == 0);
        } else if (h.network_on_key) {
            // Any key not matched above ends here, so one that has nothing to do with the network
            // needs its own branch before this.
            h.network_on_key(key, value);
        }
    }
}

void systext_on_command_answer(const char* text) {
    if (!text) return;
    KvReader r = kv_open(text, static_cast<int>(strlen(text)));
    char cmd[KV_CAPACITY];
    char result[KV_CAPACITY];
    const LinkHooks& h = link_hooks();
    // The device name and network builders write no CMD line, so an answer without one is taken as
    // saved network settings unless it starts with DEVNAME.
    if (!kv_find(r, "CMD", cmd, sizeof cmd)) {
        if (!starts_with(text, "DEVNAME") && h.network_saved) h.network_saved();
        return;
    }
    // An answer without RESULT counts as a failure.
    bool ok = kv_find(r, "RESULT", result, sizeof result) && strcmp(result, "OK") == 0;
    if (strcmp(cmd, "CHGPWD") == 0) {
        if (ok) {
            toast("CHANGE PASSWORD SUCCESS!", kGreen, 1500);
            if (h.close_change_password) h.close_change_password();
        } else {
            toast("CHANGE PASSWORD FAIL!", kRed, 1500);
        }
    } else if (strcmp(cmd, "CHGLOCK") == 0) {
        if (!ok) toast("fail!", kRed, 1500);
    } else if (strcmp(cmd, "RESET") == 0) {
        if (ok) {
            toast("Factory settings restored successfully!\nThe device will restart automatically.",
                  kGreen, 5000);
            if (h.close_factory_reset) h.close_factory_reset();
        }
    } else if (strcmp(cmd, "SCENEKEYLOCK") == 0) {
        char v[KV_CAPACITY];
        // When the key is missing kv_find leaves "" in v, which reads as off.
        kv_find(r, "SCENEKEYLOCK", v, sizeof v);
        if (h.set_scene_key_lock) h.set_scene_key_lock(strcmp(v, "ON") == 0);
    }
}

bool kv_value_safe(const char* value) {
    return value && kv_text_check(value, strlen(value), KV_TEXT_MAX) == KV_TEXT_OK;
}

namespace {
// Format into a command buffer; -1 when any value is unsafe or it overflows.
template <typename... Args>
int command_of(const char* fmt, Args... values) {
    // The array makes every argument a string, and all are checked before any is formatted; one
    // refused value stops the whole command.
    const char* all[] = {values...};
    for (const char* v : all) {
        if (!kv_value_safe(v)) return -1;
    }
    char buf[FRAME_MAX];
    int n = snprintf(buf, sizeof buf, fmt, values...);
    // snprintf returns the length it needed, so a result of the buffer size or more means the text
    // was cut; it is refused, since a shortened password or address would still look valid.
    int rc = n < 0 || n >= static_cast<int>(sizeof buf) ? -1 : send_command(buf);
    secret_wipe(buf, sizeof buf);  // sent or refused, a password in it is not kept
    return rc;
}
}  // namespace

int kv_cmd_device_name(const char* name) { return command_of("DEVNAME=%s", name); }

int kv_cmd_change_password(const char* old_pwd, const char* new_pwd) {
    return command_of("CMD=CHGPWD\nPWD=%s\nNEWPWD=%s", old_pwd, new_pwd);
}

int kv_cmd_change_lock(const char* pwd, bool lock) {
    int rc = command_of("CMD=CHGLOCK\nPWD=%s\nLOCK=%s", pwd, lock ? "ON" : "OFF");
    // Asked for only when the command was handed to the link; a refused one changed nothing.
    if (rc == 0) param_request(5092);
    return rc;
}

int kv_cmd_force_lock() {
    int rc = send_command("CMD=FORCELOCK\nLOCK=ON");
    param_request(5092);
    return rc;
}

int kv_cmd_scene_key_lock(bool on) {
    return command_of("CMD=SCENEKEYLOCK\nSCENEKEYLOCK=%s", on ? "ON" : "OFF");
}

int kv_cmd_network_eth(const char* dhcp, const char* ip, const char* netmask,
                       const char* gateway, const char* dns) {
    return command_of("ETH_DHCP=%s\nETH_IP=%s\nETH_NETMASK=%s\nETH_GATEWAY=%s\nETH_DNS=%s\n",
                      dhcp, ip, netmask, gateway, dns);
}

int kv_cmd_wifi_ap(const char* ssid, const char* key) {
    return command_of("WIFI_MODE=ap\nAP_SSID=%s\nAP_KEY=%s\n", ssid, key);
}

int kv_cmd_wifi_sta_addr(const char* dhcp, const char* ip, const char* netmask,
                         const char* gateway, const char* dns) {
    return command_of(
        "WIFI_MODE=sta\nWIFI_DHCP=%s\nWIFI_IP=%s\nWIFI_NETMASK=%s\nWIFI_GATEWAY=%s\nWIFI_DNS=%s\n",
        dhcp, ip, netmask, gateway, dns);
}

int kv_cmd_wifi_sta_net(const char* ssid, const char* key) {
    return command_of("WIFI_MODE=sta\nSTA_SSID=%s\nSTA_KEY=%s\n", ssid, key);
}

void query_network() {
    send_query("ETH_DHCP=\nETH_IP=\nETH_NETMASK=\nETH_GATEWAY=\nETH_DNS=\n");
    send_query("AP_SSID=\nAP_KEY=\nSTA_SSID=\nSTA_KEY=\nAPIP=\nDOMAIN=\n");
    send_query(
        "WIFI_MODE=\nWIFI_DHCP=\nWIFI_IP=\nWIFI_NETMASK=\nWIFI_GATEWAY=\nWIFI_DNS=\nWIFI_STATE=\n");
}

// Call this before first use, as the struct has no initial values, and again for each new stream:
// a leftover in_secret would mask the start of the next one.
void kv_mask_reset(KvMaskState& s) {
    s.tail_len = 0;
    s.in_secret = false;
    s.space_pending = false;
}

namespace {
bool tail_ends_with(const KvMaskState& s, const char* suffix) {
    int n = static_cast<int>(strlen(suffix));
    return s.tail_len >= n && memcmp(s.tail + s.tail_len - n, suffix, static_cast<size_t>(n)) == 0;
}

// Keeps the last 8 characters by dropping the oldest. That is enough, because only the key's
// ending is compared: "WIFI_GATEWAY" leaves "_GATEWAY".
void tail_push(KvMaskState& s, char c) {
    if (s.tail_len == static_cast<int>(sizeof s.tail)) {
        memmove(s.tail, s.tail + 1, sizeof s.tail - 1);
        --s.tail_len;
    }
    s.tail[s.tail_len++] = c;
}

// Where the reader ends a value.
bool value_end(uint8_t c) { return c == '\n' || c == '\r' || c == 0; }
}  // namespace

// Masks in place and keeps the length. With the chunks "AP_K" and "EY=abc\n", the tail grows to
// "AP_KEY" across the calls, the "=" starts the secret and the second chunk becomes "EY=***\n".
void kv_mask_bytes(KvMaskState& s, uint8_t* bytes, int n) {
    for (int i = 0; i < n; ++i) {
        uint8_t c = bytes[i];
        if (s.in_secret) {
            // Everything up to the line end belongs to the value: tabs,
            // escapes, DEL and UTF-8 bytes are masked as well.
            if (value_end(c)) {
                s.in_secret = false;
                s.tail_len = 0;
                s.space_pending = false;
            } else {
                bytes[i] = '*';
            }
            continue;
        }
        if (c == '=') {
            // Comparing endings covers NEWPWD as well as PWD, and AP_KEY as well as STA_KEY, and
            // still works when a printable frame byte stands before the key. SCENEKEYLOCK has
            // neither ending and stays readable.
            s.in_secret = tail_ends_with(s, "PWD") || tail_ends_with(s, "_KEY");
            s.tail_len = 0;
            s.space_pending = false;
        } else if (c == ' ') {
            // The space is held back until the next byte decides: in "PWD =x" it is dropped and
            // the key still matches, in "PWD X=" it becomes part of the key. Leading spaces are
            // ignored.
            s.space_pending = s.tail_len > 0;
        } else if (c < 0x20 || c >= 0x7F) {
            // Line ends, other control bytes and bytes outside ASCII end the current key, so the
            // next one starts with an empty tail.
            s.tail_len = 0;
            s.space_pending = false;
        } else {
            if (s.space_pending) tail_push(s, ' ');
            s.space_pending = false;
            tail_push(s, static_cast<char>(c));
        }
    }
}

// Shows at most the first 1024 bytes. Pass the same state for successive chunks of one stream;
// with a null state the bytes are masked as a text of their own.
void kv_dump_masked(const char* prefix, const uint8_t* bytes, int n, KvMaskState* state) {
    if (n <= 0) return;
    uint8_t copy[1024];
    int m = n > static_cast<int>(sizeof copy) ? static_cast<int>(sizeof copy) : n;
    memcpy(copy, bytes, static_cast<size_t>(m));
    KvMaskState local;
    kv_mask_reset(local);
    kv_mask_bytes(state ? *state : local, copy, m);
    log_dump(prefix, copy, m);
}
