// Undo and redo in the window: Ctrl+Z and Ctrl+Shift+Z (Ctrl+Y), the two
// header buttons that grey out when there is nothing to undo or redo, the
// press-to-release gesture that makes a drag one step, and the toast of a
// skipped step.
#pragma once
#include <QWidget>

// Hooks of the undo history; the gesture and shortcut filter on the application.
void undo_ui_install();
// Two small buttons side by side; any number of headers may hold a pair.
QWidget* undo_buttons_create(QWidget* parent);
// The undo (0) or redo (1) button of a pair, and the pairs that exist (tests).
QWidget* undo_buttons_button(QWidget* pair, int which);
QWidget* undo_buttons_pair(int index);
// Refreshes every pair (called when the history changes).
void undo_buttons_refresh();
