// Calls from the link into pages and widgets that are built elsewhere.
// Every member may stay null: the link then runs without a window (tests,
// the benchmark, a headless run) and the call is skipped.
#pragma once
#include <cstdint>

struct LinkHooks {
    // Full-screen lock-out layer shown when another device model answers.
    void (*lockout_show)(const char* text) = nullptr;
    // Lock screen (opened when the mixer reports the lock, closed on unlock).
    void (*open_lock_screen)(bool forced, bool lock) = nullptr;
    void (*close_lock_screen)() = nullptr;
    // Control-surface takeover: lamps, motor faders, panel events.
    void (*led_refresh_all)() = nullptr;
    void (*panel_faders_send)() = nullptr;
    void (*panel_pump)() = nullptr;
    void (*panel_key_event)(uint16_t key_code) = nullptr;
    void (*panel_fader_event)(int fader, uint16_t value) = nullptr;
    void (*panel_encoder_event)(int encoder, uint16_t value) = nullptr;
    void (*panel_ack)(const uint8_t* frame, int length) = nullptr;  // type 99
    // Channel copy: the busy flag is cleared once every write was sent.
    void (*channel_copy_busy_clear)() = nullptr;
    // Network page.
    void (*network_on_ssid_list)(const char* names, int count) = nullptr;
    void (*network_on_key)(const char* key, const char* value) = nullptr;
    void (*network_saved)() = nullptr;
    // System page and scenes page.
    void (*set_device_name_label)(const char* text) = nullptr;
    void (*set_firmware_label)(const char* text) = nullptr;
    void (*set_scene_key_lock)(bool on) = nullptr;
    // Password and factory-reset dialogs.
    void (*close_change_password)() = nullptr;
    void (*close_factory_reset)() = nullptr;
    // Shared overlay toast: text, RGB565 colour, duration, modal, font size.
    void (*toast_show)(const char* text, uint16_t color, uint32_t ms, bool modal,
                       int font_px) = nullptr;
    // Fader-bank page: refresh strip names 100 ms later.
    void (*bank_names_refresh_later)() = nullptr;
    // Media: status frames (type 113) and the USB scanner's step.
    void (*media_status)(const uint8_t* frame, int length) = nullptr;
    void (*media_scanner_step)() = nullptr;
    // Link icons of the global bar, the fader-bank page and the edit pages.
    void (*set_link_icons)(bool online) = nullptr;
    // Whether the device-list overlay is open.
    bool (*device_list_is_open)() = nullptr;
    // Translation into the current locale; the text itself when null.
    const char* (*tr)(const char* text) = nullptr;
};

LinkHooks& link_hooks();
void link_hooks_reset();  // all null again (tests)

// Translate through the hook, or give the text back.
const char* link_tr(const char* text);
