// The window's side of offline show preparation: opening a show (the link
// goes to the built-in virtual mixer), the "OFFLINE: name" caption with its
// unsaved mark, Save, Save as, Ctrl+S, the question before an unsaved show
// is closed, the autosave copy and its recovery. The show itself and the
// virtual mixer live in show/offline (no Qt).
#pragma once
#include <QString>

class QFileDialog;
#include <QWidget>
#include <cstdint>
#include <string>

// Opens the show at path (fresh: a new show there, an existing file is not
// read) and points the link at its mixer; an autosave copy beside it is
// offered back. False with the reason, and nothing changes, when the file
// is refused.
bool offline_show_open(const char* path, bool fresh, std::string* error);
// Stops the show's mixer and gives the link back to a real mixer (the link
// has no peer then). The autosave copy goes unless the show is unsaved.
void offline_show_close();
bool offline_show_active();
// "OFFLINE: name", with " *" while the show is unsaved; empty when no
// show is open.
QString offline_show_caption();
bool offline_show_unsaved();  // as of the last check
// Checks for unsaved changes and writes the autosave copy when a minute has
// passed (now_ms on the program's clock); a timer calls it with clock_ms().
void offline_show_poll(uint32_t now_ms);

// Save (Ctrl+S) and Save as (the file dialog; offline_show_save_as with a
// path is what its choice does). A failure is shown in a red message.
bool offline_show_save();
void offline_show_save_as_dialog();
bool offline_show_save_as(const char* path);
// New show / Open show of the device list: a file dialog, then
// offline_show_open (asking first when the open show is unsaved).
void offline_show_new_dialog();
void offline_show_open_dialog();
// The program's file dialog for show files (not yet shown), over the window,
// offering the show last opened or saved.
QFileDialog* show_file_dialog(bool save, const char* title);
const char* offline_show_last_path();

// Before anything closes the open show (quit, another show, a real mixer):
// runs then() at once when nothing is unsaved, else asks "Save / Discard /
// Cancel" and runs it after Save or Discard. True when then() ran already.
bool offline_show_leave(void (*then)());

// The question on screen (unsaved changes or the autosave copy), for tests.
QWidget* offline_prompt_widget();
QString offline_prompt_title();
// Its buttons by caption as shown ("SAVE", "DISCARD", "CANCEL", "RECOVER").
QWidget* offline_prompt_button(const char* caption);

// The device list's "Offline" entry.
void offline_show_install();

// Drops everything of this module (tests).
void offline_show_reset_for_tests();
