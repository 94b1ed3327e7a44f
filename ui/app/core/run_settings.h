// Process-wide start-up and link settings.
#pragma once
#include <cstdint>

enum TransportKind : uint32_t {
    TRANSPORT_SERIAL = 1,
    TRANSPORT_UDP = 2,
    TRANSPORT_TCP = 3,
    TRANSPORT_NONE = 4,
    TRANSPORT_LOCKED_OUT = 5,
};

struct RunSettings {
    uint32_t transport = TRANSPORT_UDP;
    char serial_port[64] = "/dev/ttyUSB0";  // a device path on this platform
    int32_t serial_baud = 128000;
    uint8_t heartbeat_enabled = 1;
    uint8_t english_interface = 1;
    uint8_t shift_at_start = 0;
    uint8_t global_bar_enabled = 0;
    uint8_t print_tx = 0;
    uint8_t print_rx = 0;
    uint8_t print_writes = 0;
    uint8_t local_device = 0;
    int32_t media_log_level = 2;
    uint32_t datacenter_running = 0;
    uint8_t quit_requested = 0;
    // debug flags of the start dialog
    uint8_t disable_spectrum = 0;
    uint8_t disable_online_lock = 0;
    uint8_t disable_reconnect = 0;
    uint8_t take_over_panel = 0;
    uint8_t print_bluetooth = 0;
};

RunSettings& run_settings();
void run_settings_reset();  // back to the defaults (tests)
