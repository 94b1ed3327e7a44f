/*
 * Records writes as steps of before and after values and moves the steps between an undo list and
 * a redo list. A write arrives through undo_note_param or undo_note_name, which put it in the step
 * of the running gesture or operation, in a step still open for merging, or in a new one from
 * open_step, which also discards the redo list. Undo and redo take the last step of one list,
 * write it back with recording suppressed and push it onto the other. The reference counts and the
 * entry total cover both lists and have to match the steps stored in them.
 */
#include "param/undo.h"

#include <cstring>
#include <deque>
#include <vector>

#include "core/clock.h"
#include "core/i18n.h"
#include "param/param_ids.h"
#include "param/param_table.h"

namespace {

constexpr int kNameCost = 11;  // a name entry weighs about eleven value entries

// While its step stays open, a parameter written again keeps its first before and gets a new
// after: a drag through 700, 750 and 800 is held as 700 and 800.
struct ParamEntry {
    ParamId id;
    uint16_t before;
    uint16_t after;
};

struct NameEntry {
    uint8_t slot;
    char before[NAME_BYTES];
    char after[NAME_BYTES];
};

struct Step {
    std::vector<ParamEntry> params;
    std::vector<NameEntry> names;
    // Set when someone else changed a value held here; move_step then drops the step rather than
    // write over that change.
    bool foreign = false;
    size_t cost() const { return params.size() + kNameCost * names.size(); }
};

struct History {
    std::deque<Step> undo;    // back: newest
    std::deque<Step> redo;    // back: the next to redo
    bool top_open = false;    // the newest undo step still takes writes
    uint32_t last_ms = 0;     // last write into the open step
    int gesture_depth = 0;
    bool gesture_step = false;  // the gesture has opened its step
    int op_depth = 0;
    bool op_new = false;        // the operation has not chosen its step yet
    int applying = 0;           // undo/redo writes are not recorded
    // Sum of Step::cost over both lists, which trim compares with UNDO_MAX_ENTRIES.
    size_t entries = 0;
    // A position in pos counts only while its stamp equals this serial. Raising the serial for a
    // new step therefore voids the old positions at once, without clearing the arrays.
    uint32_t top_serial = 1;
    uint32_t pos_stamp[PARAM_COUNT];
    int32_t pos[PARAM_COUNT];
    uint16_t refs[PARAM_COUNT];  // steps (both lists) holding the parameter
    uint8_t name_refs[NAME_SLOT_COUNT];
};

History g_h;
UndoHooks g_hooks;

void changed() {
    if (g_hooks.changed) g_hooks.changed();
}

// Only the mix is undone (not the selection, meters or status words).
bool excluded(ParamId id) { return !param_is_mix_word(id); }

void refs_add(const Step& s, int d) {
    for (const ParamEntry& e : s.params) g_h.refs[e.id] = static_cast<uint16_t>(g_h.refs[e.id] + d);
    for (const NameEntry& e : s.names) g_h.name_refs[e.slot] = static_cast<uint8_t>(g_h.name_refs[e.slot] + d);
}

// Needed when a step leaves the history for good; otherwise its parameters would still look held
// and the total would stay too high. A step that only moves between undo and redo is not released.
void release(const Step& s) {
    refs_add(s, -1);
    g_h.entries -= s.cost();
}

// A fader moved from 700 to 900 and back to 700 within one step ends with equal values and counts
// as no change, as does a step without entries.
bool is_noop(const Step& s) {
    for (const ParamEntry& e : s.params)
        if (e.before != e.after) return false;
    for (const NameEntry& e : s.names)
        if (std::strcmp(e.before, e.after) != 0) return false;
    return true;
}

// Closes the open step; a step that changed nothing in the end is dropped.
void seal() {
    if (!g_h.top_open) return;
    g_h.top_open = false;
    if (!g_h.undo.empty() && is_noop(g_h.undo.back())) {
        release(g_h.undo.back());
        g_h.undo.pop_back();
        changed();
    }
}

// The newest undo step stays however large it is, since it may still be taking writes. Old undo
// steps go first, then redo steps from the front, the ones furthest from being redone.
void trim() {
    while (g_h.undo.size() > 1 &&
           (g_h.undo.size() > UNDO_MAX_STEPS || g_h.entries > UNDO_MAX_ENTRIES)) {
        release(g_h.undo.front());
        g_h.undo.pop_front();
    }
    while (!g_h.redo.empty() && g_h.entries > UNDO_MAX_ENTRIES) {
        release(g_h.redo.front());
        g_h.redo.pop_front();
    }
}

// Sealing comes first, so a previous step without effect is dropped before the new one goes on
// top. The redo steps continue from a state that the new change leaves behind, so they are
// released.
void open_step() {
    seal();
    for (const Step& s : g_h.redo) release(s);
    g_h.redo.clear();
    g_h.undo.emplace_back();
    g_h.top_open = true;
    ++g_h.top_serial;
    trim();
    changed();
}

bool top_holds(ParamId id) { return g_h.top_open && g_h.pos_stamp[id] == g_h.top_serial; }

// The step this write belongs to, or null when the write need not be kept.
Step* target(ParamId id, bool noop) {
    const uint32_t now = clock_ms();
    if (g_h.gesture_depth > 0) {
        if (!g_h.gesture_step) {
            // A gesture gets its step at its first real change, so a press that alters nothing
            // adds no step and keeps the redo list.
            if (noop) return nullptr;
            open_step();
            g_h.gesture_step = true;
        }
    } else if (g_h.op_depth == 0 || g_h.op_new) {
        // Only the first write of an operation is tested here; clearing op_new lets its other
        // writes follow into the open step. Writes to one parameter at 1000, 1700 and 2400 ms all
        // merge, because last_ms moves with each of them and the gaps are 700 ms. The unsigned
        // difference stays right when the clock wraps.
        const bool merge = top_holds(id) && now - g_h.last_ms <= UNDO_MERGE_MS;
        if (!merge) {
            if (noop) return nullptr;
            open_step();
        }
        g_h.op_new = false;
    } else if (!g_h.top_open) {
        if (noop) return nullptr;
        open_step();
    }
    g_h.last_ms = now;
    return &g_h.undo.back();
}

bool step_holds(const Step& s, ParamId id) {
    for (const ParamEntry& e : s.params)
        if (e.id == id) return true;
    return false;
}

bool step_holds_name(const Step& s, int slot) {
    for (const NameEntry& e : s.names)
        if (e.slot == slot) return true;
    return false;
}

template <typename Holds>
void mark_foreign(Holds holds) {
    for (Step& s : g_h.undo)
        if (holds(s)) s.foreign = true;
    for (Step& s : g_h.redo)
        if (holds(s)) s.foreign = true;
    // With the step closed, the user's next change outside a gesture starts a fresh step that can
    // still be undone.
    if (!g_h.undo.empty() && g_h.undo.back().foreign) g_h.top_open = false;
}

// The names written back reach the pages through the change stream.
void notify_step(const Step& s) {
    for (const ParamEntry& e : s.params) param_notify(e.id);
}

// Writes one side of a step back; `before` chooses undo or redo.
void apply(const Step& s, bool before) {
    ChangeOriginScope origin(SOURCE_UNDO);
    // param_write and name_set report back to the recording functions; while this is nonzero they
    // return at once, so undoing does not create a step of its own.
    ++g_h.applying;
    if (before) {
        for (auto e = s.params.rbegin(); e != s.params.rend(); ++e) param_write(e->id, e->before);
        for (auto e = s.names.rbegin(); e != s.names.rend(); ++e) name_set(e->slot, e->before);
    } else {
        for (const ParamEntry& e : s.params) param_write(e.id, e.after);
        for (const NameEntry& e : s.names) name_set(e.slot, e.after);
    }
    --g_h.applying;
    // Sent after all values are written, so a listener that reads other parameters finds the whole
    // step in place.
    notify_step(s);
}

UndoResult move_step(std::deque<Step>& from, std::deque<Step>& to, bool before, const char* skipped) {
    // Under the lock the history stays as it is for after the unlock.
    if (param_writes_locked()) return UNDO_NOTHING;
    // Closes pending edits, so later writes cannot merge into a step that has moved, and a step
    // without effect is not the one undone.
    seal();
    if (from.empty()) return UNDO_NOTHING;
    Step s = std::move(from.back());
    from.pop_back();
    if (s.foreign) {
        release(s);
        if (g_hooks.toast) g_hooks.toast(tr(skipped));
        changed();
        return UNDO_SKIPPED;
    }
    apply(s, before);
    to.push_back(std::move(s));
    changed();
    return UNDO_DONE;
}

}  // namespace

void undo_reset() {
    g_h.undo.clear();
    g_h.redo.clear();
    g_h.top_open = false;
    g_h.last_ms = 0;
    g_h.gesture_depth = 0;
    g_h.gesture_step = false;
    g_h.op_depth = 0;
    g_h.op_new = false;
    g_h.applying = 0;
    g_h.entries = 0;
    g_h.top_serial = 1;
    // Zero stamps differ from top_serial, which restarts at 1, so no parameter counts as held and
    // pos needs no clearing.
    std::memset(g_h.pos_stamp, 0, sizeof g_h.pos_stamp);
    std::memset(g_h.refs, 0, sizeof g_h.refs);
    std::memset(g_h.name_refs, 0, sizeof g_h.name_refs);
    changed();
}

void undo_clear() {
    const bool had = !g_h.undo.empty() || !g_h.redo.empty();
    const int depth = g_h.gesture_depth;
    undo_reset();
    // The matching undo_gesture_end is still to come. With the depth left at zero it would be
    // ignored, and the remaining writes would fall into separate steps.
    g_h.gesture_depth = depth;  // a gesture in progress goes on, with a new step
    if (had) changed();
}

void undo_gesture_begin() {
    // Only the outermost begin closes the previous step, so an UndoGroup inside a drag adds to the
    // drag's own step.
    if (g_h.gesture_depth++ == 0) {
        seal();
        g_h.gesture_step = false;
    }
}

void undo_gesture_end() {
    if (g_h.gesture_depth == 0) return;
    if (--g_h.gesture_depth > 0) return;
    if (g_h.gesture_step) seal();
    g_h.gesture_step = false;
    // Recording does not trim after each write inside a gesture, so the limits are applied here.
    trim();
}

bool undo_in_gesture() { return g_h.gesture_depth > 0; }

UndoResult undo_undo() { return move_step(g_h.undo, g_h.redo, true, UNDO_SKIPPED_TEXT); }
UndoResult undo_redo() {
    UndoResult r = move_step(g_h.redo, g_h.undo, false, REDO_SKIPPED_TEXT);
    return r;
}

bool undo_can_undo() {
    if (g_h.undo.empty()) return false;
    // An open step that changed nothing yet is not worth a button.
    return g_h.undo.size() > 1 || !g_h.top_open || !is_noop(g_h.undo.back());
}
bool undo_can_redo() { return !g_h.redo.empty(); }
int undo_count() { return static_cast<int>(g_h.undo.size()); }
int undo_redo_count() { return static_cast<int>(g_h.redo.size()); }

size_t undo_memory_bytes() {
    size_t n = 0;
    for (const auto* list : {&g_h.undo, &g_h.redo})
        for (const Step& s : *list)
            n += sizeof(Step) + s.params.capacity() * sizeof(ParamEntry) + s.names.capacity() * sizeof(NameEntry);
    return n;
}

int undo_step_size(int k) {
    if (k < 0 || k >= static_cast<int>(g_h.undo.size())) return -1;
    const Step& s = g_h.undo[g_h.undo.size() - 1 - static_cast<size_t>(k)];
    return static_cast<int>(s.params.size() + s.names.size());
}

void undo_op_begin() {
    // A nested operation does not set op_new again, so its writes stay in the outer operation's
    // step.
    if (g_h.op_depth++ == 0) g_h.op_new = true;
}

void undo_op_end() {
    if (g_h.op_depth == 0) return;
    if (--g_h.op_depth == 0) trim();
}

void undo_note_param(ParamId id, uint16_t before, uint16_t after) {
    if (g_h.applying || excluded(id)) return;
    const bool held = top_holds(id);
    // Writing the same value again is ignored unless the open step already holds the parameter.
    Step* s = target(id, before == after && !held);
    if (!s) return;
    // Asked again because target may have opened a new step, in which this parameter has no entry
    // yet.
    if (top_holds(id)) {
        s->params[static_cast<size_t>(g_h.pos[id])].after = after;
        return;
    }
    g_h.pos_stamp[id] = g_h.top_serial;
    g_h.pos[id] = static_cast<int32_t>(s->params.size());
    s->params.push_back(ParamEntry{id, before, after});
    ++g_h.refs[id];
    ++g_h.entries;
    // open_step announced the step while it was still empty, when undo_can_undo could be false, so
    // the first entry is announced too.
    if (s->params.size() + s->names.size() == 1) changed();  // a new step can now be undone
    if (g_h.op_depth == 0 && g_h.gesture_depth == 0) trim();
}

void undo_note_name(int slot, const char* before, const char* after) {
    if (g_h.applying || slot < 0 || slot >= NAME_SLOT_COUNT) return;
    const bool same = std::strncmp(before, after, NAME_BYTES) == 0;
    // Names never merge by time: each entry is its own action.
    Step* s = nullptr;
    if (g_h.gesture_depth > 0) {
        if (!g_h.gesture_step) {
            if (same) return;
            open_step();
            g_h.gesture_step = true;
        }
    } else if (g_h.op_depth == 0 || g_h.op_new || !g_h.top_open) {
        if (same) return;
        open_step();
        g_h.op_new = false;
    }
    s = &g_h.undo.back();
    for (NameEntry& e : s->names) {
        if (e.slot == slot) {
            // At most NAME_BYTES - 1 bytes are copied; the last byte stays zero from the entry's
            // creation, so is_noop can compare the names as strings.
            std::strncpy(e.after, after, NAME_BYTES - 1);
            return;
        }
    }
    NameEntry e{};
    e.slot = static_cast<uint8_t>(slot);
    std::strncpy(e.before, before, NAME_BYTES - 1);
    std::strncpy(e.after, after, NAME_BYTES - 1);
    s->names.push_back(e);
    ++g_h.name_refs[slot];
    g_h.entries += kNameCost;
    if (s->params.size() + s->names.size() == 1) changed();
    if (g_h.gesture_depth == 0 && g_h.op_depth == 0) seal();
}

void undo_foreign_change(ParamId id) {
    // The count avoids a walk through both lists when no step holds the parameter.
    if (id > PARAM_ID_LAST || g_h.refs[id] == 0) return;
    mark_foreign([id](const Step& s) { return step_holds(s, id); });
}

void undo_foreign_name(int slot) {
    if (slot < 0 || slot >= NAME_SLOT_COUNT || g_h.name_refs[slot] == 0) return;
    mark_foreign([slot](const Step& s) { return step_holds_name(s, slot); });
}

UndoHooks& undo_hooks() { return g_hooks; }
