// Settings menu (setting, type 15): a column of entries on the left and, on
// the right, a title bar over a host that shows the chosen entry's page.
// The factory entry is shown only when Shift was held at start.
#pragma once
#include <QWidget>
#include <cstdint>

#include "param/param_types.h"



inline constexpr int SETTING_ENTRIES = 7;



// Menu table: page type of each entry, and the label and title of a type.
int setting_entry_type(int entry);
const char* setting_label_of(int type);  // untranslated
const char* setting_title_of(int type);  // "" when the entry shows no title bar

// PageOps hooks.
void setting_create(QWidget* page, int type);
void setting_enter(QWidget* page);
void setting_leave(QWidget* page);
void setting_set_argument(QWidget* page, int32_t argument);
void setting_panel_encoder(QWidget* page, int encoder, int delta);
void setting_param_changed(QWidget* page, ParamId id, uint16_t value, int flag);
void setting_name_changed(QWidget* page, int slot, const char* text);
void setting_scene_name_changed(QWidget* page, int scene, const char* text);

// Test access.
QWidget* setting_entry(int entry);
QString setting_entry_text(int entry);
QWidget* setting_header();
QWidget* setting_title_bar();
QString setting_title_text();
int setting_selected_entry();  // -1 when none
int setting_shown_type();      // page type shown in the host, 0 when none
void setting_select(int entry);  // as a click on the entry
// "Save" and "Save as…" of an offline show (hidden without one).
QWidget* setting_save_entry();
QWidget* setting_save_as_entry();
// "Send show to mixer" and "Fetch show from mixer" (shown while connected
// to a mixer).
QWidget* setting_send_show_entry();
QWidget* setting_fetch_show_entry();
// Shows or hides them as an offline show is open or a mixer connected.
void setting_refresh_show_entries();
// Opens the page of type through its menu entry (the start option --page).
bool setting_open_route(int type, int32_t argument);
