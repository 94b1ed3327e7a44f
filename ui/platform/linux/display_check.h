// Start-up without a display: Qt aborts the process (exit 134) when it finds
// no window system; the program says in one line what to use instead.
#pragma once

inline constexpr int DISPLAY_CHECK_EXIT = 1;

// False (after printing that line) when no display is set and no Qt platform
// was chosen (-platform, QT_QPA_PLATFORM).
bool display_check(int argc, char** argv, const char* program);
// While on: a display that is set but cannot be reached gives the same line
// and exit code instead of Qt's abort. Switched on just before the
// QApplication is made and off right after.
void display_guard(bool on, const char* program);
