// quvar32-sim: a virtual mixer that plays the mixer's side of the link over
// UDP (and optionally TCP and a pseudo-terminal), bound to loopback only.
// The library runs one mixer on its own thread so that tests can start one
// in-process.
#pragma once
#include <cstdint>

#include "param/param_types.h"
#include "sim_media.h"

struct SimOptions {
    char bind_addr[16] = "127.0.0.1";  // must lie in 127.0.0.0/8
    uint16_t udp_port = 8086;          // 0: ephemeral
    bool tcp = false;                  // listen as a data center on this machine
    uint16_t tcp_port = 8087;          // 0: ephemeral
    bool pty = false;                  // serial link over a pseudo-terminal
    bool discoverable = true;          // also receive identify requests sent to a.b.c.255
    uint16_t device_code = 0xE001;
    uint8_t device_type = 0x27;
    char name[32] = "QUVAR32-SIM";
    char password[32] = "";
    uint16_t factory_reset_code = 0x5AA5;
    uint32_t factory_reset_answer_ms = 0;  // answer the reset this much later
    bool factory_reset_silent = false;     // never answer the reset
    bool live_meters = true;       // meter words and analyser move
    bool demo = false;             // start with a small band's mix instead of a blank desk
    uint32_t ping_interval_ms = 1000;  // serial ping
    // Faults
    int drop_out_percent = 0;      // frames the mixer sends
    int drop_in_percent = 0;       // frames the mixer receives
    uint32_t delay_ms = 0;         // every frame the mixer sends
    int garbage_percent = 0;       // garbage bytes in front of a sent frame
    bool garbage_any = false;      // garbage may hold start bytes (false starts)
    int duplicate_percent = 0;     // sent frames that go out twice
    uint32_t seed = 1;
    int scene_stop_from = -1;      // scene data requests from this ParamId on go unanswered
    bool scene_drop_store = false; // scene store requests (type 92) are dropped
    bool panel_no_ack = false;     // motor-fader pairs (type 99) are not sent back
    bool verbose = false;          // prints handled commands (secrets masked)
    SimMediaOptions media;         // the media player and its USB disk
};

// A virtual mixer for a test or benchmark: on free ports of 127.0.0.1 and
// deaf to discovery, so runs side by side never meet.
inline SimOptions sim_loopback_options() {
    SimOptions o;
    o.udp_port = 0;
    o.tcp_port = 0;
    o.discoverable = false;
    return o;
}

struct Sim;

// Binds the sockets (and the pseudo-terminal) and starts the thread.
// Null when a socket cannot be bound or the address is not loopback.
Sim* sim_start(const SimOptions& options);
void sim_stop(Sim* sim);  // stops the thread, closes everything, frees

uint16_t sim_udp_port(const Sim* sim);
uint16_t sim_tcp_port(const Sim* sim);
const char* sim_pty_path(const Sim* sim);  // "" without a pseudo-terminal

// State (thread-safe snapshots).
uint16_t sim_get(Sim* sim, ParamId id);
void sim_get_all(Sim* sim, uint16_t* out);  // 5742 values
void sim_set_meters_live(Sim* sim, bool live);
void sim_name_get(Sim* sim, int slot, char* out);        // 32 bytes
void sim_scene_name_get(Sim* sim, int scene, char* out); // 1..16, 32 bytes
bool sim_locked(Sim* sim);
void sim_password_get(Sim* sim, char* out);              // 32 bytes
void sim_device_name_get(Sim* sim, char* out);           // 32 bytes
int sim_current_scene(Sim* sim);
void sim_net_get(Sim* sim, const char* key, char* out);  // 64 bytes; "" when unknown

// Replaces the whole mix at once (values, the 60 names, the 16 scene names),
// as a show file is loaded; clients are not told.
void sim_load_mix(Sim* sim, const uint16_t* values, const char (*names)[32], const char (*scene_names)[32]);

// A change made by another client (or on the mixer's panel): stored and sent
// as type 37 to every client heard from in the last 10 s.
void sim_remote_change(Sim* sim, ParamId id, uint16_t value);
// Serial: send one ping now (also sent every ping_interval_ms).
void sim_send_ping(Sim* sim);
// Fault: for ms from now the mixer neither reads nor sends (requests wait in
// the socket, frames due to go out wait too), then carries on.
void sim_stall(Sim* sim, uint32_t ms);
// Fault: the next write frame that holds `id` is lost on the way in.
void sim_drop_next_write(Sim* sim, ParamId id);

struct SimStats {
    uint32_t frames_in;
    uint32_t frames_out;
    uint32_t dropped_in;
    uint32_t dropped_out;
    uint32_t pings;
    uint32_t pongs;
    uint32_t type37_sent;
    uint32_t writes;
    uint32_t factory_resets;
    uint32_t identify;
    uint32_t layer_queries;
    uint32_t duplicated_out;  // frames sent a second time
    uint32_t garbage_out;     // frames sent with garbage in front
    uint32_t stalls;
    uint32_t last_write_drop_ms;  // steady-clock ms of the last lost write or write acknowledgement
};
SimStats sim_stats(Sim* sim);
// The media player (plug and pull, faults, state).
SimMedia* sim_media(Sim* sim);
