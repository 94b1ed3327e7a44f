// DCA page (page 9): the eight DCAs with their ON switches and members, and
// a fader panel with one strip per DCA; PARAM/FADER switch between them.
#pragma once
#include <QWidget>
#include <cstdint>

#include "param/param_types.h"

class Button;
class MiniStrip;

inline constexpr int EDIT_DCA_REFRESH_MS = 50;
inline constexpr int EDIT_DCA_MEMBERS = 51;  // 32 inputs, DIGI, FX1-4, AUX1-14

void edit_dca_create(QWidget* page, int type);
void edit_dca_enter(QWidget* page);
void edit_dca_set_argument(QWidget* page, int32_t dca);
void edit_dca_param_changed(QWidget* page, ParamId id, uint16_t value, int flag);
void edit_dca_name_changed(QWidget* page, int slot, const char* text);

// The open DCA (0 before the first open).
int edit_dca_current();

// Test access.
Button* edit_dca_button(int dca);
Button* edit_dca_on(int dca);
Button* edit_dca_member(int index);  // 0..50 in the order above
Button* edit_dca_clear();
Button* edit_dca_param_toggle();
Button* edit_dca_fader_toggle();
MiniStrip* edit_dca_strip(int dca);
bool edit_dca_faders_shown();
void edit_dca_refresh_now();  // runs a pending refresh at once
void edit_dca_rename_done(int dca, const char* text);
