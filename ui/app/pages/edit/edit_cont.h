// Channel edit container (page 5): header with close, link state, the open
// channel's type and name, bank tabs with level bars and "MAIN", previous
// and next; a host with the input, bus, FX and DCA pages; the meter bridge
// in its bottom area.
#pragma once
#include <QString>
#include <cstdint>

#include "param/param_types.h"

class QWidget;
class ChannelSelector;
class TitleBars;

inline constexpr int EDIT_CONT_TABS = 6;  // five banks and "MAIN"
inline constexpr int EDIT_CONT_MAIN_TAB = 5;
inline constexpr int EDIT_NAV_COUNT = 61;

void edit_cont_create(QWidget* page, int type);
void edit_cont_enter(QWidget* page);
void edit_cont_leave(QWidget* page);
void edit_cont_set_argument(QWidget* page, int32_t slot);
void edit_cont_panel_key(QWidget* page, uint16_t key);
void edit_cont_panel_encoder(QWidget* page, int encoder, int delta);
void edit_cont_param_changed(QWidget* page, ParamId id, uint16_t value, int flag);
void edit_cont_name_changed(QWidget* page, int slot, const char* text);

// Link state image (connected or not).
void edit_cont_set_online(bool online);
// The header's name after a rename.
void edit_cont_header_refresh();
// The slot shown (-1 before the first open).
int edit_cont_slot();
// Navigation list: the slot after (dir 1) or before (dir -1) slot, wrapping.
int edit_nav_step(int slot, int dir);
// Called by a click on the label box (the input page shows its channel panel).
void edit_cont_set_label_handler(void (*fn)());

// Test access.
QWidget* edit_cont_tab(int i);
TitleBars* edit_cont_tab_bars(int i);
int edit_cont_tab_selected();
int edit_cont_tab_slot(int i);  // remembered slot, -1 when none
ChannelSelector* edit_cont_selector();
QString edit_cont_caption();
QString edit_cont_name();
QWidget* edit_cont_close();
QWidget* edit_cont_label_box();
QWidget* edit_cont_bottom();
QWidget* edit_cont_container();
bool edit_cont_online();
// The header's link box and its OFFLINE text (shown only while offline).
QWidget* edit_cont_link_box();
QWidget* edit_cont_offline_text();
