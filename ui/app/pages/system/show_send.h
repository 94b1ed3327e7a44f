// A whole show between the connected mixer and a show file, in the window:
// "Send show to mixer" reads the mixer's 16 scene memories, shows what the
// file would change (the mix and each scene, grouped, with counts), then
// writes only the differing values and names and imports only the differing
// scenes; "Fetch show from mixer" writes the mixer's mix and scenes into a
// show file. Both show a progress bar with CANCEL; a cancel waits for the
// scene in flight (a scene is committed by the mixer whole or not at all).
// The comparison is the command line's show-diff.
#pragma once
#include <QString>
#include <QWidget>
#include <string>

// After the file dialog: false (with a red message) when the file is refused
// or a transfer already runs.
bool show_send_start(const char* path);
bool show_fetch_start(const char* path);
// The file dialogs of the settings menu's entries.
void show_send_dialog();
void show_fetch_dialog();
bool show_job_running();
// The last job's outcome as shown to the user ("" while one runs).
QString show_job_result();

// Test access: the layer (progress or the preview), its title and text, its
// buttons ("CANCEL", "SEND"), and the progress in percent.
QWidget* show_job_layer();
QString show_job_title();
QString show_job_text();
QWidget* show_job_button(const char* caption);
int show_job_percent();
void show_job_reset_for_tests();
