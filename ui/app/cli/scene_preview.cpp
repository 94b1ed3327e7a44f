/*
 * Shows what a scene import would change before it is sent. The poll function, which has to be
 * called repeatedly, takes the file text, parses it, has the export machine read the target scene
 * from the mixer, and passes the differences to the show hook. The state goes from idle to reading
 * to waiting, where confirm or cancel ends it. While the read runs, the shared transfer hooks are
 * swapped for the ones here, so each way out of reading has to put them back.
 */
#include "cli/scene_preview.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/i18n.h"
#include "protocol/datacenter.h"
#include "scenes/scene_file.h"
#include "scenes/scene_transfer.h"

namespace {

enum PreviewState { PREVIEW_IDLE, PREVIEW_READING, PREVIEW_WAITING };

struct Preview {
    int state = PREVIEW_IDLE;
    int scene = 0;
    bool read_done = false;
    SceneUiHooks saved;  // the page's transfer hooks while the read runs
};

Preview g_p;
ScenePreviewHooks g_hooks;
std::unique_ptr<SceneBuffer> g_file;

constexpr uint16_t kRed = 0xF800;
constexpr uint16_t kWhite = 0xFFFF;

// The export machine reads the scene; its file text is not wanted here.
bool read_finished(const char*) {
    // Set only when the export gets as far as saving, which is how reading_step tells a finished
    // read from a failed one.
    g_p.read_done = true;
    return true;
}

void reading_label(const char*, uint16_t) {
    char text[64];
    snprintf(text, sizeof text, tr("READ SCENE %d..."), g_p.scene);
    if (g_p.saved.busy_show) g_p.saved.busy_show(text, kWhite);
}

// The read is the first half of an import: its failure is told as one.
void reading_toast(const char* text, uint16_t color, uint32_t ms, bool modal) {
    if (!g_p.saved.toast) return;
    if (text && strcmp(text, tr("EXPORT SCENE FAIL!")) == 0) text = tr("IMPORT SCENE FAIL: TARGET SCENE NOT READ!");
    g_p.saved.toast(text, color, ms, modal);
}

void restore_hooks() { scene_ui_hooks() = g_p.saved; }

void start_read(int scene) {
    // The page's hooks are saved before three of them are replaced; the rest stay in force during
    // the read.
    g_p.saved = scene_ui_hooks();
    g_p.scene = scene;
    g_p.read_done = false;
    scene_ui_hooks().save_dialog = read_finished;
    scene_ui_hooks().busy_show = reading_label;
    scene_ui_hooks().toast = reading_toast;
    // When the machine does not start, the state is still idle, so the hooks are put back here;
    // reading_step would not run to do it.
    if (!scene_export_start(scene)) {
        restore_hooks();
        return;
    }
    g_p.state = PREVIEW_READING;
}

void reading_step() {
    if (scene_transfer_running()) return;
    restore_hooks();
    if (!g_p.read_done) {  // the machine has shown its failure toast
        g_p.state = PREVIEW_IDLE;
        return;
    }
    // Hooks and state are settled before the show hook runs, so that it may confirm or cancel
    // right away.
    g_p.state = PREVIEW_WAITING;
    // The read has left the mixer's scene in the data center's working copy, which is the old side
    // here; the parsed file is the new side.
    auto entries = scene_diff(datacenter().scene, *g_file);
    if (g_hooks.show) g_hooks.show(g_p.scene, entries);
}

}  // namespace

ScenePreviewHooks& scene_preview_hooks() { return g_hooks; }

void scene_preview_poll() {
    if (g_p.state == PREVIEW_READING) return reading_step();
    // While a preview waits for its answer no new text is taken, so g_file stays the file that was
    // shown.
    if (g_p.state != PREVIEW_IDLE || scene_transfer_running()) return;
    std::string text;
    if (!scene_text_take(&text)) return;
    if (!g_file) g_file = std::make_unique<SceneBuffer>();
    SceneImportResult r = scene_file_parse(text.c_str(), g_file.get());
    if (r != SCENE_IMPORT_OK) {
        uint32_t ms = 0;
        const char* msg = scene_import_message(r, &ms);
        if (scene_ui_hooks().toast) scene_ui_hooks().toast(tr(msg), kRed, ms, true);
        return;
    }
    int scene = scene_import_target();
    if (scene < 1 || scene > SCENE_LOCAL_COUNT) return;
    start_read(scene);
}

void scene_preview_confirm() {
    if (g_p.state != PREVIEW_WAITING) return;
    g_p.state = PREVIEW_IDLE;
    // The working copy still holds the scene read from the mixer; it has to become the file's
    // before the import starts, or the mixer's own content would be sent back.
    datacenter().scene = *g_file;
    scene_import_start(g_p.scene);
}

void scene_preview_cancel() {
    if (g_p.state == PREVIEW_WAITING) g_p.state = PREVIEW_IDLE;
}

bool scene_preview_reading() { return g_p.state == PREVIEW_READING; }
bool scene_preview_waiting() { return g_p.state == PREVIEW_WAITING; }

void scene_preview_reset() {
    // Must come before the next line, which clears the saved hooks along with the state.
    if (g_p.state == PREVIEW_READING) restore_hooks();
    g_p = Preview{};
}
