#include <arpa/inet.h>
#include <netinet/in.h>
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
    uint8_t buffer[1024];
    ByteQueue queue;
    ThreadId thread = 0;
    std::atomic<int> running{0};
    std::atomic<uint32_t> peer{0};  // network order; read by the receive thread
    KvMaskState mask;
};

int transport_queue_to_ring(ByteQueue& q, ByteRing& ring, KvMaskState& mask) {
    int n = byte_queue_count(q);
    if (n > 320) n = 320;
    if (n == 0) return 0;
    uint8_t staging[320];
    for (int i = 0; i < n; ++i) byte_queue_pop(q, &staging[i]);
    if (run_settings().print_rx) kv_dump_masked("R: ", staging, n, &mask);
    byte_ring_write(ring, staging, n);
    return n;
}

int transport_bytes_to_ring(const uint8_t* data, int n, ByteRing& ring, KvMaskState& mask) {
    if (n <= 0) return 0;
    byte_ring_write(ring, data, n);
    if (run_settings().print_rx) kv_dump_masked("R: ", data, n, &mask);
    return n;
}

namespace {

constexpr int kBurstSpinUs = 300;  // replies follow requests closely during a resync

uint64_t now_us() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

// One datagram, without waiting; false when none was there.
bool receive_one(UdpTransport* t, int fd) {
    sockaddr_in from{};
    socklen_t fl = sizeof from;
    ssize_t n = recvfrom(fd, t->buffer, sizeof t->buffer, MSG_DONTWAIT,
                         reinterpret_cast<sockaddr*>(&from), &fl);
    if (n < 0) return false;
    if (n == 0 || from.sin_family != AF_INET || from.sin_addr.s_addr != t->peer.load()) return true;
    for (ssize_t i = 0; i < n; ++i) byte_queue_push(t->queue, t->buffer[i]);
    sem_main_loop_release();
    return true;
}

void udp_receive_thread(void* arg) {
    UdpTransport* t = static_cast<UdpTransport*>(arg);
    int fd = t->sock.load();
    while (t->running.load()) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN)) continue;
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
    t->sock = fd;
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
        thread_join(t->thread);
    }
    int fd = t->sock.exchange(-1);
    if (fd >= 0) close(fd);
    delete t;
}

void udp_transport_set_peer(UdpTransport* t, uint32_t ipv4) {
    if (t) t->peer = ipv4;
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
