/*
 * Runs the connection to the mixer over serial, UDP or TCP, with one shared g_link holding the
 * open transport and the online state. link_open creates the transport named in the run settings,
 * and link_send and link_receive pass bytes through it. link_timer_tick drives the rest: it sends
 * the heartbeat reads, compares online with its previous value to act on changes, and reopens a
 * lost link. link_note_type6 supplies the sign of life that this depends on. The probe functions
 * use their own loopback socket and leave g_link's transport alone.
 */
#include "protocol/link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "core/clock.h"
#include "core/log.h"
#include "core/run_settings.h"
#include "os/thread.h"
#include "param/param_table.h"
#include "protocol/link_hooks.h"
#include "protocol/link_timer.h"
#include "protocol/pumps.h"
#include "protocol/systext.h"
#include "protocol/transport.h"

namespace {

constexpr uint32_t kOfflineAfterMs = 5100;
// Counted in calls of link_timer_tick, not in milliseconds. From 10, nine offline ticks only count
// down and the tenth reopens.
constexpr int32_t kReconnectTicks = 10;
constexpr uint32_t kResyncDelayMs = 1000;
// A complete frame whose last two bytes are the CRC, so a change to an earlier byte needs a new
// CRC.
constexpr uint8_t kPing[7] = {0x80, 0x05, 0x06, 0x00, 0x00, 0x13, 0xC5};

struct Link {
    LinkState state;
    LinkEndpoints endpoints;
    uint32_t open_kind;  // transport kind of the open context, 0 = none
    UdpTransport* udp;
    TcpLink* tcp;
    SerialTransport* serial;
    LinkSendTap tap;
    void* tap_ctx;
};

// The initialisers are positional: the fourth value of LinkState is the reconnect countdown.
// Reordering the fields means changing this line and link_reset.
Link g_link = {LinkState{0, 0, 0, kReconnectTicks, 0, 0}, LinkEndpoints{}, 0, nullptr, nullptr,
               nullptr, nullptr, nullptr};

bool kind_reconnects(uint32_t kind) { return kind == TRANSPORT_TCP || kind == TRANSPORT_NONE; }

void set_icons(bool online) {
    if (auto f = link_hooks().set_link_icons) f(online);
}

// With disable_reconnect set, only the first resync after start or link_reset runs; later returns
// to online skip it.
void resync_later(void*) {
    LinkState& s = g_link.state;
    if (run_settings().disable_reconnect && s.resync_done_once) return;
    resync_all();
    s.resync_done_once = 1;
}

// UDP and serial stay open here, so they can pick up again without a new link_open. TCP is closed
// and gets a full countdown before the next attempt.
void go_offline() {
    set_icons(false);
    if (kind_reconnects(run_settings().transport)) {
        link_close();
        g_link.state.reconnect_countdown = kReconnectTicks;
    }
}

constexpr ParamId kHeartbeatLock = 1;
// 5081 also lies inside the range, so a heartbeat asks for it a second time.
constexpr ParamId kHeartbeatFirst = 5080, kHeartbeatLast = 5093, kHeartbeatTwice = 5081;

bool heartbeat_reads_lock() {
    const RunSettings& rs = run_settings();
    return !rs.disable_online_lock && !rs.local_device && rs.heartbeat_enabled;
}

// A hook that is not set counts as a closed list, so the status reads go on.
bool heartbeat_reads_status() {
    bool list_open = link_hooks().device_list_is_open && link_hooks().device_list_is_open();
    return !list_open && run_settings().heartbeat_enabled;
}

void heartbeat() {
    if (heartbeat_reads_lock()) param_request(kHeartbeatLock);
    if (heartbeat_reads_status()) {
        param_request_range(kHeartbeatFirst, kHeartbeatLast);
        param_request(kHeartbeatTwice);
    }
}

// Probe socket bound to 127.0.0.1 at the probe source port, or -1.
int probe_socket() {
    // The caller owns the returned descriptor and must close it.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in me{};
    me.sin_family = AF_INET;
    me.sin_port = htons(g_link.endpoints.probe_src_port);
    me.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&me), sizeof me) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// One ping to the local data center; true when a valid frame came back
// within wait_ms.
bool probe_once(int fd, int wait_ms) {
    // The result of sendto is not needed: a ping that was not sent shows up as a timeout. Any
    // valid frame counts as an answer, including a late one to an earlier ping on the same socket.
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(g_link.endpoints.probe_port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(fd, kPing, sizeof kPing, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0) return false;
    uint8_t buf[16] = {};
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    return n > 0 && frame_check(buf, static_cast<int>(n));
}

}  // namespace

LinkState& link_state() { return g_link.state; }
LinkEndpoints& link_endpoints() { return g_link.endpoints; }

// Endpoints and send tap survive, but the peer address and resync_done_once are cleared, so a UDP
// peer has to be set again afterwards.
void link_reset() {
    link_close();
    g_link.state = LinkState{0, 0, 0, kReconnectTicks, 0, 0};
}

int link_open() {
    // Closing first keeps at most one transport open, even when the kind has changed since the
    // last open.
    link_close();
    uint32_t kind = run_settings().transport;
    switch (kind) {
        case TRANSPORT_SERIAL:
            g_link.serial = serial_transport_open(run_settings().serial_port,
                                                  run_settings().serial_baud);
            break;
        case TRANSPORT_UDP:
            g_link.udp = udp_transport_open();
            // The peer is kept in the state, so a reopened UDP transport gets it again without
            // another link_set_peer.
            udp_transport_set_peer(g_link.udp, g_link.state.peer_addr, g_link.endpoints.udp_port);
            break;
        case TRANSPORT_TCP:
            g_link.tcp = tcp_transport_open(g_link.endpoints.tcp_port);
            break;
        default:
            return 0;
    }
    g_link.open_kind = kind;
    return 0;
}

// At most one of the three pointers is set, so the close functions are also called with null.
// Clearing the pointers keeps later calls from using a closed transport.
void link_close() {
    serial_transport_close(g_link.serial);
    udp_transport_close(g_link.udp);
    tcp_transport_close(g_link.tcp);
    g_link.serial = nullptr;
    g_link.udp = nullptr;
    g_link.tcp = nullptr;
    g_link.open_kind = 0;
}

void link_send(const uint8_t* bytes, int n) {
    if (!bytes || n <= 0) return;
    // The current setting picks the transport, not open_kind. After a change of the setting,
    // link_open must run before bytes can go out the new way.
    switch (run_settings().transport) {
        case TRANSPORT_SERIAL:
            serial_transport_send(g_link.serial, bytes, n);
            break;
        case TRANSPORT_UDP:
            udp_transport_send(g_link.udp, bytes, n, g_link.endpoints.udp_port);
            break;
        case TRANSPORT_TCP:
            tcp_transport_send(g_link.tcp, bytes, n);
            break;
        default:
            break;
    }
    if (run_settings().print_tx) kv_dump_masked("S: ", bytes, n, nullptr);
    // The tap gets the bytes whatever the transport did with them, and also when no transport is
    // selected.
    if (g_link.tap) g_link.tap(bytes, n, g_link.tap_ctx);
}

void link_set_send_tap(LinkSendTap tap, void* ctx) {
    g_link.tap = tap;
    g_link.tap_ctx = ctx;
}

int link_receive(ByteRing& ring) {
    switch (run_settings().transport) {
        case TRANSPORT_SERIAL:
            return serial_transport_receive(g_link.serial, ring);
        case TRANSPORT_UDP:
            return udp_transport_receive(g_link.udp, ring);
        case TRANSPORT_TCP:
            return tcp_transport_poll(g_link.tcp, ring);
        default:
            return 0;
    }
}

bool link_input_queued() {
    return udp_transport_queued(g_link.udp) > 0 || serial_transport_queued(g_link.serial) > 0 ||
           tcp_transport_queued(g_link.tcp) > 0;
}

int link_send_backlog() {
    return tcp_transport_backlog(g_link.tcp) + serial_transport_backlog(g_link.serial);
}

void link_set_peer(uint32_t ipv4) {
    g_link.state.peer_addr = ipv4;
    udp_transport_set_peer(g_link.udp, ipv4, g_link.endpoints.udp_port);
}

// prev_online is left alone, so the next link_timer_tick sees the change and does the work of
// coming online.
void link_note_type6() {
    g_link.state.online = 1;
    g_link.state.last_type6_ms = clock_ms();
}

bool link_serial_open() { return serial_transport_is_open(g_link.serial); }
int link_tcp_state() { return g_link.tcp ? tcp_transport_state(g_link.tcp) : -1; }

void link_timer_tick() {
    LinkState& s = g_link.state;
    heartbeat();

    uint32_t now = clock_ms();
    // Unsigned subtraction gives the right age across a clock wrap. A type 6 note 5099 ms old
    // keeps the link online, one of 5100 ms ends it.
    if (s.online && now - s.last_type6_ms >= kOfflineAfterMs) {
        s.online = 0;
        go_offline();
    } else if (s.online && !s.prev_online) {
        set_icons(true);
        request_identify();
        send_query("LAYER=");
        // Dropping a pending resync first means that a link going off and on quickly gets one
        // resync, a second after the latest return.
        link_cancel_later(resync_later);
        link_call_later(kResyncDelayMs, resync_later, nullptr);
    } else if (!s.online && s.prev_online) {
        // Reached when online was cleared outside this function, for example through link_state().
        go_offline();
    }
    s.prev_online = s.online;

    // A serial port that could not be opened, or was closed because it
    // stopped taking data, is opened again like an offline TCP link.
    bool reopen = kind_reconnects(run_settings().transport) ||
                  serial_transport_needs_reopen(g_link.serial);
    if (s.online || !reopen) return;
    // A countdown already at 0 reopens at once. The tick that detects the loss of a TCP link
    // counts as the first of the ten.
    if (s.reconnect_countdown > 0) {
        --s.reconnect_countdown;
        if (s.reconnect_countdown > 0) return;
    }
    s.reconnect_countdown = kReconnectTicks;
    link_close();
    link_open();
}

// Must follow the same conditions as heartbeat(), which is why both use the two helper functions.
bool link_heartbeat_reads(ParamId id) {
    if (id == kHeartbeatLock) return heartbeat_reads_lock();
    return id >= kHeartbeatFirst && id <= kHeartbeatLast && heartbeat_reads_status();
}

// Gives up after three unanswered pings, about 300 ms. It also returns false when the source port
// cannot be bound.
bool local_probe() {
    int fd = probe_socket();
    if (fd < 0) return false;
    bool found = false;
    for (int i = 0; i < 3 && !found; ++i) found = probe_once(fd, 100);
    close(fd);
    return found;
}

// Blocks without a time limit until three pings were answered, not necessarily in a row. False
// means only that the socket could not be set up.
bool wait_for_datacenter() {
    int fd = probe_socket();
    if (fd < 0) return false;
    int answers = 0;
    while (answers < 3) {
        if (probe_once(fd, 200)) {
            ++answers;
            usleep(200 * 1000);
        }
    }
    close(fd);
    return true;
}
