// Connection manager: the transports (serial, UDP, TCP), sending, receiving,
// the 1000 ms link timer tick (heartbeat, online/offline, resync, reconnect)
// and the start-up probes for a data center on this machine.
#pragma once
#include <cstdint>

#include "param/param_types.h"
#include "protocol/frame.h"

struct LinkState {
    uint8_t online;
    uint32_t last_type6_ms;
    uint8_t prev_online;
    int32_t reconnect_countdown;  // link-timer ticks until TCP is reopened
    uint8_t resync_done_once;
    uint32_t peer_addr;           // IPv4, network order, 0 = none
};

// Fixed endpoints; tests point them at a virtual mixer on another port.
struct LinkEndpoints {
    uint16_t udp_port = 8086;        // the mixer
    uint16_t tcp_port = 8087;        // a data center on this machine
    uint16_t probe_port = 8086;      // local probe target
    uint16_t probe_src_port = 1080;  // local probe source
};

LinkState& link_state();
LinkEndpoints& link_endpoints();
void link_reset();  // closes the transport, clears the state (tests)

// Opens the transport of run_settings().transport (transport_open).
int link_open();
void link_close();
// Hands n bytes to the current transport; "S: " dump when print_tx is set.
void link_send(const uint8_t* bytes, int n);
// Moves newly received bytes into the ring; returns their number.
int link_receive(ByteRing& ring);
// Whether received bytes wait in the transport's queue (serial, UDP, TCP); a
// lock-free check for the main loop's short poll.
bool link_input_queued();
// Bytes handed to link_send that the TCP or serial transport still holds.
int link_send_backlog();
// UDP peer (IPv4, network order; 0 = none).
void link_set_peer(uint32_t ipv4);
// A type-6 frame arrived: the link counts as online from the next tick.
void link_note_type6();
// Body of the 1000 ms link timer.
void link_timer_tick();
// Whether the heartbeat, as configured now, asks for id at every tick.
bool link_heartbeat_reads(ParamId id);
// Serial transport only: whether a serial port is open.
bool link_serial_open();
// TCP transport: 0 closed, 1 connecting, 2 connected, -1 not TCP.
int link_tcp_state();

// Observer of every frame handed to link_send (whatever the transport kind);
// tests and the debug console use it. Null removes it.
using LinkSendTap = void (*)(const uint8_t* bytes, int n, void* ctx);
void link_set_send_tap(LinkSendTap tap, void* ctx);

// Start-up probes of 127.0.0.1.
bool local_probe();
bool wait_for_datacenter();
