// The data center's link side: receive ring, dispatcher of received frames,
// the per-step state, the scene-transfer fields and the lock-out.
#pragma once
#include <cstdint>

#include "param/param_types.h"
#include "protocol/frame.h"

inline constexpr uint16_t DEVICE_CODE = 0xE001;
inline constexpr uint8_t DEVICE_TYPE = 0x27;
inline constexpr ParamId PARAM_LOCK_STATE = 5092;
inline constexpr ParamId PARAM_FACTORY_RESET = 55;
inline constexpr int RECEIVE_RING_BYTES = 1024;
inline constexpr int SPECTRUM_BANDS = 31;

// Working copy of one scene during export and import.
struct SceneBuffer {
    uint16_t data[PARAM_COUNT];
    char names[NAME_SLOT_COUNT][NAME_BYTES];
    char scene_name[NAME_BYTES];
};

// Bits of SceneTransfer::awaiting: a reply is taken in only while its
// request is outstanding, so a stray or forged one changes nothing.
enum SceneAwait : uint8_t {
    AWAIT_DATA_READ = 1 << 0,
    AWAIT_DATA_WRITE = 1 << 1,
    AWAIT_STORE = 1 << 2,
    AWAIT_SLOT_READ = 1 << 3,
    AWAIT_SLOT_WRITE = 1 << 4,
    AWAIT_TITLE_READ = 1 << 5,
    AWAIT_TITLE_WRITE = 1 << 6,
};

// Scene transfer requests and their acknowledgement flags.
struct SceneTransfer {
    uint8_t scene;           // transfer scene of the last request
    uint8_t requested_slot;  // last name-slot read
    uint16_t expected_first; // first id of the last data read
    uint16_t written_first;  // first id of the last data write
    uint8_t written_slot;    // last name-slot write
    uint8_t data_read;
    uint8_t slot_read;
    uint8_t title_read;
    uint8_t data_written;
    uint8_t slot_written;
    uint8_t title_written;
    uint8_t stored;
    uint8_t awaiting;  // SceneAwait bits of the requests sent and not yet answered
};

struct DataCenter {
    uint8_t frame[FRAME_MAX];    // frame being dispatched
    uint8_t out[FRAME_MAX];      // outgoing frames are built here
    uint8_t ring_storage[RECEIVE_RING_BYTES];
    ByteRing ring;
    uint32_t last_pump_tick;
    uint8_t prev_read_pending;
    uint8_t prev_write_pending;
    uint8_t prev_name_read_pending;
    uint8_t locked_out;
    uint16_t before[FRAME_MAX / 4];  // values the pairs of the frame being dispatched replaced
    SceneTransfer transfer;
    SceneBuffer scene;
};

DataCenter& datacenter();
// Empty ring and state, lock watcher installed. The parameter table is built
// separately (param_table_init).
void datacenter_create();
// One turn: receive, dispatch, edge checks, pumps.
void datacenter_step();
// Handle one received frame of total length len (exposed for tests).
void datacenter_dispatch(const uint8_t* frame, int len);
// Stops talking to the mixer for the rest of the run.
void datacenter_lockout();
// Lock watcher for parameter 5092.
void datacenter_lock_watch(uint16_t value);

// Settings of the link that are not per run (the factory-reset code is the
// value the mixer requires with a write of parameter 55).
struct LinkSettings {
    uint16_t factory_reset_code = 0x5AA5;
};
LinkSettings& link_settings();
