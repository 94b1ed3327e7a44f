/*
 * Holds the lamp states as 16-bit words and sends the changed ones to the mixer in batches.
 * Setting a lamp marks its word and starts a one-shot timer; when it fires, marked words are
 * packed into one frame, and the timer starts again if some did not fit. Several changes to a word
 * within one period thus travel as a single pair with its latest value.
 */
#include "panel/panel_leds.h"

#include "core/run_settings.h"
#include "protocol/frame.h"
#include "protocol/link.h"
#include "protocol/link_timer.h"

namespace {

struct LedState {
    uint16_t words[LED_WORDS];
    uint8_t changed[LED_WORDS];
    bool timer;
    uint8_t out[FRAME_MAX];  // the lamp frame has a buffer of its own
};

LedState g_leds;

bool lamp_valid(int lamp) { return lamp >= 0 && lamp < LED_WORDS * 16; }

// High byte first: 157 is stored as 00 9D.
void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v & 0xFF);
}

void led_timer_fire(void*);

void led_timer_start() {
    if (g_leds.timer) return;
    // If the timer is refused the words stay marked, and the next change tries again.
    g_leds.timer = link_call_later(LED_TIMER_MS, led_timer_fire, nullptr);
}

void led_timer_fire(void*) {
    // Must be cleared before the end of the function, or led_timer_start would refuse to schedule
    // the remaining words.
    g_leds.timer = false;
    uint8_t* pairs = g_leds.out + 3;
    int listed = 0;
    bool left_over = false;
    for (int k = 0; k < LED_WORDS; ++k) {
        if (!g_leds.changed[k]) continue;
        if (listed == LED_PAIRS_PER_FRAME) {
            // One frame carries 62 words; the rest stay marked for the next one.
            left_over = true;
            break;
        }
        // Cleared even when output is disabled, so words set meanwhile are not sent later unless
        // marked again.
        g_leds.changed[k] = 0;
        put16(pairs + 4 * listed, static_cast<uint16_t>(LED_PAIR_BASE + k));
        put16(pairs + 4 * listed + 2, g_leds.words[k]);
        ++listed;
    }
    if (listed && led_output_enabled()) {
        int len = frame_build(g_leds.out, sizeof g_leds.out, FRAME_PANEL, pairs, 4 * listed);
        if (len > 0) link_send(g_leds.out, len);
    }
    if (left_over) led_timer_start();
}

void mark(int k) {
    g_leds.changed[k] = 1;
    led_timer_start();
}

}  // namespace

// Marks the word even if the lamp already has this state. Lamp 35 is bit 3 of word 2.
void led_set(int lamp, bool on) {
    if (!lamp_valid(lamp)) return;
    const int k = lamp / 16;
    const uint16_t bit = static_cast<uint16_t>(1u << (lamp % 16));
    g_leds.words[k] = static_cast<uint16_t>(on ? (g_leds.words[k] | bit) : (g_leds.words[k] & ~bit));
    mark(k);
}

void led_set_if_changed(int lamp, bool on) {
    if (lamp_valid(lamp) && led_get(lamp) != on) led_set(lamp, on);
}

// Covers words 0 to 7. Nothing is sent here: the timer sends what the words hold when it fires.
void led_clear_used() {
    for (int lamp = 0; lamp < LED_LAMPS_USED; ++lamp) {
        g_leds.words[lamp / 16] &= static_cast<uint16_t>(~(1u << (lamp % 16)));
        g_leds.changed[lamp / 16] = 1;
    }
    led_timer_start();
}

bool led_output_enabled() {
    const RunSettings& rs = run_settings();
    return rs.local_device || rs.take_over_panel;
}

bool led_get(int lamp) {
    return lamp_valid(lamp) && ((g_leds.words[lamp / 16] >> (lamp % 16)) & 1u);
}

uint16_t led_word(int k) { return k >= 0 && k < LED_WORDS ? g_leds.words[k] : 0; }
bool led_word_changed(int k) { return k >= 0 && k < LED_WORDS && g_leds.changed[k]; }
bool led_timer_running() { return g_leds.timer; }

void leds_reset() {
    link_cancel_later(led_timer_fire);
    g_leds = LedState{};
}
