// Mixer-side FX type memory: every FX return remembers PARAM1 and PARAM2 per
// effect type in its section of the global words (5096 + 161 x return).
#pragma once
#include <cstdint>

#include "param/param_types.h"

inline constexpr int SIM_FX_MAX_PAIRS = 8;

// Called after a client's write of `id` = value was stored in `values`.
// A type choice (FX parameter 234) loads 229..231 from that type's memory;
// a PARAM1/PARAM2 change (230, 231) is stored back into the current type's
// memory. Writes the pairs (id, value; big-endian) that every client must
// hear, the sender included, into out (room for SIM_FX_MAX_PAIRS) and
// returns their count.
int sim_fx_on_write(uint16_t* values, ParamId id, uint16_t value, uint8_t* out);

// First of the five memory words of type position a (1..16) of FX return i.
ParamId sim_fx_memory_id(int fx, int position);
