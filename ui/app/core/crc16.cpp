#include "core/crc16.h"

// Bit by bit on purpose: frames are short and a table buys nothing here.
uint16_t crc16_modbus(const uint8_t* data, size_t n) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b) {
            const bool lsb = crc & 1u;
            crc >>= 1;
            if (lsb) crc ^= 0xA001;
        }
    }
    return crc;
}
