// Scene file dialogs: non-modal save and open dialogs of the window system.
// The scene module installs how text is scrambled and where an opened
// file's text goes; without those hooks the dialogs do not open.
#pragma once
#include <cstddef>
#include <cstdint>

struct SceneFileHooks {
    // XOR with the scene scramble table, in place (the same call restores).
    void (*scramble)(uint8_t* bytes, size_t n) = nullptr;
    // Hands an opened file's text (zero-terminated) to the pending-text slot;
    // null clears the slot.
    void (*queue_text)(const char* text) = nullptr;
    // Result of the save dialog: whether every byte was written (not called
    // when the dialog is cancelled).
    void (*saved)(bool written) = nullptr;
    // A chosen file that could not be read whole or is too large.
    void (*open_failed)() = nullptr;
};

// Files larger than this are not scene files and are not read.
inline constexpr long SCENE_FILE_MAX_SIZE = 1L << 20;
SceneFileHooks& scene_file_hooks();

// Starts the save dialog with a copy of text; false when it cannot open.
bool dialog_save(const char* text);
bool dialog_open();

// The work done after a choice (exposed for tests).
bool scene_file_write(const char* path, const char* text, size_t n);
bool scene_file_read(const char* path);
