// Scenes page (set_scene, type 16): twelve scene rows, RENAME, CALL, SAVE,
// IMPORT, EXPORT and the scene key lock, the call and save status flows,
// and the entry points of the mixer's scene keys.
#pragma once
#include <QWidget>
#include <cstdint>

#include "param/param_types.h"

class Button;

inline constexpr int SET_SCENE_ROWS = 12;
enum SetSceneButton { SCENE_BTN_RENAME, SCENE_BTN_CALL, SCENE_BTN_SAVE, SCENE_BTN_IMPORT, SCENE_BTN_EXPORT,
                      SCENE_BTN_LOCK, SCENE_BTN_COUNT };

// Installs the scene-key-lock hook of the link and the scene transfer and
// file dialog hooks (the page record is registered by scenes_pages.cpp).
void set_scene_hooks_install();

// Scene keys (zero-based rows): false and nothing done while a call or save
// is pending or watched, and for an index beyond the twelve rows.
bool scene_key_call(int index);
bool scene_key_save(int index);
// The mixer reported its scene key lock.
void set_scene_key_lock(bool on);

// PageOps hooks.
void set_scene_create(QWidget* page, int type);
void set_scene_enter(QWidget* page);
void set_scene_leave(QWidget* page);
void set_scene_param_changed(QWidget* page, ParamId id, uint16_t value, int flag);
void set_scene_scene_name_changed(QWidget* page, int scene, const char* text);

// The 1000 ms status timer's work and the 1500 ms clean-up after a result
// (tests drive time themselves).
void set_scene_status_tick();
void set_scene_status_cleanup();
bool set_scene_status_running();
bool set_scene_cleanup_pending();
bool set_scene_key_lock_state();

// Test access.
bool set_scene_exists();
int set_scene_selected();  // 1..12, 0 when no row is checked
QWidget* set_scene_row(int index);
QString set_scene_row_name(int index);
QString set_scene_row_number(int index);
Button* set_scene_button(int which);
QWidget* set_scene_name_box(int index);
bool set_scene_poll_active();
void set_scene_reset_for_tests();
