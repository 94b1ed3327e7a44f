// What a phone bound to one AUX mix sees and may change: the sends of every
// source into that AUX (and its linked partner), the AUX's master level and
// its on switch. Writes go through param_set, so the stereo-link and
// digital-pair rules of the pages apply.
#pragma once
#include <cstdint>
#include <vector>

#include "param/param_types.h"

// A source that feeds the AUX sends: CH1-32, the DIGI pair, FX1-4.
struct RemoteSource {
    uint8_t block;     // BLOCK_INPUT or BLOCK_FX
    uint8_t instance;  // inputs 0..32 (32 = the DIGI pair), FX 0..3
};
inline constexpr int REMOTE_SOURCE_COUNT = 37;
RemoteSource remote_source(int index);  // index 0..36

// The mix a phone can pick: AUX aux (0..13). The odd half of a linked pair is
// not a mix of its own; it is reached through the even half.
bool remote_mix_offered(int aux);
// The AUX whose mix contains aux: itself, or the even half of its pair.
int remote_mix_of(int aux);
// "AUX3" or the user's name; "AUX3/AUX4" style for a linked pair.
const char* remote_mix_name(int aux);

// The send of a source into an AUX as the pages show it (the DIGI pair's
// right-only sends are shown from its second half).
ParamId remote_send_shown(const RemoteSource& s, int aux);
// The second of a linked input pair is shown through the first.
bool remote_source_hidden(const RemoteSource& s);

ParamId remote_master_id(int aux);  // AUX fader
ParamId remote_on_id(int aux);      // AUX on switch (0 = muted)

// Whether a phone bound to mix `aux` may write id.
bool remote_in_scope(int aux, ParamId id);

enum RemoteWriteResult {
    REMOTE_WRITE_OK = 0,
    REMOTE_WRITE_SCOPE,   // not a parameter of that mix
    REMOTE_WRITE_RANGE,   // value outside the parameter's range
    REMOTE_WRITE_LOCKED,  // the mixer is locked: nothing is written
};
// Writes a value a phone sent: for a level, the 14-bit level (the word's off
// and routing flags are kept); for the on switch, 0 or 1. A send into a
// linked AUX pair moves both halves' sends.
RemoteWriteResult remote_write(int aux, ParamId id, int value);
// The AUX (0..13) a send of an input or FX return feeds, or -1.
int remote_send_aux(ParamId id);
// Sets the level (14 bits) of a send into an AUX as the pages move it: the
// sends into both halves of a linked AUX pair, each keeping its flags; the
// DIGI pair through its first half, whose routing places the level.
void remote_send_set(ParamId id, int level);
// The value a phone is shown for id: the level bits of a level word, else the word.
int remote_value_of(ParamId id);

// Ids of the view of a mix in a fixed order: master, on, then the shown send
// of every visible source. Used for subscriptions and change detection.
void remote_view_ids(int aux, std::vector<ParamId>* out);
// Changes when something that reshapes the page changes: links, names,
// DIGI send modes.
uint32_t remote_layout_stamp(int aux);
