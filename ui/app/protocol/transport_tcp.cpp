/*
 * Keeps one TCP connection to a port on the local host. tcp_transport_poll drives it through
 * closed, connecting and connected, using the time spent in each state for retries and timeouts,
 * so it has to be called regularly. While connected, a reader thread fills the queue and poll
 * moves those bytes to the ring; sends go through the backlog, which poll also flushes. The reader
 * never closes the socket: it sets a flag, and poll closes once the queue is drained.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "core/clock.h"
#include "core/log.h"
#include "os/thread.h"
#include "protocol/send_backlog.h"
#include "protocol/transport.h"

namespace {
constexpr uint32_t kRetryClosedMs = 5000;
constexpr uint32_t kConnectTimeoutMs = 2001;
constexpr uint32_t kSendStallMs = 2000;  // a data center that reads nothing this long is gone
}  // namespace

struct TcpLink {
    int state;  // 0 closed, 1 connecting, 2 connected
    uint32_t state_time;
    int sock;
    uint16_t port;
    KvMaskState mask;
    // Connected: a reader thread moves received bytes into the queue and
    // wakes the main loop, as the UDP and serial transports do.
    ByteQueue queue;
    ThreadId reader;
    std::atomic<int> reading;
    // Set by the reader, which cannot close the connection itself: close_socket joins the reader,
    // and a thread cannot join itself.
    std::atomic<int> peer_gone;
    uint8_t buffer[RECEIVE_STAGING];
    SendBacklog backlog;
};

namespace {

void enter(TcpLink* t, int state) {
    t->state = state;
    t->state_time = clock_ms();
}

void reader_thread(void* arg) {
    TcpLink* t = static_cast<TcpLink*>(arg);
    int fd = t->sock;  // closed only after this thread was joined
    while (t->reading.load()) {
        // Room for a full buffer is awaited before reading, so whatever recv returns fits the
        // queue. Until then the data waits in the socket, and TCP slows the sender.
        if (!transport_wait_for_room(t->queue, static_cast<int>(sizeof t->buffer), t->reading)) break;
        pollfd p{fd, POLLIN, 0};
        // The short timeout lets the loop see a cleared reading flag; with an endless wait,
        // stop_reader would hang on a silent peer.
        if (poll(&p, 1, 10) <= 0) continue;
        ssize_t n = recv(fd, t->buffer, sizeof t->buffer, MSG_DONTWAIT);
        if (n > 0) {
            byte_queue_push_n(t->queue, t->buffer, static_cast<int>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            continue;
        } else {
            t->peer_gone = 1;
            sem_main_loop_release();
            break;
        }
        sem_main_loop_release();
    }
}

void stop_reader(TcpLink* t) {
    if (!t->reader) return;
    t->reading = 0;
    thread_join(t->reader);
    t->reader = 0;
}

// The order matters: the reader is joined before the descriptor is closed, as its number could be
// reused while the thread still polls it. The queue is emptied after that, so no old bytes reach
// the next connection.
void close_socket(TcpLink* t) {
    stop_reader(t);
    if (t->sock >= 0) close(t->sock);
    t->sock = -1;
    backlog_clear(t->backlog);
    uint8_t sink[RECEIVE_STAGING];
    while (byte_queue_pop_n(t->queue, sink, sizeof sink) > 0) {
    }
    enter(t, 0);
}

void start_reader(TcpLink* t) {
    t->peer_gone = 0;
    t->reading = 1;
    if (thread_start(reader_thread, t, &t->reader) != 0) {
        t->reading = 0;
        close_socket(t);
    }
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
    // The socket does not block, so the outcome is usually still open here; poll reads it later
    // through SO_ERROR.
    connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    t->sock = fd;
    kv_mask_reset(t->mask);
    enter(t, 1);
}

bool ready(int fd, short events) {
    pollfd p{fd, events, 0};
    // Errors and hang-ups count as ready, so a refused connection is noticed at once and not only
    // at the timeout.
    return poll(&p, 1, 0) > 0 && (p.revents & (events | POLLERR | POLLHUP));
}

int socket_write(void* ctx, const uint8_t* bytes, int n) {
    int fd = *static_cast<int*>(ctx);
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE
    // that would end the process.
    ssize_t w = send(fd, bytes, static_cast<size_t>(n), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w >= 0) return static_cast<int>(w);
    // These mean "not now", so the backlog keeps the bytes; any other error breaks the link.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ENOTCONN) return 0;
    return -1;
}

void send_failed(TcpLink* t) {
    log_line("tcp link: the data center stopped reading, connection closed");
    close_socket(t);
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
    stop_reader(t);
    if (t->sock >= 0) close(t->sock);
    delete t;
}

void tcp_transport_send(TcpLink* t, const uint8_t* bytes, int n) {
    if (!t || t->sock < 0) return;
    if (t->state != 2) {
        // Not connected yet: a frame either goes out whole or not at all.
        socket_write(&t->sock, bytes, n);
        return;
    }
    if (backlog_send(t->backlog, bytes, n, socket_write, &t->sock) != 0) send_failed(t);
}

int tcp_transport_state(const TcpLink* t) { return t ? t->state : -1; }

int tcp_transport_queued(const TcpLink* t) { return t ? byte_queue_count(t->queue) : 0; }

int tcp_transport_backlog(const TcpLink* t) { return t ? static_cast<int>(t->backlog.bytes.size()) : 0; }

int tcp_transport_poll(TcpLink* t, ByteRing& ring) {
    if (!t) return 0;
    uint32_t age = clock_ms() - t->state_time;
    switch (t->state) {
        case 0:
            if (age > kRetryClosedMs) connect_attempt(t);
            return 0;
        case 1:
            if (age >= kConnectTimeoutMs) {
                // A connect that takes too long is replaced at once, while a failed one goes to
                // closed and waits more than 5000 ms.
                connect_attempt(t);
            } else if (t->sock >= 0 && ready(t->sock, POLLOUT)) {
                int err = 0;
                socklen_t len = sizeof err;
                if (getsockopt(t->sock, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
                    close_socket(t);
                } else {
                    enter(t, 2);
                    start_reader(t);
                }
            }
            return 0;
        default:
            break;
    }
    // What arrived before the peer went away is still handed on.
    int moved = transport_queue_to_ring(t->queue, ring, t->mask);
    // The flag is read before the count, and the reader sets it after its last push, so an empty
    // queue here is final. If the ring was full, closing waits for a later poll.
    if (t->peer_gone.load() && byte_queue_count(t->queue) == 0) {
        close_socket(t);
        return moved;
    }
    if (backlog_flush(t->backlog, socket_write, &t->sock) != 0 || backlog_stalled(t->backlog, kSendStallMs))
        send_failed(t);
    return moved;
}
