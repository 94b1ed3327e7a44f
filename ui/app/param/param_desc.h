// Per-identifier descriptors, value kinds, ladders, conversions and stepping.
#pragma once
#include <cstdint>

#include "param/param_types.h"

// One row per ParamId: instance, block, parameter number and value kind.
struct ParamDescriptor {
    uint8_t instance;
    uint8_t block;  // BlockType
    uint8_t param;
    uint8_t kind;   // 0..41
};

// Scale, step and range of a raw value; scale 0 marks an empty record.
struct ValueKind {
    int32_t scale;     // raw units per display unit
    int32_t step;      // linear step in scaled units
    int32_t min;       // range in scaled units (display x scale)
    int32_t max;
    int32_t decimals;  // digits after the point when formatted
    const char* unit;  // appended when formatted; nullptr = no unit
};

inline constexpr int VALUE_KIND_COUNT = 42;

// Builds the descriptor rows of the FX returns, DCAs, groups and the global
// rows, and the strip slot and bank tables. Safe to call more than once.
void param_desc_init();

// Descriptor access; identifiers above 5741 give the all-zero row.
const ParamDescriptor& param_descriptor(ParamId id);
uint8_t param_instance(ParamId id);
uint8_t param_block(ParamId id);
uint8_t param_number(ParamId id);
uint8_t param_kind(ParamId id);

// Record of a kind; record 0 for an empty record or a kind above 41.
const ValueKind& value_kind(int kind);
const ValueKind& value_kind_of(ParamId id);

// Identifier of parameter `param` (or PARAM_FADER/ON/MAIN_SEND) of an instance.
ParamId param_id_of(int block, int instance, int param);

// Kinds whose range is every value the mixer can hold (the other kinds'
// ranges are stepping ranges: an index, a code).
bool value_kind_whole_range(int kind);
// On/off words: the switch kinds, and the plain words the pages show and
// write as switches (on, 48V, phase, Hi-Z).
bool param_is_switch(ParamId id);
// FX types a return can run: 1-16 on FX1 and FX3, 17-32 on FX2 and FX4.
int fx_type_first(int fx);
// Whether a word is one the parameter can hold: within a whole range (levels
// by their level bits, their flags free), 0 or 1 for a switch, one of the
// return's own types for an FX type (0: none); any word otherwise.
bool param_word_valid(ParamId id, uint16_t word);

// Conversions between raw words and display numbers.
double raw_to_display(int kind, uint16_t raw);
int display_to_raw(int kind, double x);
double param_display(ParamId id);
int notch_index(ParamId id);
double notch_value(int kind, int index);

// Fixed ascending ladders of display values (single precision).
struct Ladder {
    int count;             // 0 when the kind has no ladder
    const float* entries;  // nullptr when the kind has no ladder
};
Ladder ladder_of(int kind);
// The whole 238-entry frequency ladder (19.6 Hz .. 20600 Hz).
Ladder frequency_ladder();
// Index of the entry nearest to d; ties go to the upper entry.
int ladder_nearest(const float* p, int n, float d);

// Slider position 0..100.
int value_position(int kind, uint16_t raw);
int value_kind_position(const ValueKind& vk, int kind, uint16_t raw);  // linear rule only
int param_position(ParamId id);

// Fader word of "LEFT" (4600), "RIGHT" (4709) and 4819 corrected by the
// mixer's trim percent; other identifiers give their stored word.
uint16_t param_trim_view(ParamId id);

// Equaliser band of a parameter number, or -1.
int eq_band_of(int block, int instance, int param);

// Pass-filter codes (kind 17 high-pass, kind 18 low-pass).
inline constexpr int PASS_FILTER_CHARS = 3;   // Butterworth, Bessel, Linkwitz-Riley
inline constexpr int PASS_FILTER_SLOPES = 7;  // 12, 18, 24, 30, 36, 42, 48 dB
int pass_filter_code(int kind, int characteristic, int slope);  // -1 when out of range
// Splits a code into characteristic and slope; false when not in the table.
bool pass_filter_decode(int kind, int code, int* characteristic, int* slope);
int pass_filter_slope_db(int slope);
bool pass_filter_slope_offered(int slope);

// One notch up (delta >= 0) or down (delta < 0) from the current value.
int step_value(ParamId id, int delta, int mode);
// Steps and writes with param_set when the value changes; 0 above 5741.
int param_step(ParamId id, int delta, int mode);

// Level words (kinds 14, 15, 16): bits 0-13 level, bit 14 off, bit 15 routing flag.
inline constexpr uint16_t LEVEL_MASK = 0x3FFF;
inline constexpr uint16_t LEVEL_OFF_FLAG = 0x4000;
inline constexpr uint16_t LEVEL_FLAG15 = 0x8000;
inline constexpr uint16_t LEVEL_UNITY = 1200;
bool level_is_live(uint16_t word);
uint16_t level_unity(uint16_t word);
bool flag15_of(uint16_t word);
uint16_t with_flag15(uint16_t word);
uint16_t without_flag15(uint16_t word);
