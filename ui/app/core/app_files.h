// Where the program keeps its own files (settings, window geometry, phone
// settings, play list). A working directory that holds nativecfg.ini is a
// portable set-up: every file stays there, as always. Otherwise settings go
// to $XDG_CONFIG_HOME/quvar32 (~/.config/quvar32) and what can be made again
// to $XDG_CACHE_HOME/quvar32 (~/.cache/quvar32), so that a program started
// from the desktop menu writes nothing into the home folder itself.
#pragma once
#include <string>

enum AppFileKind {
    APP_FILE_CONFIG,  // settings the user made
    APP_FILE_CACHE,   // what the program can rebuild
};

// Decides once where the files live (reads the working directory and the
// environment).
void app_files_init();
// Creates the two folders (the last part mode 0700) when they are missing,
// before anything is written there. False when one cannot be made.
bool app_files_prepare();
// Before app_files_init, and in portable use: the name itself (working
// directory); else the file's path in its folder.
std::string app_file_path(const char* name, AppFileKind kind);
bool app_files_portable();
std::string app_files_dir(AppFileKind kind);  // "" in portable use
// Tests: forget the decision (back to the working directory).
void app_files_reset();
