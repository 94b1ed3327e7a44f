#include "show/offline/offline.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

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
};

Offline g_off;

// The show goes into the mixer; the mixer's status words (meters, current
// scene, trims, lock) are its own and stay.
void seed(Sim* sim, const Show& show) {
    std::vector<uint16_t> v(PARAM_COUNT);
    sim_get_all(sim, v.data());
    for (int id = 0; id < PARAM_COUNT; ++id)
        if (!param_is_status_word(static_cast<ParamId>(id))) v[id] = show.mix.values[id];
    sim_load_mix(sim, v.data(), show.mix.names, show.mix.scene_names);
    for (int n = 1; n <= SCENE_COUNT; ++n) {
        const SceneBuffer& b = show.scenes[n - 1];
        sim_scene_set(sim, n, b.data);
        for (int s = 0; s < NAME_SLOT_COUNT; ++s) sim_scene_slot_name_set(sim, n, s, b.names[s]);
    }
}

void snapshot(Sim* sim, Show* show) {
    std::vector<uint16_t> v(PARAM_COUNT);
    sim_get_all(sim, v.data());
    for (int id = 0; id < PARAM_COUNT; ++id)
        show->mix.values[id] = param_is_status_word(static_cast<ParamId>(id)) ? 0 : v[id];
    for (int s = 0; s < NAME_SLOT_COUNT; ++s) sim_name_get(sim, s, show->mix.names[s]);
    for (int n = 1; n <= SCENE_COUNT; ++n) {
        SceneBuffer& b = show->scenes[n - 1];
        sim_scene_get(sim, n, b.data);
        for (int s = 0; s < NAME_SLOT_COUNT; ++s) sim_scene_slot_name_get(sim, n, s, b.names[s]);
        sim_scene_name_get(sim, n, show->mix.scene_names[n - 1]);
        memcpy(b.scene_name, show->mix.scene_names[n - 1], NAME_BYTES);
    }
}

}  // namespace

bool offline_start(const char* path, std::string* error) {
    offline_stop();
    auto show = show_new();
    struct stat st;
    const bool exists = stat(path, &st) == 0;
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
    if (exists) seed(sim, *show);
    g_off.sim = sim;
    g_off.path = path;
    if (show->name[0]) memcpy(g_off.name, show->name, sizeof g_off.name);
    else name_copy(g_off.name, sizeof g_off.name, show_name_of_path(path).c_str(), SHOW_NAME_BYTES);
    return true;
}

void offline_stop() {
    if (g_off.sim) sim_stop(g_off.sim);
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
    auto show = show_new();
    memcpy(show->name, g_off.name, sizeof show->name);
    snapshot(g_off.sim, show.get());
    return show_write_file(g_off.path.c_str(), *show, error);
}
