// The page modules' door to the shell: page hosts, navigation, text entry
// and link icons, in plain types so that page code built from the custom
// widgets needs no shell header.
#pragma once
#include <QWidget>
#include <cstdint>

#include "param/param_types.h"

inline constexpr int32_t PAGES_NO_ARG = INT32_MIN;  // "no argument"
inline constexpr int PAGES_TYPE_HOME = 1;
inline constexpr int PAGES_TYPE_BRIEF_CONT = 2;
inline constexpr int PAGES_TYPE_BRIEF_CHANNEL = 3;
inline constexpr int PAGES_TYPE_BRIEF_FADER = 4;
inline constexpr int PAGES_TYPE_EDIT_CONT = 5;
inline constexpr int PAGES_TYPE_PLAYER = 14;
inline constexpr int PAGES_TYPE_SETTING = 15;

// A container with one page host of the given types, child of parent. The
// caller places it in its own layout.
QWidget* pages_host_create(QWidget* parent, const int* types, int count);
void pages_host_show(QWidget* container, int type, int32_t argument);
int pages_host_current_type(QWidget* container);  // 0 when none

// Makes a page fill its host (pages are created at their content's size).
void pages_page_fill(QWidget* page);

// Hooks passed on to the page shown in a container's host.
void pages_forward_set_argument(QWidget* container, int32_t argument);
void pages_forward_panel_key(QWidget* container, uint16_t key);
void pages_forward_panel_encoder(QWidget* container, int encoder, int delta);
void pages_forward_param_changed(QWidget* container, ParamId id, uint16_t value, int flag);
void pages_forward_name_changed(QWidget* container, int slot, const char* text);
void pages_forward_scene_name_changed(QWidget* container, int scene, const char* text);

void pages_home_navigate(int type, int32_t argument);
void pages_show_slot(int slot);
// Channel editor on a strip: home -> edit_cont (slot) -> the block's page.
void pages_edit_channel(int block, int instance);
// Type of the page shown in home's host and in brief_cont's host (0: none).
int pages_home_shown_type();
int pages_brief_shown_type();
// Whether a mixing page (bank page, overview, channel edit container) is shown.
bool pages_mixing_shown();

using PagesTextDone = void (*)(QWidget* obj, int id, uint8_t flags, void* user_data, const char* text);
void pages_text_entry_open(PagesTextDone done, QWidget* obj, int id, uint16_t flags, void* user_data,
                           const char* initial);

using PagesLinkIconFn = void (*)(bool online);
void pages_add_link_icon(PagesLinkIconFn fn);
void pages_device_list_open();
