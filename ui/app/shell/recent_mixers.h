// The mixer addresses last connected to from the device list, most recent
// first, kept in a small text file (one dotted IPv4 address a line).
#pragma once
#include <string>
#include <vector>

inline constexpr int RECENT_MIXERS_MAX = 5;
inline constexpr const char* RECENT_MIXERS_FILE = "recent-mixers.txt";

// Where the list is kept: RECENT_MIXERS_FILE in the working directory unless
// set (the program puts it beside its settings). Null: the default again.
const char* recent_mixers_path();
void recent_mixers_set_path(const char* path);

// The addresses of the file: lines that are not a dotted IPv4 address, and
// repeats, are skipped; at most RECENT_MIXERS_MAX. A missing file, or one
// that is not a regular file of at most 4 KB, gives none.
std::vector<std::string> recent_mixers_load();
// Puts address first (once), keeps RECENT_MIXERS_MAX and writes the file
// whole (temporary file and rename). False when it could not be written.
bool recent_mixers_add(const char* address);
