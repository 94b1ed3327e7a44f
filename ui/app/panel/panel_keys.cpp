/*
 * Turns key, fader and encoder events from the mixer's panel into parameter writes, media
 * commands, lamp changes and calls into the host table. A key event passes the blink and lock
 * gates, is split into number, save flag and latch bit, and then reaches run_key, which tries the
 * fixed keys, the jump table and the strip keys in that order. Keys that none of them takes go to
 * the current page's handler. Most actions work on the focus channel, and strip keys resolve their
 * channel through the bank shown. Nothing is kept here between events: bank, blink and lamp state
 * live with the lamp code.
 */
#include "panel/panel_keys.h"

#include "core/log.h"
#include "media/media_status.h"
#include "panel/panel_faders.h"
#include "panel/panel_host.h"
#include "panel/panel_lamps.h"
#include "panel/panel_leds.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/strips.h"
#include "param/undo.h"

namespace {

// Parameter jumps: key, then the input, FX and bus parameter (-1 = none).
struct JumpTarget {
    int key;
    int input;
    int fx;
    int bus;
};
// Bands count from 0, so key 86 with band 2 gives first_band + 2 * EQ_BAND_WORDS + EQ_WORD_FREQ,
// the frequency word of the third band.
constexpr int band_freq(int first_band, int band) { return first_band + EQ_BAND_WORDS * band + EQ_WORD_FREQ; }
constexpr JumpTarget kJumps[] = {
    {78, IN_GAIN, -1, -1},
    {79, IN_HPF_FREQ, FX_HPF_FREQ, BUS_HPF_FREQ},
    {80, IN_LPF_FREQ, FX_LPF_FREQ, BUS_LPF_FREQ},
    {81, IN_PAN, -1, -1},
    {83, IN_EQ_ON, FX_EQ_ON, BUS_EQ_ON},
    {84, band_freq(IN_EQ_BAND1, 0), band_freq(FX_EQ_BAND1, 0), band_freq(BUS_EQ_BAND1, 0)},
    {85, band_freq(IN_EQ_BAND1, 1), band_freq(FX_EQ_BAND1, 1), band_freq(BUS_EQ_BAND1, 1)},
    {86, band_freq(IN_EQ_BAND1, 2), band_freq(FX_EQ_BAND1, 2), band_freq(BUS_EQ_BAND1, 2)},
    {87, band_freq(IN_EQ_BAND1, 3), band_freq(FX_EQ_BAND1, 3), band_freq(BUS_EQ_BAND1, 3)},
    {90, IN_COMP_THRESHOLD, -1, BUS_COMP_THRESHOLD},
    {91, IN_COMP_RATIO, -1, BUS_COMP_RATIO},
    {92, IN_COMP_ATTACK, -1, BUS_COMP_ATTACK},
    {93, IN_COMP_RELEASE, -1, BUS_COMP_RELEASE},
};

// Equaliser parameter ranges reset by key 82.
struct EqRange {
    int block;
    int first;
    // Inclusive, which is why the bus row subtracts 1 from the first word after its last band.
    int last;
};
constexpr EqRange kEqRanges[] = {
    {BLOCK_INPUT, IN_EQ_ON, IN_LAST},
    {BLOCK_FX, FX_EQ_ON, FX_EQ_LAST},
    {BLOCK_BUS, BUS_EQ_ON, BUS_EQ_BAND1 + BUS_EQ_BANDS * EQ_BAND_WORDS - 1},
};

const PanelHost& host() { return panel_host(); }

void page_key(uint16_t key) {
    if (host().page_key) host().page_key(key);
}

bool is_mixing_block(int block) { return block == BLOCK_INPUT || block == BLOCK_FX || block == BLOCK_BUS; }

// Any nonzero value counts as on and becomes 0. A parameter the channel lacks is skipped.
void toggle(ParamId id) {
    if (id != PARAM_ID_NONE) param_set(id, param_get(id) ? 0 : 1);
}

// Every input (the digital pair once through INPUT_DIGI), every bus and
// every FX return.
template <typename Fn>
void for_each_channel(Fn fn) {
    UndoGroup step;  // one key press is one undo step
    for (int i = 0; i <= INPUT_DIGI; ++i) fn(BLOCK_INPUT, i);
    for (int i = 0; i < BUS_COUNT; ++i) fn(BLOCK_BUS, i);
    for (int i = 0; i < FX_COUNT; ++i) fn(BLOCK_FX, i);
}

// Writes the same on value everywhere, so 0 mutes and 1 unmutes. DCAs are not visited and keep
// their state.
void set_all_on(uint16_t on) {
    for_each_channel([on](int b, int i) { param_set(param_id_of(b, i, PARAM_ON), on); });
}

int jump_number(const JumpTarget& j, int block) {
    switch (block) {
    case BLOCK_INPUT: return j.input;
    case BLOCK_FX: return j.fx;
    case BLOCK_BUS: return j.bus;
    default: return -1;
    }
}

// Tries the channel being edited first and falls back to the selected strip when that channel
// lacks the parameter. With an FX page open, key 90 finds -1 in the fx column and goes to the
// selected strip instead. This differs from panel_focus_channel, which falls back only when no
// channel is edited at all.
void jump(const JumpTarget& j) {
    PanelChannel c = panel_edited_channel();
    int number = jump_number(j, c.block);
    if (number < 0) {
        c = panel_selected_strip();
        number = jump_number(j, c.block);
    }
    // Pan of a linked input belongs to the pair's balance: no page for it.
    const bool linked_pan = c.block == BLOCK_INPUT && number == IN_PAN && link_of(BLOCK_INPUT, c.instance);
    if (number >= 0 && !linked_pan && host().jump) host().jump(c.block, c.instance, number);
    led_update();
}

const JumpTarget* jump_of(int key) {
    for (const JumpTarget& j : kJumps) {
        if (j.key == key) return &j;
    }
    return nullptr;
}

// Writes the default to each parameter in the range of the focus channel's block. A DCA or an
// empty focus matches no row, so nothing changes.
void eq_reset() {
    const PanelChannel c = panel_focus_channel();
    UndoGroup step;
    for (const EqRange& r : kEqRanges) {
        if (r.block != c.block) continue;
        for (int n = r.first; n <= r.last; ++n) {
            const ParamId id = param_id_of(c.block, c.instance, n);
            if (id != PARAM_ID_NONE) param_set(id, param_default(id));
        }
    }
}

void eq_toggle() {
    const PanelChannel c = panel_focus_channel();
    if (c.block == BLOCK_INPUT) toggle(param_id_of(c.block, c.instance, IN_EQ_ON));
    else if (c.block == BLOCK_FX) toggle(param_id_of(c.block, c.instance, FX_EQ_ON));
    else if (c.block == BLOCK_BUS) toggle(param_id_of(c.block, c.instance, BUS_EQ_ON));
    // The result is dereferenced unchecked, so kJumps must keep its row for key 83.
    jump(*jump_of(83));
}

// Bluetooth has a single play/pause command, while the player needs its current state read to
// choose between pause and play. Other devices ignore the key.
void media_play_key() {
    const int dev = media_play_device();
    if (dev == MEDIA_DEV_BLUETOOTH) media_command(MEDIA_OP_BT_PLAY_PAUSE);
    else if (dev == MEDIA_DEV_PLAYER)
        media_command(media_play_state() == MEDIA_STATE_PLAYING ? MEDIA_OP_PAUSE : MEDIA_OP_PLAY);
}

void phones_key() {
    const PanelHost& h = host();
    if (h.phones_pinned && h.phones_pinned()) {
        // Set directly so the lamp follows the key at once. The next led_update computes it again
        // from phones_pinned.
        led_set(LAMP_PHONES, false);
        if (h.phones_hide) h.phones_hide();
        return;
    }
    led_set(LAMP_PHONES, true);
    if (h.phones_pin) h.phones_pin(true);
    if (h.phones_show) h.phones_show();
}

// Acts only on a focused input other than the digital pair. Such a focus without an input edit
// page means that no edit page is open, so the input's slot is shown first and the key is passed
// on afterwards, to the page that is then current.
void input_key_77(uint16_t key) {
    const PanelChannel c = panel_focus_channel();
    if (c.block != BLOCK_INPUT || c.instance == INPUT_DIGI) return;
    if (panel_edited_channel().block != BLOCK_INPUT && host().show_slot)
        host().show_slot(slot_of(BLOCK_INPUT, c.instance));
    page_key(key);
}

// The bank must be stored before the lamps are computed, because they are derived from it. It
// takes the full refresh, as led_update cannot switch off the old bank's lamps.
void layer_key(int layer) {
    panel_set_layer(layer);
    panel_set_layer_page_argument(layer);
    if (host().show_home) host().show_home(layer);
    led_refresh_all();
    panel_faders_send();
}

// The blink is tested after the call because the host may have started one itself while handling
// the key; a second start would begin the count again.
void scene_call_key(int k) {
    if (host().scene_key_call && host().scene_key_call(k) && !scene_blink_running()) {
        scene_blink_start(k);
        for (int s = 0; s < LAMP_SCENE_COUNT; ++s) led_set(LAMP_SCENE_BASE + s, false);
    }
}

void scene_save_key(int k) {
    // The save flag can arrive with any key number: key 10 would give k = -44. Calls need no such
    // check, since run_key passes only 0..5.
    if (k < 0 || k >= LAMP_SCENE_COUNT) return;
    if (host().scene_key_save && host().scene_key_save(k)) {
        scene_blink_start(k);
        for (int s = 0; s < LAMP_SCENE_COUNT; ++s) led_set(LAMP_SCENE_BASE + s, false);
    }
    log_printf("save scene %d\n", k + 1);
}

// Strip keys: the channel of a bank position of the current layer, or of
// the two main buses.
bool strip_of(int position, StripRef* s) {
    // The main buses are resolved before the bank lookup, so they do not depend on the layer.
    if (position == PANEL_FADER_LEFT || position == PANEL_FADER_RIGHT) {
        *s = StripRef{BLOCK_BUS, static_cast<uint8_t>(position == PANEL_FADER_LEFT ? MAIN_LEFT : MAIN_RIGHT)};
        return true;
    }
    return bank_entry(panel_layer(), position, s) && s->block != BLOCK_NONE;
}

// The first press opens the channel's edit page, and a press while that page is shown goes to the
// channel's slot instead. Lamps and page handler come last so that they see the page after the
// change.
void strip_select(const StripRef& s, uint16_t key) {
    const PanelChannel e = panel_edited_channel();
    if (e.block == s.block && e.instance == s.instance) {
        if (host().show_slot) host().show_slot(slot_of(s.block, s.instance));
    } else if (host().open_edit) {
        host().open_edit(s.block, s.instance);
    }
    led_refresh_all();
    page_key(key);
}

// PARAM_ON is 1 for an audible channel, so muting writes 0.
void strip_mute(const StripRef& s) {
    const ParamId id = param_id_of(s.block, s.instance, PARAM_ON);
    param_set(id, param_get(id) ? 0 : 1);
}

void strip_main_send(const StripRef& s) {
    // "RIGHT" carries its level in the second word of the pair.
    const ParamId id = s.block == BLOCK_BUS && s.instance == MAIN_RIGHT
                           ? static_cast<ParamId>(ID_RIGHT_MAIN_SEND + 1)
                           : param_id_of(s.block, s.instance, PARAM_MAIN_SEND);
    set_main_send_on(s.block, s.instance, !level_is_live(param_get(id)));
}

// Three runs of 16 keys share the same positions: key 4 selects, key 20 mutes and key 36 switches
// the main send of position 3.
void strip_key(uint16_t key) {
    enum Action { SELECT, MUTE, SEND } action;
    int position;
    if (key >= 1 && key <= 16) {
        action = SELECT;
        position = key - 1;
    } else if (key >= 17 && key <= 32) {
        action = MUTE;
        position = key - 17;
    } else if (key >= 33 && key <= 48) {
        action = SEND;
        position = key - 33;
    } else {
        page_key(key);
        return;
    }
    StripRef s;
    if (!strip_of(position, &s) || (action != SELECT && !is_mixing_block(s.block))) {
        page_key(key);  // empty position, or a DCA's mute or send key: the page's
        return;
    }
    if (action == SELECT) strip_select(s, key);
    else if (action == MUTE) strip_mute(s);
    else strip_main_send(s);
}

// The lamp computation does not set these lamps, so the latch bit reported with the key is what
// lights them.
void latch_echo(int key, bool latched) {
    switch (key) {
    case 60: led_set(LAMP_ALL_SENDS, latched); break;
    case 61: led_set(LAMP_MUTE_ALL, latched); break;
    case 64: led_set(LAMP_UNMUTE_ALL, latched); break;
    case 67: led_set(LAMP_PREVIOUS, latched); break;
    case 68: led_set(LAMP_NEXT, latched); break;
    default: break;
    }
}

// The switch comes before the jump table, so key 83, which is in both, toggles the equaliser and
// then jumps from eq_toggle.
void run_key(uint16_t key) {
    const PanelChannel focus = panel_focus_channel();
    switch (key) {
    case 49: case 50: case 51: case 52: case 53: layer_key(key - 49); return;
    case 54: case 55: case 56: case 57: case 58: case 59: scene_call_key(key - 54); return;
    case 60: for_each_channel([](int b, int i) { set_main_send_on(b, i, false); }); return;
    case 61: set_all_on(0); return;
    case 64: set_all_on(1); return;
    case 63:
        if (host().open_lock_screen) host().open_lock_screen(true, true);
        // Lights the lock lamp if the panel now counts as locked.
        led_update();
        return;
    case 66: media_play_key(); return;
    case 67: media_command(MEDIA_OP_PREVIOUS); return;
    case 68: media_command(MEDIA_OP_NEXT); return;
    case 69: case 70: case 71:
        // The recorder page (key 70) opens only with a disk present; the other two have no
        // condition.
        if (host().open_player && (key != 70 || media_disk_present()))
            host().open_player(key == 69 ? MEDIA_DEV_PLAYER : key == 70 ? MEDIA_DEV_RECORDER : MEDIA_DEV_BLUETOOTH);
        led_refresh_all();
        return;
    case 74: phones_key(); return;
    case 75:
        if (host().open_settings) host().open_settings();
        led_refresh_all();
        return;
    case 77: input_key_77(key); return;
    case 82:
        eq_reset();
        return;
    case 83: eq_toggle(); return;
    case 88:
        if (focus.block == BLOCK_INPUT) toggle(param_id_of(BLOCK_INPUT, focus.instance, IN_COMP_ON));
        else if (focus.block == BLOCK_BUS) toggle(param_id_of(BLOCK_BUS, focus.instance, BUS_COMP_ON));
        led_update();
        return;
    case 89:
        if (focus.block == BLOCK_INPUT) toggle(param_id_of(BLOCK_INPUT, focus.instance, IN_GATE_ON));
        led_update();
        return;
    default: break;
    }
    if (const JumpTarget* j = jump_of(key)) {
        jump(*j);
        return;
    }
    strip_key(key);
}

}  // namespace

// Keys pressed while a scene lamp blinks are dropped, not queued. Code 0x8037 is key 55 with the
// save flag and saves scene index 1; code 0x403D is key 61 latched, which lights its lamp and
// mutes all channels.
void panel_key_event(uint16_t code) {
    if (scene_blink_running() || panel_locked()) return;
    const int number = code & KEY_NUMBER_MASK;
    const PanelHost& h = host();
    // Tested before the save flag, so the lock covers saving as well as calling.
    if (number >= 54 && number <= 59 && h.scene_key_locked && h.scene_key_locked()) {
        log_line("scene key is locked!");
        return;
    }
    if (code & KEY_SAVE_FLAG) {
        scene_save_key(number - 54);
        return;
    }
    // The latch bit is the key's state, not part of its number; the action
    // runs on every report.
    latch_echo(number, (code & KEY_LATCH_FLAG) != 0);
    run_key(static_cast<uint16_t>(number));
}

// With 0x8100 stored, a fader value of 0x1200 is written as 0x9200: new level, old top bit. A
// fader without a parameter in the current bank is ignored.
void panel_fader_event(int fader, uint16_t value) {
    if (panel_locked()) return;
    const ParamId id = panel_fader_id(fader);
    if (id == PARAM_ID_NONE) return;
    // Only the 14 level bits come from the fader; off and routing flags stay.
    param_set(id, static_cast<uint16_t>((value & LEVEL_MASK) | (param_get(id) & 0xC000)));
    tracked_ack(panel_fader_set(), fader);
}

// Encoders 1 and 2 use only the direction, while the page gets the full signed turn. For 0xFFFD
// (-3) the headphone level moves by one step down and a page encoder receives -3. No encoder works
// until the host reports a page.
void panel_encoder_event(int encoder, uint16_t value) {
    if (panel_locked() || !panel_has_page()) return;
    const int16_t v = static_cast<int16_t>(value);
    if (v == 0) return;  // no turn
    const int d = v > 0 ? 1 : -1;
    if (encoder == 2) {
        param_step(ID_LAMP_LEVEL, d, 0);
        param_notify(ID_LAMP_LEVEL);
    } else if (encoder == 1) {
        param_step(ID_PHONES_LEVEL, d, 0);
        if (host().phones_show) host().phones_show();
    } else if (host().page_encoder) {
        host().page_encoder(encoder, v);
    }
}
