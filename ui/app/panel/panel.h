// Takeover of the mixer's panel: installs the lamp, fader and event
// functions into the link's, the model's and the channel-copy hooks.
#pragma once

#include "panel/panel_faders.h"
#include "panel/panel_host.h"
#include "panel/panel_keys.h"
#include "panel/panel_lamps.h"
#include "panel/panel_leds.h"

// Fills link_hooks() (led_refresh_all, panel_faders_send, panel_pump,
// panel_key_event, panel_fader_event, panel_encoder_event, panel_ack),
// ui_hooks() (indicators_refresh, panel_fader_value) and copy_hooks().led_set.
// The application fills panel_host() itself.
void panel_install();

// Lamps, faders, layer, timers and the host back to the start state (tests).
void panel_reset();
