// Show file: a whole show in one JSON text (built and read with cJSON) -
// the current mix (every value, the 60 names, the 16 scene names) and the
// 16 scene memories, each in the scene file's layout, with the format
// version, the device code and type and a checksum over the content.
// Reading and writing only; the transfers with the mixer live elsewhere.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "protocol/datacenter.h"

inline constexpr const char* SHOW_FORMAT = "quvar32-show";
// 1: no show name. 2: "name" added. Older versions are read, newer refused.
inline constexpr int SHOW_VERSION = 2;
inline constexpr size_t SHOW_FILE_MAX_BYTES = 4u << 20;  // a full show is about 1.1 MB
inline constexpr int SHOW_NAME_BYTES = 64;               // 63 bytes of UTF-8 and a zero

struct ShowMix {
    uint16_t values[PARAM_COUNT];
    char names[NAME_SLOT_COUNT][NAME_BYTES];
    char scene_names[SCENE_COUNT][NAME_BYTES];
};

struct Show {
    char name[SHOW_NAME_BYTES];
    ShowMix mix;
    SceneBuffer scenes[SCENE_COUNT];  // scene n at [n - 1], each sealed
};

// A zeroed show on the heap (about 230 kB).
std::unique_ptr<Show> show_new();

enum ShowReadResult {
    SHOW_OK = 0,
    SHOW_NOT_JSON,        // not a JSON object
    SHOW_NOT_A_SHOW,      // "format" missing or another kind of file
    SHOW_NEWER_VERSION,   // made by a newer program
    SHOW_WRONG_DEVICE,    // "code"/"type" of another mixer model
    SHOW_BAD_CONTENT,     // a member missing, of the wrong size, out of range, a name not UTF-8
    SHOW_BAD_CHECKSUM,    // the content does not match "checksum": damaged
};

// CRC-32 (IEEE, as zip) over the content in a fixed binary order: the show
// name, the mix values (low byte first), names and scene names (32 bytes
// each, zero-filled), then each scene's values, names and scene name.
uint32_t show_checksum(const Show& show);

// The formatted JSON text (scenes sealed first: their data[5741] is set).
std::string show_to_json(Show& show);

// Checks a file text and reads it into *out; *out is written only on
// SHOW_OK. *error gets one line saying what is wrong and where.
ShowReadResult show_from_json(const char* text, size_t len, Show* out, std::string* error);

// Reads and checks the file at path (at most SHOW_FILE_MAX_BYTES).
ShowReadResult show_read_file(const char* path, Show* out, std::string* error);

// Writes the bytes through a temporary file in the same folder that is
// flushed to the disk (fsync) and renamed over path, then syncs the folder:
// after a crash path holds either the old or the whole new file. False with
// a reason; then path is untouched and no temporary file is left.
bool show_write_atomic(const char* path, const std::string& bytes, std::string* error);

// show_to_json written with show_write_atomic.
bool show_write_file(const char* path, Show& show, std::string* error);
// A show's name when it has none: its file name without folder and extension.
std::string show_name_of_path(const std::string& path);
