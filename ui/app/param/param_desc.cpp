/*
 * Turns the 16-bit word stored for a parameter into a display number, a slider position or the
 * next word when a control is stepped, and converts display numbers back. A table row gives an
 * identifier its block, instance, number and value kind, and the kind then selects the conversion,
 * the ladder of stops and the range record. A numeric step reads the word, moves along a ladder or
 * a linear range in display units, converts back and writes only if the word changed. The tables
 * fill on first use or through param_desc_init, behind plain bool flags, so the first fill has to
 * finish before a second thread looks anything up.
 */
#include "param/param_desc.h"

#include <cmath>
#include <cstdint>

#include "param/param_table.h"
#include "param/strips.h"

namespace {

// Indexed directly by ParamId. A row that no builder sets stays all zero and so reads as kind 0, a
// plain number.
ParamDescriptor g_desc[PARAM_COUNT];
bool g_desc_built = false;

// Indexed by kind, so the order is fixed by the numbers the *_kind functions return. Min and max
// are in scaled units: the fader record spans -1200..100 at scale 10, which is -120.0 to 10.0 dB.
// The step field matters only to kinds stepped linearly; ladder kinds take their stops from
// ladder_of.
constexpr ValueKind kKinds[VALUE_KIND_COUNT] = {
    {1, 1, 0, 65535, 0, nullptr},        // 0 plain number
    {1, 1, 0, 1, 0, nullptr},            // 1 switch
    {1, 1, -100, 100, 0, nullptr},       // 2 pan
    {1, 1, 0, 60, 0, "dB"},             // 3 input gain
    {10, 1, 0, 100, 1, "ms"},            // 4
    {1, 1, -80, 0, 0, "dB"},             // 5
    {1, 1, 3, 200, 0, "ms"},             // 6
    {1, 50, 0, 2000, 0, "ms"},           // 7
    {1, 1, 0, 5, 0, ""},                 // 8 notches 2..32
    {10, 1, -800, 0, 0, nullptr},        // 9
    {10, 5, -800, 0, 1, "dB"},           // 10 sign-magnitude
    {10, 100, 30, 10000, 1, "ms"},       // 11
    {100, 1, 100, 4100, 2, nullptr},     // 12
    {10, 500, 100, 50000, 0, "ms"},      // 13
    {10, 1, 0, 200, 1, "dB"},            // 14 level
    {10, 1, -1200, 100, 1, "dB"},        // 15 fader
    {10, 1, -1200, 0, 1, "dB"},          // 16 send
    {1, 1, 0, 65535, 0, nullptr},        // 17 high-pass code
    {1, 1, 0, 65535, 0, nullptr},        // 18 low-pass code
    {10, 1, 196, 200000, 0, "Hz"},       // 19 high-pass frequency
    {10, 1, 197, 206000, 0, "Hz"},       // 20 low-pass frequency
    {10, 1, 197, 200000, 0, "Hz"},       // 21 frequency
    {10, 1, -120, 120, 1, "dB"},         // 22 eq gain
    {100, 1, 60, 2808, 2, nullptr},      // 23 Q
    {1, 1, 1, 32, 0, nullptr},           // 24 FX type
    {}, {}, {}, {},                      // 25..28
    {1, 1, 1, 32, 0, nullptr},           // 29
    {}, {}, {}, {}, {},                  // 30..34
    {10, 1, 0, 400, 1, "ms"},            // 35
    {1, 1, 0, 1, 0, nullptr},            // 36 phase
    {}, {}, {},                          // 37..39
    {1, 1, 0, 100, 0, nullptr},          // 40
    {1, 1, 0, 15, 0, ""},                // 41
};

// Kind of each parameter number of a block; -1 = no descriptor.
int input_kind(int n) {
    if (n >= 13 && n <= 36) return 16;
    // Each equaliser band takes four consecutive numbers, so the remainder picks the word: 54
    // gives (54 - 52) % 4 = 2, kind 22, the gain.
    if (n >= 52 && n <= 67) {
        static constexpr int band[4] = {0, 21, 22, 23};
        return band[(n - 52) % 4];
    }
    switch (n) {
    case 0: case 1: case 9: case 10: return 0;
    case 2: case 37: case 39: case 46: case 47: return 1;
    case 3: return 5;
    case 5: return 6;
    case 6: return 8;
    case 7: return 7;
    case 8: return 3;
    case 11: return 2;
    case 12: return 15;
    case 38: return 4;
    case 40: return 12;
    case 41: return 11;
    case 42: return 13;
    case 43: return 10;
    case 45: return 14;
    case 48: return 17;
    case 49: return 19;
    case 50: return 18;
    case 51: return 20;
    default: return -1;  // 4, 44, 68..71
    }
}

int bus_kind(int n) {
    // Seven bands of four words, 93..120, with the same word order as the input bands.
    if (n >= 93 && n <= 120) {
        static constexpr int band[4] = {0, 21, 22, 23};
        return band[(n - 93) % 4];
    }
    switch (n) {
    case 72: return 15;
    case 73: return 36;
    case 74: case 76: return 0;
    case 75: return 37;
    case 77: return 35;
    case 78: case 87: case 88: return 1;
    case 79: return 12;
    case 80: return 11;
    case 81: return 13;
    case 82: return 10;
    case 83: return 14;
    case 84: case 85: return 16;
    case 89: return 17;
    case 90: return 19;
    case 91: return 18;
    case 92: return 20;
    default: return -1;  // 86, 121..180
    }
}

int fx_kind(int n) {
    if (n >= 183 && n <= 202) return 16;
    if (n >= 209 && n <= 228) {
        static constexpr int band[4] = {0, 21, 22, 23};
        return band[(n - 209) % 4];
    }
    switch (n) {
    case 181: return 15;
    case 182: return 0;
    case 203: case 204: return 1;
    case 205: return 17;
    case 206: return 19;
    case 207: return 18;
    case 208: return 20;
    case 229: return 24;
    // Kinds 25..28 have empty records, so value_kind answers with record 0 for them; the upper
    // bound for 25 and 26 comes from step_value instead.
    case 230: return 25;
    case 231: return 26;
    case 232: return 27;
    case 233: return 28;
    case 234: return 29;
    default: return -1;
    }
}

int dca_kind(int n) {
    switch (n) {
    case 235: case 237: return 1;
    case 236: return 15;
    case 238: return 16;
    default: return (n >= 239 && n <= 243) ? 0 : -1;
    }
}

void set_row(ParamId id, int instance, int block, int param, int kind) {
    // Drops identifiers beyond the table, so a row computed out of range cannot write past g_desc.
    if (id > PARAM_ID_LAST) return;
    g_desc[id] = ParamDescriptor{static_cast<uint8_t>(instance), static_cast<uint8_t>(block),
                                 static_cast<uint8_t>(param), static_cast<uint8_t>(kind)};
}

// These rows carry no block, instance or number; only their kind can be looked up from the
// identifier.
void set_global_kind(int first, int last, int kind) {
    for (int id = first; id <= last; ++id) set_row(static_cast<ParamId>(id), 0, BLOCK_NONE, 0, kind);
}

void build_descriptors() {
    // The wipe has to come first, since the loops below skip numbers whose kind is -1 and rely on
    // those rows being zero already. The blocks map to separate identifier ranges, so the loops
    // themselves can run in any order.
    for (auto& d : g_desc) d = ParamDescriptor{};
    for (int a = 0; a < 34; ++a)
        for (int n = 0; n <= 71; ++n)
            if (int k = input_kind(n); k >= 0) set_row(param_id_of(BLOCK_INPUT, a, n), a, BLOCK_INPUT, n, k);
    for (int a = 0; a < 18; ++a)
        for (int n = 72; n <= 180; ++n)
            if (int k = bus_kind(n); k >= 0) set_row(param_id_of(BLOCK_BUS, a, n), a, BLOCK_BUS, n, k);
    for (int a = 0; a < 4; ++a)
        for (int n = 181; n <= 233; ++n)
            if (int k = fx_kind(n); k >= 0) set_row(param_id_of(BLOCK_FX, a, n), a, BLOCK_FX, n, k);
    for (int a = 0; a < 8; ++a)
        for (int n = 235; n <= 243; ++n)
            if (int k = dca_kind(n); k >= 0) set_row(param_id_of(BLOCK_DCA, a, n), a, BLOCK_DCA, n, k);
    for (int a = 0; a < 6; ++a)
        for (int n = 244; n <= 248; ++n)
            set_row(param_id_of(BLOCK_MUTE_GROUP, a, n), a, BLOCK_MUTE_GROUP, n, n == 244 ? 1 : 0);
    for (int a = 0; a < 4; ++a)
        for (int n = 249; n <= 251; ++n)
            set_row(param_id_of(BLOCK_PHANTOM_GROUP, a, n), a, BLOCK_PHANTOM_GROUP, n, n == 249 ? 1 : 0);
    // Global rows with a kind. The FX type count (FX parameter 234) is a
    // global row: block, instance and number stay 0.
    set_global_kind(2511, 2511, 1);
    set_global_kind(2513, 2513, 21);
    set_global_kind(2514, 2514, 15);
    set_global_kind(2515, 2528, 16);
    set_global_kind(2531, 2532, 16);
    set_global_kind(2597, 2660, 40);
    set_global_kind(2661, 2692, 1);
    set_global_kind(4819, 4819, 16);
    set_global_kind(5064, 5067, 29);
    set_global_kind(5077, 5077, 1);
    set_global_kind(5078, 5078, 41);
    // Set last, so the flag is true only once the rows are in place.
    g_desc_built = true;
}

// ---- ladders ----

constexpr int kFreqCount = 238;
float g_freq[kFreqCount];
float g_k3[64];
float g_k10[161];
float g_k22[241];
bool g_ladders_built = false;

constexpr float kK12[41] = {1.0f, 1.03f, 1.05f, 1.07f, 1.1f, 1.15f, 1.2f, 1.25f, 1.3f, 1.35f, 1.4f,
                            1.5f, 1.6f, 1.7f, 1.8f, 1.9f, 2.0f, 2.3f, 2.5f, 2.7f, 3.0f, 3.3f,
                            3.5f, 3.7f, 4.0f, 4.3f, 4.5f, 4.7f, 5.0f, 5.3f, 5.5f, 5.7f, 6.0f,
                            7.0f, 8.0f, 10.0f, 12.0f, 16.0f, 20.0f, 40.0f, 60.0f};

// Spacing is uneven: 10 dB apart at the bottom, well under 1 dB just below 0. Index 48 must stay
// 0.0, because ladder_of hands out the first 49 entries as the send ladder, which ends at 0 dB.
constexpr float kK15[61] = {
    -120.0f, -110.0f, -100.0f, -90.0f, -80.0f, -70.0f, -60.0f, -50.0f, -48.3f, -46.7f, -45.0f,
    -43.3f,  -41.7f,  -40.0f,  -38.6f, -37.1f, -35.7f, -34.3f, -32.9f, -31.4f, -30.0f, -28.3f,
    -26.7f,  -25.0f,  -23.3f,  -21.7f, -20.0f, -18.3f, -16.7f, -15.0f, -13.3f, -11.7f, -10.0f,
    -9.3f,   -8.6f,   -7.9f,   -7.1f,  -6.4f,  -5.7f,  -5.0f,  -4.4f,  -3.9f,  -3.3f,  -2.8f,
    -2.2f,   -1.7f,   -1.1f,   -0.6f,  0.0f,   0.7f,   1.4f,   2.1f,   2.9f,   3.6f,   4.3f,
    5.0f,    6.0f,    7.0f,    8.0f,   9.0f,   10.0f};

// Entries have three decimals but the stored word only two, so a word rarely equals its entry:
// 0.636 is stored as 64 and reads back as 0.64. Stepping therefore looks for the nearest entry,
// not an equal one.
constexpr float kK23[67] = {
    0.6f,    0.636f,  0.674f,  0.714f,  0.757f,  0.802f,  0.851f,  0.902f,  0.956f,  1.0f,
    1.074f,  1.138f,  1.207f,  1.279f,  1.356f,  1.437f,  1.524f,  1.615f,  1.712f,  1.815f,
    1.924f,  2.039f,  2.162f,  2.291f,  2.429f,  2.575f,  2.729f,  2.893f,  3.067f,  3.251f,
    3.446f,  3.652f,  3.872f,  4.104f,  4.351f,  4.611f,  4.888f,  5.181f,  5.492f,  5.822f,
    6.171f,  6.541f,  6.934f,  7.35f,   7.791f,  8.258f,  8.754f,  9.279f,  9.836f,  10.427f,
    11.052f, 11.715f, 12.418f, 13.163f, 13.953f, 14.79f,  15.678f, 16.618f, 17.615f, 18.672f,
    19.792f, 20.98f,  22.239f, 23.573f, 24.988f, 26.487f, 28.076f};

void build_ladders() {
    // 19.6 and 19.7 are the low "off" end, then 20 x 1.03^k rounded to 0.1 Hz
    // below 100 Hz and to 1 Hz above, then 20000 and the 20600 "off" end.
    g_freq[0] = 19.6f;
    g_freq[1] = 19.7f;
    for (int k = 0; k < 234; ++k) {
        double v = 20.0 * std::pow(1.03, k);
        // Rounds with the same split at 100 Hz as display_to_raw, so an entry converts to a word
        // without loss. For k = 54 the result is 98.7, stored in tenths; for k = 55 it is 102,
        // stored in whole hertz.
        v = v < 100.0 ? std::round(v * 10.0) / 10.0 : std::round(v);
        g_freq[2 + k] = static_cast<float>(v);
    }
    g_freq[236] = 20000.0f;
    g_freq[237] = 20600.0f;
    for (int k = 0; k < 64; ++k) g_k3[k] = static_cast<float>(k);
    // Half-decibel stops from -80.0 to 0.0.
    for (int k = 0; k < 161; ++k) g_k10[k] = static_cast<float>((k - 160) * 0.5);
    // Tenth-decibel stops from -12.0 to 12.0, with 0.0 at index 120.
    for (int k = 0; k < 241; ++k) g_k22[k] = static_cast<float>((k - 120) / 10.0);
    g_ladders_built = true;
}

inline void ensure_desc() {
    if (!g_desc_built) build_descriptors();
}
inline void ensure_ladders() {
    if (!g_ladders_built) build_ladders();
}

// Rounding half away from zero and truncation, kept inside the int range.
int clamp_to_int(double v) {
    // Only NaN differs from itself. It must be caught here, as converting NaN or an out-of-range
    // double to int is undefined behaviour.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(v);
}
int round_int(double v) { return clamp_to_int(std::round(v)); }
int trunc_int(double v) { return clamp_to_int(std::trunc(v)); }

// Maps a value to its notch, rounding down between notches: 2, 4, 6, 8, 16 and 32 give 0 to 5, and
// 10 gives 3, the notch of 8. notch_value is the reverse.
int kind8_index(double d) {
    if (d < 4) return 0;
    if (d < 6) return 1;
    if (d < 8) return 2;
    if (d < 16) return 3;
    if (d < 32) return 4;
    return 5;
}

// Kinds whose slider moves evenly per ladder entry instead of per display unit. Each kind listed
// needs a ladder in ladder_of, because value_position reads the first entry without checking the
// count. step_value steps the same kinds on their ladders.
bool is_position_ladder_kind(int kind) {
    switch (kind) {
    case 10: case 12: case 15: case 16: case 19: case 20: case 21: case 22: case 23: return true;
    default: return false;
    }
}

// Rows are slopes and columns are characteristics. The codes are high-pass ones and are all even;
// the low-pass code is one higher, so no code belongs to both kinds.
constexpr uint8_t kPassCodes[PASS_FILTER_SLOPES][PASS_FILTER_CHARS] = {
    {8, 10, 12}, {14, 16, 18}, {20, 22, 24}, {46, 48, 50}, {52, 54, 56}, {58, 60, 62}, {26, 28, 30}};
// Slopes that stepping may land on: 12 and 24 dB. The others are still decoded when a stored word
// holds them.
constexpr bool kSlopeOffered[PASS_FILTER_SLOPES] = {true, false, true, false, false, false, false};
constexpr int kSlopeDb[PASS_FILTER_SLOPES] = {12, 18, 24, 30, 36, 42, 48};

// Highest value of the first effect parameter, indexed by effect type minus 1.
constexpr uint8_t kFxParam1Bound[32] = {30, 30, 30, 30, 30, 68, 68, 135, 135, 135, 100,
                                        63, 42, 63, 63, 127, 30, 30, 30, 30, 30, 68,
                                        68, 135, 135, 100, 100, 42, 63, 42, 63, 135};

int step_pass_filter(int kind, uint16_t cur, int delta, int mode) {
    int ch = 0, slope = 0;
    // A code outside the table gives no position to step from, so the result is the first entry:
    // 12 dB with characteristic 0, as 8 for high-pass and 9 for low-pass.
    if (!pass_filter_decode(kind, cur, &ch, &slope)) return kind == 17 ? 8 : 9;
    if (mode == 0) {
        // The characteristic wraps around at both ends and the slope stays as it is, even one that
        // is not offered.
        ch += delta >= 0 ? 1 : -1;
        if (ch < 0) ch = PASS_FILTER_CHARS - 1;
        if (ch >= PASS_FILTER_CHARS) ch = 0;
    } else if (mode == 1) {
        // Searches onward from the current slope for an offered one, then wraps and searches from
        // the far end. From 24 dB, up finds nothing higher and wraps to 12 dB; from 36 dB, down
        // gives 24 dB. At least one slope must be offered, or next stays -1 and so does the
        // returned code. A delta of 0 counts as down here, unlike in mode 0.
        int next = -1;
        if (delta > 0) {
            for (int s = slope + 1; s < PASS_FILTER_SLOPES && next < 0; ++s)
                if (kSlopeOffered[s]) next = s;
            for (int s = 0; s < PASS_FILTER_SLOPES && next < 0; ++s)
                if (kSlopeOffered[s]) next = s;
        } else {
            for (int s = slope - 1; s >= 0 && next < 0; --s)
                if (kSlopeOffered[s]) next = s;
            for (int s = PASS_FILTER_SLOPES - 1; s >= 0 && next < 0; --s)
                if (kSlopeOffered[s]) next = s;
        }
        slope = next;
    } else {
        return cur;
    }
    return pass_filter_code(kind, ch, slope);
}

// Moves one entry from the stop nearest to the current value and holds at the ends. For a fader,
// 1202 is 0.2 dB, nearest to 0.0 at index 48; one up is 0.7 dB, returned as 1207. Level flags are
// not carried over, so the caller masks them off and puts them back.
int step_on_ladder(int kind, uint16_t word, int delta) {
    Ladder l = ladder_of(kind);
    float d = static_cast<float>(raw_to_display(kind, word));
    int i = ladder_nearest(l.entries, l.count, d) + (delta >= 0 ? 1 : -1);
    if (i < 0) i = 0;
    if (i > l.count - 1) i = l.count - 1;
    return display_to_raw(kind, static_cast<double>(l.entries[i]));
}

}  // namespace

void param_desc_init() {
    // Rebuilds the rows on each call, while the ladders are computed only once.
    build_descriptors();
    ensure_ladders();
    strips_init();
}

// The reference points into the shared table, so it stays usable, but a later param_desc_init
// rewrites the row behind it.
const ParamDescriptor& param_descriptor(ParamId id) {
    static const ParamDescriptor kNone{};
    if (id > PARAM_ID_LAST) return kNone;
    ensure_desc();
    return g_desc[id];
}
uint8_t param_instance(ParamId id) { return param_descriptor(id).instance; }
uint8_t param_block(ParamId id) { return param_descriptor(id).block; }
uint8_t param_number(ParamId id) { return param_descriptor(id).param; }
uint8_t param_kind(ParamId id) { return param_descriptor(id).kind; }

const ValueKind& value_kind(int kind) {
    // The record returned always has a non-zero scale, which notch_value relies on when it divides
    // by it.
    if (kind < 0 || kind >= VALUE_KIND_COUNT || kKinds[kind].scale == 0) return kKinds[0];
    return kKinds[kind];
}
const ValueKind& value_kind_of(ParamId id) { return value_kind(param_kind(id)); }

// param_word_valid enforces the range only for kinds listed here, so adding a kind makes it refuse
// stored words outside that kind's record.
bool value_kind_whole_range(int kind) {
    switch (kind) {
    case 1: case 2: case 4: case 5: case 7: case 9: case 10: case 11: case 12: case 13:
    case 14: case 15: case 16: case 22: case 23: case 35: case 36: case 40: case 41:
        return true;
    default:
        return false;
    }
}

bool param_is_switch(ParamId id) {
    const int kind = param_kind(id);
    if (kind == 1 || kind == 36) return true;
    // Kind 0 is also what rows without a descriptor report, so block and number have to decide
    // which plain words are switches.
    if (kind != 0 || id > PARAM_ID_LAST) return false;
    const int p = param_number(id);
    switch (param_block(id)) {
    case BLOCK_INPUT: return p == 0 || p == 1 || p == 9 || p == 10;  // Hi-Z, 48V, phase, on
    case BLOCK_BUS: return p == 74;
    case BLOCK_FX: return p == 182;
    default: return false;
    }
}

// The argument is the zero-based instance, so 1 and 3 are the second and fourth returns.
int fx_type_first(int fx) { return (fx == 1 || fx == 3) ? 17 : 1; }

bool param_word_valid(ParamId id, uint16_t word) {
    if (id > PARAM_ID_LAST) return false;
    if (param_is_switch(id)) return word <= 1;
    const int kind = param_kind(id);
    if (kind == KIND_FX_TYPE) {
        const int first = fx_type_first(param_instance(id));
        return word == 0 || (word >= first && word < first + 16);
    }
    if (!value_kind_whole_range(kind)) return true;
    const ValueKind& vk = value_kind(kind);
    if (vk.scale <= 0 || vk.min >= vk.max) return true;
    // Half a display step of slack: pan and the float kinds carry rounding.
    const double d = raw_to_display(kind, word), slack = 0.5 / vk.scale;
    return d >= double(vk.min) / vk.scale - slack && d <= double(vk.max) / vk.scale + slack;
}

// Each block is a base plus its words per instance times the instance plus the number, and the
// bases already allow for a block's numbers not starting at 0. Fader of bus 16: 2784 + 109 * 16 +
// 72 = 4600. Outside the FX block neither instance nor number is range-checked, so a wrong one
// yields another parameter's identifier.
ParamId param_id_of(int block, int instance, int param) {
    // 16-bit arithmetic throughout, as the mixer's own tables do.
    const uint16_t a = static_cast<uint16_t>(instance);
    uint16_t n = static_cast<uint16_t>(param);
    switch (block) {
    case BLOCK_INPUT:
        if (n == PARAM_FADER) n = 12;
        else if (n == PARAM_ON) n = 10;
        else if (n == PARAM_MAIN_SEND) n = 31;
        return static_cast<ParamId>(63 + 72 * a + n);
    case BLOCK_FX:
        if (n == PARAM_FADER) n = 181;
        else if (n == PARAM_ON) n = 182;
        else if (n == PARAM_MAIN_SEND) n = 201;
        // An FX return is stored in two separate areas: 22 words each for level and sends, 31
        // words each for equaliser and effect. The generic names must be translated before these
        // range tests.
        if (n >= 181 && n <= 202) return static_cast<ParamId>(4640 + 22 * a + n);
        if (n >= 203 && n <= 233) return static_cast<ParamId>(2490 + 31 * a + n);
        // 235 is still inside the accepted range and lands on the type count.
        if (n == 234 || n == 235) return static_cast<ParamId>(5064 + a);
        return PARAM_ID_NONE;
    case BLOCK_BUS:
        if (n == PARAM_FADER) n = 72;
        else if (n == PARAM_ON) n = 74;
        else if (n == PARAM_MAIN_SEND) n = 84;
        return static_cast<ParamId>(2784 + 109 * a + n);
    case BLOCK_DCA:
        if (n == PARAM_FADER) n = 236;
        else if (n == PARAM_ON) n = 237;
        else if (n == PARAM_MAIN_SEND) n = 238;
        return static_cast<ParamId>(4704 + 9 * a + n);
    case BLOCK_MUTE_GROUP:
        // The group blocks do not translate PARAM_FADER, PARAM_ON or PARAM_MAIN_SEND; they take
        // plain numbers only.
        return static_cast<ParamId>(4768 + 5 * a + n);
    case BLOCK_PHANTOM_GROUP:
        return static_cast<ParamId>(4794 + 3 * a + n);
    default:
        return PARAM_ID_NONE;
    }
}

double raw_to_display(int kind, uint16_t raw) {
    switch (kind) {
    case 2:
        // Pan is stored as 0..200 with 100 at the centre. The extra 0.001 pushes the value away
        // from zero because the way back truncates: 130 gives 30.001 and returns to 130.
        if (raw > 100) return (raw - 100) + 0.001;
        if (raw < 100) return (static_cast<int>(raw) - 100) - 0.001;
        return 0.0;
    case 4: case 11: case 13:
        return static_cast<float>(raw) / 10.0f;
    case 5:
        // Stored as a positive magnitude, so 40 means -40 dB.
        return -static_cast<double>(raw);
    case 9: case 35:
        // Two's complement tenths, unlike kind 10 just below.
        return static_cast<float>(static_cast<int16_t>(raw)) / 10.0f;
    case 10:
        // Bit 15 is the sign and the rest the magnitude in tenths: 0x8000 | 125 reads as -12.5.
        if (raw & 0x8000) return -static_cast<double>(raw & 0x7FFF) / 10.0;
        return raw / 10.0;
    case 12: case 23:
        return raw / 100.0;
    case 14: case 15: case 16:
        // Tenths of a decibel with 1200 at 0 dB, so 0 is -120.0. The mask keeps the two flag bits
        // out of the number.
        return (static_cast<int>(raw & LEVEL_MASK) - 1200) / 10.0;
    case 19: case 20: case 21:
        // Bit 15 marks tenths of a hertz, used below 100 Hz; without it the word is whole hertz.
        if (raw & 0x8000) return (raw & 0x7FFF) / 10.0;
        return raw;
    case 22:
        // 500 stands for 0 dB, so 380 is -12.0 and 620 is 12.0.
        return static_cast<float>(static_cast<int>(raw) - 500) / 10.0f;
    default:
        return raw;
    }
}

// Returns an int that may be negative, for example -400 for -40.0 in kind 9; param_step's cast to
// uint16_t turns that into the two's complement word 65136.
int display_to_raw(int kind, double x) {
    switch (kind) {
    case 2:
        if (x > 0) return trunc_int(x + 0.001) + 100;
        if (x < 0) return trunc_int(x - 0.001) + 100;
        return 100;
    case 4: case 9: case 11: case 13: case 35:
        return round_int(10.0 * x);
    case 5:
        return -round_int(x);
    case 10: {
        int r = round_int(10.0 * x);
        return r < 0 ? ((-r) | 0x8000) : r;
    }
    case 12: case 23:
        return round_int(100.0 * x);
    case 14: case 15: case 16:
        // Gives the level bits only; the caller has to merge the off and routing flags back in.
        return round_int(10.0 * x) + 1200;
    case 19: case 20: case 21: {
        if (x < 0) return 0;
        // 32.8 Hz becomes 328 with bit 15 set, and 440 Hz becomes plain 440.
        int r = x < 100 ? (round_int(10.0 * x) | 0x8000) : round_int(x);
        return r > 65535 ? 65535 : r;
    }
    case 22: {
        int r = round_int(10.0 * x) + 500;
        return r < 0 ? 0 : (r > 65535 ? 65535 : r);
    }
    default:
        return trunc_int(x);
    }
}

double param_display(ParamId id) { return raw_to_display(param_kind(id), param_get(id)); }

// The position counted in the units of ValueKind's step, min and max, so step_value can add and
// clamp directly. Kind 8 gives an index into its uneven notches instead.
int notch_index(ParamId id) {
    const int kind = param_kind(id);
    const double d = param_display(id);
    if (kind == 8) return kind8_index(d);
    return round_int(d * value_kind(kind).scale);
}

double notch_value(int kind, int index) {
    if (kind == 8) {
        if (index < 1) return 2;
        if (index > 4) return 32;
        static constexpr int kNotch[5] = {2, 4, 6, 8, 16};
        return kNotch[index];
    }
    return static_cast<double>(index) / value_kind(kind).scale;
}

Ladder ladder_of(int kind) {
    ensure_ladders();
    switch (kind) {
    case 3: return {64, g_k3};
    case 10: return {161, g_k10};
    case 12: return {41, kK12};
    case 15: return {61, kK15};
    // Shares the fader table but stops at index 48, so a send cannot be stepped above 0 dB.
    case 16: return {49, kK15};
    // Three windows on one table: high-pass keeps the low 19.6 off end, low-pass the high 20600
    // one, and band frequencies have neither, running from 19.7 to 20000.
    case 19: return {237, g_freq};
    case 20: return {237, g_freq + 1};
    case 21: return {236, g_freq + 1};
    case 22: return {241, g_k22};
    case 23: return {67, kK23};
    default: return {0, nullptr};
    }
}

Ladder frequency_ladder() {
    ensure_ladders();
    return {kFreqCount, g_freq};
}

// Needs ascending entries. Callers narrow the display value to float first, so that a value such
// as 98.7 compares equal to the entry stored in single precision.
int ladder_nearest(const float* p, int n, float d) {
    if (!p || n <= 0) return 0;
    if (d <= p[0]) return 0;
    if (d >= p[n - 1]) return n - 1;
    for (int i = 1; i < n; ++i) {
        if (p[i - 1] <= d && d <= p[i]) {
            const float up = p[i] - d;
            const float down = d - p[i - 1];
            return up > down ? i - 1 : i;
        }
    }
    return n - 1;  // d is NaN
}

int value_kind_position(const ValueKind& vk, int kind, uint16_t raw) {
    // Prevents a division by zero for a record without a range.
    if (vk.min == vk.max) return 0;
    const double d = raw_to_display(kind, raw);
    const int64_t notch = kind == 8 ? kind8_index(d) : round_int(d * vk.scale);
    // Pan 150 is notch 50, and (50 + 100) * 100 / 200 puts the handle at 75. Integer division
    // drops any fraction.
    int64_t pos = (notch - vk.min) * 100 / (static_cast<int64_t>(vk.max) - vk.min);
    // Stored values outside the kind's range still place the handle on the track.
    if (pos < 0) pos = 0;
    if (pos > 100) pos = 100;
    return static_cast<int>(pos);
}

int value_position(int kind, uint16_t raw) {
    if (is_position_ladder_kind(kind)) {
        const Ladder l = ladder_of(kind);
        const float d = static_cast<float>(raw_to_display(kind, raw));
        if (d <= l.entries[0]) return 0;
        if (d >= l.entries[l.count - 1]) return 100;
        // The position counts entries, not decibels or hertz: a fader at 0 dB is entry 48 of
        // 0..60, so 48 * 100 / 60 = 80.
        return ladder_nearest(l.entries, l.count, d) * 100 / (l.count - 1);
    }
    return value_kind_position(value_kind(kind), kind, raw);
}

int param_position(ParamId id) { return value_position(param_kind(id), param_get(id)); }

uint16_t param_trim_view(ParamId id) {
    const uint16_t raw = param_get(id);
    int c;
    if (id == 4600) c = param_get(5081) & 0xFF;
    else if (id == 4709) c = param_get(5081) >> 8;
    else if (id == 4819) c = param_get(5082);
    else return raw;
    // Applies the trim as a linear gain and converts back to tenths of a decibel. Dividing by 200
    // turns tenths into the exponent of an amplitude ratio. A trim of 50 on level 1200 gives 0.5,
    // then 200 * log10(0.5) rounds to -60, so the result is 1140, or -6.0 dB.
    const double x = c / 100.0 * std::pow(10.0, (static_cast<int>(raw & LEVEL_MASK) - 1200) / 200.0);
    // The floor of 0.000001 keeps log10 away from zero when the trim is 0 and corresponds to -120
    // dB, level 0, so r does not go negative and spill into the flag bits.
    int r = round_int(200.0 * std::log10(x > 0.000001 ? x : 0.000001)) + 1200;
    if (r > 1300) r = 1300;
    return static_cast<uint16_t>((raw & 0xC000) | r);
}

// Only the number decides, four consecutive ones to a band: 98 gives (98 - 93) / 4 = 1.
int eq_band_of(int block, int instance, int param) {
    if (param >= 52 && param <= 74) return (param - 52) / 4;
    if (param >= 93 && param <= 123) return (param - 93) / 4;
    if (param >= 209 && param <= 231) return (param - 209) / 4;
    return -1;
}

int pass_filter_code(int kind, int characteristic, int slope) {
    if (characteristic < 0 || characteristic >= PASS_FILTER_CHARS || slope < 0 ||
        slope >= PASS_FILTER_SLOPES)
        return -1;
    return kPassCodes[slope][characteristic] + (kind == 18 ? 1 : 0);
}

// Either output pointer may be null, and on failure neither is written. The kind matters: 23 is a
// low-pass code and fails as high-pass.
bool pass_filter_decode(int kind, int code, int* characteristic, int* slope) {
    const int offset = kind == 18 ? 1 : 0;
    for (int s = 0; s < PASS_FILTER_SLOPES; ++s)
        for (int c = 0; c < PASS_FILTER_CHARS; ++c)
            if (kPassCodes[s][c] + offset == code) {
                if (characteristic) *characteristic = c;
                if (slope) *slope = s;
                return true;
            }
    return false;
}

int pass_filter_slope_db(int slope) {
    return slope >= 0 && slope < PASS_FILTER_SLOPES ? kSlopeDb[slope] : 0;
}
bool pass_filter_slope_offered(int slope) {
    return slope >= 0 && slope < PASS_FILTER_SLOPES && kSlopeOffered[slope];
}

int step_value(ParamId id, int delta, int mode) {
    const int kind = param_kind(id);
    const uint16_t cur = param_get(id);
    switch (kind) {
    case 1:
        // The direction sets the state outright, it does not toggle, so repeating the same step
        // changes nothing.
        return delta >= 0 ? 1 : 0;
    case 15: case 16:
        // A positive delta sets the off flag and so mutes; zero or a negative one clears it. The
        // complement is computed as an int, hence the mask back to 16 bits.
        if (mode == 1) return delta > 0 ? (cur | LEVEL_OFF_FLAG) : (cur & ~LEVEL_OFF_FLAG & 0xFFFF);
        if (mode == 2) return delta > 0 ? (cur | LEVEL_FLAG15) : (cur & ~LEVEL_FLAG15 & 0xFFFF);
        if (mode != 0) return cur;
        return (cur & 0xC000) | step_on_ladder(kind, cur & LEVEL_MASK, delta);
    case 10: case 12: case 19: case 20: case 21: case 22: case 23:
        return step_on_ladder(kind, cur, delta);
    case 17: case 18:
        return step_pass_filter(kind, cur, delta, mode);
    case 25: case 26: {
        // The limit depends on the effect now loaded in the same return: type 6 allows 0..68 for
        // the first parameter. With type 0 or an unknown type the bound is 0, so any step yields
        // 0.
        const int type = param_get(param_id_of(BLOCK_FX, param_instance(id), 229));
        int bound = 0;
        if (type >= 1 && type <= 32) bound = kind == 25 ? kFxParam1Bound[type - 1] : 100;
        int v = cur + (delta >= 0 ? 1 : -1);
        if (v < 0) v = 0;
        if (v > bound) v = bound;
        return v;
    }
    default: {
        const ValueKind& vk = value_kind(kind);
        int64_t i = notch_index(id);
        // Moves by the record's step and holds at its limits. For kind 13, 1250 (125.0 ms) goes up
        // by 500 to 1750 (175.0 ms). For kind 5, up from -40 to -39 lowers the stored magnitude
        // from 40 to 39.
        i += delta >= 0 ? vk.step : -vk.step;
        if (i < vk.min) i = vk.min;
        if (i > vk.max) i = vk.max;
        const int raw = display_to_raw(kind, notch_value(kind, static_cast<int>(i)));
        // A level word keeps its off and routing flags.
        if (kind == 14) return (cur & 0xC000) | (raw & LEVEL_MASK);
        return raw;
    }
    }
}

int param_step(ParamId id, int delta, int mode) {
    if (id > PARAM_ID_LAST) return 0;
    const uint16_t cur = param_get(id);
    // The cast comes before the comparison, so a negative result is compared in the form it is
    // stored in.
    const uint16_t v = static_cast<uint16_t>(step_value(id, delta, mode));
    if (v == cur) return cur;
    param_set(id, v);
    return v;
}

// Level 0 counts as silent even without the off flag; the routing flag has no influence.
bool level_is_live(uint16_t word) { return !(word & LEVEL_OFF_FLAG) && (word & LEVEL_MASK) != 0; }
// Replaces only the level bits, so a muted word stays muted at 0 dB.
uint16_t level_unity(uint16_t word) { return static_cast<uint16_t>((word & 0xC000) | LEVEL_UNITY); }
bool flag15_of(uint16_t word) { return (word & LEVEL_FLAG15) != 0; }
uint16_t with_flag15(uint16_t word) { return static_cast<uint16_t>(word | LEVEL_FLAG15); }
uint16_t without_flag15(uint16_t word) { return static_cast<uint16_t>(word & ~LEVEL_FLAG15); }
