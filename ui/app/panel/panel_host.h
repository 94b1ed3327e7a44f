// The user interface as the panel takeover sees it: a table of calls the
// application fills in. Every member may stay null; a null query answers
// false (or "no channel") and a null action is skipped, so the logic runs
// without a window (tests, headless runs).
#pragma once
#include <cstdint>

// A block type (1 input, 2 FX return, 3 bus, 4 DCA) and an instance;
// block 0 means none.
struct PanelChannel {
    int block = 0;
    int instance = 0;
};

struct PanelHost {
    // Pages and overlays shown.
    bool (*has_page)() = nullptr;
    bool (*settings_shown)() = nullptr;
    bool (*player_shown)() = nullptr;
    // Channel of the input, FX, bus or DCA edit page being shown (block 0: none).
    PanelChannel (*edited_channel)() = nullptr;
    // Strip selected on the fader-bank page (block 0: none).
    PanelChannel (*selected_strip)() = nullptr;
    // Lock screen up (the parameter table's mixer_locked flag counts too).
    bool (*locked)() = nullptr;
    // Headphone popup.
    bool (*phones_pinned)() = nullptr;
    void (*phones_pin)(bool on) = nullptr;
    void (*phones_show)() = nullptr;
    void (*phones_hide)() = nullptr;
    // Scenes page: the key lock and the scene keys (index 0..5); call and
    // save answer whether they accepted the key.
    bool (*scene_key_locked)() = nullptr;
    bool (*scene_key_call)(int index) = nullptr;
    bool (*scene_key_save)(int index) = nullptr;
    // Navigation.
    void (*show_home)(int bank) = nullptr;
    void (*show_slot)(int slot) = nullptr;
    void (*open_edit)(int block, int instance) = nullptr;
    // Opens the edit page of the channel and jumps to parameter `number`;
    // false when the page cannot.
    bool (*jump)(int block, int instance, int number) = nullptr;
    void (*open_lock_screen)(bool forced, bool lock) = nullptr;
    void (*open_player)(int source) = nullptr;
    void (*open_settings)() = nullptr;
    // The current page's own panel handlers.
    void (*page_key)(uint16_t code) = nullptr;
    void (*page_encoder)(int encoder, int delta) = nullptr;
};

PanelHost& panel_host();
void panel_host_reset();  // every member null again (tests)

// Null-safe queries through the host.
bool panel_has_page();
bool panel_locked();
PanelChannel panel_edited_channel();   // block 1..4 or none
PanelChannel panel_selected_strip();   // block 1..4 or none
