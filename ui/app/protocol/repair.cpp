#include "protocol/repair.h"

#include <cstring>

#include "core/clock.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/undo.h"
#include "protocol/link.h"

namespace {

constexpr int kWords = ParamSet::kWords;
constexpr int kBlocks = 7;
constexpr int kInstances = 40;

struct Repair {
    uint32_t unconfirmed[kWords];  // written, no acknowledgement yet
    uint32_t shown[kWords];        // marked on the screen
    uint32_t owed[kWords];         // a value was asked for and has not come
    uint32_t given_up[kWords];     // lost write whose value never came back
    uint32_t meters[kWords];       // meter words: never owed
    uint32_t heartbeat[kWords];    // words the heartbeat reads every tick: left to it
    uint32_t since[PARAM_COUNT];   // first unacknowledged write
    uint16_t confirmed[PARAM_COUNT];  // last value known to be the mixer's
    uint16_t epoch_of[PARAM_COUNT];   // link epoch of the write
    uint16_t sent[PARAM_COUNT][4];    // our latest values on the wire since the last confirmation
    uint8_t sent_count[PARAM_COUNT];
    uint8_t rewrites[PARAM_COUNT];
    uint8_t rounds[PARAM_COUNT];
    uint16_t marked_per_strip[kBlocks][kInstances];
    uint16_t epoch;                // counts outages and replaced mixes
    uint8_t prev_online;
    uint32_t last_rerequest;
    uint64_t names_unconfirmed;    // name slots written, no acknowledgement yet
    uint64_t names_owed;           // name slots read back, no name yet
    RepairStats stats;
};

Repair g_r;

bool bit(const uint32_t* set, int id) { return (set[id >> 5] >> (id & 31)) & 1u; }
void set_bit(uint32_t* set, int id) { set[id >> 5] |= 1u << (id & 31); }
void clear_bit(uint32_t* set, int id) { set[id >> 5] &= ~(1u << (id & 31)); }

// Calls f(id) for every set bit of word w of `bits`.
template <typename F>
void each_bit(int w, uint32_t bits, F f) {
    while (bits) {
        const int b = __builtin_ctz(bits);
        bits &= bits - 1;
        const int id = w * 32 + b;
        if (id < PARAM_COUNT) f(static_cast<ParamId>(id));
    }
}

uint16_t* strip_count(ParamId id) {
    const int b = param_block(id);
    const int i = param_instance(id);
    if (b <= 0 || b >= kBlocks || i >= kInstances) return nullptr;
    return &g_r.marked_per_strip[b][i];
}

// Whether the mixer holding `value` means it holds one of our own older
// writes: then the newest write never arrived (a drag's last step lost).
bool ours_on_the_wire(ParamId id, uint16_t value) {
    const int n = g_r.sent_count[id] < 4 ? g_r.sent_count[id] : 4;
    for (int i = 0; i < n; ++i)
        if (g_r.sent[id][i] == value) return true;
    return false;
}

void confirm(ParamId id, uint16_t value) {
    g_r.sent_count[id] = 0;
    clear_bit(g_r.unconfirmed, id);
    clear_bit(g_r.given_up, id);
    g_r.confirmed[id] = value;
    g_r.rewrites[id] = 0;
}

// New writes start being followed; writes without tries and without an
// acknowledgement are read back.
void follow_sets(uint32_t now, bool online) {
    ParamTable& t = param_table();
    for (int w = 0; w < kWords; ++w) {
        const uint32_t wb = t.write_set.bits[w];
        each_bit(w, wb & ~g_r.unconfirmed[w], [&](ParamId id) {
            g_r.since[id] = now;
            // A write made while the link is down never counts as sent.
            g_r.epoch_of[id] = static_cast<uint16_t>(online ? g_r.epoch : g_r.epoch - 1);
            g_r.rewrites[id] = 0;
        });
        g_r.unconfirmed[w] |= wb;
        g_r.given_up[w] &= ~wb;
        g_r.owed[w] |= t.read_set.bits[w] & ~g_r.meters[w] & ~g_r.heartbeat[w];
        const uint32_t lost = g_r.unconfirmed[w] & ~wb & ~g_r.owed[w] & ~g_r.given_up[w];
        each_bit(w, lost, [&](ParamId id) {
            ++g_r.stats.lost_writes;
            set_bit(g_r.owed, id);
            g_r.rounds[id] = 0;
            param_request(id);
        });
    }
}

uint64_t name_bits(const NameSet& s) { return uint64_t(s.bits[0]) | (uint64_t(s.bits[1]) << 32); }

// Name writes are followed the same way; a lost one is read back.
void follow_names() {
    ParamTable& t = param_table();
    const uint64_t writing = name_bits(t.name_write);
    g_r.names_unconfirmed |= writing;
    const uint64_t lost = g_r.names_unconfirmed & ~writing & ~g_r.names_owed;
    for (int slot = 0; slot < NAME_SLOT_COUNT; ++slot) {
        if (!((lost >> slot) & 1u)) continue;
        ++g_r.stats.lost_names;
        g_r.names_owed |= uint64_t(1) << slot;
        tracked_mark(t.name_read, slot);
    }
}

void rerequest_names() {
    ParamTable& t = param_table();
    const uint64_t again = g_r.names_owed & ~name_bits(t.name_read);
    for (int slot = 0; slot < NAME_SLOT_COUNT; ++slot)
        if ((again >> slot) & 1u) tracked_mark(t.name_read, slot);
}

constexpr ParamId kHeartbeatWords[] = {1, 5080, 5081, 5082, 5083, 5084, 5085, 5086,
                                       5087, 5088, 5089, 5090, 5091, 5092, 5093};

// The heartbeat asks for its words every second anyway: asking again here
// would only multiply the reads a silent mixer gets.
void heartbeat_words_update() {
    for (ParamId id : kHeartbeatWords) {
        if (link_heartbeat_reads(id)) set_bit(g_r.heartbeat, id);
        else clear_bit(g_r.heartbeat, id);
    }
}

// Values still owed whose request ran out of tries are asked again, one
// frame's worth per period, only while the link is up. A lost write of a
// heartbeat word is handed to the heartbeat, whose reply settles it.
void rerequest(uint32_t now) {
    if (!link_state().online || now - g_r.last_rerequest < REPAIR_PERIOD_MS) return;
    g_r.last_rerequest = now;
    rerequest_names();
    const ParamTable& t = param_table();
    int asked = 0;
    for (int w = 0; w < kWords && asked < 60; ++w) {
        each_bit(w, g_r.owed[w] & ~t.read_set.bits[w], [&](ParamId id) {
            if (asked >= 60) return;
            if (g_r.rounds[id] >= REPAIR_READ_ROUNDS || bit(g_r.heartbeat, id)) {
                clear_bit(g_r.owed, id);
                if (bit(g_r.unconfirmed, id)) set_bit(g_r.given_up, id);
                return;
            }
            ++g_r.rounds[id];
            ++g_r.stats.rerequests;
            ++asked;
            param_request(id);
        });
    }
}

// Marks follow the unacknowledged writes; the pages hear of every change.
void update_marks(uint32_t now) {
    for (int w = 0; w < kWords; ++w) {
        const uint32_t any = g_r.unconfirmed[w] | g_r.shown[w];
        if (!any) continue;
        each_bit(w, any, [&](ParamId id) {
            const bool want = bit(g_r.unconfirmed, id) && now - g_r.since[id] >= REPAIR_MARK_MS;
            if (want == bit(g_r.shown, id)) return;
            uint16_t* n = strip_count(id);
            if (want) {
                set_bit(g_r.shown, id);
                if (n) ++*n;
            } else {
                clear_bit(g_r.shown, id);
                if (n && *n) --*n;
            }
            param_notify(id);
        });
    }
}

}  // namespace

void repair_reset() {
    std::memset(&g_r, 0, sizeof g_r);
    std::memcpy(g_r.confirmed, param_table().values, sizeof g_r.confirmed);
    for (int id = 0; id < PARAM_COUNT; ++id)
        if (param_is_meter_word(static_cast<ParamId>(id))) set_bit(g_r.meters, id);
    g_r.last_rerequest = clock_ms();
}

void repair_step() {
    const uint32_t now = clock_ms();
    const uint8_t online = link_state().online;
    if (g_r.prev_online && !online) ++g_r.epoch;  // writes from before an outage are not sent again
    g_r.prev_online = online;
    heartbeat_words_update();
    follow_sets(now, online != 0);
    follow_names();
    rerequest(now);
    update_marks(now);
}

void repair_write_sent(ParamId id, uint16_t value) {
    if (id > PARAM_ID_LAST) return;
    const uint8_t n = g_r.sent_count[id];
    if (n && g_r.sent[id][(n - 1) % 4] == value) return;  // a resend: keep the older steps
    g_r.sent[id][n % 4] = value;
    if (g_r.sent_count[id] < 255) ++g_r.sent_count[id];
}

void repair_write_acked(ParamId id) {
    if (id > PARAM_ID_LAST) return;
    confirm(id, param_get(id));
}

bool repair_value_arrives(ParamId id, uint16_t value, bool remote) {
    if (id > PARAM_ID_LAST) return true;
    ParamTable& t = param_table();
    const uint16_t old = t.values[id];
    const bool writing = tracked_test(t.write_set, id);
    clear_bit(g_r.owed, id);
    g_r.rounds[id] = 0;
    if (remote && id == REPAIR_CURRENT_SCENE) ++g_r.epoch;  // another client called a scene
    if (!remote && writing) {
        ++g_r.stats.kept_newer;
        return false;
    }
    if (!remote && bit(g_r.unconfirmed, id)) {
        if (value == old) {
            ++g_r.stats.late_acks;
        } else if ((value == g_r.confirmed[id] || ours_on_the_wire(id, value)) && g_r.epoch_of[id] == g_r.epoch &&
                   g_r.rewrites[id] < REPAIR_REWRITES && link_state().online) {
            ++g_r.rewrites[id];
            ++g_r.stats.rewrites;
            tracked_mark(t.write_set, id);
            return false;
        } else {
            ++g_r.stats.reverted;
        }
        confirm(id, value);
        return true;
    }
    if (value != old) undo_foreign_change(id);
    if (!writing) confirm(id, value);
    else g_r.confirmed[id] = value;
    return true;
}

void repair_name_acked(int slot) {
    if (slot >= 0 && slot < NAME_SLOT_COUNT) g_r.names_unconfirmed &= ~(uint64_t(1) << slot);
}

void repair_name_arrives(int slot, const char* name, int len) {
    if (slot < 0 || slot >= NAME_SLOT_COUNT) return;
    const uint64_t bit = uint64_t(1) << slot;
    const bool ours = (g_r.names_unconfirmed & bit) != 0;
    g_r.names_owed &= ~bit;
    if (!tracked_test(param_table().name_write, slot)) g_r.names_unconfirmed &= ~bit;
    if (len < 0) len = 0;
    if (len > NAME_BYTES - 1) len = NAME_BYTES - 1;
    const char* shown = name_get(slot);
    const bool same = static_cast<int>(strnlen(shown, NAME_BYTES)) == static_cast<int>(strnlen(name, static_cast<size_t>(len))) &&
                      std::strncmp(shown, name, static_cast<size_t>(len)) == 0;
    if (!same && !ours) undo_foreign_name(slot);
}

void repair_mix_replaced() {
    ++g_r.epoch;
    undo_clear();
}

bool param_unconfirmed(ParamId id) { return id <= PARAM_ID_LAST && bit(g_r.shown, id); }

bool param_unconfirmed_strip(int block, int instance) {
    if (block <= 0 || block >= kBlocks || instance < 0 || instance >= kInstances) return false;
    return g_r.marked_per_strip[block][instance] != 0;
}

bool repair_settled() {
    return repair_unconfirmed_count() == 0 && repair_owed_count() == 0 && !g_r.names_unconfirmed && !g_r.names_owed;
}

int repair_unconfirmed_count() {
    int n = 0;
    for (uint32_t w : g_r.unconfirmed) n += __builtin_popcount(w);
    return n;
}

int repair_owed_count() {
    int n = 0;
    for (uint32_t w : g_r.owed) n += __builtin_popcount(w);
    return n;
}

RepairStats repair_stats() { return g_r.stats; }
