// Magnitude responses of the equaliser's bands on a logarithmic column grid
// (14 Hz .. 24 kHz at 48 kHz), in hundredths of a dB. No Qt here.
#pragma once
#include <cstdint>
#include <vector>

inline constexpr double EQ_SAMPLE_RATE = 48000.0;
inline constexpr double EQ_TWO_PI = 6.2831854820251465;  // 2*pi in single precision
inline constexpr double EQ_LN_FMIN = 2.6390573296152584;  // ln 14
inline constexpr double EQ_LN_FMAX = 10.085809109330082;  // ln 24000
inline constexpr int EQ_RESPONSE_FLOOR = -32767;

struct EqColumn {
    double freq;
    double sin_w;
    double cos_w;
};

// Column j of w: f = exp(ln 14 + j/w * (ln 24000 - ln 14)).
void eq_columns_build(std::vector<EqColumn>& cols, int w);

// One peaking bell (single precision). out has cols.size() entries.
void eq_bell_response(const std::vector<EqColumn>& cols, double freq, double gain_db, double q, int16_t* out);

// A pass band: kind 0 high-pass, 1 low-pass. Writes zeros when the band is
// off (high-pass at or below 19.6 Hz, low-pass at or above 20001 Hz) or the
// code is flat; returns false and leaves out untouched for an unknown code.
bool eq_pass_response(const std::vector<EqColumn>& cols, int kind, double freq, int code, int16_t* out);

// Sections of a pass-filter code: Q values, 0 for a first-order section.
// Returns the count (0 for a flat code), or -1 for an unknown code.
inline constexpr int EQ_MAX_SECTIONS = 4;
int eq_pass_sections(int code, double* q_out);

// Height in pixels of a response in hundredths of a dB on a plot of height h.
int eq_height_of(int32_t hundredths, double min_db, double max_db, int h);
