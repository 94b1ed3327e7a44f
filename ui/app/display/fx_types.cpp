/*
 * Describes the FX types by a constant table and answers questions about names, captions, limits
 * and value texts from it. The public functions find their row through fx_type, which turns a type
 * outside the table into null, and each of them has its own fallback for that. Value texts are
 * written by format_fx into the buffer shared with the other formatters, so a caller must use or
 * copy one before asking for the next. fx_param1_step joins the table to the parameter store by
 * reading the type that the FX instance currently has.
 */
#include "display/fx_types.h"

#include <cstdio>

#include "core/i18n.h"
#include "display/format_buffer.h"
#include "param/param_desc.h"
#include "param/param_table.h"

namespace {

enum FxFormat : uint8_t { FMT_MS, FMT_MS5, FMT_SECONDS, FMT_HZ, FMT_PLAIN, FMT_PERCENT };

// One table row. The formats tell format_fx how to turn a raw value into text; max1 is in raw
// units, before any scaling.
struct FxType {
    const char* name;
    const char* caption1;
    int max1;
    FxFormat format1;
    const char* caption2;
    FxFormat format2;
};

// The position is the type number minus one, so rows must not be reordered. Names are not unique:
// FLANGE is type 15 with "Depth" and type 29 with "Rvb Ratio" as second caption, so a name cannot
// serve to find a type.
constexpr FxType kFxTypes[FX_TYPE_COUNT] = {
    {"REVERB HALL", "Rvb PreDly", 30, FMT_MS, "Rvb Durat.", FMT_SECONDS},
    {"REVERB ROOM", "Rvb PreDly", 30, FMT_MS, "Rvb Durat.", FMT_SECONDS},
    {"REVERB PLATE", "Rvb PreDly", 30, FMT_MS, "Rvb Durat.", FMT_SECONDS},
    {"REVERB VOCAL1", "Rvb PreDly", 30, FMT_MS, "Rvb Durat.", FMT_SECONDS},
    {"REVERB VOCAL2", "Rvb PreDly", 30, FMT_MS, "Rvb Durat.", FMT_SECONDS},
    {"VOCAL ECHO1", "Echo Dly", 68, FMT_MS5, "Echo Repeat", FMT_PERCENT},
    {"VOCAL ECHO2", "Echo Dly", 68, FMT_MS5, "Echo Repeat", FMT_PERCENT},
    {"DELAY1", "Echo Dly", 135, FMT_MS5, "Echo Repeat", FMT_PERCENT},
    {"DELAY2", "Echo Dly", 135, FMT_MS5, "Echo Repeat", FMT_PERCENT},
    {"MOD.DELAY", "Echo Dly", 135, FMT_MS5, "Echo Repeat", FMT_PERCENT},
    {"REVERB GATE", "Echo Dly", 100, FMT_SECONDS, "Echo Dly", FMT_PERCENT},
    {"PITCH CHANGE", "Slope", 63, FMT_PLAIN, "Depth", FMT_PERCENT},
    {"CHORUS", "Freq", 42, FMT_HZ, "Depth", FMT_PERCENT},
    {"PHASER", "Freq", 63, FMT_HZ, "Depth", FMT_PERCENT},
    {"FLANGE", "Freq", 63, FMT_HZ, "Depth", FMT_PERCENT},
    {"TREMOLO", "Freq", 127, FMT_HZ, "Depth", FMT_PERCENT},
    {"REVERB HALL", "Rvb PreDly", 30, FMT_MS, "Rvb Durat.", FMT_SECONDS},
    {"REVERB ROOM", "Rvb PreDly", 30, FMT_MS, "Rvb Durat.", FMT_SECONDS},
    {"REVERB PLATE", "Rvb PreDly", 30, FMT_MS, "Rvb Durat.", FMT_SECONDS},
    {"REVERB VOCAL1", "Rvb PreDly", 30, FMT_MS, "Rvb Durat.", FMT_SECONDS},
    {"REVERB VOCAL2", "Rvb PreDly", 30, FMT_MS, "Rvb Durat.", FMT_SECONDS},
    {"VOCAL ECHO1", "Echo Dly", 68, FMT_MS5, "Echo Repeat", FMT_PERCENT},
    {"VOCAL ECHO2", "Echo Dly", 68, FMT_MS5, "Echo Repeat", FMT_PERCENT},
    {"DELAY1", "Echo Dly", 135, FMT_MS5, "Echo Repeat", FMT_PERCENT},
    {"DELAY2", "Echo Dly", 135, FMT_MS5, "Echo Repeat", FMT_PERCENT},
    {"EARLY REF.", "Rvb Dly", 100, FMT_SECONDS, "Echo Repeat", FMT_PERCENT},
    {"GATE REVERB", "Rvb Dly", 100, FMT_SECONDS, "Echo Repeat", FMT_PERCENT},
    {"VOCAL DOUBLER", "Freq", 42, FMT_HZ, "Rvb Ratio", FMT_PERCENT},
    {"FLANGE", "Freq", 63, FMT_HZ, "Rvb Ratio", FMT_PERCENT},
    {"SYMPHONIC", "Echo Dly", 42, FMT_MS5, "Echo Repeat", FMT_PERCENT},
    {"DISTORTION", "Freq", 63, FMT_HZ, "Depth", FMT_PERCENT},
    {"TAP DELAY", "Echo Dly", 135, FMT_MS5, "Echo Repeat", FMT_PERCENT},
};

const FxType* fx_type(int type) {
    if (type < 1 || type > FX_TYPE_COUNT) return nullptr;
    return &kFxTypes[type - 1];
}

const char* format_fx(FxFormat format, int raw) {
    char* buf = format_buffer();
    // One more than the character limit, because snprintf counts the terminating zero.
    const size_t n = FORMAT_NUMBER_CHARS + 1;
    switch (format) {
        case FMT_MS: snprintf(buf, n, "%dms", raw); break;
        // Raw counts steps of 5 ms: the VOCAL ECHO1 maximum of 68 shows as 340ms.
        case FMT_MS5: snprintf(buf, n, "%dms", 5 * raw); break;
        // Raw counts tenths of a second: 25 shows as 2.5s and 100 as 10.0s.
        case FMT_SECONDS: snprintf(buf, n, "%d.%ds", raw / 10, raw % 10); break;
        case FMT_HZ: snprintf(buf, n, "%dHz", raw); break;
        case FMT_PLAIN: snprintf(buf, n, "%d", raw); break;
        case FMT_PERCENT: snprintf(buf, n, "%d%%", raw); break;
    }
    return buf;
}

}  // namespace

const char* fx_type_name(int type) {
    const FxType* t = fx_type(type);
    return t ? tr(t->name) : "";
}

const char* fx_param1_caption(int type) {
    const FxType* t = fx_type(type);
    return tr(t ? t->caption1 : "UNDEF");
}

const char* fx_param2_caption(int type) {
    const FxType* t = fx_type(type);
    return tr(t ? t->caption2 : "UNDEF");
}

int fx_param1_max(int type) {
    const FxType* t = fx_type(type);
    return t ? t->max1 : 0;
}

int fx_param2_max(int type) { return fx_type(type) ? 100 : 0; }

const char* format_fx_param1(int type, int raw) {
    const FxType* t = fx_type(type);
    if (!t) {
        // Clearing the shared buffer gives an empty text, and also wipes the result of an earlier
        // formatting call.
        format_buffer()[0] = '\0';
        return format_buffer();
    }
    return format_fx(t->format1, raw);
}

const char* format_fx_param2(int type, int raw) {
    const FxType* t = fx_type(type);
    if (!t) {
        format_buffer()[0] = '\0';
        return format_buffer();
    }
    return format_fx(t->format2, raw);
}

int fx_param1_step(ParamId id, int n) {
    // Number 229 of the same instance holds the FX type, which decides the upper limit.
    const int type = param_get(param_id_of(BLOCK_FX, param_instance(id), 229));
    const int max = fx_param1_max(type);
    int v = param_get(id) + n;
    if (v < 0) v = 0;
    // Type 1 has maximum 30, so raw 28 stepped by 5 gives 33 and then 30. An invalid type has
    // maximum 0 and yields 0. The result is only returned, not stored.
    if (v > max) v = max;
    return v;
}
