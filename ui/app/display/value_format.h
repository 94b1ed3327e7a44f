// Display texts of raw parameter values, and default channel names.
// Every formatter returns text in a module-level buffer that stays valid only
// until the next formatting call (user-interface thread only).
#pragma once
#include <cstdint>

#include "param/param_types.h"

// Appended to a value the mixer sent outside its kind's range, which is
// shown at the nearest end of the range instead ("10.0dB!").
inline constexpr const char* VALUE_ODD_MARK = "!";

// Text of a raw value of that kind, with its unit.
const char* format_value(int kind, uint16_t raw);
// The same without the unit.
const char* format_value_bare(int kind, uint16_t raw);
// Current value of the parameter; kinds 25 and 26 follow the FX type of the
// same FX return.
const char* format_param(ParamId id);
// The same on one line, for the command line, dump files and diffs: a pass
// filter is its characteristic and its slope ("BUTTERWORTH 12dB"), and no
// text holds a line break.
const char* format_value_line(int kind, uint16_t raw);
const char* format_param_line(ParamId id);
// A value text (of any formatter) on one line: the value texts that hold a
// line break break a word to fit a button ("BUTTER\nWORTH", "LINKWITZ\n-RILEY"),
// so the break is dropped.
const char* format_one_line(const char* text);
// Frequency word (kinds 19..21) as "19.7Hz", "150Hz", "12.6kHz" or "OFF".
const char* format_frequency(uint16_t raw);
// Pass-filter code: two texts one after the other in the buffer (the second
// starts right after the first one's terminating zero); two empty texts for
// an unknown code. format_filter_second gives the second text.
const char* format_filter(uint16_t raw);
const char* format_filter_second(const char* first);

// "CH1", "DIGI", "FX2", "AUX15", "LEFT", "DCA3", or the empty text.
const char* default_name(int block, int instance);
// "1", "DIGI", "FX2", "A15", "L", "D3", or the empty text.
const char* short_name(int block, int instance);
// The user's name of the strip, or its default name when none is set.
const char* channel_name(int block, int instance);
bool is_digi_input(int block, int instance);
