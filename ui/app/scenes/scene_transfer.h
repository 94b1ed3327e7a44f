// Export and import of one scene between the mixer and a scene file: the two
// transfer machines (10 ms ticks on clock_ms()), the pending scene text that
// the open dialog hands over, and the import check that starts an import.
// Both machines share the data center's SceneBuffer, so only one of them
// runs at a time.
#pragma once
#include <cstdint>
#include <string>

inline constexpr int SCENE_CHUNK = 60;               // values per data request
inline constexpr uint32_t SCENE_RESEND_MS = 100;     // resend an unanswered request
inline constexpr uint32_t SCENE_GIVE_UP_MS = 3000;   // no progress: the transfer failed
inline constexpr uint32_t SCENE_STORE_MS = 500;      // store request period
inline constexpr uint32_t SCENE_TICK_MS = 10;
inline constexpr int SCENE_LOCAL_COUNT = 12;         // scenes 1..12 on the scenes page

enum SceneExportPhase {
    EXPORT_IDLE,
    EXPORT_READ_DATA,
    EXPORT_READ_NAMES,
    EXPORT_READ_SCENE_NAME,
    EXPORT_DONE_OK,
    EXPORT_DONE_FAIL,
};

enum SceneImportPhase {
    IMPORT_IDLE,
    IMPORT_WRITE_DATA,
    IMPORT_WRITE_NAMES,
    IMPORT_WRITE_SCENE_NAME,
    IMPORT_COMMIT,
    IMPORT_DONE_OK,
    IMPORT_DONE_FAIL,
};

struct SceneMachine {
    bool running;            // the 10 ms timer exists
    int phase;
    int scene;
    uint16_t next;           // next ParamId
    int chunk;               // length of the chunk in flight
    int name_index;
    bool phase_started;      // the phase's first request went out
    uint32_t last_progress;
    uint32_t last_request;
    uint32_t phase_entered;
};

// Calls into the user interface; every member may stay null (tests).
struct SceneUiHooks {
    void (*busy_show)(const char* text, uint16_t color) = nullptr;
    void (*busy_hide)() = nullptr;
    void (*toast)(const char* text, uint16_t color, uint32_t ms, bool modal) = nullptr;
    // Opens the save dialog with a copy of the file text; false when it
    // cannot open. The result of the write comes back through
    // scene_export_saved.
    bool (*save_dialog)(const char* text) = nullptr;
    // Asks for scene_transfer_tick every 10 ms while a machine runs.
    void (*timer_start)() = nullptr;
};
SceneUiHooks& scene_ui_hooks();

// Starts the export of scene 1..12; false (nothing happens) while an export
// or an import runs.
bool scene_export_start(int scene);
// Starts writing the data center's SceneBuffer (sealed) into scene 1..12;
// false while a transfer runs.
bool scene_import_start(int scene);
// The same for every scene memory of the mixer, 1..16 (the show transfers;
// the scenes page offers only 1..12).
bool scene_export_start_any(int scene);
bool scene_import_start_any(int scene);
// One 10 ms step of whichever machine runs.
void scene_transfer_tick();
bool scene_transfer_running();
const SceneMachine& scene_export_state();
const SceneMachine& scene_import_state();
// The save dialog's result: the export reports success only once the file
// was written. Cancelling reports nothing.
void scene_export_saved(bool written);
// A file that could not be opened or was refused (too large, unreadable).
void scene_open_failed();

// Pending scene text: set from the open dialog (null clears it), taken by
// the poll on the user-interface thread. Guarded by a lock.
void scene_text_queue(const char* text);
bool scene_text_take(std::string* out);
bool scene_text_pending();

// IMPORT on the page: the target scene, and any text not yet consumed is dropped.
void scene_import_target_set(int scene);
int scene_import_target();
// The page's 20 ms poll: takes a pending text (not while a transfer runs),
// checks it and starts the import, or shows why it was refused.
void scene_poll_text();

// Back to idle, no text pending (tests, a new run).
void scene_transfer_reset();
