// The value dial of the channel editor: which parameter the strip's fader
// edits, on which scale, and the conversions between fader and raw word.
// Qt-free so that the rules can be tested without a window.
#pragma once
#include <cstdint>

#include "param/param_types.h"

enum DialScale {
    DIAL_LEVEL,   // the fader's own level ladder (kind 15)
    DIAL_LADDER,  // the value ladder of the parameter's kind
    DIAL_LINEAR,  // kind minimum .. maximum in scaled units (notches)
    DIAL_DELAY,   // 0.1 steps over the kind's range (0.0 .. 10.0 for kind 4)
    DIAL_RAW,     // 0 .. max, the fader value is the raw word (FX PARAM1/2)
};

struct DialBinding {
    ParamId id = 0;
    ParamId write_id = 0;  // where the fader writes (set by dial_bind to id)
    bool bound = false;
    int kind = 0;
    DialScale scale = DIAL_LEVEL;
    const float* ladder = nullptr;  // ladder scales
    int count = 0;
    int min = 0, max = 100;         // linear and raw scales
    bool writing = false;           // set while the page writes the bound parameter
};

// Binds the dial; raw_max is the top of a DIAL_RAW range. A ladder scale on
// a kind without a ladder falls back to the linear one.
void dial_bind(DialBinding* d, ParamId id, DialScale scale, int raw_max = 100);
void dial_unbind(DialBinding* d);
bool dial_is_ladder(const DialBinding& d);
// Fader value of a raw word (ladder: display value; linear: notch; raw: word).
float dial_fader_value(const DialBinding& d, uint16_t raw);
// Raw word to write for a fader value; a send (kind 16) keeps the top two
// bits of its current word.
uint16_t dial_raw_of(const DialBinding& d, float fader_value, uint16_t current);
// Writes the bound parameter for a fader value with the writing flag set, so
// that the echo of the write does not move the fader under the finger.
void dial_write(DialBinding* d, float fader_value);
// Steps the bound parameter by delta notches of its kind (an encoder) and
// writes the result where the fader writes; false when nothing changed.
bool dial_step(DialBinding* d, int delta);
// True when a change of id must move the fader.
bool dial_follows(const DialBinding& d, ParamId id);
// The 0.1 steps of the delay scale of a kind (101 entries for kind 4).
const float* dial_delay_ladder(int kind, int* count);
