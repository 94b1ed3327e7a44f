// Bus edit page (page 8): AUX1-14, LEFT and RIGHT in the editor frame, with
// the EQ panel (7 bands), the compressor panel and the bank faders.
#pragma once
#include <QWidget>
#include <cstdint>

#include "param/param_types.h"

class CompPanel;
class EditFrame;
class EqPanel;
class EditThumb;
class EqCurve;
class DynamicsGraph;
class ParamTile;


void edit_output_create(QWidget* page, int type);
void edit_output_leave(QWidget* page);
void edit_output_set_argument(QWidget* page, int32_t instance);
void edit_output_panel_key(QWidget* page, uint16_t key);
void edit_output_panel_encoder(QWidget* page, int encoder, int delta);
void edit_output_param_changed(QWidget* page, ParamId id, uint16_t value, int flag);
void edit_output_name_changed(QWidget* page, int slot, const char* text);

// For the control panel.
int edit_output_current_instance();
bool edit_output_jump(int param_number);

// Test access.
EditFrame* edit_output_frame();
ParamTile* edit_output_delay();
EditThumb* edit_output_phase();
bool edit_output_phase_negative();
EditThumb* edit_output_eq_thumb();
EditThumb* edit_output_comp_thumb();
EqCurve* edit_output_eq_thumb_curve();
DynamicsGraph* edit_output_comp_thumb_graph();
EqPanel* edit_output_eq_panel();
CompPanel* edit_output_comp_panel();
int edit_output_eq_index();
int edit_output_comp_index();
