// Outgoing writes and requests: the pumps that turn marked items of the
// tracked sets into frames (with retries), and the one-shot requests.
#pragma once
#include <cstdint>

#include "param/param_table.h"
#include "protocol/frame.h"

inline constexpr int PUMP_BATCH = 60;         // ids or pairs per frame, items per pass
inline constexpr uint8_t RETRY_RESEND = 5;    // countdown after a send
inline constexpr uint8_t SCENE_TRIES = 3;
inline constexpr uint8_t SCENE_RESEND = 100;  // pump passes between scene requests

// Ages one RetryByte; returns true when the item is due (send it in this
// pass). *exhausted is set when no tries remain afterwards.
bool retry_age(RetryByte& b, bool* exhausted);

inline constexpr int PUMP_FRESH_FRAMES = 4;   // frames of new values one step may send

// Pumps (datacenter_step): read and the new values on every step, the others
// every 20 ms.
void pump_read();
// Values written since the last step and never sent go out now, whatever else
// is in flight (an unsent older value of the same parameter is replaced by the
// newer one in the table); resends keep pump_write's pace.
void pump_write_fresh();
void pump_write();
void pump_scene_call();
void pump_scene_save();
void pump_scene_name_read();
void pump_scene_name_write();
void pump_name_read();
void pump_name_write();

// One-shot requests.
void request_identify();
void request_spectrum();
void send_direct_write(ParamId id, uint16_t value);
void send_factory_reset();
void scene_data_read(int scene, uint16_t first, int count);
// Values that fit one scene-data-write frame after its 4-byte header.
inline constexpr int SCENE_DATA_MAX_VALUES = (FRAME_MAX - 5 - 4) / 2;
// Sends at most SCENE_DATA_MAX_VALUES values; returns how many went out.
int scene_data_write(int scene, uint16_t first, int count);
void scene_store(int scene);
void scene_slot_read(int scene, int slot);
void scene_slot_write(int scene, int slot);
void scene_title_read(int scene);
void scene_title_write(int scene);
