// Device list: finds mixers on the local networks and connects to one.
#pragma once
#include <QWidget>

#include "protocol/discovery.h"

// Drops the current peer, clears the change tracking and shows the overlay
// (a scan starts 100 ms after it is built).
void device_list_open();
bool device_list_is_open();
QWidget* device_list_overlay();
// Scan now and list the answers (Refresh).
void device_list_refresh();
// Replaces the list with the given entries ("unnamed" shows as "QUVAR32").
void device_list_fill(const DeviceEntry* entries, int count);
int device_list_count();
QWidget* device_list_button(int index);
QString device_list_button_text(int index);  // name and address as shown
// The address field: discovery does not cross subnets (nor some Wi-Fi
// networks), so a mixer's address can be typed; Connect takes the entry
// checked in the list, else the typed address. Connecting remembers the
// address (recent_mixers.h); the last ones are offered under the field.
QWidget* device_list_address_field();
void device_list_set_address(const char* text);  // what the field's entry hands over
QString device_list_address_text();
QString device_list_note();  // "" or why Connect did nothing
int device_list_recent_count();
QWidget* device_list_recent_button(int index);
void device_list_connect();  // the "Connect" button
void device_list_connect_chosen();  // the same once no offline show is open
void device_list_demo();     // the "Demo" button

// The "Offline" entry: a new or an opened show file instead of a mixer. The
// show's module installs these; without them the entry is not shown.
struct DeviceListOfflineHooks {
    void (*new_show)() = nullptr;   // "New show"
    void (*open_show)() = nullptr;  // "Open show…"
    // Before connecting to a mixer: runs then() once the open show may be
    // closed (at once, or after the user answered); null when nothing is open.
    void (*leave_show)(void (*then)()) = nullptr;
    // The list closed without a mixer chosen ("Demo"): the open show's
    // mixer takes the link again. Null when nothing is open.
    void (*resume_show)() = nullptr;
};
DeviceListOfflineHooks& device_list_offline_hooks();
QWidget* device_list_new_show_button();
QWidget* device_list_open_show_button();
