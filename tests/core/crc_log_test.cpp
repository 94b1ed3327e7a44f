/*
 * Checks the Modbus CRC against known values and the log's text against an exact string. The log
 * test holds the clock at a chosen time and collects the output through a sink, then undoes both.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/clock.h"
#include "core/crc16.h"
#include "core/log.h"

TEST(Crc16, ModbusReferenceValues) {
    const uint8_t ping[] = {0x80, 0x05, 0x06, 0x00, 0x00};
    EXPECT_EQ(crc16_modbus(ping, sizeof ping), 0x13C5);
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(crc16_modbus(check, sizeof check), 0x4B37);  // catalogue check value
    // With no bytes the result is the CRC's start value, and the null pointer is not read.
    EXPECT_EQ(crc16_modbus(nullptr, 0), 0xFFFF);
}

namespace {
// Global, because capture is a plain function and has no other place to keep the text.
std::string g_out;
void capture(const std::string& s) { g_out += s; }
}  // namespace

TEST(Log, DumpFormatsBytesAndTick) {
    clock_set_manual(true);
    clock_set_ms(4242);
    g_out.clear();
    log_set_sink(capture);
    const uint8_t bytes[] = {0x80, 0x05, 0x0A, 0xFF};
    log_dump("S: ", bytes, 4);
    log_printf("call scene %d success!\n", 3);
    log_line("read finished!");
    log_set_sink(nullptr);
    clock_set_manual(false);
    EXPECT_EQ(g_out, "S: 80050AFF ts: 4242\ncall scene 3 success!\nread finished!\n");
}
