// Debug start dialog: serial port, baud rate and the nine debug flags, set
// before the interface starts. Needs a QApplication.
#pragma once
#include <QDialog>

// 1 when confirmed (settings stored in run_settings()), 0 when cancelled or closed.
int debug_start_dialog();
// Builds the dialog without running it (tests drive its controls).
QDialog* debug_dialog_build();
