/*
 * Computes filter responses for the curve, in hundredths of a dB, at a list of log-spaced
 * frequencies. eq_columns_build runs first and stores the sine and cosine for each column, so the
 * response functions need no trigonometry per column. A bell is one biquad, while a pass filter is
 * a cascade whose Q values eq_pass_sections looks up by code. Results are rounded and limited to
 * 16 bits, and eq_height_of turns such values into pixel heights. Nothing is kept between calls,
 * and the caller provides the output arrays.
 */
#include "widgets/eq_response.h"

#include <cmath>

namespace {

// Q values as the mixer uses them: high-pass side, low-pass side.
constexpr double kBw12Hp = 0.707106544800711, kBw12Lp = 0.7071446287005226;
constexpr double kBe12Hp = 0.5773504926818718, kBe12Lp = 0.5774155654292669;
constexpr double kQ1Hp = 0.9999992045996837, kQ1Lp = 0.9997589510477013;
constexpr double kBw24aHp = 1.3065644940070889, kBw24bHp = 0.5411964065845227;
constexpr double kBw24aLp = 1.3067514717803075, kBw24bLp = 0.5411366136198881;
constexpr double kF = 0.0;  // first-order section

// One row serves two codes: hp_code itself uses hp, and hp_code + 1 uses lp. Slots beyond count
// are zero, the same value as kF, so only count tells a first-order section from an unused slot.
struct PassRow {
    int hp_code;
    int count;
    double hp[EQ_MAX_SECTIONS];
    double lp[EQ_MAX_SECTIONS];
};

constexpr PassRow kRows[] = {
    {8, 1, {kBw12Hp}, {kBw12Lp}},
    {10, 1, {kBe12Hp}, {kBe12Lp}},
    {12, 2, {kF, kF}, {kF, kF}},
    {14, 2, {kF, kQ1Hp}, {kF, kQ1Lp}},
    {16, 2, {kF, kBe12Hp}, {kF, kBe12Lp}},
    {18, 2, {kF, kBw12Hp}, {kF, kBw12Lp}},
    {20, 2, {kBw24aHp, kBw24bHp}, {kBw24aLp, kBw24bLp}},
    {22, 2, {kBe12Hp, kBe12Hp}, {kBe12Lp, kBe12Lp}},
    {24, 2, {kBw12Hp, kBw12Hp}, {kBw12Lp, kBw12Lp}},
    {26, 4, {0.5097956299341924, 0.6013447988467182, 0.8999759830684372, 2.5629186436560953},
     {0.509862408694738, 0.6013821034084735, 0.9000991248190391, 2.563485122055519}},
    {28, 4, {kBe12Hp, kBe12Hp, kBe12Hp, kBe12Hp}, {kBe12Lp, kBe12Lp, kBe12Lp, kBe12Lp}},
    {30, 4, {kBw24aHp, kBw24bHp, kBw24aHp, kBw24bHp}, {kBw24aLp, kBw24bLp, kBw24aLp, kBw24bLp}},
    {40, 1, {kF}, {kF}},
    {42, 1, {kF}, {kF}},
    {44, 1, {kF}, {kF}},
    {46, 3, {kF, 1.6180339888271817, 0.6180339887902606}, {kF, 1.6180339888271817, 0.6180339887902606}},
    {48, 3, {kF, kBe12Hp, kBe12Hp}, {kF, kBe12Lp, kBe12Lp}},
    {50, 3, {kF, kBw12Hp, kQ1Hp}, {kF, kBw12Lp, kQ1Lp}},
    {52, 3, {0.5176381882164414, kBw12Hp, 1.931851489633714}, {0.5175921050402528, kBw12Lp, 1.9314301856396467}},
    {54, 3, {kBe12Hp, kBe12Hp, kBe12Hp}, {kBe12Lp, kBe12Lp, kBe12Lp}},
    {56, 4, {kF, kF, kQ1Hp, kQ1Hp}, {kF, kF, kQ1Lp, kQ1Lp}},
    {58, 4, {kF, 2.246979603823764, 0.8019377357999808, 0.5549581321144866},
     {kF, 2.246979603823764, 0.8019377357999808, 0.5549581321144866}},
    {60, 4, {kF, kBe12Hp, kBe12Hp, kBe12Hp}, {kF, kBe12Lp, kBe12Lp, kBe12Lp}},
    {62, 4, {kF, kQ1Hp, kBw24aHp, kBw24bHp}, {kF, kQ1Lp, kBw24aLp, kBw24bLp}},
};

// Takes the code with its parity bit still in place, hence both numbers of each pair. These codes
// have no row in kRows and would otherwise count as unknown.
bool flat_code(int code) {
    return code == 32 || code == 33 || code == 36 || code == 37 || (code >= 64 && code <= 69);
}

// Limits before the cast, because converting an out-of-range double to int16_t is undefined. A
// zero magnitude gives minus infinity from log10 and ends at the floor.
int16_t clamp_hundredths(double v) {
    double r = std::round(v);
    if (r < EQ_RESPONSE_FLOOR) r = EQ_RESPONSE_FLOOR;
    if (r > 32767) r = 32767;
    return static_cast<int16_t>(r);
}

// 20*log10 |H(e^jw)| of a normalised biquad (a0 = 1), double precision.
double section_db(double b0, double b1, double b2, double a1, double a2, const EqColumn& c) {
    // Double-angle identities give the cosine and sine of 2w from the stored values.
    const double c2 = 2 * c.cos_w * c.cos_w - 1, s2 = 2 * c.sin_w * c.cos_w;
    const double nr = b0 + b1 * c.cos_w + b2 * c2, ni = -(b1 * c.sin_w + b2 * s2);
    const double dr = 1 + a1 * c.cos_w + a2 * c2, di = -(a1 * c.sin_w + a2 * s2);
    // The ratio is already squared, so a factor of 10 replaces 20 and no square root is needed.
    return 10.0 * std::log10((nr * nr + ni * ni) / (dr * dr + di * di));
}

}  // namespace

void eq_columns_build(std::vector<EqColumn>& cols, int w) {
    // A width of zero or less leaves an empty list, and the loop doesn't run.
    cols.resize(w > 0 ? w : 0);
    for (int j = 0; j < w; ++j) {
        // Equal steps in ln f: the middle column gets the geometric mean of the ends, about 580 Hz
        // between 14 Hz and 24 kHz. As j / w stays below 1, the upper end itself is never reached.
        const double f = std::exp(EQ_LN_FMIN + (static_cast<double>(j) / w) * (EQ_LN_FMAX - EQ_LN_FMIN));
        const double om = EQ_TWO_PI * f / EQ_SAMPLE_RATE;
        cols[j] = {f, std::sin(om), std::cos(om)};
    }
}

void eq_bell_response(const std::vector<EqColumn>& cols, double freq, double gain_db, double q, int16_t* out) {
    // A is the square root of the linear gain, because the numerator is scaled by A and the
    // denominator by 1 / A. At +12 dB, A is about 1.995 and the centre reaches A * A = 3.98, which
    // is 12 dB again. A gain of 0 makes both sides equal and the response flat.
    const float A = std::pow(10.0f, static_cast<float>(gain_db) / 40.0f);
    const float w0 = static_cast<float>(EQ_TWO_PI) * static_cast<float>(freq) / 48000.0f;
    const float alpha = std::sin(w0) / (2.0f * static_cast<float>(q));
    const float cw = std::cos(w0);
    const float a0 = 1.0f + alpha / A;
    const float b0 = (1.0f + alpha * A) / a0, b1 = (-2.0f * cw) / a0, b2 = (1.0f - alpha * A) / a0;
    const float a1 = (-2.0f * cw) / a0, a2 = (1.0f - alpha / A) / a0;
    for (size_t j = 0; j < cols.size(); ++j) {
        const float c = static_cast<float>(cols[j].cos_w), s = static_cast<float>(cols[j].sin_w);
        const float c2 = 2.0f * c * c - 1.0f, s2 = 2.0f * s * c;
        const float nr = b0 + b1 * c + b2 * c2, ni = -(b1 * s + b2 * s2);
        const float dr = 1.0f + a1 * c + a2 * c2, di = -(a1 * s + a2 * s2);
        const float mag = std::sqrt((nr * nr + ni * ni) / (dr * dr + di * di));
        out[j] = clamp_hundredths(100.0f * 20.0f * std::log10(mag));
    }
}

// Returns the number of sections, 0 for a flat code or -1 for an unknown one; q_out is written
// only in the first case and needs room for EQ_MAX_SECTIONS values. Code 21, for example, clears
// to row 20 and takes its two lp values.
int eq_pass_sections(int code, double* q_out) {
    if (flat_code(code)) return 0;
    const bool lp = code & 1;
    const int hp_code = code & ~1;
    for (const PassRow& r : kRows) {
        if (r.hp_code != hp_code) continue;
        for (int i = 0; i < r.count; ++i) q_out[i] = lp ? r.lp[i] : r.hp[i];
        return r.count;
    }
    return -1;
}

bool eq_pass_response(const std::vector<EqColumn>& cols, int kind, double freq, int code, int16_t* out) {
    const size_t n = cols.size();
    // Being off wins over the code: the lookup is skipped, so even an unknown code then gives
    // zeros and true.
    const bool off = (kind == 0 && freq <= 19.6) || (kind == 1 && freq >= 20001.0);
    double q[EQ_MAX_SECTIONS];
    const int count = off ? 0 : eq_pass_sections(code, q);
    // The output is left untouched for an unknown code.
    if (count < 0) return false;
    if (count == 0) {
        for (size_t j = 0; j < n; ++j) out[j] = 0;
        return true;
    }
    // The shape follows the code alone, while kind serves only the off test, so the two must
    // agree.
    const bool lp = code & 1;  // even codes are high-pass, odd ones low-pass
    const double w0 = EQ_TWO_PI * freq / EQ_SAMPLE_RATE;
    const double sw = std::sin(w0), cw = std::cos(w0);
    struct Biquad { double b0, b1, b2, a1, a2; } sec[EQ_MAX_SECTIONS];
    for (int k = 0; k < count; ++k) {
        // An exact comparison works because the marker is the literal 0.0 copied from the table.
        // It also keeps zero away from the division by q below.
        if (q[k] == 0.0) {
            // K is the pole of the first-order section. At w0 = pi / 2, K is 0 and b0 is 0.5,
            // which gives about -3.01 dB at the corner.
            const double K = cw / (1 + sw);
            const double b0 = lp ? (1 - K) / 2 : (1 + K) / 2;
            sec[k] = {b0, lp ? b0 : -b0, 0, -K, 0};
        } else {
            // At the corner frequency the magnitude of such a section equals its q. Code 24 has
            // two sections of about 0.7071, each -3.01 dB, so the cascade gives about -602 there.
            const double alpha = sw / (2 * q[k]);
            const double a0 = 1 + alpha;
            const double b0 = (lp ? (1 - cw) / 2 : (1 + cw) / 2) / a0;
            const double b1 = (lp ? (1 - cw) : -(1 + cw)) / a0;
            sec[k] = {b0, b1, b0, (-2 * cw) / a0, (1 - alpha) / a0};
        }
    }
    for (size_t j = 0; j < n; ++j) {
        double sum = 0;
        // Sections in series multiply, so their dB values add. Rounding happens once, after the
        // sum.
        for (int k = 0; k < count; ++k) sum += section_db(sec[k].b0, sec[k].b1, sec[k].b2, sec[k].a1, sec[k].a2, cols[j]);
        out[j] = clamp_hundredths(100.0 * sum);
    }
    return true;
}

// Counts pixels up from min_db: 600 on a scale of -12 to 12 with h = 120 gives 90. Values off the
// scale are not cut to the plot: -2400 gives -60. The limits only make the result fit an int16_t,
// and min_db and max_db must differ.
int eq_height_of(int32_t hundredths, double min_db, double max_db, int h) {
    const double v = std::round((hundredths / 100.0 - min_db) / (max_db - min_db) * h);
    if (v < -32768) return -32768;
    if (v > 32767) return 32767;
    return static_cast<int>(v);
}
