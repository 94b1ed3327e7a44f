/*
 * Carries OSC packets between the network and the hub, over UDP and over TCP streams on one port.
 * A thread of its own receives datagrams, queues them under mu_ and wakes the main loop; streams,
 * the hub and sending belong to the main loop. flush() sends what the hub has ready, after each
 * batch of input and on a 5 ms timer. A single server, replaced by osc_start and removed by
 * osc_stop, serves the program.
 */
#include "remote/osc_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "core/clock.h"
#include "core/log.h"

namespace {

constexpr qint64 kMaxBacklog = 1024 * 1024;  // unsent bytes before a stream client is dropped
constexpr int kMaxStreams = 32;
constexpr int kMaxStreamsPerHost = 8;
constexpr size_t kQueueMaxBytes = 4 * 1024 * 1024;  // datagrams waiting for the main loop

std::unique_ptr<OscServer> g_server;


// An IPv4 peer is written in dotted form even if Qt reports it as an IPv6-mapped address, so that
// it compares with the allow list and with other streams of the same host.
std::string host_of(const QHostAddress& a) {
    bool ok = false;
    const quint32 v4 = a.toIPv4Address(&ok);
    if (ok) return QHostAddress(v4).toString().toStdString();
    return a.toString().toStdString();
}

}  // namespace

OscServer::OscServer(QObject* parent) : QObject(parent) {}

// The receiving thread uses this object, so it has to be joined before the members go.
OscServer::~OscServer() { stop(); }

uint16_t OscServer::start(const QString& address, uint16_t port, const std::vector<RemoteCidr>& allow) {
    // Makes a second start a restart: the old sockets and thread are gone before the new ones
    // appear.
    stop();
    hub_.set_allow(allow);
    // The receiving thread reads allow_ without a lock, so it is set before the thread starts and
    // left alone while it runs.
    allow_ = allow;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    const QByteArray a = address.toUtf8();
    udp_fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    socklen_t len = sizeof at;
    tcp_ = std::make_unique<QTcpServer>();
    // The order counts: with port 0 the system picks one at bind, getsockname reads it back into
    // at, and TCP then listens on that same number. inet_pton accepts a numeric IPv4 address only.
    if (udp_fd_ < 0 || inet_pton(AF_INET, a.constData(), &at.sin_addr) != 1 ||
        bind(udp_fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        getsockname(udp_fd_, reinterpret_cast<sockaddr*>(&at), &len) != 0 ||
        !tcp_->listen(QHostAddress(address), ntohs(at.sin_port))) {
        log_printf("osc: cannot listen on %s:%u\r\n", a.constData(), unsigned(port));
        if (udp_fd_ >= 0) close(udp_fd_);
        udp_fd_ = -1;
        tcp_.reset();
        return 0;
    }
    port_ = ntohs(at.sin_port);
    // Room for bursts from several clients (the system may grant less).
    const int rcvbuf = 4 * 1024 * 1024;
    setsockopt(udp_fd_, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    QObject::connect(tcp_.get(), &QTcpServer::newConnection, this, [this] { accept(); });
    rx_stop_ = false;
    rx_ = std::thread([this] { receive_thread(); });
    timer_ = new QTimer(this);
    timer_->setInterval(5);
    QObject::connect(timer_, &QTimer::timeout, this, [this] { pump(); });
    timer_->start();
    log_printf("osc: listening on %s:%u (UDP and TCP)\r\n", a.constData(), unsigned(port_));
    return port_;
}

void OscServer::stop() {
    for (auto& [conn, s] : streams_) {
        // Signals are cut first because abort() would otherwise run the disconnected handler,
        // which erases from streams_ while this loop walks it. The hub is told directly instead.
        s.socket->disconnect(this);
        s.socket->abort();
        s.socket->deleteLater();
        hub_.closed(conn);
    }
    streams_.clear();
    delete timer_;
    timer_ = nullptr;
    // The thread is joined before the socket is closed, so it never polls a closed or reused
    // descriptor. It notices rx_stop_ within one poll timeout, about 50 ms.
    if (rx_.joinable()) {
        rx_stop_ = true;
        rx_.join();
    }
    if (udp_fd_ >= 0) close(udp_fd_);
    udp_fd_ = -1;
    {
        // A drain() already posted to the main loop may still run after this; it then finds an
        // empty queue.
        std::lock_guard<std::mutex> g(mu_);
        queue_.clear();
        queue_bytes_ = 0;
        wake_pending_ = false;
    }
    tcp_.reset();
    port_ = 0;
}

// The receiving thread: datagrams into the queue, one wake-up of the main
// loop per batch. It never touches the hub.
void OscServer::receive_thread() {
    // The extra byte makes an oversized datagram show up as longer than OSC_PACKET_MAX instead of
    // being cut to a length that looks valid.
    std::vector<char> buf(OSC_PACKET_MAX + 1);
    while (!rx_stop_) {
        pollfd p{udp_fd_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        sockaddr_in from{};
        socklen_t fl = sizeof from;
        const ssize_t n = recvfrom(udp_fd_, buf.data(), buf.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fl);
        if (n < 0) continue;
        char host[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, host, sizeof host);
        // Strangers cost nothing: not copied, not queued, no wake-up.
        if (!remote_address_allowed(host, allow_.empty() ? remote_loopback() : allow_)) continue;
        Datagram d;
        d.from.host = host;
        d.from.port = ntohs(from.sin_port);
        d.bytes.assign(buf.data(), size_t(n));
        // Both clocks are taken on arrival, so time spent in the queue does not shift the moment a
        // time tag falls due.
        d.ntp = osc_ntp_now();
        d.ms = clock_ms();
        bool wake = false;
        {
            std::lock_guard<std::mutex> g(mu_);
            // The limit is on bytes, not datagrams. When the queue is full the new datagram is
            // dropped and those already waiting stay.
            if (queue_bytes_ + d.bytes.size() > kQueueMaxBytes) {
                ++queue_dropped_;
                continue;
            }
            queue_bytes_ += d.bytes.size();
            queue_.push_back(std::move(d));
            // Only the first datagram since the last drain() posts a wake-up; later ones join the
            // same batch.
            wake = !wake_pending_;
            wake_pending_ = true;
        }
        if (wake) QMetaObject::invokeMethod(this, [this] { drain(); }, Qt::QueuedConnection);
    }
}

void OscServer::drain() {
    std::deque<Datagram> batch;
    {
        std::lock_guard<std::mutex> g(mu_);
        // Swapping keeps the lock short, so the hub works while the thread goes on queueing.
        // wake_pending_ is cleared under the same lock, so a datagram queued after the swap posts
        // a new wake-up.
        batch.swap(queue_);
        queue_bytes_ = 0;
        wake_pending_ = false;
    }
    for (const Datagram& d : batch)
        hub_.receive(d.from, reinterpret_cast<const uint8_t*>(d.bytes.data()), d.bytes.size(), d.ms, d.ntp);
    flush();
}

void OscServer::accept() {
    while (tcp_ && tcp_->hasPendingConnections()) {
        QTcpSocket* s = tcp_->nextPendingConnection();
        if (!s) break;
        const std::string host = host_of(s->peerAddress());
        int from_host = 0;
        // Adds 1 for each open stream from this host.
        for (const auto& [c, st] : streams_) from_host += st.host == host;
        if (!hub_.allowed(host) || int(streams_.size()) >= kMaxStreams || from_host >= kMaxStreamsPerHost) {
            s->abort();
            s->deleteLater();
            continue;
        }
        const int conn = next_conn_++;
        streams_[conn].socket = s;
        streams_[conn].host = host;
        streams_[conn].heard_ms = clock_ms();
        // The handlers hold the number, not the Stream, and look it up each time, since the entry
        // may be gone by then.
        QObject::connect(s, &QTcpSocket::readyRead, this, [this, conn] { read_stream(conn); });
        QObject::connect(s, &QTcpSocket::disconnected, this, [this, conn] {
            auto it = streams_.find(conn);
            if (it == streams_.end()) return;
            it->second.socket->deleteLater();
            streams_.erase(it);
            hub_.closed(conn);
        });
    }
}

void OscServer::read_stream(int conn) {
    auto it = streams_.find(conn);
    if (it == streams_.end()) return;
    QTcpSocket* s = it->second.socket;
    const QByteArray bytes = s->readAll();
    if (bytes.isEmpty()) return;
    Stream& st = it->second;
    st.heard_ms = clock_ms();
    // The first byte settles the framing for the life of the stream. A length prefix within
    // OSC_PACKET_MAX begins with a zero byte, so 0xC0 can only be SLIP.
    if (st.framing == 0) st.framing = uint8_t(bytes[0]) == 0xC0 ? 1 : 2;
    std::vector<std::string> packets;
    if (st.framing == 1) {
        st.reader.feed(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), &packets);
    } else {
        st.pending.append(bytes.constData(), size_t(bytes.size()));
        size_t pos = 0;
        while (st.pending.size() - pos >= 4) {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(st.pending.data() + pos);
            const uint32_t n = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
            if (n == 0 || n > OSC_PACKET_MAX) {
                // abort() runs the disconnected handler, which erases this entry; it and st must
                // not be used afterwards. Packets already cut from this read are dropped too.
                s->abort();  // not OSC: nothing more is read from it
                return;
            }
            // The packet is not complete yet: its prefix and bytes stay in pending for the next
            // read.
            if (st.pending.size() - pos - 4 < n) break;
            packets.emplace_back(st.pending, pos + 4, n);
            pos += 4 + n;
        }
        // Removes the finished packets in one go rather than moving the rest forward after each.
        st.pending.erase(0, pos);
    }
    OscPeer from;
    from.host = host_of(s->peerAddress());
    from.port = s->peerPort();
    from.conn = conn;
    const uint64_t ntp = osc_ntp_now();
    for (const std::string& p : packets)
        hub_.receive(from, reinterpret_cast<const uint8_t*>(p.data()), p.size(), clock_ms(), ntp);
    flush();
}

void OscServer::flush() {
    for (OscOut& o : hub_.take()) {
        if (o.to.conn > 0) {
            // Looked up for each packet, because an abort for an earlier one may have removed the
            // stream.
            auto it = streams_.find(o.to.conn);
            if (it == streams_.end()) continue;
            QTcpSocket* s = it->second.socket;
            if (s->bytesToWrite() > kMaxBacklog) {
                s->abort();  // a client that does not read holds no memory
                continue;
            }
            // A stream that has not sent anything yet has framing 0 and gets length prefixes.
            if (it->second.framing == 1) {
                const std::string framed = osc_slip_encode(o.packet);
                s->write(framed.data(), qint64(framed.size()));
            } else {
                const uint32_t n = uint32_t(o.packet.size());
                const char head[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
                s->write(head, 4);
                s->write(o.packet.data(), qint64(n));
            }
        } else if (udp_fd_ >= 0) {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(o.to.port);
            if (inet_pton(AF_INET, o.to.host.c_str(), &to.sin_addr) != 1) continue;
            // Does not wait: if the send buffer is full, the datagram is lost, as UDP allows.
            sendto(udp_fd_, o.packet.data(), o.packet.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to),
                   sizeof to);
        }
    }
}

// A stream that says nothing and holds nothing gives its place back.
void OscServer::close_idle_streams(uint32_t now) {
    // Collected first, because abort() erases from streams_ and would upset the loop over it.
    std::vector<QTcpSocket*> idle;
    for (const auto& [conn, st] : streams_)
        if (now - st.heard_ms >= hub_.idle_ms() && !hub_.holds(conn)) idle.push_back(st.socket);
    for (QTcpSocket* s : idle) s->abort();  // "disconnected" forgets it
}

void OscServer::pump() {
    const uint32_t now = clock_ms();
    // The tick comes before flush() so that whatever it produces leaves in the same round.
    hub_.tick(now);
    flush();
    close_idle_streams(now);
}

bool osc_start(const QString& address, uint16_t port, const std::vector<RemoteCidr>& allow) {
    // The assignment destroys a running server first, which frees its port before start() binds.
    g_server = std::make_unique<OscServer>();
    if (g_server->start(address, port, allow) == 0) {
        g_server.reset();
        return false;
    }
    return true;
}

void osc_stop() { g_server.reset(); }

// Null while no server runs, also after a failed osc_start.
OscServer* osc_server() { return g_server.get(); }
