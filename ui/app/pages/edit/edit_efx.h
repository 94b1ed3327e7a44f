// FX return page (page 7): FX1-FX4 in the editor frame, with the effect
// panel (16 type buttons, PARAM1 and PARAM2), the EQ panel and the sends.
#pragma once
#include <QWidget>
#include <cstdint>

#include "param/param_types.h"

class Button;
class EditFrame;
class EqPanel;
class ParamTile;

inline constexpr int EDIT_EFX_TYPES = 16;

void edit_efx_create(QWidget* page, int type);
void edit_efx_leave(QWidget* page);
void edit_efx_set_argument(QWidget* page, int32_t instance);
void edit_efx_panel_encoder(QWidget* page, int encoder, int delta);
void edit_efx_param_changed(QWidget* page, ParamId id, uint16_t value, int flag);
void edit_efx_name_changed(QWidget* page, int slot, const char* text);

int edit_efx_current_instance();
bool edit_efx_jump(int param_number);

// Test access.
EditFrame* edit_efx_frame();
Button* edit_efx_type_button(int position);  // 1..16
Button* edit_efx_types_button();             // "EFFECT\nTYPES"
ParamTile* edit_efx_param1();
ParamTile* edit_efx_param2();
EqPanel* edit_efx_eq_panel();
int edit_efx_effect_index();
int edit_efx_eq_index();
