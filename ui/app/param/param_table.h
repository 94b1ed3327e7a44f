// The mirrored parameter table with its change tracking.
// One instance, owned by the data center, for the whole run.
#pragma once
#include <cstdint>

#include "param/change_stream.h"
#include "param/param_types.h"

// Bits 0-2: countdown (pump passes before the next send); bits 3-5: tries left
// (0 = idle); bits 6-7: kept unchanged by every operation.
using RetryByte = uint8_t;

inline constexpr RetryByte RETRY_MARKED = 0x20;  // four tries left, countdown 0
inline constexpr RetryByte RETRY_KEEP = 0xC0;

template <int N>
struct TrackedSet {
    static constexpr int kItems = N;
    static constexpr int kWords = (N + 31) / 32;
    uint32_t bits[kWords];
    RetryByte retry[N];
    uint8_t pending;
};

template <int N>
inline bool tracked_test(const TrackedSet<N>& s, int i) {
    return i >= 0 && i < N && ((s.bits[i >> 5] >> (i & 31)) & 1u);
}
// Mark: bit set, pending set, RetryByte = (old & 0xC0) | 0x20.
template <int N>
inline void tracked_mark(TrackedSet<N>& s, int i) {
    if (i < 0 || i >= N) return;
    s.bits[i >> 5] |= 1u << (i & 31);
    s.retry[i] = static_cast<RetryByte>((s.retry[i] & RETRY_KEEP) | RETRY_MARKED);
    s.pending = 1;
}
// Acknowledge: bit cleared, RetryByte = old & 0xC0.
template <int N>
inline void tracked_ack(TrackedSet<N>& s, int i) {
    if (i < 0 || i >= N) return;
    s.bits[i >> 5] &= ~(1u << (i & 31));
    s.retry[i] = static_cast<RetryByte>(s.retry[i] & RETRY_KEEP);
}

using ParamSet = TrackedSet<PARAM_COUNT>;       // 180 words
using SceneNameSet = TrackedSet<SCENE_COUNT>;   // item k = scene k + 1
using NameSet = TrackedSet<NAME_SLOT_COUNT>;

struct PendingScene {
    uint8_t scene;      // 0 = none
    uint8_t tries;
    uint8_t countdown;
};

struct ParamTable {
    uint16_t values[PARAM_COUNT];
    uint16_t defaults[PARAM_COUNT];
    ParamSet write_set;
    ParamSet read_set;
    char scene_names[SCENE_COUNT][NAME_BYTES];
    SceneNameSet scene_name_read;
    SceneNameSet scene_name_write;
    char names[NAME_SLOT_COUNT][NAME_BYTES];
    NameSet name_read;
    NameSet name_write;
    PendingScene pending_call;
    PendingScene pending_save;
    uint8_t call_succeeded;
    uint8_t save_succeeded;
    uint8_t read_finished;
    uint8_t read_finished_announced;
    uint8_t synced_once;  // every value and name has come from a mixer since start
    // What the first full read has brought so far, whatever the order the
    // answers came in (resends, a mixer that appeared late).
    uint32_t first_read_values[ParamSet::kWords];
    uint32_t first_read_names[NameSet::kWords];
    uint16_t first_read_value_count;
    uint8_t first_read_name_count;
    uint8_t spectrum[31];
    uint8_t last_lock_value;
    uint8_t quiet;  // suppresses param_notify during param_set_quiet
    uint8_t mixer_locked;  // set by the lock screen; meter words are then not requested
    uint8_t write_fresh;   // a value was written since the write pump last looked
    uint8_t meters_heard;     // a meter word has come from the mixer
    uint32_t meters_heard_ms; // when the last one came (clock_ms)
};

// The singleton. param_table_init() builds descriptors and defaults, sets
// values = defaults, scene names "Scene1".."Scene16", empty names, empty sets.
ParamTable& param_table();
void param_table_init();
// The mixer reported itself locked or the lock screen is up. No user write
// goes out then (values, names, scene calls and saves, undo and redo): the
// mixer ignores them and the screen must not change behind the lock.
bool param_writes_locked();
// Whether the values come from a mixer: every value and every name has come
// from it at least once. Before that the table holds the preset defaults.
bool param_values_from_mixer();
// A value or a name the mixer sent (an answer or another client's change).
void param_read_arrived(ParamId id);
void name_read_arrived(int slot);
// Forgets what came: the values count as the preset's until all came again.
void param_first_read_restart();

uint16_t param_get(ParamId id);
uint16_t param_default(ParamId id);
// Stores a value the mixer sent, without marking or publishing it (the
// dispatcher publishes the frame's values once all are stored). A meter word
// also counts as a meter report (see meters_live).
void param_store(ParamId id, uint16_t value);
// Stores a value the mixer changes on its own side as the result of a command
// of ours (not sent), and publishes it with the current origin.
void param_store_change(ParamId id, uint16_t value);
// Writes one value (marked for sending, published, the pages not told).
void param_write(ParamId id, uint16_t value);
// Writes a value the way the pages do: with the link and group rules (linked
// pairs, the digital pair, mute and phantom groups) as one undo step; the
// pages are told.
void param_set(ParamId id, uint16_t value);
// As param_set, but the window's control that made it already shows it.
void param_set_quiet(ParamId id, uint16_t value);
// Asks the current page to show the table's value of id again (not a change).
void param_notify(ParamId id);
void param_request(ParamId id);
void param_request_range(ParamId first, ParamId last);
bool param_is_meter_word(ParamId id);
// Words that are not part of the mix: meters, the factory-reset trigger (55),
// the current scene (4927) and the status words the mixer and other clients
// change (5080-5093: trims, media player owner, lock). Undo and restore
// leave them alone.
bool param_is_status_word(ParamId id);
// Words of the screen, not of the mix: the selected channel (57) and its
// copy (2850), which every surface writes as the user moves around.
bool param_is_screen_word(ParamId id);
// What makes up the mix (what shows hold, compare and send, what undo and
// restore change): every identifier but the status and the screen words.
bool param_is_mix_word(ParamId id);

void request_all_params();
void request_scene_names();
void request_names();
void resync_all();
void clear_tracking();

const char* scene_name_get(int n);
void scene_name_set(int n, const char* text);
const char* name_get(int slot);
void name_set(int slot, const char* text);
// Store a received name without marking it for sending (n bytes, cut to 31).
void scene_name_store(int n, const char* bytes, int len);
void name_store(int slot, const char* bytes, int len);

void scene_call(int n);
void scene_save(int n);
int scene_call_pending();
int scene_save_pending();
bool scene_call_succeeded();
bool scene_save_succeeded();

// Incoming value from the mixer (an answer to a read: remote = 0, another
// client's change: remote = 1), after the dispatcher stored it: read-finished,
// lock watcher, resync on a remote scene change, then published with the
// value it replaced.
void param_incoming_notify(ParamId id, uint16_t value, uint16_t before, int remote);
void param_incoming_notify(ParamId id, uint16_t value, int remote);  // before unknown
// A name or scene name arrived from the mixer (CHANGE_NAME, CHANGE_SCENE_NAME).
void publish_text_arrived(ChangeKind kind, int index);
// Scene events and the end of a full read, from the mixer.
void publish_mixer_event(ChangeKind kind, int index, uint16_t value = 0);
// Lock watcher for identifier 5092; installed by the link (lock screen hooks).
using LockWatcher = void (*)(uint16_t value);
void param_set_lock_watcher(LockWatcher watcher);
