/*
 * Lets the link, the model and the channel copy call into the panel through their hook structs,
 * filled by panel_install(). panel_reset() resets the panel's modules and does not itself reassign
 * those hooks.
 */
#include "panel/panel.h"

#include "param/channel_copy.h"
#include "param/ui_hooks.h"
#include "protocol/link_hooks.h"

void panel_install() {
    LinkHooks& l = link_hooks();
    l.led_refresh_all = led_refresh_all;
    l.panel_faders_send = panel_faders_send;
    l.panel_pump = panel_pump;
    l.panel_key_event = panel_key_event;
    l.panel_fader_event = panel_fader_event;
    l.panel_encoder_event = panel_encoder_event;
    l.panel_ack = panel_ack;
    UiHooks& u = ui_hooks();
    u.indicators_refresh = panel_indicators_refresh;
    u.panel_fader_value = panel_fader_value;
    copy_hooks().led_set = led_set;
}

void panel_reset() {
    leds_reset();
    panel_lamps_reset();
    panel_faders_reset();
    panel_host_reset();
}
