#include "remote/osc_server.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include "core/clock.h"
#include "core/log.h"

namespace {

constexpr qint64 kMaxBacklog = 1024 * 1024;  // unsent bytes before a stream client is dropped
constexpr int kMaxStreams = 32;
constexpr int kDatagramsPerPass = 512;  // the window keeps running under a flood

std::unique_ptr<OscServer> g_server;

std::string host_of(const QHostAddress& a) {
    bool ok = false;
    const quint32 v4 = a.toIPv4Address(&ok);
    if (ok) return QHostAddress(v4).toString().toStdString();
    return a.toString().toStdString();
}

}  // namespace

OscServer::OscServer(QObject* parent) : QObject(parent) {}

OscServer::~OscServer() { stop(); }

uint16_t OscServer::start(const QString& address, uint16_t port, const std::vector<RemoteCidr>& allow) {
    stop();
    hub_.set_allow(allow);
    udp_ = std::make_unique<QUdpSocket>();
    tcp_ = std::make_unique<QTcpServer>();
    const QHostAddress at(address);
    if (at.isNull() || !udp_->bind(at, port) || !tcp_->listen(at, udp_->localPort())) {
        log_printf("osc: cannot listen on %s:%u\r\n", address.toUtf8().constData(), unsigned(port));
        udp_.reset();
        tcp_.reset();
        return 0;
    }
    port_ = udp_->localPort();
    // Room for bursts from several clients while the window draws.
    udp_->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 * 1024 * 1024);
    QObject::connect(udp_.get(), &QUdpSocket::readyRead, this, [this] { read_datagrams(); });
    QObject::connect(tcp_.get(), &QTcpServer::newConnection, this, [this] { accept(); });
    timer_ = new QTimer(this);
    timer_->setInterval(5);
    QObject::connect(timer_, &QTimer::timeout, this, [this] { pump(); });
    timer_->start();
    log_printf("osc: listening on %s:%u (UDP and TCP)\r\n", address.toUtf8().constData(), unsigned(port_));
    return port_;
}

void OscServer::stop() {
    for (auto& [conn, s] : streams_) {
        s.socket->disconnect(this);
        s.socket->abort();
        s.socket->deleteLater();
        hub_.closed(conn);
    }
    streams_.clear();
    delete timer_;
    timer_ = nullptr;
    udp_.reset();
    tcp_.reset();
    port_ = 0;
}

void OscServer::read_datagrams() {
    const uint64_t ntp = osc_ntp_now();
    for (int n = 0; udp_ && udp_->hasPendingDatagrams() && n < kDatagramsPerPass; ++n) {
        const QNetworkDatagram d = udp_->receiveDatagram(qint64(OSC_PACKET_MAX) + 1);
        if (!d.isValid()) break;
        OscPeer from;
        from.host = host_of(d.senderAddress());
        from.port = uint16_t(d.senderPort());
        const QByteArray data = d.data();
        hub_.receive(from, reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()), clock_ms(), ntp);
    }
    flush();
    // What is left waits for the next pass, so the window gets its turn.
    if (udp_ && udp_->hasPendingDatagrams()) QTimer::singleShot(0, this, [this] { read_datagrams(); });
}

void OscServer::accept() {
    while (tcp_ && tcp_->hasPendingConnections()) {
        QTcpSocket* s = tcp_->nextPendingConnection();
        if (!s) break;
        if (!hub_.allowed(host_of(s->peerAddress())) || int(streams_.size()) >= kMaxStreams) {
            s->abort();
            s->deleteLater();
            continue;
        }
        const int conn = next_conn_++;
        streams_[conn].socket = s;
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
                s->abort();  // not OSC: nothing more is read from it
                return;
            }
            if (st.pending.size() - pos - 4 < n) break;
            packets.emplace_back(st.pending, pos + 4, n);
            pos += 4 + n;
        }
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
            auto it = streams_.find(o.to.conn);
            if (it == streams_.end()) continue;
            QTcpSocket* s = it->second.socket;
            if (s->bytesToWrite() > kMaxBacklog) {
                s->abort();  // a client that does not read holds no memory
                continue;
            }
            if (it->second.framing == 1) {
                const std::string framed = osc_slip_encode(o.packet);
                s->write(framed.data(), qint64(framed.size()));
            } else {
                const uint32_t n = uint32_t(o.packet.size());
                const char head[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
                s->write(head, 4);
                s->write(o.packet.data(), qint64(n));
            }
        } else if (udp_) {
            udp_->writeDatagram(o.packet.data(), qint64(o.packet.size()), QHostAddress(QString::fromStdString(o.to.host)),
                                o.to.port);
        }
    }
}

void OscServer::pump() {
    hub_.tick(clock_ms());
    flush();
}

bool osc_start(const QString& address, uint16_t port, const std::vector<RemoteCidr>& allow) {
    g_server = std::make_unique<OscServer>();
    if (g_server->start(address, port, allow) == 0) {
        g_server.reset();
        return false;
    }
    return true;
}

void osc_stop() { g_server.reset(); }

OscServer* osc_server() { return g_server.get(); }
