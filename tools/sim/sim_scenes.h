// The virtual mixer's scene memories: sixteen full scenes (values and the 60
// names stored with each), the scene-transfer requests (types 90 to 94, 106,
// 107) with their staging, and the commit on the store request.
// Plain data: the caller holds the mixer's lock and sends the replies.
#pragma once
#include <cstdint>
#include <vector>

#include "param/param_types.h"

inline constexpr int SIM_SCENES = 16;
inline constexpr int SIM_SLOTS = 60;

struct SimScenes {
    std::vector<uint16_t> data;  // SIM_SCENES x PARAM_COUNT
    char slot_names[SIM_SCENES][SIM_SLOTS][32];
    // Written data waits here until the store request of the same scene.
    int stage_scene = 0;         // 0: nothing staged
    std::vector<uint16_t> stage_data;
    char stage_names[SIM_SLOTS][32];
    char stage_title[32];
    uint32_t commits = 0;
    uint32_t stores_dropped = 0;
    uint32_t unanswered = 0;
    // Faults: data requests whose first ParamId is at least stop_from get no
    // answer (-1: off); store requests are dropped.
    int stop_from = -1;
    bool drop_store = false;
};

// Every scene holds the given values and names; nothing staged.
void sim_scenes_reset(SimScenes& sc, const uint16_t* values, const char (*names)[32]);
uint16_t* sim_scenes_data(SimScenes& sc, int scene);  // scene 1..16, else null
// Handles one request frame (whole frame, len bytes). titles are the mixer's
// sixteen scene names. Writes the answer's payload into reply (at least 252
// bytes) and returns its length, or 0 when nothing is answered.
int sim_scenes_request(SimScenes& sc, char (*titles)[32], const uint8_t* frame, int len, uint8_t* reply);

struct Sim;
// Test access through the running mixer (thread-safe).
void sim_scene_get(Sim* sim, int scene, uint16_t* out);  // 5742 values
void sim_scene_set(Sim* sim, int scene, const uint16_t* values);
void sim_scene_slot_name_get(Sim* sim, int scene, int slot, char* out);  // 32 bytes
void sim_scene_slot_name_set(Sim* sim, int scene, int slot, const char* name);
uint32_t sim_scene_commits(Sim* sim);
uint32_t sim_scene_stores_dropped(Sim* sim);
void sim_scene_faults(Sim* sim, int stop_from, bool drop_store);

// The running mixer's scene memories and its lock (sim.cpp).
#include <mutex>
SimScenes& sim_scenes_of(Sim* sim);
std::mutex& sim_mutex_of(Sim* sim);
