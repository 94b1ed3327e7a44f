// Strip slots, fader banks, stereo links, group memberships, the selected
// channel, the main-send pairs and the meter words.
#pragma once
#include <cstdint>

#include "param/param_ids.h"
#include "param/param_types.h"

inline constexpr int STRIP_SLOT_COUNT = 64;
// First slots of each kind of strip (the slot numbers are the name slots too).
inline constexpr int SLOT_FX1 = 34;
inline constexpr int SLOT_AUX1 = 38;
inline constexpr int SLOT_LEFT = 54;
inline constexpr int SLOT_RIGHT = 55;
inline constexpr int SLOT_DCA1 = 56;
inline constexpr int FADER_BANK_COUNT = 5;
inline constexpr int FADER_BANK_MAX = 14;
inline constexpr int BANK_INPUT_STRIPS = 32;  // input strips shown in banks
inline constexpr int BANK_AUX_STRIPS = 14;    // aux strips shown in banks

// A block type and an instance; block 0 is an empty strip.
struct StripRef {
    uint8_t block;
    uint8_t instance;
};

struct FaderBank {
    const char* title;
    StripRef strips[FADER_BANK_MAX];
    int count;
};

// Builds the slot table and the slot -> bank map; safe to call again.
void strips_init();

int slot_of(int block, int instance);
bool slot_block(int slot, StripRef* out);
int slot_bank(int slot);  // bank number or -1
int bank_count();
int bank_max_size();
const FaderBank* bank_get(int bank);  // nullptr outside 0..4
const char* bank_title(int bank);     // "" outside 0..4
bool bank_entry(int bank, int position, StripRef* out);

// Stereo links of inputs and buses (pairs 2k, 2k+1).
bool link_of(int block, int instance);
void set_link_input(int instance, bool on);
void set_link_bus(int instance, bool on);

// Group memberships by strip slot.
bool dca_member(int dca, int slot);
bool mute_member(int group, int slot);
bool phantom_member(int group, int slot);
void set_dca_member(int dca, int slot, bool on);
void set_mute_member(int group, int slot, bool on);
void set_phantom_member(int group, int slot, bool on);

// Sixteen 2-bit fields of the digital pair (channels 32 and 33 only).
int two_bit_field(int channel, int field);
void set_two_bit_field(int channel, int field, int value);

// Selected channel (identifiers 57 and 2850).
void select_channel(int block, int instance);
bool is_selected(int block, int instance);

// Main-send pair on (0 dB) or off, and its bit-15 routing flag.
void set_main_send_on(int block, int instance, bool on);
void set_main_send_flag(int block, int instance, bool on);

// Meter words (ID_METER_*): signed level bytes, two per word, low byte first.
// Levels are the mixer's only while its meter reports keep coming: once none
// came for METER_STALE_MS (the link is lost, the mixer went quiet) the words
// hold old levels, and every level reads as silence.
inline constexpr uint32_t METER_STALE_MS = 300;
bool meters_live();
int meter_level_input(int instance);
int meter_level_bus_raw(int instance);  // without the fader offset
int meter_level_bus(int instance);      // offset by the bus fader
int meter_level_fx(int instance);
int meter_bus_post_fader(int level, uint16_t fader_word);
int meter_segments(int level);          // 0..12
// The next shown value (ten per segment, 0..120) of a meter now at current
// for a level, at each 100 ms tick: it rises at once and falls a segment a
// tick; without live reports it falls to zero within a second.
int meter_next(int current, int level);
int analyser_percent(uint8_t b);        // 0..100
