// Default parameter values and the default-preset file preset.bin.
#pragma once
#include <cstddef>
#include <cstdint>

#include "param/param_types.h"

inline constexpr int PRESET_BLOCK_BYTES = 16384;
inline constexpr int PRESET_BLOCK_COUNT = 12;
inline constexpr int PRESET_FILE_BYTES = PRESET_BLOCK_BYTES * PRESET_BLOCK_COUNT;  // 0x30000
inline constexpr int PRESET_VALUES_BYTES = PARAM_COUNT * 2;                        // 11484
inline constexpr int PRESET_CRC_OFFSET = PRESET_BLOCK_BYTES - 2;                   // 16382

// Fills out[0..5741] with the defaults.
void defaults_build(uint16_t* out);

// One preset.bin block: the defaults little-endian, zeros, CRC-16/MODBUS of
// bytes 0..16381 low byte first.
void preset_block_build(const uint16_t* defaults, uint8_t* block);

// Path of `name` in the temporary directory ($TMPDIR, else /tmp); -1 when it
// does not fit in 260 characters or in `size`.
int preset_file_path(const char* name, char* out, size_t size);

// Makes sure the file holds the current defaults: compares block by block and
// rewrites it when missing, of another size or different. 0 when the file is
// current afterwards, -1 when it could not be written.
int preset_file_ensure(const char* name);

// ---- data of the program (defaults_data.cpp) ----

// A run of parameter numbers of one block that share a default.
struct ParamDefaultRun {
    uint8_t first;
    uint8_t last;
    uint16_t value;
};
// A run of global identifiers; value_step adds step x (id - first).
struct IdDefaultRun {
    uint16_t first;
    uint16_t last;
    uint16_t value;
    uint16_t value_step;
};
struct DefaultRuns {
    const ParamDefaultRun* rows;
    int count;
};
struct IdDefaultRuns {
    const IdDefaultRun* rows;
    int count;
};
DefaultRuns defaults_input_runs();
DefaultRuns defaults_bus_runs();
DefaultRuns defaults_fx_runs();
IdDefaultRuns defaults_global_runs();
// Highest identifier the defaults list names.
inline constexpr ParamId DEFAULTS_LIST_LAST = 4937;

// Per-type memory seeds of the FX returns: 16 records of five words.
inline constexpr int FX_RECORD_COUNT = 16;
inline constexpr int FX_RECORD_WORDS = 5;
using FxRecordTable = uint16_t[FX_RECORD_COUNT][FX_RECORD_WORDS];
const FxRecordTable& defaults_fx_records_a();
const FxRecordTable& defaults_fx_records_b();
