#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "core/clock.h"
#include "protocol/transport.h"

namespace {
constexpr uint32_t kRetryClosedMs = 5000;
constexpr uint32_t kConnectTimeoutMs = 2001;
}  // namespace

struct TcpLink {
    int state;  // 0 closed, 1 connecting, 2 connected
    uint32_t state_time;
    int sock;
    uint16_t port;
    uint8_t buffer[1024];
    KvMaskState mask;
};

namespace {

void enter(TcpLink* t, int state) {
    t->state = state;
    t->state_time = clock_ms();
}

void close_socket(TcpLink* t) {
    if (t->sock >= 0) close(t->sock);
    t->sock = -1;
    enter(t, 0);
}

void connect_attempt(TcpLink* t) {
    if (t->sock >= 0) close_socket(t);
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        enter(t, 0);
        return;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(t->port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    t->sock = fd;
    kv_mask_reset(t->mask);
    enter(t, 1);
}

bool ready(int fd, short events) {
    pollfd p{fd, events, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (events | POLLERR | POLLHUP));
}

}  // namespace

TcpLink* tcp_transport_open(uint16_t port) {
    TcpLink* t = new TcpLink();
    t->sock = -1;
    t->port = port;
    connect_attempt(t);
    return t;
}

void tcp_transport_close(TcpLink* t) {
    if (!t) return;
    if (t->sock >= 0) close(t->sock);
    delete t;
}

void tcp_transport_send(TcpLink* t, const uint8_t* bytes, int n) {
    if (!t || t->sock < 0) return;
    send(t->sock, bytes, static_cast<size_t>(n), MSG_NOSIGNAL);
}

int tcp_transport_state(const TcpLink* t) { return t ? t->state : -1; }

int tcp_transport_poll(TcpLink* t, ByteRing& ring) {
    if (!t) return 0;
    uint32_t age = clock_ms() - t->state_time;
    switch (t->state) {
        case 0:
            if (age > kRetryClosedMs) connect_attempt(t);
            return 0;
        case 1:
            if (age >= kConnectTimeoutMs) {
                connect_attempt(t);
            } else if (t->sock >= 0 && ready(t->sock, POLLOUT)) {
                int err = 0;
                socklen_t len = sizeof err;
                if (getsockopt(t->sock, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
                    close_socket(t);
                } else {
                    enter(t, 2);
                }
            }
            return 0;
        default:
            break;
    }
    if (t->sock < 0 || !ready(t->sock, POLLIN)) return 0;
    ssize_t n = recv(t->sock, t->buffer, sizeof t->buffer, 0);
    if (n > 0) return transport_bytes_to_ring(t->buffer, static_cast<int>(n), ring, t->mask);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
    close_socket(t);
    return 0;
}
