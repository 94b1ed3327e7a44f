/*
 * Keeps the local copy of the mixer's parameters, names and scene requests in one static table. A
 * change made here passes the link and group rules, and write_value then stores it, marks it in
 * write_set and publishes it; data from the mixer is stored unmarked and announced by separate
 * calls. The tracked sets and pending records only note what is still to be read or sent.
 * param_table_init must run first, because it zeroes the whole table before filling in the
 * defaults.
 */
#include "param/param_table.h"

#include <cstdio>
#include <cstring>

#include "core/clock.h"
#include "core/run_settings.h"
#include "core/utf8_cut.h"
#include "param/change_stream.h"
#include "param/defaults.h"
#include "param/param_desc.h"
#include "param/param_ids.h"
#include "param/strips.h"
#include "param/ui_hooks.h"
#include "param/undo.h"

namespace {

ParamTable g_table;
// Stays null until param_set_lock_watcher is called, so it is tested before each use.
LockWatcher g_lock_watcher = nullptr;
// The identifier param_set was asked to write: what the link and group rules
// move along with it is not the origin's own change.
ParamId g_asked = PARAM_ID_NONE;

// Clears the bits one by one: item 37 is bit 5 of word 1. The retry bytes keep their contents;
// tracked_mark rewrites their low six bits when the item is marked again.
template <int N>
void tracked_clear(TrackedSet<N>& s, int items) {
    for (int i = 0; i < items && i < N; ++i) s.bits[i >> 5] &= ~(1u << (i & 31));
    s.pending = 0;
}

template <int N>
void tracked_reset(TrackedSet<N>& s) {
    std::memset(&s, 0, sizeof s);
}

// Meter words are not read while the analyser is off, the mixer is locked
// or a scene call is on its way; their retry byte is set all the same.
bool meter_words_blocked() {
    return run_settings().disable_spectrum || g_table.mixer_locked || g_table.pending_call.scene != 0;
}

// A blocked meter word gets neither its bit nor the pending flag, only the retry byte. The two top
// bits survive: 0xC5 becomes 0xE0.
void mark_for_read(ParamId id) {
    if (param_is_meter_word(id) && meter_words_blocked()) {
        auto& r = g_table.read_set.retry[id];
        r = static_cast<RetryByte>((r & RETRY_KEEP) | RETRY_MARKED);
        return;
    }
    tracked_mark(g_table.read_set, id);
}

// Whatever the mixer or a file sends, the table holds printable UTF-8.
void copy_name(char* dst, const char* src, int len) {
    char clean[NAME_BYTES];
    len = name_copy(clean, sizeof clean, src, len > 0 ? static_cast<size_t>(len) : 0);
    std::memset(dst, 0, NAME_BYTES);
    std::memcpy(dst, clean, static_cast<size_t>(len));
}

int text_len(const char* text) { return text ? static_cast<int>(std::strlen(text)) : 0; }

// Stores a local write, marks it for sending and publishes it; `page` tells
// the pages (unless the window's own control made it quietly).
void write_value(ParamId id, uint16_t value, bool page) {
    // The lock is tested here as well as in param_set, because param_write arrives without passing
    // through param_set.
    if (id > PARAM_ID_LAST || param_writes_locked()) return;
    // Must be read before the store below, since both the undo note and the published change carry
    // the replaced value.
    const uint16_t before = g_table.values[id];
    undo_note_param(id, before, value);
    g_table.values[id] = value;
    tracked_mark(g_table.write_set, id);
    g_table.write_fresh = 1;
    Change c;
    c.kind = CHANGE_VALUE;
    c.origin = change_origin();
    c.id = id;
    c.value = value;
    c.before = before;
    // With inputs 4 and 5 linked, setting the fader of 4 publishes own = true for 4 and false for
    // 5. A param_write outside any param_set finds PARAM_ID_NONE and counts as own.
    c.own = g_asked == PARAM_ID_NONE || g_asked == id;
    c.quiet = g_table.quiet != 0;
    c.page = page;
    change_publish(c);
}

void write_notify(ParamId id, uint16_t v) { write_value(id, v, true); }

void publish_text(ChangeKind kind, int index, bool page) {
    Change c;
    c.kind = kind;
    c.origin = change_origin();
    c.index = index;
    c.page = page;
    change_publish(c);
}

void set_input(ParamId id, int i, int p, uint16_t v) {
    // One link bit serves two inputs: 6 and 7 share bit 3. The bound of 16 keeps the shift inside
    // the 16-bit link word, so inputs 32 and 33 never count as linked here.
    const bool linked = i / 2 < 16 && ((param_get(ID_INPUT_LINKS) >> (i / 2)) & 1u);
    // Pan is left out, so the two sides of a linked pair keep separate pan positions.
    if (linked && p != IN_PAN) {
        // Clearing or setting the lowest bit finds both sides from either one: 6 and 7 both give 6
        // here and 7 on the next line.
        write_notify(param_id_of(BLOCK_INPUT, i & ~1, p), v);
        write_notify(param_id_of(BLOCK_INPUT, i | 1, p), v);
        return;
    }
    // Input 33 also leaves here: a write to it stays alone, while a write to 32 goes on to the
    // routing below.
    if (i != 32) {
        write_notify(id, v);
        return;
    }
    // Digital pair: instance 33 follows instance 32 according to the route.
    const ParamId partner = param_id_of(BLOCK_INPUT, 33, p);
    int mode = 0;
    if (p >= IN_SEND_AUX1 && p < IN_SEND_AUX1 + AUX_SEND_COUNT) {
        const int k = p - IN_SEND_AUX1;
        // Each word holds eight two-bit routes. For k = 10 this reads the second word and shifts
        // it right by 4.
        mode = (param_get(static_cast<ParamId>(ID_TWO_BIT_FIELDS + k / 8)) >> (2 * (k % 8))) & 3;
    } else if (p == IN_SEND_LEFT || p == IN_MAIN_SEND) {
        mode = 1;
    } else if (p == IN_SEND_RIGHT || p == IN_MAIN_SEND_2) {
        mode = 2;
    }
    // Route 1 puts the value on 32 and zero on 33, route 2 the reverse, and 0 and 3 give both the
    // same value. In each case one write tells the pages and the other goes through param_write,
    // which does not.
    switch (mode) {
    case 1:
        write_notify(id, v);
        param_write(partner, 0);
        break;
    case 2:
        param_write(id, 0);
        write_notify(partner, v);
        break;
    default:
        write_notify(id, v);
        param_write(partner, v);
        break;
    }
}

// In a linked pair the main sends are mirrored crosswise: BUS_MAIN_SEND of one bus goes with
// BUS_MAIN_SEND_2 of the other. Other parameters are copied to the same number on both.
void set_bus(ParamId id, int i, int p, uint16_t v) {
    const bool linked = i / 2 < 16 && ((param_get(ID_BUS_LINKS) >> (i / 2)) & 1u);
    if (!linked) {
        write_notify(id, v);
        return;
    }
    const int l = i & ~1;
    const int r = i | 1;
    const bool odd = i & 1;
    // The straight sends: with buses 4 and 5 linked, BUS_MAIN_SEND of 4 and BUS_MAIN_SEND_2 of 5
    // take the same value, whichever of the two was set.
    if ((!odd && p == BUS_MAIN_SEND) || (odd && p == BUS_MAIN_SEND_2)) {
        write_notify(param_id_of(BLOCK_BUS, l, BUS_MAIN_SEND), v);
        write_notify(param_id_of(BLOCK_BUS, r, BUS_MAIN_SEND_2), v);
    } else if (odd && p == BUS_MAIN_SEND) {
        // The cross sends, here BUS_MAIN_SEND of 5 and BUS_MAIN_SEND_2 of 4, also share one value,
        // but are published without telling the pages.
        param_write(param_id_of(BLOCK_BUS, r, BUS_MAIN_SEND), v);
        param_write(param_id_of(BLOCK_BUS, l, BUS_MAIN_SEND_2), v);
    } else if (!odd && p == BUS_MAIN_SEND_2) {
        param_write(param_id_of(BLOCK_BUS, l, BUS_MAIN_SEND_2), v);
        param_write(param_id_of(BLOCK_BUS, r, BUS_MAIN_SEND), v);
    } else {
        write_notify(param_id_of(BLOCK_BUS, l, p), v);
        write_notify(param_id_of(BLOCK_BUS, r, p), v);
    }
}

// Switching the group on turns its members off; switching it off turns on again those that no
// other active group holds. Changes to any other parameter of the group, such as its member words,
// stop after the first write and move no strip.
void set_mute_group(ParamId id, int g, int p, uint16_t v) {
    write_notify(id, v);
    if (p != MUTE_GROUP_ON) return;
    for (int w = 0; w < MEMBER_WORDS; ++w) {
        const uint16_t bits = param_get(static_cast<ParamId>(param_id_of(BLOCK_MUTE_GROUP, g, MUTE_GROUP_MEMBERS) + w));
        for (int bit = 0; bit < 16; ++bit) {
            if (!((bits >> bit) & 1u)) continue;
            // Slots run on across the member words: word 2, bit 3 is slot 35.
            const int slot = 16 * w + bit;
            StripRef s;
            // Slots that map to no strip, or to a block outside input, FX and bus, are passed over
            // even if their member bit is set.
            if (!slot_block(slot, &s) || s.block < BLOCK_INPUT || s.block > BLOCK_BUS) continue;
            const ParamId on = param_id_of(s.block, s.instance, PARAM_ON);
            if (v != 0) {
                // Written directly, not through set_input or set_bus, so the link rules do not
                // apply: a linked partner goes off only if it is a member too.
                write_notify(on, 0);
                continue;
            }
            bool held = false;
            for (int j = 0; j < 6 && !held; ++j) {
                if (j == g) continue;
                // A strip is held when another group is on, contains the slot, and the strip is
                // off at this moment. With groups 0 and 2 both on and sharing a strip, releasing 0
                // leaves it off and releasing 2 then turns it on.
                held = param_get(param_id_of(BLOCK_MUTE_GROUP, j, MUTE_GROUP_ON)) != 0 && mute_member(j, slot) &&
                       param_get(on) == 0;
            }
            if (!held) write_notify(on, 1);
        }
    }
}

// Follows the pattern of set_mute_group with the sense reversed: group on means phantom on for the
// members, and release writes 0 unless another group holds them. Only input strips are touched.
void set_phantom_group(ParamId id, int g, int p, uint16_t v) {
    write_notify(id, v);
    if (p != PHANTOM_GROUP_ON) return;
    for (int w = 0; w < PHANTOM_MEMBER_WORDS; ++w) {
        const uint16_t bits =
            param_get(static_cast<ParamId>(param_id_of(BLOCK_PHANTOM_GROUP, g, PHANTOM_GROUP_MEMBERS) + w));
        for (int bit = 0; bit < 16; ++bit) {
            if (!((bits >> bit) & 1u)) continue;
            const int slot = 16 * w + bit;
            StripRef s;
            if (!slot_block(slot, &s) || s.block != BLOCK_INPUT) continue;
            const ParamId phantom = param_id_of(BLOCK_INPUT, s.instance, IN_PHANTOM);
            if (v != 0) {
                write_notify(phantom, v);
                continue;
            }
            bool held = false;
            for (int j = 0; j < 4 && !held; ++j) {
                if (j == g) continue;
                // Holding needs another active group with this slot and phantom still on; an input
                // already at 0 is simply written 0 again.
                held = param_get(param_id_of(BLOCK_PHANTOM_GROUP, j, PHANTOM_GROUP_ON)) != 0 &&
                       phantom_member(j, slot) && param_get(phantom) != 0;
            }
            if (!held) write_notify(phantom, 0);
        }
    }
}

}  // namespace

ParamTable& param_table() { return g_table; }

void param_table_init() {
    param_desc_init();
    // Has to come before the defaults are built, as they live in the same table and would be
    // wiped.
    std::memset(&g_table, 0, sizeof g_table);
    defaults_build(g_table.defaults);
    std::memcpy(g_table.values, g_table.defaults, sizeof g_table.values);
    undo_reset();
    for (int n = 1; n <= SCENE_COUNT; ++n)
        std::snprintf(g_table.scene_names[n - 1], NAME_BYTES, "Scene%d", n);
}

bool param_writes_locked() { return g_table.mixer_locked || g_table.last_lock_value; }
bool param_values_from_mixer() { return g_table.synced_once != 0; }

namespace {
// Sets bit i of a word array; true when it was clear.
bool first_arrival(uint32_t* words, int i) {
    const uint32_t bit = 1u << (i & 31);
    if (words[i >> 5] & bit) return false;
    words[i >> 5] |= bit;
    return true;
}

void first_read_check() {
    ParamTable& t = g_table;
    // Testing for equality works because first_arrival keeps repeats out of the counts, so they
    // stop at exactly 5742 values and 60 names.
    if (t.first_read_value_count == PARAM_COUNT && t.first_read_name_count == NAME_SLOT_COUNT) t.synced_once = 1;
}
}  // namespace

void param_read_arrived(ParamId id) {
    if (g_table.synced_once || id > PARAM_ID_LAST) return;
    if (first_arrival(g_table.first_read_values, id)) ++g_table.first_read_value_count;
    first_read_check();
}

void name_read_arrived(int slot) {
    if (g_table.synced_once || slot < 0 || slot >= NAME_SLOT_COUNT) return;
    if (first_arrival(g_table.first_read_names, slot)) ++g_table.first_read_name_count;
    first_read_check();
}

// synced_once has to be cleared along with the bits and counts, because both arrival functions
// return at once while it is set.
void param_first_read_restart() {
    ParamTable& t = g_table;
    t.synced_once = 0;
    std::memset(t.first_read_values, 0, sizeof t.first_read_values);
    std::memset(t.first_read_names, 0, sizeof t.first_read_names);
    t.first_read_value_count = 0;
    t.first_read_name_count = 0;
}

uint16_t param_get(ParamId id) { return id <= PARAM_ID_LAST ? g_table.values[id] : 0; }
uint16_t param_default(ParamId id) { return id <= PARAM_ID_LAST ? g_table.defaults[id] : 0; }

// Has no lock test, unlike the local writes: the table keeps following the mixer while it is
// locked.
void param_store(ParamId id, uint16_t value) {
    if (id > PARAM_ID_LAST) return;
    g_table.values[id] = value;
    if (param_is_meter_word(id)) {
        g_table.meters_heard = 1;
        g_table.meters_heard_ms = clock_ms();
    }
}

void param_store_change(ParamId id, uint16_t value) {
    if (id > PARAM_ID_LAST) return;
    Change c;
    c.kind = CHANGE_VALUE;
    c.origin = change_origin();
    c.id = id;
    c.value = value;
    c.before = g_table.values[id];
    c.page = true;
    // Stored after the old value was taken and before publishing, so a receiver that reads the
    // table finds the new value. Neither write_set nor undo is touched.
    g_table.values[id] = value;
    change_publish(c);
}

void param_write(ParamId id, uint16_t value) { write_value(id, value, false); }

void param_set(ParamId id, uint16_t value) {
    if (id > PARAM_ID_LAST) return;
    if (param_writes_locked()) {
        param_notify(id);  // a widget that moved on its own shows the table's value again
        return;
    }
    const int b = param_block(id);
    const int i = param_instance(id);
    const int p = param_number(id);
    undo_op_begin();  // every write of the link and group rules is one step
    // The outer identifier is kept and put back at the end, so a param_set made while another is
    // running does not disturb the outer one's own flags.
    const ParamId asked = g_asked;
    g_asked = id;
    switch (b) {
    case BLOCK_INPUT: set_input(id, i, p, value); break;
    case BLOCK_BUS: set_bus(id, i, p, value); break;
    case BLOCK_MUTE_GROUP: set_mute_group(id, i, p, value); break;
    case BLOCK_PHANTOM_GROUP: set_phantom_group(id, i, p, value); break;
    default: write_notify(id, value); break;
    }
    g_asked = asked;
    undo_op_end();
}

// The flag is in force for the whole param_set, so changes to linked partners and group members
// are published as quiet too. Restoring the old value instead of 0 keeps an enclosing quiet call
// quiet.
void param_set_quiet(ParamId id, uint16_t value) {
    const uint8_t old = g_table.quiet;
    g_table.quiet = 1;
    param_set(id, value);
    g_table.quiet = old;
}

void param_notify(ParamId id) {
    if (g_table.quiet || id > PARAM_ID_LAST) return;
    // Not a change: the page shows the table's value again.
    const UiHooks& h = ui_hooks();
    const uint16_t v = g_table.values[id];
    if (h.param_changed) h.param_changed(id, v, 0);
    // Faders are reported a second time, to the global bar, when that hook is installed.
    if (h.global_bar_set_level && param_kind(id) == KIND_FADER) h.global_bar_set_level(id, v);
}

bool param_is_meter_word(ParamId id) {
    return (id >= ID_METER_INPUTS && id <= ID_METER_INPUTS_LAST) || (id >= ID_METER_BUSES && id <= ID_METER_LAST);
}

bool param_is_status_word(ParamId id) {
    return param_is_meter_word(id) || id == ID_FACTORY_RESET || id == ID_CURRENT_SCENE ||
           (id >= ID_STATUS_FIRST && id <= ID_STATUS_LAST);
}

bool param_is_screen_word(ParamId id) { return id == ID_SELECTED || id == ID_SELECTED_COPY; }

bool param_is_mix_word(ParamId id) {
    return id <= PARAM_ID_LAST && !param_is_status_word(id) && !param_is_screen_word(id);
}

void param_request(ParamId id) {
    if (id > PARAM_ID_LAST) return;
    mark_for_read(id);
}

void param_request_range(ParamId first, ParamId last) {
    if (last < first) return;
    // The counter is an int because last may be as high as 65535, where a 16-bit counter would
    // wrap to 0. Identifiers past 5741 are cut off.
    for (int id = first; id <= last && id <= PARAM_ID_LAST; ++id) mark_for_read(static_cast<ParamId>(id));
}

// Starts a full read. read_finished is set again when identifier 5741 arrives in
// param_incoming_notify.
void request_all_params() {
    g_table.read_finished = 0;
    g_table.read_finished_announced = 0;
    // Drops the marks of values not yet sent, since the full read asks the mixer for those same
    // identifiers.
    for (auto& w : g_table.write_set.bits) w = 0;
    for (int id = 0; id <= PARAM_ID_LAST; ++id) mark_for_read(static_cast<ParamId>(id));
}

void request_scene_names() {
    for (int k = 0; k < SCENE_COUNT; ++k) tracked_mark(g_table.scene_name_read, k);
}

void request_names() {
    for (int k = 0; k < NAME_SLOT_COUNT; ++k) tracked_mark(g_table.name_read, k);
}

void resync_all() {
    request_all_params();
    request_scene_names();
    request_names();
}

// Forgets outstanding reads and unsent writes for values, scene names and names. The stored
// contents and the pending scene call and save stay as they are.
void clear_tracking() {
    tracked_clear(g_table.write_set, PARAM_COUNT);
    tracked_clear(g_table.read_set, PARAM_COUNT);
    tracked_clear(g_table.scene_name_read, SCENE_COUNT);
    tracked_clear(g_table.scene_name_write, SCENE_COUNT);
    tracked_clear(g_table.name_read, NAME_SLOT_COUNT);
    tracked_clear(g_table.name_write, NAME_SLOT_COUNT);
}

const char* scene_name_get(int n) {
    if (n < 1 || n > SCENE_COUNT) return "";
    return g_table.scene_names[n - 1];
}

// Scenes count from 1 and the arrays from 0, so scene 1 is item 0 of the write set, but the
// published index is the scene number. No undo step is noted, unlike in name_set.
void scene_name_set(int n, const char* text) {
    if (n < 1 || n > SCENE_COUNT || param_writes_locked()) return;
    copy_name(g_table.scene_names[n - 1], text, text_len(text));
    tracked_mark(g_table.scene_name_write, n - 1);
    publish_text(CHANGE_SCENE_NAME, n, change_origin().source != SOURCE_WINDOW);
}

const char* name_get(int slot) {
    if (slot < 0 || slot >= NAME_SLOT_COUNT) return "";
    return g_table.names[slot];
}

void name_set(int slot, const char* text) {
    if (slot < 0 || slot >= NAME_SLOT_COUNT || param_writes_locked()) return;
    char before[NAME_BYTES];
    // The old text must be copied out first because copy_name overwrites the slot in place. Undo
    // then gets the text as stored, after cleaning and cutting, not as passed in.
    std::memcpy(before, g_table.names[slot], NAME_BYTES);
    copy_name(g_table.names[slot], text, text_len(text));
    undo_note_name(slot, before, g_table.names[slot]);
    tracked_mark(g_table.name_write, slot);
    publish_text(CHANGE_NAME, slot, change_origin().source != SOURCE_WINDOW);
}

// Neither marks nor publishes; publish_text_arrived makes the announcement.
void scene_name_store(int n, const char* bytes, int len) {
    if (n < 1 || n > SCENE_COUNT) return;
    copy_name(g_table.scene_names[n - 1], bytes, len);
}

void name_store(int slot, const char* bytes, int len) {
    if (slot < 0 || slot >= NAME_SLOT_COUNT) return;
    copy_name(g_table.names[slot], bytes, len);
}

// A new call replaces one still pending and starts again with three tries and no wait. While it is
// pending, meter words are not marked for reading.
void scene_call(int n) {
    if (n < 1 || n > SCENE_COUNT || param_writes_locked()) return;
    g_table.call_succeeded = 0;
    g_table.pending_call = PendingScene{static_cast<uint8_t>(n), 3, 0};
}

void scene_save(int n) {
    // Unlike a call, a save is refused while an earlier one is pending, so the first request
    // stands.
    if (n < 1 || n > SCENE_COUNT || g_table.pending_save.scene != 0 || param_writes_locked()) return;
    g_table.save_succeeded = 0;
    g_table.pending_save = PendingScene{static_cast<uint8_t>(n), 3, 0};
}

int scene_call_pending() { return g_table.pending_call.scene; }
int scene_save_pending() { return g_table.pending_save.scene; }
bool scene_call_succeeded() { return g_table.call_succeeded != 0; }
bool scene_save_succeeded() { return g_table.save_succeeded != 0; }

void param_incoming_notify(ParamId id, uint16_t value, int remote) {
    // With the old value unknown, the new one is passed for both, and receivers see before equal
    // to value.
    param_incoming_notify(id, value, value, remote);
}

void param_incoming_notify(ParamId id, uint16_t value, uint16_t before, int remote) {
    if (id > PARAM_ID_LAST) return;
    const UiHooks& h = ui_hooks();
    const bool page = h.has_current_page && h.has_current_page();
    Change c;
    c.kind = CHANGE_VALUE;
    c.origin = ChangeOrigin{SOURCE_MIXER, 0};
    c.id = id;
    c.value = value;
    c.before = before;
    c.own = false;
    c.remote = remote != 0;
    // The model's own reactions run only while a current page exists.
    if (!page || param_is_meter_word(id)) {
        change_publish(c);
        return;
    }
    // Any arrival of the last identifier, 5741, counts as the end of the read; whether the others
    // came is not checked here.
    if (id == PARAM_ID_LAST) g_table.read_finished = 1;
    if (id == ID_LOCK_STATE && g_lock_watcher) g_lock_watcher(value);
    remote = remote ? 1 : 0;
    if (remote && id == ID_CURRENT_SCENE) {
        undo_clear();  // another client called a scene
        // Must precede the requests below, which would otherwise lose the read marks they had just
        // set. It also drops local changes still unsent, as they belonged to the previous scene.
        clear_tracking();
        request_all_params();
        request_scene_names();
    }
    c.page = true;
    change_publish(c);
    // Sent after the value change, so receivers learn of the new scene number first and then of
    // the scene call, which carries the same number.
    if (remote && id == ID_CURRENT_SCENE) publish_mixer_event(CHANGE_SCENE_CALLED, 0, value);
}

void publish_mixer_event(ChangeKind kind, int index, uint16_t value) {
    Change c;
    c.kind = kind;
    c.origin = ChangeOrigin{SOURCE_MIXER, 0};
    c.index = index;
    c.value = value;
    c.own = false;
    c.page = true;
    change_publish(c);
}

// The page flag is set only while a current page exists, whereas publish_mixer_event always sets
// it.
void publish_text_arrived(ChangeKind kind, int index) {
    const UiHooks& h = ui_hooks();
    Change c;
    c.kind = kind;
    c.origin = ChangeOrigin{SOURCE_MIXER, 0};
    c.index = index;
    c.own = false;
    c.page = h.has_current_page && h.has_current_page();
    change_publish(c);
}

// There is room for one watcher: a new one replaces the old, and null switches the notification
// off.
void param_set_lock_watcher(LockWatcher watcher) { g_lock_watcher = watcher; }
