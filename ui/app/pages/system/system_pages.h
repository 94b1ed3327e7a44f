// System pages: the system page with its sub-views and the headphone popup,
// network and Wi-Fi, password / lock / factory reset, recording routing,
// headphone monitoring, mute and phantom groups, signal generator and
// channel copy. The entry points of the link and the panel, and test access.
#pragma once
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>

class SysButton;
class Label;
class RoutingMatrix;
class ListView;
class Fader;

// Installs the page records and the link's hooks into these pages.
void pages_system_register();

// ---- password, lock screen, factory reset ----
void open_change_password();
void close_change_password();
void open_lock_screen(bool lock, bool forced);
void close_lock_screen();
void open_factory_reset();
void close_factory_reset();
bool lock_screen_locked();
// Seconds the factory-reset screen waits for the mixer before it gives up.
inline constexpr int FACTORY_RESET_GIVE_UP_S = 20;
void factory_reset_tick();  // the progress timer's work (tests call it)
// A forced lock (panel key 63) that the mixer does not confirm with a change
// of its lock state within this time is given up: the unlock screen, which
// offers no way out, says so and closes.
inline constexpr uint32_t FORCED_LOCK_GIVE_UP_MS = 5000;
void forced_lock_tick();  // the forced lock's check timer (tests call it)

enum LockWidget {
    LOCK_PWD_LAYER, LOCK_PWD_CURRENT, LOCK_PWD_NEW, LOCK_PWD_CONFIRM, LOCK_PWD_CHANGE, LOCK_PWD_CANCEL,
    LOCK_SCREEN_LAYER, LOCK_SCREEN_FIELD, LOCK_SCREEN_BUTTON, LOCK_SCREEN_CANCEL,
    LOCK_SCREEN_LINK, LOCK_SCREEN_LINK_TEXT,
    RESET_LAYER, RESET_QUESTION, RESET_PROGRESS, RESET_OK, RESET_CANCEL, RESET_CLOSE,
};
QWidget* lock_widget(LockWidget w);
QString lock_text(LockWidget w);
// Byte counts of the password buffers (0 after a wipe).
int lock_buffer_len(LockWidget field);

// ---- system page and headphone popup ----
void set_device_name_label(const char* text);
void set_firmware_label(const char* text);
void phones_popup_show();
void phones_popup_pin(bool on);
bool phones_popup_pinned();
void phones_popup_hide();
void phones_popup_timer_fire();  // the 2000 ms hide timer's work
QWidget* phones_popup();
QString phones_popup_text();
enum SysWidget {
    SYS_MENU, SYS_MENU_BUTTON0,  // + action 0..7
    SYS_VIEW_NETWORK = 10, SYS_VIEW_LOCK, SYS_VIEW_RECORD, SYS_VIEW_PHONES, SYS_VIEW_LANGUAGE,
    SYS_VIEW_VERSION, SYS_LANG_ZH, SYS_LANG_EN, SYS_RESTART_NOTICE, SYS_DEVICE_NAME, SYS_FIRMWARE,
    SYS_LOCK_PASSWORD, SYS_LOCK_LOCK, SYS_CLOSE, SYS_VIEW_PHONE_MIXES,
};
QWidget* sys_widget(int w);
int sys_shown_view();  // -1: the menu, else the action of the sub-view
// Opens network, set_record, set_phones or phone_mixes through the menu entry that shows it.
bool set_sys_open_route(int type, int32_t argument);

// ---- network ----
void network_on_key(const char* key, const char* value);
void network_on_ssid_list(const char* names, int count);
void network_saved();
enum NetWidget {
    NET_WARNING, NET_WARNING_OK, NET_LAN_DHCP, NET_LAN_IP, NET_LAN_MASK, NET_LAN_GATEWAY, NET_LAN_DNS,
    NET_LAN_OK, NET_TAB_AP, NET_TAB_STA, NET_WIFI_STATE, NET_AP_VIEW, NET_AP_SSID, NET_AP_KEY, NET_AP_OK,
    NET_AP_IP, NET_AP_URL, NET_STA_VIEW, NET_STA_SSID, NET_STA_DHCP, NET_STA_IP, NET_STA_MASK,
    NET_STA_GATEWAY, NET_STA_DNS, NET_STA_OK, NET_SSID_PANEL, NET_SSID_REFRESH, NET_SSID_LIST,
    NET_SSID_KEY, NET_SSID_CANCEL, NET_SSID_OK,
};
QWidget* net_widget(NetWidget w);
QString net_text(NetWidget w);
bool net_wifi_state_up();

// ---- recording and headphone pages ----
RoutingMatrix* record_matrix(int tab);  // 0 REC IN, 1 REC OUT
SysButton* record_button(int tab, int which);  // 0 APPLY, 1 RECOVER, 2 the tab toggle
void record_refresh_now();
int record_row_of_channel(int channel);  // 1-based input -> row, -1 when hidden or none
// Headphone rows: the toggle of source (block, instance), pre or post.
SysButton* phones_toggle(int block, int instance, bool pre);
SysButton* phones_header(int group, bool pre);
void phones_refresh_now();

// ---- groups ----
SysButton* mute_group_button(int group);
SysButton* mute_group_switch(int group);
SysButton* mute_member_toggle(int block, int instance);
SysButton* mute_all_button(bool all_muted);
void mute_group_refresh_now();
bool mute_group_refresh_pending();
SysButton* phantom_group_button(int group);
SysButton* phantom_group_switch(int group);
SysButton* phantom_member_toggle(int instance);
SysButton* phantom_all_button(bool all_on);
void phantom_group_refresh_now();
// Selected group of each page (-1: none), for tests.
void group_pages_select(bool mute, int group);

// ---- signal generator ----
SysButton* signal_widget(int which);  // 0 on/off, 1..3 types, 4 frequency, 5 volume, 6.. feeds (16)
// The slider: a fader whose steps are the edited value's ladder notches.
Fader* signal_slider();
QString signal_slider_text();             // the edited value as shown over the slider
int signal_edit_position(int which);      // progress bar of edit button 0 (frequency) or 1 (volume), 0..100
int signal_edit_param();
void signal_refresh_now();
void signal_slider_move(int position);  // as the slider moved to a notch

// ---- phone mixes (the musicians' phone page, the engineer's side) ----
enum PhoneMixesWidget {
    PHM_ON, PHM_PORT, PHM_LOCK, PHM_URL, PHM_QR,
    PHM_MIX_ROW, PHM_MIX_NAME, PHM_MIX_ALLOWED, PHM_MIX_PIN, PHM_MIX_COUNT,  // index: AUX 0..13
    PHM_PHONES_TITLE, PHM_PHONE_ADDRESS, PHM_PHONE_DROP, PHM_PHONES_MORE,   // index: row of the selected mix
};
QWidget* phone_mixes_widget(PhoneMixesWidget w, int index = 0);
void phone_mixes_refresh_now();  // the 500 ms timer's work

// Tests: deletes the dialogs and popups that live outside the page tree.
void system_pages_reset_for_tests();

// ---- channel copy ----
void copy_page_tick();  // the 1000 ms status timer's work
QString copy_page_status(bool input);
SysButton* copy_page_target(bool input, int instance);
SysButton* copy_page_button(bool input);
void copy_page_set_source(bool input, int instance);
QStringList copy_page_sources(bool input);  // the SOURCE list
