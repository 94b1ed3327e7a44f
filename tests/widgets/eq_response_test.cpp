// EQ band responses against an independent double-precision evaluation of
// the same biquads (complex arithmetic on unnormalised coefficients).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "widgets/eq_response.h"

namespace {

using cd = std::complex<double>;
// This is two pi rounded to single precision, slightly above the double value. The column table
// has to use the same constant: with the double one, sine and cosine would differ by nearly 1e-7
// near the top, far beyond the 1e-12 allowed below.
constexpr double kTwoPi = 6.2831854820251465;

// Coefficients of one section as the design formulas give them. a0 is not divided out, since bq_db
// evaluates numerator and denominator separately.
struct Bq {
    double b0, b1, b2, a0, a1, a2;
};

// Evaluates the section on the unit circle at f for a 48 kHz sample rate and returns the magnitude
// in dB. z1 is the delay of one sample.
double bq_db(const Bq& q, double f) {
    const cd z1 = std::exp(cd(0, -kTwoPi * f / 48000.0));
    const cd h = (q.b0 + q.b1 * z1 + q.b2 * z1 * z1) / (q.a0 + q.a1 * z1 + q.a2 * z1 * z1);
    return 20.0 * std::log10(std::abs(h));
}

Bq peaking(double f0, double gain, double q) {
    // A is the square root of the linear gain, hence 40 and not 20. At f0 the section gives A * A:
    // for 12 dB, A is about 1.995 and the ratio about 3.98.
    const double A = std::pow(10.0, gain / 40.0), w = kTwoPi * f0 / 48000.0, al = std::sin(w) / (2 * q);
    return {1 + al * A, -2 * std::cos(w), 1 - al * A, 1 + al / A, -2 * std::cos(w), 1 - al / A};
}

// One pole at K, with b2 and a2 left at zero so that bq_db can take it like a biquad. g gives the
// low-pass unit gain at 0 Hz and the high-pass unit gain at 24 kHz.
Bq first_order(double f0, bool lp) {
    const double w = kTwoPi * f0 / 48000.0, K = std::cos(w) / (1 + std::sin(w));
    const double g = lp ? (1 - K) / 2 : (1 + K) / 2;
    return {g, lp ? g : -g, 0, 1, -K, 0};
}

// q must not be zero, because it is a divisor. The cascade test sends its zero entries to
// first_order instead.
Bq second_order(double f0, double q, bool lp) {
    const double w = kTwoPi * f0 / 48000.0, c = std::cos(w), al = std::sin(w) / (2 * q);
    if (lp) return {(1 - c) / 2, 1 - c, (1 - c) / 2, 1 + al, -2 * c, 1 - al};
    return {(1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + al, -2 * c, 1 - al};
}

// Column 0 is 14 Hz, and 24 kHz would be column w, one past the last. Halfway, j = 150 of 300, is
// the geometric mean, about 580 Hz.
double column_freq(int j, int w) { return 14.0 * std::pow(24000.0 / 14.0, static_cast<double>(j) / w); }

int hundredths(double db) {
    // The limit is applied before the conversion to int, matching the lowest value a response may
    // hold: -400 dB would be -40000 and becomes -32767.
    double r = std::round(100.0 * db);
    return static_cast<int>(r < -32767 ? -32767 : r);
}

constexpr int kW = 300;
// Both ends, the middle and some columns between. The indexes must stay below kW, as they are used
// on the tables directly.
const int kProbe[] = {0, 1, 37, 90, 150, 151, 222, 260, 299};

std::vector<EqColumn> columns() {
    std::vector<EqColumn> c;
    eq_columns_build(c, kW);
    return c;
}

TEST(EqResponse, ColumnTableIsLogarithmic) {
    const auto c = columns();
    ASSERT_EQ(c.size(), static_cast<size_t>(kW));
    EXPECT_DOUBLE_EQ(c[0].freq, 14.0);
    for (int j : kProbe) {
        EXPECT_NEAR(c[j].freq, column_freq(j, kW), 1e-9 * c[j].freq);
        EXPECT_NEAR(c[j].sin_w, std::sin(kTwoPi * c[j].freq / 48000.0), 1e-12);
        EXPECT_NEAR(c[j].cos_w, std::cos(kTwoPi * c[j].freq / 48000.0), 1e-12);
    }
}

struct BellCase {
    double f, gain, q;
    int tolerance;  // hundredths; single precision loses digits near 0 Hz
};

TEST(EqResponse, BellMatchesDoublePrecisionPeaking) {
    const auto c = columns();
    // The tolerance is in hundredths of a dB: 0.02 dB in general and 0.15 dB for the bell at 19.7
    // Hz.
    const BellCase cases[] = {{1000, 12, 1, 2}, {50, -12, 0.6, 2}, {4472, 6.5, 28.076, 2}, {19.7, 3, 1, 15}, {20000, -7.3, 2.5, 2}};
    std::vector<int16_t> out(kW);
    for (const BellCase& b : cases) {
        eq_bell_response(c, b.f, b.gain, b.q, out.data());
        const Bq q = peaking(b.f, b.gain, b.q);
        for (int j : kProbe) {
            EXPECT_NEAR(out[j], hundredths(bq_db(q, column_freq(j, kW))), b.tolerance) << b.f << " Hz column " << j;
        }
    }
}

TEST(EqResponse, BellPeaksAtItsGain) {
    // A table of one column placed exactly on the centre frequency, which a regular table need not
    // hit. One value is written per column, so a single int16_t is enough for the output.
    std::vector<EqColumn> c(1);
    c[0] = {1000.0, std::sin(kTwoPi * 1000 / 48000), std::cos(kTwoPi * 1000 / 48000)};
    int16_t v = 0;
    eq_bell_response(c, 1000, 12, 1, &v);
    EXPECT_NEAR(v, 1200, 1);
    // At 0 dB, A is 1 and numerator equals denominator, so the result must be exactly zero.
    eq_bell_response(c, 1000, 0, 1, &v);
    EXPECT_EQ(v, 0);
}

// One filter and the sections it should consist of. The low bit of code agrees with kind: even for
// high-pass, odd for low-pass.
struct PassCase {
    int kind;  // 0 high-pass, 1 low-pass
    int code;
    double f;
    std::vector<double> q;  // 0 = first-order section
};

TEST(EqResponse, PassFiltersMatchTheirCascades) {
    const auto c = columns();
    const PassCase cases[] = {
        {0, 8, 100, {0.707106544800711}},
        {1, 9, 8000, {0.7071446287005226}},
        {0, 12, 250, {0, 0}},
        {1, 17, 3000, {0, 0.5774155654292669}},
        {0, 20, 80, {1.3065644940070889, 0.5411964065845227}},
        {1, 21, 12000, {1.3067514717803075, 0.5411366136198881}},
        {0, 26, 500, {0.5097956299341924, 0.6013447988467182, 0.8999759830684372, 2.5629186436560953}},
        {1, 31, 2000, {1.3067514717803075, 0.5411366136198881, 1.3067514717803075, 0.5411366136198881}},
        {0, 46, 120, {0, 1.6180339888271817, 0.6180339887902606}},
        {1, 57, 5000, {0, 0, 0.9997589510477013, 0.9997589510477013}},
        {0, 62, 60, {0, 0.9999992045996837, 1.3065644940070889, 0.5411964065845227}},
        {1, 41, 1000, {0}},
    };
    std::vector<int16_t> out(kW);
    for (const PassCase& pc : cases) {
        // Stops on failure, because out would still hold the previous filter's values.
        ASSERT_TRUE(eq_pass_response(c, pc.kind, pc.f, pc.code, out.data())) << "code " << pc.code;
        for (int j : kProbe) {
            const double f = column_freq(j, kW);
            double sum = 0;
            // Sections in series multiply, so their dB values add up. Rounding happens once, after
            // the sum.
            for (double q : pc.q) sum += bq_db(q == 0 ? first_order(pc.f, pc.code & 1) : second_order(pc.f, q, pc.code & 1), f);
            EXPECT_NEAR(out[j], hundredths(sum), 1) << "code " << pc.code << " column " << j;
        }
    }
}

TEST(EqResponse, SectionTableUsesTheSideSpecificQ) {
    double q[EQ_MAX_SECTIONS];
    ASSERT_EQ(eq_pass_sections(8, q), 1);
    EXPECT_EQ(q[0], 0.707106544800711);
    ASSERT_EQ(eq_pass_sections(9, q), 1);
    EXPECT_EQ(q[0], 0.7071446287005226);
    ASSERT_EQ(eq_pass_sections(58, q), 4);
    EXPECT_EQ(q[0], 0.0);
    EXPECT_EQ(q[3], 0.5549581321144866);
    ASSERT_EQ(eq_pass_sections(59, q), 4);
    EXPECT_EQ(q[1], 2.246979603823764);
    // Three outcomes are told apart: a positive count of sections, 0 for a known code with a flat
    // response, and -1 for an unknown code.
    EXPECT_EQ(eq_pass_sections(33, q), 0);
    EXPECT_EQ(eq_pass_sections(66, q), 0);
    EXPECT_EQ(eq_pass_sections(7, q), -1);
    EXPECT_EQ(eq_pass_sections(34, q), -1);
    EXPECT_EQ(eq_pass_sections(70, q), -1);
}

TEST(EqResponse, OffBandsAndFlatCodesAreZero) {
    const auto c = columns();
    // Filled with 123 first, so that zeros show the function wrote them.
    std::vector<int16_t> out(kW, 123);
    ASSERT_TRUE(eq_pass_response(c, 0, 19.6, 26, out.data()));
    for (int16_t v : out) EXPECT_EQ(v, 0);
    out.assign(kW, 123);
    ASSERT_TRUE(eq_pass_response(c, 1, 20001, 27, out.data()));
    for (int16_t v : out) EXPECT_EQ(v, 0);
    out.assign(kW, 123);
    ASSERT_TRUE(eq_pass_response(c, 0, 1000, 36, out.data()));
    for (int16_t v : out) EXPECT_EQ(v, 0);
    // Just inside the limits the bands are live.
    ASSERT_TRUE(eq_pass_response(c, 0, 19.7, 26, out.data()));
    EXPECT_LT(out[0], -100);
    ASSERT_TRUE(eq_pass_response(c, 1, 20000, 27, out.data()));
    EXPECT_LT(out[kW - 1], -100);
}

TEST(EqResponse, UnknownCodeLeavesTheValues) {
    const auto c = columns();
    std::vector<int16_t> out(kW, 77);
    // A refused code must leave the caller's buffer as it was, for either kind.
    EXPECT_FALSE(eq_pass_response(c, 0, 1000, 7, out.data()));
    EXPECT_FALSE(eq_pass_response(c, 1, 1000, 99, out.data()));
    for (int16_t v : out) EXPECT_EQ(v, 77);
}

TEST(EqResponse, DeepStopBandStopsAtTheFloor) {
    const auto c = columns();
    std::vector<int16_t> out(kW);
    ASSERT_TRUE(eq_pass_response(c, 0, 20000, 26, out.data()));  // 48 dB high-pass at the top
    // 14 Hz is more than ten octaves below the corner. At 48 dB per octave that is over 480 dB, or
    // below -48000 hundredths, which int16_t cannot hold.
    EXPECT_EQ(out[0], EQ_RESPONSE_FLOOR);
    for (int16_t v : out) EXPECT_GE(v, EQ_RESPONSE_FLOOR);
    ASSERT_TRUE(eq_pass_response(c, 1, 19.7, 31, out.data()));  // 48 dB low-pass at the bottom
    EXPECT_EQ(out[kW - 1], EQ_RESPONSE_FLOOR);
}

TEST(EqResponse, HeightsFollowTheGainRange) {
    EXPECT_EQ(eq_height_of(0, -12, 12, 100), 50);
    EXPECT_EQ(eq_height_of(1200, -12, 12, 100), 100);
    EXPECT_EQ(eq_height_of(-1200, -12, 12, 100), 0);
    // Heights are not limited to the plot: -24 dB is 12 dB under the range, so it lands at -50.
    EXPECT_EQ(eq_height_of(-2400, -12, 12, 100), -50);
    EXPECT_EQ(eq_height_of(18, -12, 12, 100), 51);  // 50.75 rounds up
    // Four bands at the floor in a very tall plot reach the lower limit of the result, the
    // smallest int16_t.
    EXPECT_EQ(eq_height_of(EQ_RESPONSE_FLOOR * 4, -12, 12, 100000), -32768);
}

}  // namespace
