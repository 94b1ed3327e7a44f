// FX processor types: names, parameter captions, value formats and limits.
#pragma once
#include <cstdint>

#include "param/param_types.h"

inline constexpr int FX_TYPE_COUNT = 32;  // valid types are 1..32

// Type name through tr; the empty text for a type outside 1..32.
const char* fx_type_name(int type);
// PARAM1 / PARAM2 captions through tr; "UNDEF" for an invalid type.
const char* fx_param1_caption(int type);
const char* fx_param2_caption(int type);
// Raw upper bounds; 0 for an invalid type.
int fx_param1_max(int type);
int fx_param2_max(int type);

// Value texts of PARAM1 and PARAM2 (not translated). The returned text lives
// in a module-level buffer that the next formatting call overwrites.
const char* format_fx_param1(int type, int raw);
const char* format_fx_param2(int type, int raw);

// New PARAM1 raw of FX block parameter `id` stepped by n, clamped to
// 0 .. PARAM1 maximum of the instance's current type.
int fx_param1_step(ParamId id, int n);
