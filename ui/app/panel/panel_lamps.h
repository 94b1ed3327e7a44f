// Which lamps of the mixer's panel are lit: the full refresh, the update
// after a key or a value change (through the 50 ms refresh timer), the
// scene-lamp blink, and the fader bank ("layer") the panel shows.
#pragma once
#include <cstdint>

#include "panel/panel_host.h"
#include "param/param_ids.h"
#include "param/param_types.h"

// Lamp numbers.
inline constexpr int LAMP_MEDIA_PLAYING = 0;
inline constexpr int LAMP_PREVIOUS = 1;
inline constexpr int LAMP_NEXT = 2;
inline constexpr int LAMP_PLAYER_PAGE = 3;
inline constexpr int LAMP_RECORDING = 4;
inline constexpr int LAMP_BLUETOOTH = 5;
inline constexpr int LAMP_PHONES = 6;
inline constexpr int LAMP_SETTINGS_PAGE = 7;
inline constexpr int LAMP_ALWAYS_A = 8;
inline constexpr int LAMP_ALWAYS_B = 21;
inline constexpr int LAMP_STRIP_BASE = 35;  // + 3i select, + 3i + 1 main send, + 3i + 2 mute
inline constexpr int LAMP_LEFT_EDITED = 77;
inline constexpr int LAMP_LEFT_SEND = 78;
inline constexpr int LAMP_LEFT_MUTE = 79;
inline constexpr int LAMP_RIGHT_EDITED = 80;
inline constexpr int LAMP_RIGHT_SEND = 81;
inline constexpr int LAMP_RIGHT_MUTE = 82;
inline constexpr int LAMP_LAYER_BASE = 83;   // 83..87 layer 0..4
inline constexpr int LAMP_SCENE_BASE = 88;   // 88..93 scene 1..6
inline constexpr int LAMP_SCENE_COUNT = 6;
inline constexpr int LAMP_PHANTOM = 103;
inline constexpr int LAMP_EQ_OFF = 109;
inline constexpr int LAMP_COMP = 114;
inline constexpr int LAMP_INPUT_P2 = 115;
inline constexpr int LAMP_ALL_SENDS = 120;
inline constexpr int LAMP_MUTE_ALL = 121;
inline constexpr int LAMP_LOCKED = 123;
inline constexpr int LAMP_UNMUTE_ALL = 124;

inline constexpr uint32_t LED_REFRESH_MS = 50;
inline constexpr uint32_t SCENE_BLINK_MS = 200;
inline constexpr int SCENE_BLINK_TICKS = 25;

// Everything off, then every lamp computed (media lamps included).
void led_refresh_all();
// Every lamp computed again; only lamps whose state differs are sent.
void led_update();

// Lamps 0, 4 and 5 from the media player's state (on every status report).
void panel_media_lamps();
// Value-change trigger: a parameter of blocks 1..4 changed while lamps are
// sent; led_update runs 50 ms later (once for a burst of changes).
void panel_indicators_refresh(ParamId id, uint16_t value);
bool panel_refresh_pending();

// Fader bank 0..4 that the panel shows (set by the layer keys and by the
// fader-bank page, which then calls led_refresh_all and panel_faders_send).
int panel_layer();
void panel_set_layer(int layer);
// Bank last chosen from the panel: the home page's bank argument.
int panel_layer_page_argument();
void panel_set_layer_page_argument(int bank);

// Channel the channel lamps and keys act on: the edited channel, else the
// strip selected on the fader-bank page (block 0: none).
PanelChannel panel_focus_channel();

// Scene lamp blink after a scene key: lamp 88 + index blinks every 200 ms
// for 25 ticks, then the current scene's lamp is lit.
void scene_blink_start(int index);
void scene_blink_stop();
bool scene_blink_running();

void panel_lamps_reset();  // layer 0, timers dropped (tests)
