/*
 * Turns raw 16-bit parameter words into display texts, and strip positions into names.
 * format_value picks a formatter by kind number, format_param first fetches kind and word from the
 * parameter table, and the line variants copy the result into a second buffer without line breaks.
 * The value formatters here share g_buffer, so a text must be shown or copied before the next one
 * is formatted. Some results are literals, translated texts or stored names instead, so callers
 * must use the returned pointer and not assume it is the buffer.
 */
#include "display/value_format.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/i18n.h"
#include "display/format_buffer.h"
#include "display/fx_types.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/strips.h"

namespace {

char g_buffer[FORMAT_BUFFER_BYTES];
bool g_no_unit = false;  // set only while format_value_bare runs
// The two name texts have buffers of their own, so a default name, a short name and a value text
// can be held at the same time.
char g_default_name[16];
char g_short_name[16];

constexpr const char* kMinusInfinity = "-\xE2\x88\x9E";  // "-∞"
// One byte more than the number's characters, for the terminating zero; passing this as the
// snprintf size keeps the number short and leaves the rest of g_buffer for the unit and the odd
// mark.
constexpr size_t kNumberBytes = FORMAT_NUMBER_CHARS + 1;

long round_half_away(double d) { return std::lround(d); }

// d clamped to the kind's range; *odd tells whether it was outside.
double clamp_to_kind(int kind, double d, bool* odd) {
    *odd = false;
    if (!value_kind_whole_range(kind)) return d;
    const ValueKind& vk = value_kind(kind);
    // A kind with no positive scale would divide by zero below, and one with an empty range has no
    // end to clamp to, so both pass through unmarked.
    if (vk.scale <= 0 || vk.min >= vk.max) return d;
    const double lo = static_cast<double>(vk.min) / vk.scale;
    const double hi = static_cast<double>(vk.max) / vk.scale;
    // Half a display step of slack: pan and the float kinds carry rounding.
    const double slack = 0.5 / vk.scale;
    // With max 100 and scale 10, hi is 10.0 and the slack 0.05: 10.04 passes unchanged, while
    // 10.06 becomes 10.0 and is marked odd.
    if (d < lo - slack) return *odd = true, lo;
    if (d > hi + slack) return *odd = true, hi;
    return d;
}

// Works on the text already in g_buffer, so it must run last, after any unit has been added.
void append_odd_mark(bool odd) {
    if (!odd) return;
    const size_t n = strlen(g_buffer);
    snprintf(g_buffer + n, sizeof g_buffer - n, "%s", VALUE_ODD_MARK);
}

const char* format_general(int kind, uint16_t raw) {
    const ValueKind& vk = value_kind(kind);
    bool odd = false;
    const double d = clamp_to_kind(kind, raw_to_display(kind, raw), &odd);
    int n;
    if (vk.decimals == 2) {
        n = snprintf(g_buffer, kNumberBytes, "%.2f", d);
    } else if (vk.decimals == 1) {
        n = snprintf(g_buffer, kNumberBytes, "%.1f", d);
    } else {
        n = snprintf(g_buffer, kNumberBytes, "%ld", round_half_away(d));
    }
    // snprintf returns the length it wanted, not what fitted. Clamping n puts it on the
    // terminating zero of a cut-off number, so the unit joins on directly instead of landing
    // behind that zero.
    if (n < 0) n = 0;
    if (static_cast<size_t>(n) > FORMAT_NUMBER_CHARS) n = FORMAT_NUMBER_CHARS;
    if (vk.unit && vk.unit[0] && !g_no_unit) {
        snprintf(g_buffer + n, sizeof g_buffer - n, "%s", vk.unit);
    }
    append_odd_mark(odd);
    return g_buffer;
}

// The word runs from 0 to 200 with the centre at 100: 130 gives "R 30%", 0 gives "L 100%" and 100
// gives "L = R". Anything above 200 is shown as "R 100%" with the odd mark.
const char* format_pan(uint16_t raw) {
    const bool odd = raw > 200;
    if (odd) raw = 200;
    double d = static_cast<double>(raw) - 100.0;
    if (raw > 100) d += 0.001;
    if (raw < 100) d -= 0.001;
    const int e = static_cast<int>(d);
    if (e < 0) {
        snprintf(g_buffer, kNumberBytes, "L %d%%", -e);
    } else if (e > 0) {
        snprintf(g_buffer, kNumberBytes, "R %d%%", e);
    } else {
        snprintf(g_buffer, kNumberBytes, "L = R");
    }
    append_odd_mark(odd);
    return g_buffer;
}

// The word holds hundredths: 250 gives "1 : 2.5" and 4000 gives "1 : 40". From 4001 on the
// translated word is returned directly, leaving g_buffer untouched.
const char* format_ratio(uint16_t raw) {
    const double c = raw / 100.0;
    if (c > 40) return tr("Infinity");
    const bool odd = raw < 100;  // below 1 : 1
    snprintf(g_buffer, kNumberBytes, "1 : %g", odd ? 1.0 : c);
    append_odd_mark(odd);
    return g_buffer;
}

// The word counts tenths of a dB from 500, so 500 is 0.0dB and 440 is -6.0dB, before the range of
// kind 22 is applied.
const char* format_eq_gain(uint16_t raw) {
    bool odd = false;
    const double g = clamp_to_kind(22, (static_cast<float>(raw) - 500.0f) / 10.0f, &odd);
    snprintf(g_buffer, kNumberBytes, "%.1fdB", g);
    append_odd_mark(odd);
    return g_buffer;
}

// Copies src into the buffer at offset and returns the offset after its zero.
size_t put_text(size_t offset, const char* src) {
    const size_t room = sizeof g_buffer - offset;
    size_t len = strlen(src);
    if (len >= room) len = room - 1;
    memcpy(g_buffer + offset, src, len);
    g_buffer[offset + len] = '\0';
    return offset + len + 1;
}

}  // namespace

char* format_buffer() { return g_buffer; }

const char* format_value(int kind, uint16_t raw) {
    switch (kind) {
        case 2: return format_pan(raw);
        case 12: return format_ratio(raw);
        case 14:
        case 15:
        case 16:
            // Bits outside LEVEL_MASK are not part of the level, so they are dropped before both
            // the zero test and the formatting. A zero level has no finite dB value.
            if ((raw & LEVEL_MASK) == 0) return kMinusInfinity;
            return format_general(kind, raw & LEVEL_MASK);
        case 17:
        case 18: return format_filter(raw);
        case 19:
        case 20:
        case 21: return format_frequency(raw);
        case 22: return format_eq_gain(raw);
        case 24: return fx_type_name(raw);
        case 36: return raw == 0 ? "180" : "0";
        default: return format_general(kind, raw);
    }
}

// The flag reaches format_general through a global because format_value has no parameter for it;
// it must be cleared again right after the call, or later values would lose their units.
const char* format_value_bare(int kind, uint16_t raw) {
    g_no_unit = true;
    const char* text = format_value(kind, raw);
    g_no_unit = false;
    return text;
}

const char* format_param(ParamId id) {
    const int kind = param_kind(id);
    const uint16_t raw = param_get(id);
    // For these two kinds the word has no fixed meaning: the effect type, parameter 229 of the
    // same FX instance, decides how it is read.
    if (kind == 25 || kind == 26) {
        const int type = param_get(param_id_of(BLOCK_FX, param_instance(id), 229));
        return kind == 25 ? format_fx_param1(type, raw) : format_fx_param2(type, raw);
    }
    return format_value(kind, raw);
}

// With the top bit set, the low 15 bits are tenths of a Hz; otherwise the word is whole Hz. Thus
// 0x80C5 holds 197 and gives "19.7Hz", and 12600 gives "12.6kHz".
const char* format_frequency(uint16_t raw) {
    const float b = (raw & 0x8000) ? static_cast<float>(raw & 0x7FFF) / 10.0f : static_cast<float>(raw);
    // c is the frequency in tenths of a Hz, rounded to absorb the float error of the division. The
    // limits below therefore mean 19.7 Hz to 20 kHz, with one decimal under 100 Hz and kilo form
    // from 1000 Hz.
    const long c = std::lround(10.0 * b);
    if (c < 197 || c > 200000) {
        snprintf(g_buffer, kNumberBytes, "OFF");
        return g_buffer;
    }
    int n;
    if (c <= 999) {
        n = snprintf(g_buffer, kNumberBytes, "%.1f", static_cast<double>(b));
    } else if (c <= 9999) {
        n = snprintf(g_buffer, kNumberBytes, "%ld", std::lround(b));
    } else {
        n = snprintf(g_buffer, kNumberBytes, "%.3gk", std::lround(b) / 1000.0);
    }
    snprintf(g_buffer + n, sizeof g_buffer - n, "Hz");
    return g_buffer;
}

const char* format_filter(uint16_t raw) {
    static const char* const kChars[PASS_FILTER_CHARS] = {"BUTTER\nWORTH", "BESSEL", "LINKWITZ\n-RILEY"};
    static const char* const kSlopes[PASS_FILTER_SLOPES] = {"12dB", "18dB", "24dB", "30dB",
                                                            "36dB", "42dB", "48dB"};
    int characteristic = 0;
    int slope = 0;
    // The code is tried as kind 17 and then as kind 18, so callers need not say which one it
    // belongs to.
    if (!pass_filter_decode(17, raw, &characteristic, &slope) &&
        !pass_filter_decode(18, raw, &characteristic, &slope)) {
        // Two zeros, so that format_filter_second also finds an empty text after the first.
        g_buffer[0] = '\0';
        g_buffer[1] = '\0';
        return g_buffer;
    }
    const size_t next = put_text(0, tr(kChars[characteristic]));
    put_text(next, kSlopes[slope]);
    return g_buffer;
}

// Steps over the first text's zero, so it may only be given the result of format_filter; after any
// other string it would point past the end.
const char* format_filter_second(const char* first) { return first + strlen(first) + 1; }

namespace {
char g_line[FORMAT_BUFFER_BYTES];

// Appends text without its line breaks at g_line + n; returns the new length.
// The value texts that have one break a word to fit a button.
size_t put_one_line(size_t n, const char* text) {
    for (const char* p = text; *p && n + 1 < sizeof g_line; ++p)
        if (*p != '\n') g_line[n++] = *p;
    g_line[n] = '\0';
    return n;
}
}  // namespace

const char* format_one_line(const char* text) {
    put_one_line(0, text ? text : "");
    return g_line;
}

const char* format_value_line(int kind, uint16_t raw) {
    // A plain copy stops at the first zero and would lose the slope, so filter kinds are joined
    // here from both texts.
    if (kind != 17 && kind != 18) return format_one_line(format_value(kind, raw));
    const char* characteristic = format_filter(raw);
    // Without this an unknown code would give a lone space instead of an empty line.
    if (!characteristic[0]) return format_one_line("");
    size_t n = put_one_line(0, characteristic);
    if (n + 1 < sizeof g_line) g_line[n++] = ' ';
    put_one_line(n, format_filter_second(characteristic));
    return g_line;
}

const char* format_param_line(ParamId id) {
    const int kind = param_kind(id);
    if (kind == 17 || kind == 18) return format_value_line(kind, param_get(id));
    return format_one_line(format_param(id));
}

const char* default_name(int block, int instance) {
    char* out = g_default_name;
    out[0] = '\0';
    switch (block) {
        case BLOCK_INPUT:
            if (instance >= 0 && instance <= 31) snprintf(out, sizeof g_default_name, "CH%d", instance + 1);
            if (instance == 32) snprintf(out, sizeof g_default_name, "DIGI");
            // Instance 33 keeps its position number, so the names go from CH32 over DIGI to CH34.
            if (instance == 33) snprintf(out, sizeof g_default_name, "CH%d", 34);
            break;
        case BLOCK_FX: snprintf(out, sizeof g_default_name, "FX%d", instance + 1); break;
        case BLOCK_BUS:
            if (instance >= 0 && instance <= 15) snprintf(out, sizeof g_default_name, "AUX%d", instance + 1);
            if (instance == 16) snprintf(out, sizeof g_default_name, "LEFT");
            if (instance == 17) snprintf(out, sizeof g_default_name, "RIGHT");
            break;
        case BLOCK_DCA: snprintf(out, sizeof g_default_name, "DCA%d", instance + 1); break;
        default: break;
    }
    return out;
}

const char* short_name(int block, int instance) {
    char* out = g_short_name;
    out[0] = '\0';
    switch (block) {
        case BLOCK_INPUT:
            if ((instance >= 0 && instance <= 31) || instance == 33)
                snprintf(out, sizeof g_short_name, "%d", instance + 1);
            if (instance == 32) snprintf(out, sizeof g_short_name, "DIGI");
            break;
        case BLOCK_FX: snprintf(out, sizeof g_short_name, "FX%d", instance + 1); break;
        case BLOCK_BUS:
            if (instance >= 0 && instance <= 15) snprintf(out, sizeof g_short_name, "A%d", instance + 1);
            if (instance == 16) snprintf(out, sizeof g_short_name, "L");
            if (instance == 17) snprintf(out, sizeof g_short_name, "R");
            break;
        case BLOCK_DCA: snprintf(out, sizeof g_short_name, "D%d", instance + 1); break;
        default: break;
    }
    return out;
}

const char* channel_name(int block, int instance) {
    // Only strips own a name slot; any other block would read slot 0 (CH1).
    const bool has_slot = (block == BLOCK_INPUT && instance >= 0 && instance <= 33) ||
                          (block == BLOCK_FX && instance >= 0 && instance <= 3) ||
                          (block == BLOCK_BUS && instance >= 0 && instance <= 17) ||
                          (block == BLOCK_DCA && instance >= 0 && instance <= 7);
    if (has_slot) {
        const int slot = slot_of(block, instance);
        // The slot number is checked again before it is used, and a strip with a missing or empty
        // name falls through to its default name.
        if (slot >= 0 && slot < NAME_SLOT_COUNT) {
            const char* name = name_get(slot);
            if (name && name[0]) return name;
        }
    }
    return default_name(block, instance);
}

bool is_digi_input(int block, int instance) { return block == BLOCK_INPUT && instance == 32; }
