// Basic types of the parameter model.
#pragma once
#include <cstdint>

using ParamId = uint16_t;

inline constexpr int PARAM_COUNT = 5742;       // identifiers 0..5741
inline constexpr ParamId PARAM_ID_LAST = 5741;
inline constexpr ParamId PARAM_ID_NONE = 5094;
inline constexpr int SCENE_COUNT = 16;
inline constexpr int NAME_SLOT_COUNT = 60;
inline constexpr int NAME_BYTES = 32;           // 31 bytes of UTF-8 and a terminating zero

enum BlockType : uint8_t {
    BLOCK_NONE = 0,
    BLOCK_INPUT = 1,
    BLOCK_FX = 2,
    BLOCK_BUS = 3,
    BLOCK_DCA = 4,
    BLOCK_MUTE_GROUP = 5,
    BLOCK_PHANTOM_GROUP = 6,
};

// Value kinds (ParamDescriptor::kind): how a raw word is shown, stepped and
// converted. Kinds 30-34 and 37-39 have empty records.
enum ValueKindId : uint8_t {
    KIND_WORD = 0,           // plain 16-bit number
    KIND_SWITCH = 1,         // 0 or 1
    KIND_PAN = 2,            // -100..100 around 100
    KIND_GAIN = 3,           // input gain 0..60 dB in whole steps
    KIND_MS_TENTHS = 4,      // 0..10.0 ms
    KIND_NEG_DB = 5,         // -80..0 dB, stored negated
    KIND_MS_SHORT = 6,       // 3..200 ms
    KIND_MS_LONG = 7,        // 0..2000 ms in steps of 50
    KIND_RATIO_STEP = 8,     // one of 2, 4, 6, 8, 16, 32
    KIND_SIGNED_TENTHS = 9,  // -80.0..0 as a signed word
    KIND_THRESHOLD = 10,     // -80.0..0 dB, sign and magnitude
    KIND_ATTACK = 11,        // 3.0..1000.0 ms
    KIND_RATIO = 12,         // 1.00..41.00 (shown "Infinity" above 40)
    KIND_RELEASE = 13,       // 10..5000 ms
    KIND_LEVEL = 14,         // level word 0..20 dB
    KIND_FADER = 15,         // level word -inf..+10 dB
    KIND_SEND = 16,          // level word -inf..0 dB
    KIND_HIGH_PASS_TYPE = 17,
    KIND_LOW_PASS_TYPE = 18,
    KIND_HIGH_PASS_FREQ = 19,
    KIND_LOW_PASS_FREQ = 20,
    KIND_EQ_FREQ = 21,
    KIND_EQ_GAIN = 22,
    KIND_EQ_Q = 23,
    KIND_FX_TYPE = 24,
    KIND_FX_PARAM1 = 25,
    KIND_FX_PARAM2 = 26,
    KIND_FX_PARAM3 = 27,
    KIND_FX_PARAM4 = 28,
    KIND_FX_CHOICE = 29,
    KIND_DELAY = 35,         // 0..40.0 ms
    KIND_PHASE = 36,
    KIND_PERCENT = 40,
    KIND_LAMP_LEVEL = 41,    // 0..15
};

// Generic parameter numbers that param_id_of translates per block.
inline constexpr uint8_t PARAM_FADER = 252;
inline constexpr uint8_t PARAM_ON = 253;
inline constexpr uint8_t PARAM_MAIN_SEND = 254;
