// Motor faders of the mixer's panel: the fader values with their tracked
// set, the pump that sends them as type-99 pairs (104 + fader, level) and
// the mixer's acknowledgements.
//
// Fader numbering: 0..13 are positions of the current layer's bank, 14 is
// bus 16 ("LEFT"), 15 is bus 17 ("RIGHT"); the set has room for 51.
#pragma once
#include <cstdint>

#include "param/param_table.h"

inline constexpr int PANEL_FADER_COUNT = 51;
inline constexpr int PANEL_FADER_PAIR_BASE = 104;
inline constexpr int PANEL_FADER_LEFT = 14;
inline constexpr int PANEL_FADER_RIGHT = 15;

using PanelFaderSet = TrackedSet<PANEL_FADER_COUNT>;
PanelFaderSet& panel_fader_set();
uint16_t panel_fader_get(int fader);  // last value set for the fader (14-bit level)

// Panel fader of a kind-15 identifier in the current layer, or -1.
int panel_fader_of(ParamId id);
// Fader identifier of panel fader f, or PARAM_ID_NONE (empty position).
ParamId panel_fader_id(int fader);

// Takes a written or received value while the take-over option is set:
// the fader's value becomes value & 0x3FFF and the fader is marked.
void panel_fader_value(ParamId id, uint16_t value);
// While the table is read and take-over is set: every fader of the current
// layer's bank and the two main faders are marked with their table values.
void panel_faders_send();
// Every 20 ms: due faders as one type-99 frame of at most 60 pairs, aged
// and retried like the value writes.
void panel_pump();
// A type-99 frame from the mixer: a pair equal to a fader's value
// acknowledges that fader.
void panel_ack(const uint8_t* frame, int length);

void panel_faders_reset();  // tests
