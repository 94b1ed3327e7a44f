// Scene file: one scene memory as compact JSON, scrambled byte by byte with
// the scene scramble table. Building, checking and reading the text; the
// dialogs and the transfers with the mixer live elsewhere.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/datacenter.h"

struct cJSON;

inline constexpr int SCENE_SCRAMBLE_BYTES = 128;
inline constexpr int SCENE_RECORD_CHARS = 8;                          // "%04X%04X"
inline constexpr int SCENE_DATA_CHARS = PARAM_COUNT * SCENE_RECORD_CHARS;  // 45936
inline constexpr ParamId SCENE_CRC_ID = PARAM_ID_LAST;                // data[5741] is the checksum
inline constexpr size_t SCENE_FILE_MAX_BYTES = 1u << 20;             // larger files are refused
inline constexpr int SCENE_HEADER_TEXT_MAX = 15;                      // "code" + "type"

// Every exported file depends on these 128 values: never change them.
extern const uint8_t kSceneScrambleTable[SCENE_SCRAMBLE_BYTES];

// Byte i becomes byte i ^ table[i % 128]; the same call restores the text.
void scene_scramble(uint8_t* bytes, size_t n);

// CRC-16/MODBUS of data[0..5740] taken low byte first (11482 bytes).
uint16_t scene_data_crc(const SceneBuffer& b);
// Sets data[5741] to that checksum (before a file is written or the mixer is).
void scene_buffer_seal(SceneBuffer& b);
void scene_buffer_clear(SceneBuffer& b);

// Header checksum: CRC of the "code" text followed by the "type" text.
uint16_t scene_header_magic(const char* code, const char* type);

// The compact JSON text of the buffer (sealed by the caller) exported from
// scene number scene; empty when it cannot be built.
std::string scene_file_json(const SceneBuffer& b, int scene);
// Names as a JSON array of strings (scene, show and dump files): each one
// valid UTF-8 and at most 31 bytes, whatever bytes the mixer sent.
cJSON* scene_names_json(const char (*texts)[NAME_BYTES], int count);

enum SceneImportResult {
    SCENE_IMPORT_OK = 0,
    SCENE_IMPORT_NOT_JSON,      // "WRONG SCENE FILE!"
    SCENE_IMPORT_FAIL,          // "IMPORT FAIL!"
    SCENE_IMPORT_WRONG_DEVICE,  // "WRONG DEVICE CODE!"
};

// The "data" text of a scene: 5742 records "%04X%04X" of ParamId and value.
std::string scene_records_text(const SceneBuffer& b);
// Reads such a text into b->data; false unless it is exactly the whole table.
bool scene_records_parse(const char* data, SceneBuffer* b);

// Checks an unscrambled file text and reads it into *out. *out is only
// written when the result is SCENE_IMPORT_OK; data[5741] of the file must be
// the checksum of the values read.
SceneImportResult scene_file_parse(const char* text, SceneBuffer* out);
// The toast of a failed check and its duration; null for SCENE_IMPORT_OK.
const char* scene_import_message(SceneImportResult r, uint32_t* duration_ms);

// Hexadecimal number with an optional "0x" and nothing else around it, at
// most max; false for anything else ("0x127" is not a device type).
bool scene_hex_parse(const char* text, uint32_t max, uint32_t* out);
