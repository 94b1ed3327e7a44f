// Import with a preview: the scenes page's file text is checked, the target
// scene is read from the mixer, and the differences are handed to the page,
// which asks the user before anything is written. Qt-free; runs from the
// page's 20 ms poll on the user-interface thread.
#pragma once
#include <vector>

#include "cli/scene_diff.h"

struct ScenePreviewHooks {
    // The differences of the file against the scene in the mixer; the page
    // answers with scene_preview_confirm or scene_preview_cancel.
    void (*show)(int scene, const std::vector<SceneDiffEntry>& entries) = nullptr;
};
ScenePreviewHooks& scene_preview_hooks();

// Takes a pending file text (not while a transfer runs), checks it (a
// refused file shows the same toast as a plain import), then reads the
// target scene; once read, calls show(). Drives the read while it runs.
void scene_preview_poll();
// Writes the checked file into the scene (the import machine and its toasts).
void scene_preview_confirm();
// Nothing is written.
void scene_preview_cancel();
bool scene_preview_reading();
bool scene_preview_waiting();
void scene_preview_reset();
