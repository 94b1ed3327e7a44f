// Native single-line text entry box shown over a label while the user edits
// a name, address or password. Enter confirms, Escape cancels.
#pragma once
#include <QLineEdit>

inline constexpr int ENTRY_TYPED_MAX = 31;  // characters that can be typed

bool entry_create();
// Places the box over (x, y, width, height) of the screen, sets the UTF-8
// text, selects it and gives it the keyboard focus.
void entry_show(int x, int y, int width, int height, const char* text);
// Copies the text as UTF-8: at most size - 1 bytes (whole characters) and a zero.
int entry_get(char* buf, int size);
void entry_hide();
// Masked typing; the box is emptied when it is hidden.
void entry_set_secret(bool on);
bool entry_visible();
void entry_set_handlers(void (*confirm)(), void (*cancel)());
QLineEdit* entry_widget();
