// nativecfg.ini in the working directory, section [app]: LANG and DEBUG.
#pragma once

inline constexpr int SETTINGS_VALUE_MAX = 11;  // characters kept of a value

// Reads key of section [app] into buf (at most size - 1 characters, always
// terminated). A missing file, section or key gives "". Returns the length.
int settings_read(const char* key, char* buf, int size);
// Sets key of section [app], keeping the rest of the file. 0 or -1.
int settings_write(const char* key, const char* value);

// LANG, "en" when missing or empty; buf holds up to SETTINGS_VALUE_MAX chars.
void settings_lang(char* buf, int size);
int settings_write_lang(const char* lang);
// Debug mode only for DEBUG=yes exactly.
bool settings_debug_mode();

// The file's path; "./nativecfg.ini" unless changed (tests). Null restores it.
void settings_set_path(const char* path);
const char* settings_path();
