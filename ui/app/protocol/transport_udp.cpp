#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sched.h>
#include <time.h>

#include <atomic>
#include <cstring>

#include "core/log.h"
#include "core/run_settings.h"
#include "os/thread.h"
#include "protocol/transport.h"

struct UdpTransport {
    std::atomic<int> sock{-1};
    uint8_t buffer[2048];
    ByteQueue queue;
    ThreadId thread = 0;
    std::atomic<int> running{0};
    int stop_pipe[2] = {-1, -1};  // written once on close: the receive thread sleeps until data or this
    std::atomic<uint32_t> peer{0};       // network order; read by the receive thread
    std::atomic<uint16_t> peer_port{0};  // host order
    KvMaskState mask;
};

int transport_queue_to_ring(ByteQueue& q, ByteRing& ring, KvMaskState& mask) {
    // Only what the ring can take leaves the queue; the rest waits there.
    uint8_t staging[RECEIVE_STAGING];
    int moved = 0;
    for (;;) {
        int room = byte_ring_free(ring);
        int n = byte_queue_pop_n(q, staging, room < RECEIVE_STAGING ? room : RECEIVE_STAGING);
        if (n <= 0) return moved;
        if (run_settings().print_rx) kv_dump_masked("R: ", staging, n, &mask);
        byte_ring_write(ring, staging, n);
        moved += n;
    }
}

int transport_bytes_to_ring(const uint8_t* data, int n, ByteRing& ring, KvMaskState& mask) {
    if (n <= 0) return 0;
    byte_ring_write(ring, data, n);
    if (run_settings().print_rx) kv_dump_masked("R: ", data, n, &mask);
    return n;
}

bool transport_wait_for_room(ByteQueue& q, int n, const std::atomic<int>& running) {
    // The main loop drains the queue at every step; until it has, the bytes
    // stay with the sender (socket buffer, device, TCP window).
    while (byte_queue_free(q) < n) {
        if (!running.load()) return false;
        sem_main_loop_release();
        poll(nullptr, 0, 1);
    }
    return true;
}

namespace {

constexpr int kBurstSpinUs = 300;  // replies follow requests closely during a resync
// Closing wakes the thread through the stop pipe; the timeout is only a safety net.
constexpr int kIdlePollMs = 1000;

uint64_t now_us() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

// One datagram, without waiting; false when none was there.
bool receive_one(UdpTransport* t, int fd) {
    if (!transport_wait_for_room(t->queue, static_cast<int>(sizeof t->buffer), t->running)) return false;
    sockaddr_in from{};
    socklen_t fl = sizeof from;
    ssize_t n = recvfrom(fd, t->buffer, sizeof t->buffer, MSG_DONTWAIT,
                         reinterpret_cast<sockaddr*>(&from), &fl);
    if (n < 0) return false;
    // Only the mixer itself: its address and its port.
    if (n == 0 || from.sin_family != AF_INET || from.sin_addr.s_addr != t->peer.load() ||
        ntohs(from.sin_port) != t->peer_port.load())
        return true;
    byte_queue_push_n(t->queue, t->buffer, static_cast<int>(n));
    sem_main_loop_release();
    return true;
}

void udp_receive_thread(void* arg) {
    UdpTransport* t = static_cast<UdpTransport*>(arg);
    int fd = t->sock.load();
    while (t->running.load()) {
        pollfd p[2] = {{fd, POLLIN, 0}, {t->stop_pipe[0], POLLIN, 0}};
        if (poll(p, 2, kIdlePollMs) <= 0 || !(p[0].revents & POLLIN)) continue;
        if (!receive_one(t, fd)) continue;
        // After a datagram the next one usually follows within microseconds:
        // look for it a little while before going back to sleep.
        uint64_t until = now_us() + kBurstSpinUs;
        while (t->running.load() && now_us() < until) {
            if (receive_one(t, fd)) {
                until = now_us() + kBurstSpinUs;
            } else {
                sched_yield();  // leave the core to the peer while we look
            }
        }
    }
    close(fd);
    t->sock = -1;
}

}  // namespace

UdpTransport* udp_transport_open() {
    UdpTransport* t = new UdpTransport();
    kv_mask_reset(t->mask);
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return t;
    int rcvbuf = 1 << 20;  // a resync answered at line rate waits here while the queue is full
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    t->sock = fd;
    if (pipe2(t->stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) t->stop_pipe[0] = t->stop_pipe[1] = -1;
    t->running = 1;
    if (thread_start(udp_receive_thread, t, &t->thread) != 0) {
        t->running = 0;
        close(fd);
        t->sock = -1;
    }
    return t;
}

void udp_transport_close(UdpTransport* t) {
    if (!t) return;
    if (t->thread) {
        t->running = 0;
        if (t->stop_pipe[1] >= 0) (void)!write(t->stop_pipe[1], "x", 1);
        thread_join(t->thread);
    }
    for (int& end : t->stop_pipe)
        if (end >= 0) close(end), end = -1;
    int fd = t->sock.exchange(-1);
    if (fd >= 0) close(fd);
    delete t;
}

void udp_transport_set_peer(UdpTransport* t, uint32_t ipv4, uint16_t port) {
    if (!t) return;
    t->peer_port = port;
    t->peer = ipv4;
}

void udp_transport_send(UdpTransport* t, const uint8_t* bytes, int n, uint16_t port) {
    if (!t || t->sock.load() < 0 || t->peer.load() == 0) return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = t->peer.load();
    sendto(t->sock.load(), bytes, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&to),
           sizeof to);
}

int udp_transport_receive(UdpTransport* t, ByteRing& ring) {
    if (!t) return 0;
    return transport_queue_to_ring(t->queue, ring, t->mask);
}

int udp_transport_queued(const UdpTransport* t) { return t ? byte_queue_count(t->queue) : 0; }
