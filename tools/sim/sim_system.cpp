/*
 * Keeps the settings as a small table of key and value texts and simulates what depends on them.
 * Each sim_system_net_set stores its pair and then works out WIFI_STATE again from the mode and
 * the chosen network, which must be one of the fixed scan results. A delayed factory-reset answer
 * is separate state: sim_system_reset_answer arms it and sim_system_reset_due, polled with the
 * same clock, hands it out once.
 */
#include "sim_system.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kKeys = 32;
constexpr int kCap = 64;

struct Pair {
    char key[kCap];
    char value[kCap];
};

// Networks a scan finds: plain, UTF-8, one whose name holds a line break
// (which must never become a line of a settings text) and a long one.
const char* const kScan[] = {
    "StudioNet", "Café Wi-Fi 二楼", "Bad\nNAME=evil", "Guest", "FOH-Backstage-5G-Network-0123456",
};
constexpr int kScanCount = sizeof kScan / sizeof kScan[0];

}  // namespace

struct SimSystem {
    Pair net[kKeys];
    int count = 0;
    bool reset_pending = false;
    uint32_t reset_due = 0;
    int reset_peer = -1;
};

SimSystem* sim_system_create() {
    auto* s = new SimSystem();
    sim_system_reset(s);
    return s;
}

void sim_system_destroy(SimSystem* sys) { delete sys; }

namespace {
// Overwrites the value of a known key, else appends a pair. Texts are cut to 63 bytes, and once 32
// keys exist a new one is silently dropped.
void put(SimSystem* s, const char* key, const char* value) {
    for (int i = 0; i < s->count; ++i) {
        if (strcmp(s->net[i].key, key) == 0) {
            snprintf(s->net[i].value, kCap, "%s", value);
            return;
        }
    }
    if (s->count >= kKeys) return;
    Pair& p = s->net[s->count++];
    snprintf(p.key, kCap, "%s", key);
    snprintf(p.value, kCap, "%s", value);
}

bool scanned(const char* ssid) {
    for (const char* n : kScan)
        if (strcmp(n, ssid) == 0) return true;
    return false;
}
}  // namespace

void sim_system_reset(SimSystem* s) {
    s->count = 0;
    // This also cancels a delayed answer, so a caller that wants one must reset the settings
    // before sim_system_reset_answer arms it.
    s->reset_pending = false;
    static const char* const kDefaults[][2] = {
        {"ETH_DHCP", "off"}, {"ETH_IP", "192.168.1.37"}, {"ETH_NETMASK", "255.255.255.0"},
        {"ETH_GATEWAY", "192.168.1.1"}, {"ETH_DNS", "8.8.8.8"}, {"AP_SSID", "QUVAR32"},
        {"AP_KEY", "12345678"}, {"STA_SSID", ""}, {"STA_KEY", ""}, {"APIP", "10.10.10.1"},
        {"DOMAIN", "quvar32.local"}, {"WIFI_MODE", "ap"}, {"WIFI_DHCP", "on"},
        {"WIFI_IP", "0.0.0.0"}, {"WIFI_NETMASK", "0.0.0.0"}, {"WIFI_GATEWAY", "0.0.0.0"},
        {"WIFI_DNS", "0.0.0.0"}, {"WIFI_STATE", "down"}, {"LAYER", "0"}};
    for (auto& kv : kDefaults) put(s, kv[0], kv[1]);
}

// The result points into the table, so a later set or reset can change the text under the caller.
const char* sim_system_net_get(SimSystem* s, const char* key) {
    for (int i = 0; i < s->count; ++i)
        if (strcmp(s->net[i].key, key) == 0) return s->net[i].value;
    return "";
}

void sim_system_net_set(SimSystem* s, const char* key, const char* value) {
    put(s, key, value);
    // Runs after every set, whichever key changed, so mode and network may arrive in either order
    // and a WIFI_STATE given by the caller is replaced.
    bool sta = strcmp(sim_system_net_get(s, "WIFI_MODE"), "sta") == 0;
    bool joined = sta && scanned(sim_system_net_get(s, "STA_SSID"));
    put(s, "WIFI_STATE", joined ? "up" : "down");
}

int sim_system_scan_payload(uint8_t* out, int capacity) {
    if (capacity < 1) return 0;
    int n = 1;
    int count = 0;
    for (const char* name : kScan) {
        int len = static_cast<int>(strlen(name)) + 1;
        // Only whole names are sent: with capacity 11, "StudioNet" and its zero end at exactly 1 +
        // 10 = 11, the next name breaks off the loop and the count is 1.
        if (n + len > capacity) break;
        memcpy(out + n, name, static_cast<size_t>(len));
        n += len;
        ++count;
    }
    out[0] = static_cast<uint8_t>(count);
    return n;
}

int sim_system_scan_count() { return kScanCount; }
const char* sim_system_scan_name(int index) { return index >= 0 && index < kScanCount ? kScan[index] : ""; }

bool sim_system_reset_answer(SimSystem* s, int peer, uint32_t now, uint32_t answer_ms, bool silent) {
    // A new request replaces a delayed answer that has not gone out yet.
    s->reset_pending = false;
    if (silent) return false;
    if (answer_ms == 0) return true;
    s->reset_pending = true;
    s->reset_due = now + answer_ms;
    s->reset_peer = peer;
    return false;
}

bool sim_system_reset_due(SimSystem* s, uint32_t now, int* peer) {
    // The signed difference survives wrap-around of the clock: armed at 0xFFFFFFF0 with 32 ms, the
    // due time is 16; at now = 5 the difference is -11, so it still waits.
    if (!s->reset_pending || static_cast<int32_t>(now - s->reset_due) < 0) return false;
    s->reset_pending = false;
    *peer = s->reset_peer;
    return true;
}
