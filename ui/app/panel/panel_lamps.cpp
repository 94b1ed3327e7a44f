/*
 * Derives the lamps from parameter values, the host's pages, the media state and the bank shown,
 * and writes them through a LampWriter to the lamp words. A full refresh clears all lamps and
 * lights them again, while an update touches only lamps that differ. Parameter changes arm a
 * one-shot timer that ends in an update, so a burst costs one computation. The scene blink runs on
 * its own timer and keeps the computation off the scene lamps until it ends. Bank, timer flag and
 * blink state share one static record.
 */
#include "panel/panel_lamps.h"

#include "media/media_status.h"
#include "panel/panel_leds.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/strips.h"
#include "protocol/link_timer.h"

namespace {

struct LampState {
    int layer;
    int layer_page_argument;
    // True only while a refresh is actually scheduled.
    bool refresh_timer;
    bool blink_running;
    int blink_index;
    // Counts down from SCENE_BLINK_TICKS; its lowest bit is the lamp state of the tick.
    int blink_counter;
};

LampState g_lamps;

// Layer lamps besides 83 + layer; -1 ends a row.
constexpr int kLayerLamps[FADER_BANK_COUNT][8] = {
    {96, 99, 102, -1},
    {95, 98, 101, -1},
    {94, 97, 100, -1},
    {86, 94, 96, 97, 99, 100, 102, -1},
    {87, 94, 95, 97, 98, 100, 101, -1},
};

// led_refresh_all sends every lamp; led_update only the ones that change.
struct LampWriter {
    bool all;
    void put(int lamp, bool on) const { all ? led_set(lamp, on) : led_set_if_changed(lamp, on); }
    // Lamps that the computation only switches on; led_refresh_all clears them.
    void on_if(int lamp, bool on) const {
        // An off state is not written, so led_update cannot darken such a lamp. A change of bank,
        // selected strip or page therefore needs led_refresh_all.
        if (on) put(lamp, true);
    }
};

bool param_on(int block, int instance, int number) {
    return param_get(param_id_of(block, instance, number)) != 0;
}

bool muted(int block, int instance) { return !param_on(block, instance, PARAM_ON); }

bool main_send_live(int block, int instance) {
    return level_is_live(param_get(param_id_of(block, instance, PARAM_MAIN_SEND)));
}

// An empty channel matches nothing, so the default partner of an unlinked input lights no strip.
bool same(const StripRef& s, const PanelChannel& c) {
    return c.block != BLOCK_NONE && s.block == c.block && s.instance == c.instance;
}

// Uses put for each lamp, so a status report can also switch them off without a full refresh.
void media_lamps(const LampWriter& w) {
    const int dev = media_play_device();
    const int state = media_play_state();
    w.put(LAMP_MEDIA_PLAYING,
          (dev == MEDIA_DEV_PLAYER || dev == MEDIA_DEV_BLUETOOTH) && state == MEDIA_STATE_PLAYING);
    w.put(LAMP_RECORDING, state == MEDIA_STATE_RECORDING);
    w.put(LAMP_BLUETOOTH, dev == MEDIA_DEV_BLUETOOTH);
}

void channel_lamps(const LampWriter& w) {
    const PanelChannel c = panel_focus_channel();
    // Linked inputs are neighbours, even then odd: c.instance ^ 1 turns 4 into 5 and 5 into 4, and
    // the strips of both light up.
    PanelChannel partner;
    if (c.block == BLOCK_INPUT && link_of(BLOCK_INPUT, c.instance)) partner = {BLOCK_INPUT, c.instance ^ 1};

    if (c.block == BLOCK_BUS && c.instance == 16) {
        w.on_if(LAMP_LEFT_EDITED, true);
    } else if (c.block == BLOCK_BUS && c.instance == 17) {
        w.on_if(LAMP_RIGHT_EDITED, true);
    } else {
        StripRef s;
        for (int i = 0; bank_entry(g_lamps.layer, i, &s); ++i)
            w.on_if(LAMP_STRIP_BASE + 3 * i, same(s, c) || same(s, partner));
    }

    const bool input = c.block == BLOCK_INPUT;
    const bool fx = c.block == BLOCK_FX;
    const bool bus = c.block == BLOCK_BUS;
    const int n = c.instance;
    // Lamps of parameters the channel does not have stay off.
    w.put(LAMP_PHANTOM, input && param_on(BLOCK_INPUT, n, 1));
    w.put(LAMP_INPUT_P2, input && param_on(BLOCK_INPUT, n, 2));
    w.put(LAMP_COMP, (input && param_on(BLOCK_INPUT, n, 39)) || (bus && param_on(BLOCK_BUS, n, 78)));
    // Inverted against the lamps above: lit when the parameter is zero. With a DCA or no channel
    // it stays dark.
    w.put(LAMP_EQ_OFF, (input && !param_on(BLOCK_INPUT, n, 46)) || (fx && !param_on(BLOCK_FX, n, 203)) ||
                           (bus && !param_on(BLOCK_BUS, n, 87)));

    const PanelHost& h = panel_host();
    // Settings take precedence when the host reports both pages shown.
    if (h.settings_shown && h.settings_shown()) w.on_if(LAMP_SETTINGS_PAGE, true);
    else if (h.player_shown && h.player_shown()) w.on_if(LAMP_PLAYER_PAGE, true);
}

void compute(const LampWriter& w) {
    const PanelHost& h = panel_host();
    w.on_if(LAMP_ALWAYS_B, true);
    w.on_if(LAMP_ALWAYS_A, true);
    w.put(LAMP_PHONES, h.phones_pinned && h.phones_pinned());

    // While locked the channel lamps are not computed: led_update leaves them as they were and
    // led_refresh_all leaves them dark.
    if (panel_locked()) w.on_if(LAMP_LOCKED, true);
    else channel_lamps(w);

    // The blink owns the scene lamps while it runs.
    const int scene = param_get(ID_CURRENT_SCENE);
    // Scenes count from 1, so scene 3 lights lamp 88 - 1 + 3 = 90. Other scene numbers light none.
    if (!g_lamps.blink_running) w.on_if(LAMP_SCENE_BASE - 1 + scene, scene >= 1 && scene <= LAMP_SCENE_COUNT);

    w.on_if(LAMP_LAYER_BASE + g_lamps.layer, true);
    for (int lamp : kLayerLamps[g_lamps.layer]) {
        // The stop at -1 matters: shorter rows are padded with zeros, and 0 is the media lamp's
        // number.
        if (lamp < 0) break;
        w.on_if(lamp, true);
    }

    StripRef s;
    for (int i = 0; bank_entry(g_lamps.layer, i, &s); ++i) {
        // Skipped positions still advance i, which keeps the lamp numbers in step: position 2 owns
        // lamps 41, 42 and 43.
        if (s.block != BLOCK_INPUT && s.block != BLOCK_FX && s.block != BLOCK_BUS) continue;
        w.put(LAMP_STRIP_BASE + 3 * i + 2, muted(s.block, s.instance));
        w.put(LAMP_STRIP_BASE + 3 * i + 1, main_send_live(s.block, s.instance));
    }

    w.put(LAMP_LEFT_MUTE, muted(BLOCK_BUS, 16));
    w.put(LAMP_LEFT_SEND, level_is_live(param_get(ID_LEFT_MAIN_SEND)));
    w.put(LAMP_RIGHT_MUTE, muted(BLOCK_BUS, 17));
    // RIGHT's level is in the second word of its pair, the same word strip_main_send tests.
    w.put(LAMP_RIGHT_SEND, level_is_live(param_get(ID_RIGHT_MAIN_SEND + 1)));
}

void refresh_fire(void*) {
    // Cleared first, so that a change arriving from here on can schedule another refresh.
    g_lamps.refresh_timer = false;
    led_update();
}

void scene_lamps_off() {
    for (int k = 0; k < LAMP_SCENE_COUNT; ++k) led_set(LAMP_SCENE_BASE + k, false);
}

void blink_end() {
    g_lamps.blink_running = false;
    scene_lamps_off();
    const int scene = param_get(ID_CURRENT_SCENE);
    if (scene >= 1 && scene <= LAMP_SCENE_COUNT) led_set(LAMP_SCENE_BASE - 1 + scene, true);
}

// Starting at 25, odd counts light the lamp and even counts darken it. The 25th tick, about 5 s
// after the start, brings the counter to 0 and hands the lamps back to the current scene.
void blink_tick(void*) {
    led_set(LAMP_SCENE_BASE + g_lamps.blink_index, g_lamps.blink_counter & 1);
    if (--g_lamps.blink_counter <= 0) {
        blink_end();
        return;
    }
    // Without a free timer slot the blink ends rather than block the keys.
    if (!link_call_later(SCENE_BLINK_MS, blink_tick, nullptr)) blink_end();
}

}  // namespace

// The clear also takes the media lamps, which compute does not cover, so they have to be written
// again here.
void led_refresh_all() {
    led_clear_used();
    const LampWriter w{true};
    media_lamps(w);
    compute(w);
}

void led_update() { compute(LampWriter{false}); }

void panel_media_lamps() { media_lamps(LampWriter{false}); }

void panel_indicators_refresh(ParamId id, uint16_t) {
    const int block = param_block(id);
    if (block < BLOCK_INPUT || block > BLOCK_DCA || !led_output_enabled()) return;
    if (g_lamps.refresh_timer) return;
    // If no timer slot is free the flag stays false, and the next change tries again.
    g_lamps.refresh_timer = link_call_later(LED_REFRESH_MS, refresh_fire, nullptr);
}

bool panel_refresh_pending() { return g_lamps.refresh_timer; }

int panel_layer() { return g_lamps.layer; }

// Only stores the bank; the caller refreshes lamps and faders. Other values are ignored, which
// keeps the index into kLayerLamps valid.
void panel_set_layer(int layer) {
    if (layer >= 0 && layer < FADER_BANK_COUNT) g_lamps.layer = layer;
}

int panel_layer_page_argument() { return g_lamps.layer_page_argument; }

void panel_set_layer_page_argument(int bank) {
    if (bank >= 0 && bank < FADER_BANK_COUNT) g_lamps.layer_page_argument = bank;
}

PanelChannel panel_focus_channel() {
    const PanelChannel edited = panel_edited_channel();
    return edited.block != BLOCK_NONE ? edited : panel_selected_strip();
}

// A pending tick is cancelled first, so a restart does not leave two tick chains running. The flag
// takes the timer's result: without a slot there is no blink, and keys are not held back.
void scene_blink_start(int index) {
    if (index < 0 || index >= LAMP_SCENE_COUNT) return;
    link_cancel_later(blink_tick);
    g_lamps.blink_index = index;
    g_lamps.blink_counter = SCENE_BLINK_TICKS;
    g_lamps.blink_running = link_call_later(SCENE_BLINK_MS, blink_tick, nullptr);
}

void scene_blink_stop() {
    if (!g_lamps.blink_running) return;
    link_cancel_later(blink_tick);
    blink_end();
}

bool scene_blink_running() { return g_lamps.blink_running; }

void panel_lamps_reset() {
    // Both timers go before the state is cleared, so no old callback runs against the fresh
    // record.
    link_cancel_later(refresh_fire);
    link_cancel_later(blink_tick);
    g_lamps = LampState{};
}
