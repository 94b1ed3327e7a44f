// Input channel edit page (page 6): CH1-CH32 and the digital pair DIGI
// (instance 32, acting with 33) in the editor frame: gain, delay, 48 V with
// its confirmation, phase, HI-Z, pan, EQ/gate/compressor, sends, LINK and
// the L/R chooser of the pair's AUX sends.
#pragma once
#include <QString>
#include <QWidget>
#include <cstdint>

#include "param/param_types.h"

class Button;
class CompPanel;
class EditFrame;
class EditThumb;
class EqPanel;
class GatePanel;
class InputChannelPanel;
class PanIndicator;
class ParamTile;
class PressWidget;

inline constexpr int EDIT_INPUT_DIGI = 32;

void edit_input_create(QWidget* page, int type);
void edit_input_leave(QWidget* page);
void edit_input_set_argument(QWidget* page, int32_t instance);
void edit_input_panel_key(QWidget* page, uint16_t key);
void edit_input_panel_encoder(QWidget* page, int encoder, int delta);
void edit_input_param_changed(QWidget* page, ParamId id, uint16_t value, int flag);
void edit_input_name_changed(QWidget* page, int slot, const char* text);

// For the control panel and other pages.
int edit_input_current_instance();
bool edit_input_jump(int param_number);
// Shows the channel panel (the EQ panel on the pair) with the fader on the level.
void edit_input_select_input();

// Test access.
EditFrame* edit_input_frame();
ParamTile* edit_input_gain();
ParamTile* edit_input_delay();
Button* edit_input_phantom();
Button* edit_input_hiz();
EditThumb* edit_input_phase();
bool edit_input_phase_negative();
PressWidget* edit_input_pan();
PanIndicator* edit_input_pan_indicator();
EditThumb* edit_input_eq_thumb();
EditThumb* edit_input_gate_thumb();
EditThumb* edit_input_comp_thumb();
EqPanel* edit_input_eq_panel();
GatePanel* edit_input_gate_panel();
CompPanel* edit_input_comp_panel();
int edit_input_eq_index();
int edit_input_channel_index();
InputChannelPanel* edit_input_channel_panel();
int edit_input_gate_index();
int edit_input_comp_index();
int edit_input_confirm_index();
Button* edit_input_confirm_yes();
Button* edit_input_confirm_no();
Button* edit_input_link();
Button* edit_input_lr(int side);  // 0 L, 1 R
// Caption shown on an AUX send tile (the pair's L/R mode), empty elsewhere.
QString edit_input_send_caption(int number);
