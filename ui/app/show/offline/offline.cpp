/*
 * Keeps a virtual mixer running inside the program and moves whole shows between it and the disk.
 * Starting reads the file, starts the mixer, seeds it and then reads its state back as the
 * baseline for "unsaved"; saving writes the current state and makes that the new baseline. The
 * autosave tick writes a differing state to a copy beside the show. All of this shares g_off,
 * whose recovery_pending flag shields a copy found at the start until it is recovered or
 * discarded.
 */
#include "show/offline/offline.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/atomic_file.h"
#include "core/utf8_cut.h"
#include "param/param_table.h"
#include "scenes/scene_file.h"
#include "show/show_file.h"
#include "sim.h"
#include "sim_scenes.h"

namespace {

struct Offline {
    Sim* sim = nullptr;
    std::string path;
    char name[SHOW_NAME_BYTES] = "";
    std::unique_ptr<Show> saved;      // the mixer as the file holds it
    std::unique_ptr<Show> autosaved;  // the content of the last autosave copy
    bool tick_started = false;
    uint32_t last_tick = 0;
    // An autosave copy was there at the start and the user has not said yet
    // whether to recover it: nothing may remove or overwrite it until then.
    bool recovery_pending = false;
};

Offline g_off;

// The show goes into the mixer; the mixer's status words (meters, current
// scene, trims, lock) are its own and stay.
void seed(Sim* sim, const Show& show) {
    // The vector starts from the mixer's present values, so the status words skipped below are
    // loaded back unchanged.
    std::vector<uint16_t> v(PARAM_COUNT);
    sim_get_all(sim, v.data());
    for (int id = 0; id < PARAM_COUNT; ++id)
        if (!param_is_status_word(static_cast<ParamId>(id))) v[id] = show.mix.values[id];
    sim_load_mix(sim, v.data(), show.mix.names, show.mix.scene_names);
    // The mixer numbers its scenes from 1, the show's array from 0.
    for (int n = 1; n <= SCENE_COUNT; ++n) {
        const SceneBuffer& b = show.scenes[n - 1];
        sim_scene_set(sim, n, b.data);
        for (int s = 0; s < NAME_SLOT_COUNT; ++s) sim_scene_slot_name_set(sim, n, s, b.names[s]);
    }
}

void snapshot(Sim* sim, Show* show) {
    std::vector<uint16_t> v(PARAM_COUNT);
    sim_get_all(sim, v.data());
    // Status words are stored as zero, so moving meters leave no trace in the file.
    for (int id = 0; id < PARAM_COUNT; ++id)
        show->mix.values[id] = param_is_status_word(static_cast<ParamId>(id)) ? 0 : v[id];
    for (int s = 0; s < NAME_SLOT_COUNT; ++s) sim_name_get(sim, s, show->mix.names[s]);
    for (int n = 1; n <= SCENE_COUNT; ++n) {
        SceneBuffer& b = show->scenes[n - 1];
        sim_scene_get(sim, n, b.data);
        for (int s = 0; s < NAME_SLOT_COUNT; ++s) sim_scene_slot_name_get(sim, n, s, b.names[s]);
        sim_scene_name_get(sim, n, show->mix.scene_names[n - 1]);
        // The scene name has two homes in a show, and the reader refuses a file in which they
        // differ.
        memcpy(b.scene_name, show->mix.scene_names[n - 1], NAME_BYTES);
    }
}

// The mixer's content without the show name, for comparing states.
std::unique_ptr<Show> state_now() {
    // The buffers start zeroed and the show name stays empty, so a rename alone is no difference.
    auto s = show_new();
    snapshot(g_off.sim, s.get());
    return s;
}

// The same show: the same mix (the screen's selection is kept in the file
// but is no change of the show), names and scenes.
bool same(const Show& a, const Show& b) {
    // Values are compared one by one to skip those outside the mix; the names and scenes are
    // compared as raw memory, including the bytes behind a text's end.
    for (int id = 0; id < PARAM_COUNT; ++id)
        if (param_is_mix_word(static_cast<ParamId>(id)) && a.mix.values[id] != b.mix.values[id]) return false;
    return memcmp(a.mix.names, b.mix.names, sizeof a.mix.names) == 0 &&
           memcmp(a.mix.scene_names, b.mix.scene_names, sizeof a.mix.scene_names) == 0 &&
           memcmp(a.scenes, b.scenes, sizeof a.scenes) == 0;
}

bool start(const char* path, bool fresh, std::string* error) {
    // The previous show is closed before the new one is read, so it is gone even if the new file
    // is refused.
    offline_stop();
    file_remove_stale_temps(path);  // left by a save that was killed
    auto show = show_new();
    struct stat st;
    const bool exists = !fresh && stat(path, &st) == 0;
    if (exists && show_read_file(path, show.get(), error) != SHOW_OK) {
        if (error) *error = std::string(path) + ": " + *error;
        return false;
    }
    SimOptions o;
    o.udp_port = 0;
    o.discoverable = false;
    o.live_meters = false;
    Sim* sim = sim_start(o);
    if (!sim) {
        if (error) *error = "the built-in virtual mixer did not start";
        return false;
    }
    // Without a file the mixer keeps the values it started with.
    if (exists) seed(sim, *show);
    g_off.sim = sim;
    g_off.path = path;
    // A show read from a version 1 file has no name, nor has a new one; "/shows/gig.show" is then
    // called "gig".
    if (show->name[0]) memcpy(g_off.name, show->name, sizeof g_off.name);
    else name_copy(g_off.name, sizeof g_off.name, show_name_of_path(path).c_str(), SHOW_NAME_BYTES);
    // The baseline comes from the mixer, not from the file, so anything the mixer adjusts while
    // loading does not count as an edit.
    g_off.saved = state_now();
    g_off.recovery_pending = offline_autosave_exists(path);
    return true;
}

// Writes the mixer's state to path under the show's name; the state written
// is returned in *written.
bool write_state(const char* path, std::unique_ptr<Show>* written, std::string* error) {
    auto show = state_now();
    auto copy = show_new();
    // show_write_file cleans names and seals scenes in the object it gets. It works on a copy so
    // that the state handed back stays exactly as the mixer reported it and compares equal to a
    // later state_now.
    memcpy(copy.get(), show.get(), sizeof *copy);
    memcpy(copy->name, g_off.name, sizeof copy->name);
    // On failure *written is left alone, so the caller's old baseline stays valid.
    if (!show_write_file(path, *copy, error)) return false;
    *written = std::move(show);
    return true;
}

}  // namespace

bool offline_start(const char* path, std::string* error) { return start(path, false, error); }
bool offline_start_new(const char* path, std::string* error) { return start(path, true, error); }

void offline_stop() {
    if (g_off.sim) sim_stop(g_off.sim);
    // The path is cleared too, so offline_autosave_remove has to be called before the stop to have
    // an effect.
    g_off = Offline{};
}

bool offline_active() { return g_off.sim != nullptr; }
uint16_t offline_udp_port() { return g_off.sim ? sim_udp_port(g_off.sim) : 0; }
const char* offline_show_name() { return g_off.name; }
const char* offline_path() { return g_off.path.c_str(); }

bool offline_save(std::string* error) {
    if (!g_off.sim) {
        if (error) *error = "no show is open";
        return false;
    }
    if (!write_state(g_off.path.c_str(), &g_off.saved, error)) return false;
    offline_autosave_remove();
    return true;
}

bool offline_save_as(const char* path, std::string* error) {
    if (!g_off.sim) {
        if (error) *error = "no show is open";
        return false;
    }
    char old_name[SHOW_NAME_BYTES];
    memcpy(old_name, g_off.name, sizeof old_name);
    // write_state takes the name from g_off, so it changes before the write and is put back if
    // that fails.
    name_copy(g_off.name, sizeof g_off.name, show_name_of_path(path).c_str(), SHOW_NAME_BYTES);
    if (!write_state(path, &g_off.saved, error)) {
        memcpy(g_off.name, old_name, sizeof old_name);
        return false;
    }
    // This must come before the path changes: the copy to remove lies beside the old file.
    offline_autosave_remove();
    g_off.path = path;
    return true;
}

bool offline_dirty() {
    if (!g_off.sim || !g_off.saved) return false;
    return !same(*state_now(), *g_off.saved);
}

std::string offline_autosave_path(const char* path) { return std::string(path) + ".autosave"; }

bool offline_autosave_exists(const char* path) {
    struct stat st;
    return stat(offline_autosave_path(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool offline_autosave_tick(uint32_t now_ms) {
    if (!g_off.sim) return false;
    // The first call only sets the reference, so the caller's clock may start at any value.
    if (!g_off.tick_started) {
        g_off.tick_started = true;
        g_off.last_tick = now_ms;
        return false;
    }
    // The unsigned difference survives a wrap of the counter: from 0xFFFFFFF0 to 0x0000EA50 it is
    // 60000.
    if (now_ms - g_off.last_tick < OFFLINE_AUTOSAVE_MS) return false;
    // The minute restarts even if nothing gets written below, so the full comparison runs at most
    // once a minute.
    g_off.last_tick = now_ms;
    if (g_off.recovery_pending) return false;  // the copy of the crash is not overwritten
    auto now = state_now();
    if (same(*now, *g_off.saved)) return false;
    if (g_off.autosaved && same(*now, *g_off.autosaved)) return false;  // already copied
    std::unique_ptr<Show> written;
    // A failed write is not reported; autosaved stays as it was, so the next minute tries again.
    if (!write_state(offline_autosave_path(g_off.path.c_str()).c_str(), &written, nullptr)) return false;
    g_off.autosaved = std::move(written);
    return true;
}

void offline_autosave_remove() {
    if (g_off.path.empty() || g_off.recovery_pending) return;
    unlink(offline_autosave_path(g_off.path.c_str()).c_str());
    // Forgetting the copied state matters: otherwise the tick would take the removed copy as still
    // present and skip the same content.
    g_off.autosaved.reset();
}

bool offline_recover(std::string* error) {
    if (!g_off.sim) {
        if (error) *error = "no show is open";
        return false;
    }
    const std::string copy = offline_autosave_path(g_off.path.c_str());
    auto show = show_new();
    if (show_read_file(copy.c_str(), show.get(), error) != SHOW_OK) {
        if (error) *error = copy + ": " + *error;
        return false;
    }
    // The baseline in saved is not touched, so the recovered content shows up as unsaved. A
    // refused copy never gets this far and stays pending.
    seed(g_off.sim, *show);
    g_off.recovery_pending = false;
    return true;
}

bool offline_recovery_pending() { return g_off.sim && g_off.recovery_pending; }

void offline_recovery_discard() {
    // The flag goes first, because offline_autosave_remove does nothing while it is set.
    g_off.recovery_pending = false;
    offline_autosave_remove();
}
