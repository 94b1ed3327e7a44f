// CRC-16/MODBUS: initial 0xFFFF, reflected polynomial 0xA001, no final xor.
// Used by link frames, preset.bin and scene files.
#pragma once
#include <cstddef>
#include <cstdint>

uint16_t crc16_modbus(const uint8_t* data, size_t n);
