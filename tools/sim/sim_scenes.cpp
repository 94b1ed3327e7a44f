/*
 * Answers scene-transfer requests against the stored scenes. sim_scenes_request checks a frame and
 * dispatches on its type: reads come from the stored scenes, while writes collect in one shared
 * staging copy that a store request for the same scene moves into place. A client therefore sends
 * its writes first and the store last, and reads in between still return the old contents. The
 * sim_scene_* access functions lock the mixer's mutex themselves, so calling one with that lock
 * already held would deadlock.
 */
#include "sim_scenes.h"

#include <cstring>

namespace {

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

// Keeps at most 31 bytes and stops early at a zero byte, so the 32-byte field is always terminated
// and src needs no terminator within n bytes.
void set_name(char* dst, const uint8_t* src, int n) {
    if (n < 0) n = 0;
    if (n > 31) n = 31;
    n = static_cast<int>(strnlen(reinterpret_cast<const char*>(src), static_cast<size_t>(n)));
    memcpy(dst, src, static_cast<size_t>(n));
    dst[n] = '\0';
}

int put_name(uint8_t* p, const char* name) {
    int n = static_cast<int>(strnlen(name, 31));
    memcpy(p, name, static_cast<size_t>(n));
    return n;
}

// The first write into a scene starts its staging from what it holds now.
void stage(SimScenes& sc, char (*titles)[32], int scene) {
    // Further writes to the same scene add to the staging; a write to another scene replaces it,
    // and whatever was not stored by then is lost.
    if (sc.stage_scene == scene) return;
    sc.stage_scene = scene;
    const uint16_t* d = sim_scenes_data(sc, scene);
    sc.stage_data.assign(d, d + PARAM_COUNT);
    memcpy(sc.stage_names, sc.slot_names[scene - 1], sizeof sc.stage_names);
    memcpy(sc.stage_title, titles[scene - 1], sizeof sc.stage_title);
}

// Values, slot names and title go back together, so a sim_scene_set made after staging began is
// overwritten here. With nothing staged for this scene nothing changes, yet the store request is
// still answered.
void commit(SimScenes& sc, char (*titles)[32], int scene) {
    if (sc.stage_scene != scene) return;
    memcpy(sim_scenes_data(sc, scene), sc.stage_data.data(), PARAM_COUNT * sizeof(uint16_t));
    memcpy(sc.slot_names[scene - 1], sc.stage_names, sizeof sc.stage_names);
    memcpy(titles[scene - 1], sc.stage_title, sizeof sc.stage_title);
    sc.stage_scene = 0;
    ++sc.commits;
}

int data_read(SimScenes& sc, int scene, const uint8_t* f, uint8_t* p) {
    // 124 values fill the smallest allowed reply buffer exactly: 4 + 2 * 124 = 252 bytes.
    int count = f[4] > 124 ? 124 : f[4];
    uint16_t first = get16(f + 5);
    const uint16_t* data = sim_scenes_data(sc, scene);
    p[1] = static_cast<uint8_t>(count);
    put16(p + 2, first);
    for (int i = 0; i < count; ++i) {
        int pos = first + i;
        // Positions past the last ParamId read as 0, so the reply keeps its announced length.
        put16(p + 4 + 2 * i, pos <= PARAM_ID_LAST ? data[pos] : 0);
    }
    return 4 + 2 * count;
}

int data_write(SimScenes& sc, char (*titles)[32], int scene, const uint8_t* f, int len, uint8_t* p) {
    stage(sc, titles, scene);
    uint16_t first = get16(f + 5);
    // A value counts only if both its bytes lie before the frame's last two. With len 13, i = 1
    // ends at byte 10 and passes (10 < 11), while i = 2 stops the loop even if f[4] asks for more.
    for (int i = 0; i < f[4] && 7 + 2 * i + 1 < len - 2; ++i) {
        int pos = first + i;
        if (pos <= PARAM_ID_LAST) sc.stage_data[static_cast<size_t>(pos)] = get16(f + 7 + 2 * i);
    }
    p[1] = f[4];
    put16(p + 2, first);
    return 4;
}

}  // namespace

// names must point to SIM_SLOTS rows, since the copy takes a whole scene's worth. Counters and
// fault settings survive the reset.
void sim_scenes_reset(SimScenes& sc, const uint16_t* values, const char (*names)[32]) {
    sc.data.assign(static_cast<size_t>(SIM_SCENES) * PARAM_COUNT, 0);
    for (int n = 0; n < SIM_SCENES; ++n) {
        memcpy(&sc.data[static_cast<size_t>(n) * PARAM_COUNT], values, PARAM_COUNT * sizeof(uint16_t));
        memcpy(sc.slot_names[n], names, sizeof sc.slot_names[n]);
    }
    sc.stage_scene = 0;
    sc.stage_data.clear();
}

uint16_t* sim_scenes_data(SimScenes& sc, int scene) {
    if (scene < 1 || scene > SIM_SCENES || sc.data.empty()) return nullptr;
    return &sc.data[static_cast<size_t>(scene - 1) * PARAM_COUNT];
}

int sim_scenes_request(SimScenes& sc, char (*titles)[32], const uint8_t* f, int len, uint8_t* p) {
    if (len < 6 || sc.data.empty()) return 0;
    const int type = f[2];
    const int scene = f[3];
    if (scene < 1 || scene > SIM_SCENES) return 0;
    // Only the first id is compared: with stop_from 100, a read of 10 values from 95 is still
    // answered.
    if ((type == 90 || type == 91) &&
        (len < 9 || (sc.stop_from >= 0 && get16(f + 5) >= sc.stop_from))) {
        ++sc.unanswered;
        return 0;
    }
    p[0] = static_cast<uint8_t>(scene);
    switch (type) {
        case 90:
            return data_read(sc, scene, f, p);
        case 91:
            return data_write(sc, titles, scene, f, len, p);
        case 92:
            // The staging is kept, so a store repeated once the fault is off can still commit it.
            if (sc.drop_store) {
                ++sc.stores_dropped;
                return 0;
            }
            commit(sc, titles, scene);
            return 1;
        case 93:
            if (len < 7 || f[4] >= SIM_SLOTS) return 0;
            p[1] = f[4];
            return 2 + put_name(p + 2, sc.slot_names[scene - 1][f[4]]);
        case 94:
            if (len < 7 || f[4] >= SIM_SLOTS) return 0;
            stage(sc, titles, scene);
            // len - 7 leaves out the five bytes before the name and the two at the end; a frame of
            // 7 bytes stages an empty name.
            set_name(sc.stage_names[f[4]], f + 5, len - 7);
            p[1] = f[4];
            return 2;
        case 106:
            return 1 + put_name(p + 1, titles[scene - 1]);
        case 107:
            stage(sc, titles, scene);
            set_name(sc.stage_title, f + 4, len - 6);
            return 1;
        default:
            return 0;
    }
}

// For a scene outside 1..16, out is left untouched.
void sim_scene_get(Sim* s, int scene, uint16_t* out) {
    std::lock_guard<std::mutex> g(sim_mutex_of(s));
    const uint16_t* d = sim_scenes_data(sim_scenes_of(s), scene);
    if (d) memcpy(out, d, PARAM_COUNT * sizeof(uint16_t));
}

void sim_scene_set(Sim* s, int scene, const uint16_t* values) {
    std::lock_guard<std::mutex> g(sim_mutex_of(s));
    uint16_t* d = sim_scenes_data(sim_scenes_of(s), scene);
    if (d) memcpy(d, values, PARAM_COUNT * sizeof(uint16_t));
}

void sim_scene_slot_name_get(Sim* s, int scene, int slot, char* out) {
    std::lock_guard<std::mutex> g(sim_mutex_of(s));
    out[0] = '\0';
    if (scene < 1 || scene > SIM_SCENES || slot < 0 || slot >= SIM_SLOTS) return;
    memcpy(out, sim_scenes_of(s).slot_names[scene - 1][slot], 32);
}

// Changes the stored name directly, without staging or counting a commit.
void sim_scene_slot_name_set(Sim* s, int scene, int slot, const char* name) {
    std::lock_guard<std::mutex> g(sim_mutex_of(s));
    if (scene < 1 || scene > SIM_SCENES || slot < 0 || slot >= SIM_SLOTS) return;
    set_name(sim_scenes_of(s).slot_names[scene - 1][slot], reinterpret_cast<const uint8_t*>(name), 31);
}

uint32_t sim_scene_commits(Sim* s) {
    std::lock_guard<std::mutex> g(sim_mutex_of(s));
    return sim_scenes_of(s).commits;
}

uint32_t sim_scene_stores_dropped(Sim* s) {
    std::lock_guard<std::mutex> g(sim_mutex_of(s));
    return sim_scenes_of(s).stores_dropped;
}

void sim_scene_faults(Sim* s, int stop_from, bool drop_store) {
    std::lock_guard<std::mutex> g(sim_mutex_of(s));
    sim_scenes_of(s).stop_from = stop_from;
    sim_scenes_of(s).drop_store = drop_store;
}
