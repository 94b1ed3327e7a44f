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

// Generic parameter numbers that param_id_of translates per block.
inline constexpr uint8_t PARAM_FADER = 252;
inline constexpr uint8_t PARAM_ON = 253;
inline constexpr uint8_t PARAM_MAIN_SEND = 254;
