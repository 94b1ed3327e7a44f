// The virtual mixer's system settings: the network and Wi-Fi keys with the
// texts the pages expect ("on"/"off", "up"/"down"), the Wi-Fi scan answer
// (type 56) and the timing of the factory-reset answer. sim.cpp owns the
// sockets and calls these under its lock.
#pragma once
#include <cstdint>

struct SimSystem;

SimSystem* sim_system_create();
void sim_system_destroy(SimSystem* sys);
// Network keys back to their defaults (factory state).
void sim_system_reset(SimSystem* sys);
const char* sim_system_net_get(SimSystem* sys, const char* key);  // "" when unknown
// A settings command's pair; joining a scanned network brings WIFI_STATE up.
void sim_system_net_set(SimSystem* sys, const char* key, const char* value);

// Payload of the scan answer: a count byte, then the names, each ending in a
// zero. Returns its length.
int sim_system_scan_payload(uint8_t* out, int capacity);
// The names it holds (for tests): one in UTF-8 and one with a line break.
int sim_system_scan_count();
const char* sim_system_scan_name(int index);

// Factory reset received from peer at now: true when the answer goes out at
// once; otherwise it is due later (answer_ms) or never (silent).
bool sim_system_reset_answer(SimSystem* sys, int peer, uint32_t now, uint32_t answer_ms, bool silent);
// A delayed answer that is due: true once, with its peer.
bool sim_system_reset_due(SimSystem* sys, uint32_t now, int* peer);
