// The three transports behind the connection manager. Each is opened and
// closed as a whole; all calls except the receive threads run on the
// user-interface thread.
#pragma once
#include <atomic>
#include <cstdint>

#include "protocol/frame.h"
#include "protocol/systext.h"

inline constexpr int RECEIVE_STAGING = 1024;

// Moves as many queued bytes as the ring has room for ("R: " dump with
// secrets masked when print_rx is set); the rest stays queued.
int transport_queue_to_ring(ByteQueue& q, ByteRing& ring, KvMaskState& mask);
// Receive threads: waits (waking the main loop) until n bytes fit the queue;
// false when running was cleared meanwhile.
bool transport_wait_for_room(ByteQueue& q, int n, const std::atomic<int>& running);
// Appends bytes received elsewhere (TCP) to the ring the same way.
int transport_bytes_to_ring(const uint8_t* data, int n, ByteRing& ring, KvMaskState& mask);

struct UdpTransport;
UdpTransport* udp_transport_open();
void udp_transport_close(UdpTransport* t);
// Datagrams are accepted only from this address and port.
void udp_transport_set_peer(UdpTransport* t, uint32_t ipv4, uint16_t port);
void udp_transport_send(UdpTransport* t, const uint8_t* bytes, int n, uint16_t port);
int udp_transport_receive(UdpTransport* t, ByteRing& ring);
int udp_transport_queued(const UdpTransport* t);

struct TcpLink;
TcpLink* tcp_transport_open(uint16_t port);
void tcp_transport_close(TcpLink* t);
void tcp_transport_send(TcpLink* t, const uint8_t* bytes, int n);
int tcp_transport_poll(TcpLink* t, ByteRing& ring);
int tcp_transport_state(const TcpLink* t);
int tcp_transport_queued(const TcpLink* t);
int tcp_transport_backlog(const TcpLink* t);  // bytes waiting to be sent

struct SerialTransport;
SerialTransport* serial_transport_open(const char* name, int baud);
void serial_transport_close(SerialTransport* t);
bool serial_transport_is_open(const SerialTransport* t);
void serial_transport_send(SerialTransport* t, const uint8_t* bytes, int n);
int serial_transport_receive(SerialTransport* t, ByteRing& ring);
int serial_transport_queued(const SerialTransport* t);
int serial_transport_backlog(const SerialTransport* t);  // bytes waiting to be sent
// No port is open: it could not be opened, or it was closed because it
// stopped taking data. The link timer then tries to open it again.
bool serial_transport_needs_reopen(const SerialTransport* t);
