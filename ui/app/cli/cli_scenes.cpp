/*
 * Exports, diffs and imports mixer scenes by driving the scene transfer machines from a blocking
 * loop. The machines report through UI hooks that write into the global g_run, so
 * install_scene_hooks has to run before each start and run_transfer after it. Scene data passes
 * through datacenter().scene in both directions: an export fills it and an import sends what was
 * put there. The three commands check their arguments and the file first and only then open the
 * session, while cli_scene_read and cli_scene_write rely on a session that is already open.
 */
#include "cli/cli_scenes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

#include "cli/cli_args.h"
#include "cli/cli_session.h"
#include "cli/dump_file.h"
#include "cli/scene_diff.h"
#include "core/utf8_cut.h"
#include "protocol/datacenter.h"
#include "scenes/scene_file.h"
#include "scenes/scene_transfer.h"

namespace {

// Results of one transfer. The hooks take no context argument, so they leave them in g_run, where
// run_transfer reads them.
struct SceneRun {
    std::string text;        // file text handed over at the end of an export
    bool text_ready = false;
    std::string last_toast;  // the result toast of the machine
};

SceneRun g_run;

bool capture_text(const char* text) {
    g_run.text = text;
    g_run.text_ready = true;
    return true;
}

void capture_toast(const char* text, uint16_t, uint32_t, bool) { g_run.last_toast = text; }

void install_scene_hooks() {
    // Clearing this first keeps the text or toast of an earlier transfer from counting as the
    // success of the next one.
    g_run = SceneRun{};
    scene_transfer_reset();
    scene_ui_hooks() = SceneUiHooks{};
    scene_ui_hooks().save_dialog = capture_text;
    scene_ui_hooks().toast = capture_toast;
}

bool scene_number(const std::string& text, int* n) {
    char* end = nullptr;
    long v = strtol(text.c_str(), &end, 10);
    // The empty test is needed because strtol leaves *end at the terminator for "" too. "7x" fails
    // on *end, "0" on the range, and an overflowing number comes back as LONG_MAX or LONG_MIN and
    // fails there as well.
    if (text.empty() || *end || v < 1 || v > SCENE_LOCAL_COUNT) return false;
    *n = static_cast<int>(v);
    return true;
}

// Every text the command line prints from outside (file names, names and
// messages from files and the mixer) goes out escaped: a crafted name cannot
// move the cursor or erase the lines above the prompt.
int usage(const std::string& text) {
    fprintf(stderr, "quvar32: %s\n", term_escape(text).c_str());
    return CLI_USAGE;
}

int bad_file(const std::string& text) {
    fprintf(stderr, "bad file: %s\n", term_escape(text).c_str());
    return CLI_BAD_FILE;
}

// Runs the machine that was started until it is idle again.
int run_transfer(const char* what, int scene, bool reading) {
    auto progress = [&] {
        const SceneMachine& m = reading ? scene_export_state() : scene_import_state();
        return static_cast<long>(m.next) + m.name_index;
    };
    const int total = PARAM_COUNT + NAME_SLOT_COUNT - 1;
    char label[48];
    snprintf(label, sizeof label, "%s scene %d", what, scene);
    // The timeout is added on top of the machine's own limit, so the machine gives up first and
    // can leave its toast for the message below.
    uint32_t idle_limit = SCENE_GIVE_UP_MS + static_cast<uint32_t>(session_timeout_ms());
    uint32_t last = clock_ms();
    long last_count = -1;
    while (scene_transfer_running()) {
        session_step_awaiting();
        scene_transfer_tick();
        // session_failure has already printed its reason, so the code is passed on without a
        // second message.
        if (int f = session_failure()) return f;
        long c = progress();
        // Any movement of the count restarts the idle window, so a slow transfer that still
        // advances is not cut off.
        if (c != last_count) last_count = c, last = clock_ms();
        // Held at total - 1 while running, because session_progress ends the line once done equals
        // total; that call is left for after the success check.
        session_progress(label, static_cast<int>(c < total ? c : total - 1), total);
        // The machine gives up by itself; this only guards against a stuck loop.
        if (clock_ms() - last > idle_limit) break;
    }
    // An export succeeded if its text arrived. An import is known only by its toast, so this
    // string must match the machine's wording exactly.
    bool ok = reading ? g_run.text_ready : g_run.last_toast == "IMPORT SCENE SUCCESS!";
    if (!ok) {
        fprintf(stderr, "timed out: the mixer stopped answering (%s)\n",
                g_run.last_toast.empty() ? what : term_escape(g_run.last_toast).c_str());
        return CLI_TIMED_OUT;
    }
    session_progress(label, total, total);
    return CLI_OK;
}

// Reads scene n of the mixer into the data center's SceneBuffer.
int export_from_mixer(int scene) {
    install_scene_hooks();
    if (!scene_export_start_any(scene)) return usage("a scene transfer is already running");
    return run_transfer("reading", scene, true);
}

// Reads and checks a scene file as the scenes page does.
int read_scene_file(const char* path, SceneBuffer* out) {
    std::string bytes, err;
    if (!file_read_all(path, &bytes, &err, SCENE_FILE_MAX_BYTES)) return bad_file(err);
    // Undoes in place the scrambling that cli_export_scene applies with the same call; the parser
    // needs the plain text.
    scene_scramble(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    SceneImportResult r = scene_file_parse(bytes.c_str(), out);
    if (r != SCENE_IMPORT_OK) {
        return bad_file(std::string(path) + ": " + scene_import_message(r, nullptr));
    }
    return CLI_OK;
}

struct SceneArgs {
    std::string file;
    int scene = 0;
};

// Reads args[0] and args[1] unchecked, so the caller must have made sure that both are there.
int file_then_scene(const CliOptions& o, SceneArgs* a) {
    a->file = o.args[0];
    if (!scene_number(o.args[1], &a->scene)) return usage("scene number must be 1..12, not '" + o.args[1] + "'");
    return CLI_OK;
}

// Diff of the file against scene n of the mixer; *mixer_scene keeps the
// mixer's copy.
int diff_against_mixer(const CliOptions& o, const SceneArgs& a, SceneBuffer* file_scene, bool* different) {
    // The file comes first, so a bad one is reported without connecting. These early returns rely
    // on CLI_OK being zero.
    if (int r = read_scene_file(a.file.c_str(), file_scene)) return r;
    if (int r = session_open(o)) return r;
    if (int r = export_from_mixer(a.scene)) return r;
    auto entries = scene_diff(datacenter().scene, *file_scene);
    const SceneBuffer& mixer = datacenter().scene;
    printf("Scene %d \"%s\" \xE2\x86\x90 %s\n%s", a.scene,
           term_escape(mixer.scene_name, strnlen(mixer.scene_name, NAME_BYTES)).c_str(), term_escape(a.file).c_str(),
           scene_diff_text(entries).c_str());
    // Pushes the diff out before confirmed asks its question on stderr, even when stdout is
    // buffered.
    fflush(stdout);
    *different = !entries.empty();
    return CLI_OK;
}

// Only the first character counts, so "yes" passes; an empty line or end of input means no.
bool confirmed(int scene) {
    fprintf(stderr, "Write these changes into scene %d? [y/N] ", scene);
    fflush(stderr);
    char line[16] = "";
    if (!fgets(line, sizeof line, stdin)) return false;
    return line[0] == 'y' || line[0] == 'Y';
}

}  // namespace

int cli_export_scene(const CliOptions& o) {
    int scene = 0;
    if (!scene_number(o.args[0], &scene)) return usage("scene number must be 1..12, not '" + o.args[0] + "'");
    const char* path = o.args[1].c_str();
    std::string err;
    // Nothing is asked of the mixer when the file cannot be written.
    if (access(path, F_OK) != 0) {
        // Tries the path with an empty file, removed again at once; an existing file only gets the
        // permission check and keeps its content until the export has succeeded.
        if (!file_write_atomic(path, "", &err)) return bad_file(err);
        unlink(path);
    } else if (access(path, W_OK) != 0) {
        return bad_file(std::string("cannot write '") + path + "'");
    }
    if (int r = session_open(o)) return r;
    if (int r = export_from_mixer(scene)) return r;
    // The same bytes as the scenes page's save dialog writes.
    std::string bytes = g_run.text;
    scene_scramble(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    if (!file_write_atomic(path, bytes, &err)) return bad_file(err);
    return CLI_OK;
}

int cli_diff_scene(const CliOptions& o) {
    SceneArgs a;
    if (int r = file_then_scene(o, &a)) return r;
    auto file_scene = std::make_unique<SceneBuffer>();
    bool different = false;
    if (int r = diff_against_mixer(o, a, file_scene.get(), &different)) return r;
    return different ? CLI_DIFFERENT : CLI_OK;
}

int cli_import_scene(const CliOptions& o) {
    SceneArgs a;
    if (int r = file_then_scene(o, &a)) return r;
    auto file_scene = std::make_unique<SceneBuffer>();
    bool different = false;
    if (int r = diff_against_mixer(o, a, file_scene.get(), &different)) return r;
    if (!different) {
        fprintf(stderr, "scene %d already holds this file; nothing written\n", a.scene);
        return CLI_OK;
    }
    if (!o.yes && !confirmed(a.scene)) {
        fprintf(stderr, "cancelled; nothing written\n");
        return CLI_CANCELLED;
    }
    // The diff has just run an export, so hooks and results are reset before the import is judged
    // by its toast.
    install_scene_hooks();
    // Replaces the mixer's copy left by the diff; the import sends from this buffer.
    datacenter().scene = *file_scene;
    if (!scene_import_start(a.scene)) return usage("a scene transfer is already running");
    return run_transfer("writing", a.scene, false);
}

// On failure *out stays untouched.
int cli_scene_read(int scene, SceneBuffer* out) {
    if (int r = export_from_mixer(scene)) return r;
    *out = datacenter().scene;
    return CLI_OK;
}

int cli_scene_write(int scene, const SceneBuffer& in) {
    install_scene_hooks();
    datacenter().scene = in;
    if (!scene_import_start_any(scene)) return usage("a scene transfer is already running");
    return run_transfer("writing", scene, false);
}
