/*
 * Serves the phones' page and its WebSocket from one listening port, on Qt's event loop. A new
 * connection lands in accept_tcp, which reads the request head and either answers it or hands the
 * socket to the WebSocket server; accept_sockets then registers the phone with the hub under an
 * id. Messages go from the socket into the hub, and flush carries the hub's queued answers back,
 * after each message and on every timer tick. The free functions below manage a single global
 * server with its settings, lock and limits. Nothing here takes a mutex, so calls belong on the
 * event loop's thread.
 */
#include "remote/phone_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocketServer>
#include <QTimer>
#include <QWebSocket>
#include <string>

#include "core/clock.h"
#include "core/log.h"
#include "protocol/link.h"

namespace {

constexpr qint64 kMaxIncoming = 1024;             // bytes of one message or frame
constexpr qint64 kMaxBacklog = 256 * 1024;        // unsent bytes before a phone is dropped
constexpr int kMaxHead = 8192;                    // bytes of a request head

void (*g_log_sink)(const char* line) = nullptr;

void log_sink(const char* line, void*) {
    if (g_log_sink) g_log_sink(line);
    else log_printf("phones: %s\r\n", line);
}

}  // namespace

// settings is not owned: the server and its hub both keep the pointer, so it must outlive them.
PhoneServer::PhoneServer(RemoteSettings* settings, RemoteLimits limits, QObject* parent)
    : QObject(parent), settings_(settings), hub_(settings, limits) {
    hub_.set_log(log_sink, nullptr);
}

PhoneServer::~PhoneServer() { stop(); }

// A restart drops every connected phone, because the old server is stopped before the new port is
// tried; a failed listen therefore leaves the server stopped, with port_ at 0.
uint16_t PhoneServer::start(const QString& address, uint16_t port) {
    stop();
    tcp_ = std::make_unique<QTcpServer>();
    // This one never listens itself: its sockets come from accept_tcp through handleConnection,
    // which is how page and WebSocket share a port.
    ws_ = std::make_unique<QWebSocketServer>(QStringLiteral("quvar32"), QWebSocketServer::NonSecureMode);
    QObject::connect(ws_.get(), &QWebSocketServer::newConnection, this, [this] { accept_sockets(); });
    QObject::connect(tcp_.get(), &QTcpServer::newConnection, this, [this] { accept_tcp(); });
    if (!tcp_->listen(QHostAddress(address), port)) {
        log_printf("phones: cannot listen on %s:%u\r\n", address.toUtf8().constData(), unsigned(port));
        tcp_.reset();
        ws_.reset();
        return 0;
    }
    port_ = tcp_->serverPort();
    address_ = address;
    timer_ = new QTimer(this);
    timer_->setInterval(10);
    QObject::connect(timer_, &QTimer::timeout, this, [this] { pump(); });
    timer_->start();
    log_printf("phones: listening on %s:%u\r\n", address.toUtf8().constData(), unsigned(port_));
    return port_;
}

void PhoneServer::stop() {
    for (auto& [id, s] : sockets_) {
        // Cut the signals first: abort can emit disconnected at once, and that handler would erase
        // from sockets_ while this loop walks it.
        s->disconnect(this);
        s->abort();
        s->deleteLater();
        hub_.close(id);
    }
    sockets_.clear();
    delete timer_;
    timer_ = nullptr;
    tcp_.reset();
    ws_.reset();
    port_ = 0;
}

// Each new connection sends one request head: a WebSocket upgrade goes to the
// WebSocket server, GET / gets the page, anything else 404. Heads are
// bounded, and a connection that sends nothing useful is closed.
void PhoneServer::accept_tcp() {
    while (tcp_ && tcp_->hasPendingConnections()) {
        QTcpSocket* s = tcp_->nextPendingConnection();
        if (!s) break;
        s->setParent(this);
        auto* deadline = new QTimer(s);
        deadline->setSingleShot(true);
        QObject::connect(deadline, &QTimer::timeout, s, [s] { s->abort(); });
        // Five seconds for the whole head, not per read: the timer is started once and later bytes
        // do not extend it.
        deadline->start(5000);
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        QObject::connect(s, &QTcpSocket::readyRead, this, [this, s, deadline] {
            // Peeking leaves the bytes in place, so the WebSocket server can read the upgrade
            // itself. One byte past the limit tells a head that is too long (8193 bytes and no
            // blank line) from one that may still be completed.
            const QByteArray head = s->peek(kMaxHead + 1);
            const int end = head.indexOf("\r\n\r\n");
            if (end < 0) {
                if (head.size() > kMaxHead) s->abort();
                return;
            }
            deadline->stop();
            const QByteArray lower = head.left(end).toLower();
            if (lower.startsWith("get ") && lower.contains("\r\nupgrade: websocket")) {
                // Ownership passes on here: our read handler, the self-deletion and the parent
                // link all go, or the socket would be handled and deleted from two sides.
                s->disconnect(this);
                QObject::disconnect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                s->setParent(nullptr);
                ws_->handleConnection(s);
                return;
            }
            s->read(end + 4);
            const QList<QByteArray> line = head.left(head.indexOf("\r\n")).split(' ');
            const bool get = line.size() == 3 && (line[0] == "GET" || line[0] == "HEAD");
            const bool page = get && (line[1] == "/" || line[1] == "/index.html");
            QByteArray body = page ? QByteArray(phone_page_html()) : QByteArray("not found\n");
            QByteArray r = page ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
            r += page ? "Content-Type: text/html; charset=utf-8\r\n" : "Content-Type: text/plain\r\n";
            r += "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
                 "Content-Security-Policy: default-src 'self'; script-src 'unsafe-inline'; "
                 "style-src 'unsafe-inline'; connect-src 'self'\r\n";
            r += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
            if (line.size() == 3 && line[0] != "HEAD") r += body;
            // The answer ends the exchange: no further read is handled, and disconnectFromHost
            // closes only after the written bytes are out.
            s->disconnect(this);
            s->write(r);
            s->disconnectFromHost();
        });
    }
}

void PhoneServer::accept_sockets() {
    while (ws_ && ws_->hasPendingConnections()) {
        QWebSocket* s = ws_->nextPendingConnection();
        if (!s) break;
        s->setParent(this);
        s->setMaxAllowedIncomingMessageSize(kMaxIncoming);
        s->setMaxAllowedIncomingFrameSize(kMaxIncoming);
        const int id = hub_.open(s->peerAddress().toString().toStdString(), clock_ms());
        if (id < 0) {
            s->close(QWebSocketProtocol::CloseCodeTooMuchData, "full");
            s->deleteLater();
            continue;
        }
        // Stored before the flush below, which looks the socket up by id and sends the mix list
        // the hub queued on opening.
        sockets_[id] = s;
        QObject::connect(s, &QWebSocket::textMessageReceived, this, [this, id](const QString& text) {
            const QByteArray b = text.toUtf8();
            hub_.receive(id, b.constData(), size_t(b.size()), clock_ms());
            flush(id);
        });
        QObject::connect(s, &QWebSocket::binaryMessageReceived, this, [this, id](const QByteArray& b) {
            hub_.receive(id, b.constData(), size_t(b.size()), clock_ms());
            flush(id);
        });
        QObject::connect(s, &QWebSocket::disconnected, this, [this, id] {
            auto it = sockets_.find(id);
            if (it == sockets_.end()) return;
            it->second->deleteLater();
            sockets_.erase(it);
            hub_.close(id);
        });
        flush(id);
    }
}

void PhoneServer::flush(int id) {
    auto it = sockets_.find(id);
    if (it == sockets_.end()) return;
    QWebSocket* s = it->second;
    // Queued messages go out before the close test, so a phone being dropped still gets what was
    // waiting for it.
    for (const std::string& m : hub_.take(id)) s->sendTextMessage(QString::fromStdString(m));
    if (hub_.wants_close(id) || s->bytesToWrite() > kMaxBacklog) {
        // Forget the phone before closing, with the signals cut, so the disconnected handler does
        // not run for it again. deleteLater, because this can run inside a signal of the very same
        // socket.
        sockets_.erase(it);
        hub_.close(id);
        s->disconnect(this);
        s->close(QWebSocketProtocol::CloseCodePolicyViolated);
        s->deleteLater();
    }
}

void PhoneServer::pump() {
    hub_.tick(clock_ms(), link_state().online != 0);
    // flush may erase from sockets_, so the ids are copied first; an id gone by then is simply not
    // found.
    std::vector<int> ids;
    for (auto& [id, s] : sockets_) ids.push_back(id);
    for (int id : ids) flush(id);
}

QString phones_local_address(uint32_t peer) {
    if (peer == 0) return QStringLiteral("127.0.0.1");
    // A connected UDP socket knows its source address; connect sends nothing.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return QStringLiteral("127.0.0.1");
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);
    to.sin_addr.s_addr = peer;
    sockaddr_in me{};
    socklen_t len = sizeof me;
    // Stays the answer if any step below fails.
    QString out = QStringLiteral("127.0.0.1");
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&me), &len) == 0 && me.sin_addr.s_addr != 0) {
        char buf[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, &me.sin_addr, buf, sizeof buf)) out = QString::fromLatin1(buf);
    }
    ::close(fd);
    return out;
}

namespace {
RemoteSettings g_settings;
bool g_settings_loaded = false;
std::string g_settings_path = "phones.cfg";
PhoneServer* g_server = nullptr;
bool g_locked = false;
RemoteLimits g_limits;
}  // namespace

void phones_set_log_sink(void (*sink)(const char* line)) { g_log_sink = sink; }

RemoteSettings& phones_settings() {
    if (!g_settings_loaded) {
        // Set before the load and whatever it returns, so a file that cannot be read is not tried
        // again at each call.
        g_settings_loaded = true;
        remote_settings_load(g_settings_path.c_str(), &g_settings);
    }
    return g_settings;
}
const char* phones_settings_path() { return g_settings_path.c_str(); }
void phones_set_settings_path(const char* path) {
    g_settings_path = path ? path : "phones.cfg";
    // The next phones_settings call loads into the same object, so a server's pointer to it stays
    // good.
    g_settings_loaded = false;
}
bool phones_settings_save() { return remote_settings_save(g_settings_path.c_str(), phones_settings()); }
PhoneServer* phones_server() { return g_server && g_server->running() ? g_server : nullptr; }

uint16_t phones_start(const QString& address, uint16_t port) {
    if (!g_server) g_server = new PhoneServer(&phones_settings(), g_limits);
    // The lock is applied before listening, so phones that connect find it in force.
    g_server->hub().set_locked(g_locked);
    return g_server->start(address, port);
}

void phones_set_limits(const RemoteLimits& limits) {
    g_limits = limits;
    delete g_server;  // the next start builds it with these
    g_server = nullptr;
}

QString phones_url() {
    PhoneServer* s = phones_server();
    return s ? QStringLiteral("http://%1:%2/").arg(s->address()).arg(s->port()) : QString();
}

void phones_set_locked(bool on) {
    g_locked = on;
    if (g_server) {
        g_server->hub().set_locked(on);
        if (g_server->running()) g_server->pump();
    }
}
bool phones_locked() { return g_locked; }

std::vector<RemoteClientInfo> phones_clients() {
    PhoneServer* s = phones_server();
    return s ? s->hub().clients() : std::vector<RemoteClientInfo>();
}

void phones_drop(int id) {
    if (PhoneServer* s = phones_server()) {
        s->hub().drop(id);
        s->pump();  // closes it now, not at the next tick
    }
}

void phones_settings_changed(int pin_changed_mix) {
    PhoneServer* s = phones_server();
    if (!s) return;
    // Phones on the changed mix are marked first; from then on they take no messages from
    // settings_changed.
    if (pin_changed_mix >= 0) s->hub().pin_changed(pin_changed_mix);
    s->hub().settings_changed(clock_ms());
    s->pump();
}

void phones_stop() {
    // The object stays, and with it the hub's tokens and PIN waits, so they hold over a stop and
    // start.
    if (g_server) g_server->stop();
}
