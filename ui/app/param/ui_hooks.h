// Calls from the model and the link into the user interface.
// The UI installs these; every member may stay null (no window, tests).
#pragma once
#include <cstdint>

#include "param/param_types.h"

struct UiHooks {
    // Current page's handlers (PageOps); skipped when null or when no page exists.
    bool (*has_current_page)() = nullptr;
    void (*param_changed)(ParamId id, uint16_t value, int remote) = nullptr;
    void (*name_changed)(int slot, const char* name) = nullptr;
    void (*scene_name_changed)(int scene, const char* name) = nullptr;
    // Global bar mini fader for a kind-15 identifier.
    void (*global_bar_set_level)(ParamId id, uint16_t value) = nullptr;
    // Control-surface indicators and panel faders (takeover of the mixer's panel).
    void (*indicators_refresh)(ParamId id, uint16_t value) = nullptr;
    void (*panel_fader_value)(ParamId id, uint16_t value) = nullptr;
};

UiHooks& ui_hooks();
