// What the DCA page does to the model, free of widgets: names, members,
// CLEAR, the ON switches and the DCA faders.
#pragma once
#include <cstdint>

#include "param/param_ids.h"
#include "param/param_types.h"

inline constexpr int DCA_NAMED = 4;  // only DCA1-4 have a name slot on the mixer

// Name slot of DCA d (0..7); -1 for DCAs without one.
int dca_name_slot(int dca);
// The name shown for DCA d: the stored name, else "DCA<d+1>".
const char* dca_name(int dca);

enum DcaRename {
    DCA_RENAMED,
    DCA_RENAME_NO_SLOT,  // nothing kept: tell the user (dca_rename_refused_text)
};
// Stores a new name (empty: the default name) where the mixer keeps one.
DcaRename dca_rename(int dca, const char* text);
// Message shown when a rename cannot be kept (through tr).
const char* dca_rename_refused_text();

// Membership of a strip in DCA d; the digital pair (input 32) counts as one
// strip and sets or clears both halves.
bool dca_has(int dca, int block, int instance);
void dca_assign(int dca, int block, int instance, bool on);
// Removes every member of DCA d with four writes; nothing for d outside 0..7.
void dca_clear(int dca);
// ON switch (235): toggles it and returns the new state.
bool dca_on(int dca);
bool dca_toggle_on(int dca);
// DCA fader (236) from a display value in dB.
void dca_fader_write(int dca, double db);
