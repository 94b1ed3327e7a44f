// Hooks of the home page, the bank page, the overview page and the meter
// bridge, as the registration module and the tests see them.
#pragma once
#include <QWidget>
#include <cstdint>

#include "param/param_types.h"

class ChannelStrip;
class MiniStrip;
class BankStrip;
class Button;
class Fader;
class LevelMeter;
class SendsPanel;

// Type of the page shown in home's host and in brief_cont's host (0: none).
int pages_home_shown_type();
int pages_brief_shown_type();
// Whether a mixing page (bank page, overview, channel edit container) is shown.
bool pages_mixing_shown();

// home (type 1)
void home_create(QWidget* page, int type);
QWidget* home_container();
void home_set_argument(QWidget* page, int32_t argument);
void home_panel_key(QWidget* page, uint16_t key);
void home_panel_encoder(QWidget* page, int encoder, int delta);
void home_param_changed(QWidget* page, ParamId id, uint16_t value, int flag);
void home_name_changed(QWidget* page, int slot, const char* text);
void home_scene_name_changed(QWidget* page, int scene, const char* text);

// brief_cont (type 2)
inline constexpr int BRIEF_TAB_FADER = 5;
inline constexpr int BRIEF_TAB_MEDIA = 6;
inline constexpr int BRIEF_TAB_SYSTEM = 7;
inline constexpr int BRIEF_TAB_COUNT = 8;
void brief_cont_create(QWidget* page, int type);
void brief_cont_enter(QWidget* page);
void brief_cont_set_argument(QWidget* page, int32_t argument);
void brief_cont_panel_key(QWidget* page, uint16_t key);
void brief_cont_panel_encoder(QWidget* page, int encoder, int delta);
void brief_cont_param_changed(QWidget* page, ParamId id, uint16_t value, int flag);
void brief_cont_name_changed(QWidget* page, int slot, const char* text);
void brief_cont_scene_name_changed(QWidget* page, int scene, const char* text);
void brief_cont_set_online(bool online);
int brief_current_bank();
// Makes a bank current; a new bank also becomes the panel's layer (lamps
// recomputed, motor faders sent).
void brief_set_current_bank(int bank);
// Test access.
Button* brief_cont_tab(int index);
QWidget* brief_cont_container();
QWidget* brief_cont_link_box();
bool brief_cont_online_icon();

// brief_channel (type 3)
void brief_channel_create(QWidget* page, int type);
void brief_channel_enter(QWidget* page);
void brief_channel_leave(QWidget* page);
void brief_channel_set_argument(QWidget* page, int32_t slot);
void brief_channel_panel_key(QWidget* page, uint16_t key);
void brief_channel_param_changed(QWidget* page, ParamId id, uint16_t value, int flag);
void brief_channel_name_changed(QWidget* page, int slot, const char* text);
// The 100 ms strip meter work (the page's timer calls it).
void brief_channel_meter_tick();
bool brief_channel_meter_timer_active();
// Names of the FX returns and buses changed: the sends panel's row names are
// refreshed by the one-shot 100 ms timer (the tick runs a pending refresh).
void brief_channel_names_later();
bool brief_channel_names_pending();
void brief_channel_names_tick();
// Test access.
struct BankStripInfo {
    bool used;
    int block;
    int instance;
};
int brief_channel_bank_shown();
// The strip selected on the bank page (false when none).
bool brief_channel_selected(int* block, int* instance);
ChannelStrip* brief_channel_strip(int index);  // 0..13
BankStripInfo brief_channel_strip_info(int index);
int brief_channel_strip_of_slot(int slot);  // -1 when not shown
MiniStrip* brief_channel_dca(int index);    // 0..7
QWidget* brief_channel_grid();
QWidget* brief_channel_dca_column();
SendsPanel* brief_channel_sends();
QString brief_channel_sends_title();
QWidget* brief_channel_phantom_overlay();
Button* brief_channel_phantom_yes();
Button* brief_channel_phantom_no();
Button* brief_channel_main_link();
Button* brief_channel_main_mute(int side);  // 0 LEFT, 1 RIGHT
Button* brief_channel_main_solo(int side);
Fader* brief_channel_main_fader(int side);
QWidget* brief_channel_main_label();
QWidget* brief_channel_bottom();
// The veil that says no mixer values are there yet (shown until the first full read).
QWidget* brief_channel_no_values_veil();
// Strips grid element kinds shown for the block type (for tests).
bool brief_channel_strip_part_visible(int index, const char* part);

// brief_fader (type 4)
void brief_fader_create(QWidget* page, int type);
void brief_fader_set_argument(QWidget* page, int32_t argument);
void brief_fader_param_changed(QWidget* page, ParamId id, uint16_t value, int flag);
void brief_fader_name_changed(QWidget* page, int slot, const char* text);
// Test access.
BankStrip* brief_fader_strip_of_slot(int slot);
int brief_fader_panel();
void brief_fader_page_flip();
QWidget* brief_fader_paging_box();
QString brief_fader_paging_text();
QWidget* brief_fader_bottom();
QWidget* brief_fader_no_values_veil();

// Meter bridge
QWidget* bridge_create(QWidget* parent);
QWidget* bridge_root();
// Moves the bridge into a page's bottom area.
void bridge_move_to(QWidget* bottom);
void bridge_tick();
inline constexpr int BRIDGE_ENTRIES = 53;
LevelMeter* bridge_meter(int entry);
QWidget* bridge_label(int entry);
QString bridge_label_text(int entry);
int bridge_entry_of(int block, int instance);  // -1 when none
void bridge_reset_for_tests();
