// The dump file of the command line: every value, name and scene name of
// the mixer as one JSON object (built and read with cJSON).
#pragma once
#include <cstdint>
#include <string>

#include "param/param_types.h"

struct MixerImage {
    uint16_t values[PARAM_COUNT];
    char names[NAME_SLOT_COUNT][NAME_BYTES];
    char scene_names[SCENE_COUNT][NAME_BYTES];
};

// Formatted JSON text of the image.
std::string dump_to_json(const MixerImage& image);
// Reads a dump; false with a one-line reason in *error when the text is not
// a complete, valid dump of this mixer model (then *out is unspecified).
bool dump_from_json(const char* text, MixerImage* out, std::string* error);

// Whole file into *text (at most max_bytes); false with a reason.
bool file_read_all(const char* path, std::string* text, std::string* error, size_t max_bytes);
// Writes through a temporary file in the same folder and renames it, so an
// existing file is replaced only by a complete new one.
bool file_write_atomic(const char* path, const std::string& bytes, std::string* error);
