// Events of the mixer's panel (type-96 pairs split by the dispatcher):
// keys, motor faders moved by hand and encoders. All are ignored while the
// mixer is locked.
#pragma once
#include <cstdint>

#include "param/param_ids.h"
#include "param/param_types.h"

// Key code bits: bit 15 marks a scene save (keys 54..59 held); bit 14 is
// the key's latch state, echoed on the lamps of keys 60, 61, 64, 67, 68.
inline constexpr uint16_t KEY_SAVE_FLAG = 0x8000;
inline constexpr uint16_t KEY_LATCH_FLAG = 0x4000;
inline constexpr uint16_t KEY_NUMBER_MASK = 0x3FFF;


void panel_key_event(uint16_t code);
// Fader f moved to level v: written with the top two bits of the current
// value kept; the fader itself is not sent back.
void panel_fader_event(int fader, uint16_t value);
// Encoder e turned: v as a signed 16-bit number gives the direction.
void panel_encoder_event(int encoder, uint16_t value);
