// Named parameter numbers of each block (the third argument of param_id_of)
// and the global identifiers that the program reads or writes by name.
#pragma once
#include <cstdint>

#include "param/param_types.h"

// Instances of each block.
inline constexpr int INPUT_COUNT = 34;       // CH1..CH32, then the digital pair
inline constexpr int INPUT_DIGI = 32;        // "DIGI": instances 32 and 33 act as one pair
inline constexpr int INPUT_DIGI_RIGHT = 33;
inline constexpr int FX_COUNT = 4;
inline constexpr int BUS_COUNT = 18;         // AUX1..AUX14, two without a strip, "LEFT", "RIGHT"
inline constexpr int AUX_COUNT = 14;
inline constexpr int MAIN_LEFT = 16;         // the bus instance of "LEFT"
inline constexpr int MAIN_RIGHT = 17;        // and of "RIGHT"
inline constexpr int DCA_COUNT = 8;
inline constexpr int MUTE_GROUP_COUNT = 6;
inline constexpr int PHANTOM_GROUP_COUNT = 4;

// Parts of a block that come in rows: sends to the 14 aux buses and the
// 4 FX returns, and the equaliser bands of four words each.
inline constexpr int AUX_SEND_COUNT = 14;
inline constexpr int FX_SEND_COUNT = 4;
inline constexpr int EQ_BAND_WORDS = 4;  // band switch or type, frequency, gain, Q
enum EqBandWord : uint8_t { EQ_WORD_TYPE = 0, EQ_WORD_FREQ = 1, EQ_WORD_GAIN = 2, EQ_WORD_Q = 3 };

// BLOCK_INPUT: numbers 0..71 (72 per channel).
enum InputParam : uint8_t {
    IN_FLAGS = 0,           // bit 0: HI-Z
    IN_PHANTOM = 1,         // 48 V, 0 = off
    IN_GATE_ON = 2,
    IN_GATE_THRESHOLD = 3,
    IN_GATE_ATTACK = 5,
    IN_GATE_DECAY = 6,      // a factor of the attack
    IN_GATE_HOLD = 7,
    IN_GAIN = 8,
    IN_PHASE = 9,           // 0 = positive image
    IN_ON = 10,             // PARAM_ON; 0 = muted
    IN_PAN = 11,            // 0 hard left, 100 centre, 200 hard right
    IN_FADER = 12,          // PARAM_FADER
    IN_SEND_AUX1 = 13,      // ..26: AUX1..AUX14 (bit 15: pre-fader)
    IN_SEND_LEFT = 29,      // "MAIN" rows of the sends: buses 16 and 17
    IN_SEND_RIGHT = 30,
    IN_MAIN_SEND = 31,      // PARAM_MAIN_SEND, with 32: the pair that "S" (solo) switches
    IN_MAIN_SEND_2 = 32,
    IN_SEND_FX1 = 33,       // ..36: FX1..FX4
    IN_DELAY = 38,
    IN_COMP_ON = 39,
    IN_COMP_RATIO = 40,
    IN_COMP_ATTACK = 41,
    IN_COMP_RELEASE = 42,
    IN_COMP_THRESHOLD = 43,
    IN_COMP_MAKEUP = 45,
    IN_EQ_ON = 46,          // 0 = equaliser bypassed
    IN_HPF_TYPE = 48,
    IN_HPF_FREQ = 49,
    IN_LPF_TYPE = 50,
    IN_LPF_FREQ = 51,
    IN_EQ_BAND1 = 52,       // four bands of EQ_BAND_WORDS
    IN_LAST = 71,
};
inline constexpr int IN_EQ_BANDS = 4;

// BLOCK_BUS: numbers 72..180 (109 per bus; 72..143 are read with a bus).
enum BusParam : uint8_t {
    BUS_FADER = 72,         // PARAM_FADER
    BUS_PHASE = 73,         // 0 = positive image
    BUS_ON = 74,            // PARAM_ON; 0 = muted
    BUS_DELAY = 77,
    BUS_COMP_ON = 78,
    BUS_COMP_RATIO = 79,
    BUS_COMP_ATTACK = 80,
    BUS_COMP_RELEASE = 81,
    BUS_COMP_THRESHOLD = 82,
    BUS_COMP_MAKEUP = 83,
    BUS_MAIN_SEND = 84,     // PARAM_MAIN_SEND, with 85: solo / main-send state
    BUS_MAIN_SEND_2 = 85,
    BUS_EQ_ON = 87,
    BUS_HPF_TYPE = 89,
    BUS_HPF_FREQ = 90,
    BUS_LPF_TYPE = 91,
    BUS_LPF_FREQ = 92,
    BUS_EQ_BAND1 = 93,      // seven bands of EQ_BAND_WORDS
    BUS_READ_LAST = 143,
    BUS_LAST = 180,
};
inline constexpr int BUS_EQ_BANDS = 7;

// BLOCK_FX (the FX returns): numbers 181..234.
enum FxParam : uint8_t {
    FX_FADER = 181,         // PARAM_FADER
    FX_ON = 182,            // PARAM_ON; 0 = muted
    FX_SEND_AUX1 = 183,     // ..196: AUX1..AUX14 (bit 15: pre-fader)
    FX_SEND_LEFT = 199,     // "MAIN" rows of the sends: buses 16 and 17
    FX_SEND_RIGHT = 200,
    FX_MAIN_SEND = 201,     // PARAM_MAIN_SEND, with 202
    FX_MAIN_SEND_2 = 202,
    FX_EQ_ON = 203,
    FX_HPF_TYPE = 205,
    FX_HPF_FREQ = 206,
    FX_LPF_TYPE = 207,
    FX_LPF_FREQ = 208,
    FX_EQ_BAND1 = 209,      // five bands of EQ_BAND_WORDS; the pages show four
    FX_EQ_LAST = 228,
    FX_TYPE = 229,          // effect type 1..32
    FX_PARAM1 = 230,
    FX_PARAM2 = 231,
    FX_PARAM3 = 232,
    FX_PARAM4 = 233,
    FX_TYPE_CHOICE = 234,   // the type button 1..16 (a global row per return)
};
inline constexpr int FX_EQ_BANDS = 4;

// BLOCK_DCA: numbers 235..243.
enum DcaParam : uint8_t {
    DCA_ON = 235,           // the strip's "OFF"/"ON" switch; non-zero = on
    DCA_FADER = 236,        // PARAM_FADER
    DCA_GENERIC_ON = 237,         // what PARAM_ON and PARAM_MAIN_SEND stand for with a
    DCA_GENERIC_MAIN_SEND = 238,  // DCA; the pages only refresh them
    DCA_MEMBERS = 239,      // ..242: bit s % 16 of word 239 + s / 16 for strip slot s
    DCA_LAST = 243,
};

// BLOCK_MUTE_GROUP: 244..248; BLOCK_PHANTOM_GROUP: 249..251.
enum GroupParam : uint8_t {
    MUTE_GROUP_ON = 244,
    MUTE_GROUP_MEMBERS = 245,     // ..248, as the DCA members
    PHANTOM_GROUP_ON = 249,
    PHANTOM_GROUP_MEMBERS = 250,  // ..251
};
inline constexpr int MEMBER_WORDS = 4;          // DCA and mute-group member words
inline constexpr int PHANTOM_MEMBER_WORDS = 2;

// Global identifiers (block 0).
inline constexpr ParamId ID_ONLINE_LOCK = 1;       // read by the heartbeat
inline constexpr ParamId ID_METER_INPUTS = 2;      // two input levels a word
inline constexpr ParamId ID_METER_INPUTS_LAST = 52; // 2..52 are meter words
inline constexpr ParamId ID_FACTORY_RESET = 55;    // written with the reset code
inline constexpr ParamId ID_SELECTED = 57;         // selected channel: input + 1, bus + 35
inline constexpr ParamId ID_GEN_ON = 2511;         // signal generator
inline constexpr ParamId ID_GEN_TYPE = 2512;       // 1..3
inline constexpr ParamId ID_GEN_FREQ = 2513;
inline constexpr ParamId ID_GEN_LEVEL = 2514;
inline constexpr ParamId ID_GEN_FEED_AUX1 = 2515;  // ..2528: into AUX1..AUX14
inline constexpr ParamId ID_GEN_FEED_LEFT = 2531;
inline constexpr ParamId ID_GEN_FEED_RIGHT = 2532;
// Recorder routing, one word per track t = 0..31 (channels 1-based).
inline constexpr int REC_TRACKS = 32;
inline constexpr ParamId ID_REC_SOURCE = 2533;     // record-in source channel
inline constexpr ParamId ID_PLAY_DEST = 2565;      // playback destination channel
inline constexpr ParamId ID_REC_LEVEL = 2597;      // record-in level
inline constexpr ParamId ID_PLAY_LEVEL = 2629;     // playback level
inline constexpr ParamId ID_PLAY_SWITCH = 2661;    // playback source switch
inline constexpr ParamId ID_REC_LAST = 2692;
inline constexpr ParamId ID_METER_BUSES = 2820;    // two bus levels a word
inline constexpr ParamId ID_METER_FX = 2830;       // one FX return level a word
inline constexpr ParamId ID_METER_LAST = 2845;
inline constexpr ParamId ID_SELECTED_COPY = 2850;  // written after ID_SELECTED
inline constexpr ParamId ID_LEFT_FADER = 4600;     // BUS_FADER of "LEFT"
inline constexpr ParamId ID_LEFT_MAIN_SEND = 4612;  // and 4613
inline constexpr ParamId ID_RIGHT_FADER = 4709;    // BUS_FADER of "RIGHT"
inline constexpr ParamId ID_RIGHT_MAIN_SEND = 4721;  // and 4722
inline constexpr ParamId ID_PHONES_LEVEL = 4819;   // headphone level
inline constexpr ParamId ID_CURRENT_SCENE = 4927;
inline constexpr ParamId ID_INPUT_LINKS = 5056;    // bit k: inputs 2k and 2k + 1 linked
inline constexpr ParamId ID_BUS_LINKS = 5057;      // bit k: buses 2k and 2k + 1 linked
inline constexpr ParamId ID_TWO_BIT_FIELDS = 5058;  // ..5063: 2-bit send modes of the digital pair
inline constexpr ParamId ID_TWO_BIT_FIELDS_LAST = 5063;
inline constexpr ParamId ID_FX_TYPE_CHOICE = 5064;  // ..5067: FX_TYPE_CHOICE of FX1..FX4
inline constexpr ParamId ID_SPECTRUM_ON = 5075;
inline constexpr ParamId ID_SPECTRUM_COLOR = 5076;  // palette index 0..17, also the background
inline constexpr ParamId ID_LAMP_ON = 5077;
inline constexpr ParamId ID_LAMP_LEVEL = 5078;      // 0..15
// Status words the mixer and other clients change; the heartbeat reads them.
inline constexpr ParamId ID_STATUS_FIRST = 5080;
inline constexpr ParamId ID_MAIN_TRIM = 5081;       // trim percent: low byte "LEFT", high byte "RIGHT"
inline constexpr ParamId ID_PHONES_TRIM = 5082;     // trim percent of ID_PHONES_LEVEL
inline constexpr ParamId ID_MEDIA_OWNER = 5083;     // ..5086: who claimed the media player
inline constexpr ParamId ID_MEDIA_SELF = 5087;      // ..5090: this client as the mixer knows it
inline constexpr ParamId ID_MEDIA_CLAIM = 5091;
inline constexpr ParamId ID_LOCK_STATE = 5092;
inline constexpr ParamId ID_STATUS_LAST = 5093;
// Each FX return's memory of its settings per type position: FX_MEMORY_WORDS
// words from ID_FX_MEMORY + FX_MEMORY_WORDS x return, a word that is not used,
// then a record per position 1..32 (type position, PARAM1, PARAM2, two unused).
inline constexpr ParamId ID_FX_MEMORY = 5096;
inline constexpr int FX_MEMORY_WORDS = 161;
inline constexpr int FX_MEMORY_RECORD_WORDS = 5;
// First word of the record of type position (1..32) of FX return fx (0..3).
constexpr ParamId fx_memory_id(int fx, int position) {
    return static_cast<ParamId>(ID_FX_MEMORY + FX_MEMORY_WORDS * fx + 1 + FX_MEMORY_RECORD_WORDS * (position - 1));
}
