// Undo and redo of the user's own changes to the mixer.
//
// The table records every write made through param_set/param_write and
// name_set; values stored from the mixer (param_store) are never recorded.
// One user action is one step: writes inside a gesture (a press-drag-release,
// or a group opened by code that writes several values) form one step, and
// outside a gesture consecutive writes whose first parameter is already in the
// last step merge into it while they follow each other within UNDO_MERGE_MS
// (an encoder turn). Undo and redo write the recorded values back through
// param_write, so the pumps send and resend them like any other change.
#pragma once
#include <cstddef>
#include <cstdint>

#include "param/param_types.h"

inline constexpr int UNDO_MAX_STEPS = 256;
inline constexpr int UNDO_MAX_ENTRIES = 65536;  // recorded values over all steps
inline constexpr uint32_t UNDO_MERGE_MS = 800;

enum UndoResult {
    UNDO_NOTHING = 0,  // nothing to undo or redo
    UNDO_DONE = 1,
    UNDO_SKIPPED = 2,  // another client changed the step's values since: dropped
};

void undo_reset();  // empty history, no gesture (start-up, tests)
// Scene calls, scene imports and factory resets replace the whole mix: the
// recorded values mean nothing afterwards.
void undo_clear();

// A gesture groups every write until its end into one step. Gestures nest;
// the outermost end closes the step.
void undo_gesture_begin();
void undo_gesture_end();
bool undo_in_gesture();

// Scoped group for code that writes several values as one action.
struct UndoGroup {
    UndoGroup() { undo_gesture_begin(); }
    ~UndoGroup() { undo_gesture_end(); }
    UndoGroup(const UndoGroup&) = delete;
    UndoGroup& operator=(const UndoGroup&) = delete;
};

UndoResult undo_undo();
UndoResult undo_redo();
bool undo_can_undo();
bool undo_can_redo();
int undo_count();
int undo_redo_count();
size_t undo_memory_bytes();
// Recorded values of step k from the newest (0) of the undo list (tests).
int undo_step_size(int k);

// Recording, called by the table. A param_set is one operation: every write
// it makes (both halves of a linked pair, group members) lands in one step.
void undo_op_begin();
void undo_op_end();
void undo_note_param(ParamId id, uint16_t before, uint16_t after);
void undo_note_name(int slot, const char* before, const char* after);
// A value changed by someone else (another client, the mixer's panel): steps
// holding that parameter or name are no longer ours to undo.
void undo_foreign_change(ParamId id);
void undo_foreign_name(int slot);

struct UndoHooks {
    void (*changed)() = nullptr;                // history changed (buttons)
    void (*toast)(const char* text) = nullptr;  // a step was skipped
};
UndoHooks& undo_hooks();

// Text of the toast for a skipped step.
inline constexpr const char* UNDO_SKIPPED_TEXT = "Not undone: another client changed these values";
inline constexpr const char* REDO_SKIPPED_TEXT = "Not redone: another client changed these values";
