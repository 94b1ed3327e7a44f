// Lamps of the mixer's panel: the lamp words, their changed flags and the
// 50 ms one-shot timer that sends the changed words as FRAME_PANEL pairs.
#pragma once
#include <cstdint>

inline constexpr int LED_WORDS = 101;          // lamp n is bit n % 16 of word n / 16
inline constexpr int LED_LAMPS_USED = 126;     // lamps 0..125
inline constexpr int LED_PAIR_BASE = 157;      // word k travels as (157 + k, word)
inline constexpr int LED_PAIRS_PER_FRAME = 62;
inline constexpr uint32_t LED_TIMER_MS = 50;

// Sets the lamp, marks its word changed and starts the timer unless it runs.
void led_set(int lamp, bool on);
// The same, only when the lamp's state differs.
void led_set_if_changed(int lamp, bool on);
// Lamps 0..125 off, their words marked changed, the timer started.
void led_clear_used();

// Lamp words go out while a data center runs on this machine or while the
// take-over-panel option is set.
bool led_output_enabled();

bool led_get(int lamp);
uint16_t led_word(int k);
bool led_word_changed(int k);
bool led_timer_running();

void leds_reset();  // words cleared, nothing changed, timer dropped (tests)
