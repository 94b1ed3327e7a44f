// Channel copy: the copy operations (all settings of one input, bus or FX
// return onto another) and the copy-and-paste tool of the channel editor.
// Qt-free; time comes from core/clock.h, and the user interface is reached
// through the hooks below (each may stay null).
#pragma once
#include <cstdint>

// Lamps of the mixer's panel that the tool drives.
inline constexpr int COPY_LAMP_ARMED = 122;  // blinks while a source is armed
inline constexpr int COPY_LAMP_DONE = 125;   // lit for a second after a paste
inline constexpr uint32_t COPY_LAMP_BLINK_MS = 200;
inline constexpr uint32_t COPY_BADGE_BLINK_MS = 500;
inline constexpr uint32_t COPY_DONE_LAMP_MS = 1000;
inline constexpr uint32_t COPY_TOAST_MS = 1500;

struct CopyHooks {
    // Toast: text, RGB565 colour, duration, whether it blocks input.
    void (*toast)(const char* text, uint16_t color, uint32_t ms, bool modal) = nullptr;
    // A lamp of the mixer's panel on or off.
    void (*led_set)(int lamp, bool on) = nullptr;
    // The floating badge of the armed source: created (block, instance),
    // shown or hidden, deleted.
    void (*badge_create)(int block, int instance) = nullptr;
    void (*badge_show)(bool shown) = nullptr;
    void (*badge_delete)() = nullptr;
};
CopyHooks& copy_hooks();

// Copy operations (instances 0-based). Each sets the busy flag; copying an
// element onto itself, onto its linked partner or out of range does nothing.
// Inputs: numbers 0..71 (pan 11 skipped on a linked target), then the mute,
// phantom and DCA memberships. Buses: numbers 72..180 (LEFT onto RIGHT takes
// the main-send pair crosswise), then the memberships. FX: 181..234.
void copy_input(int target, int source);
void copy_bus(int target, int source);
void copy_fx(int target, int source);

// Set by every copy operation; cleared once every queued write was sent.
bool copy_busy();
void copy_busy_clear();

// Copy-and-paste tool. type is the block type (BLOCK_INPUT, BLOCK_FX or
// BLOCK_BUS); 0 = none.
void copy_begin(int type, int instance);
void copy_cancel();
// The armed source; false (and 0, 0) when none.
bool copy_pending(int* type, int* instance);
// Pastes the armed source onto (type, instance); ignored while the armed type
// differs. Ends copy mode and shows "COPY DONE!".
void copy_paste(int type, int instance);
void copy_stereo_refused();

// Lamp and badge blinking and the delayed lamp switch-off; the user
// interface runs it at least every 100 ms.
void copy_tick();
// Lamp and badge states, for tests.
bool copy_lamp_armed_on();
bool copy_lamp_done_on();
bool copy_badge_shown();

// Forgets every state (tests).
void copy_reset();
