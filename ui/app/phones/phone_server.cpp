/*
 * Serves the phone page over HTTP and carries messages between the phones' web sockets and hub_,
 * which keeps a numbered client for each socket. Incoming messages go to hub_.receive, and flush
 * then sends what the hub has queued for that client; a timer also ticks the hub and flushes the
 * open sockets. sockets_ and the hub's clients have to be opened and closed together, whichever
 * side ends the connection. The free functions at the end manage one shared server and its
 * settings.
 */
#include "phones/phone_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QTcpServer>
#include <QTimer>
#include <QWebSocket>
#include <string>

#include "core/clock.h"
#include "core/log.h"
#include "protocol/link.h"

namespace {

constexpr qint64 kMaxIncoming = 1024;             // bytes of one message or frame
constexpr qint64 kMaxBacklog = 256 * 1024;        // unsent bytes before a phone is dropped

void log_sink(const char* line, void*) { log_printf("phones: %s\r\n", line); }

}  // namespace

PhoneServer::PhoneServer(RemoteSettings* settings, QObject* parent)
    : QObject(parent), settings_(settings), hub_(settings) {
    hub_.set_log(log_sink, nullptr);
}

PhoneServer::~PhoneServer() { stop(); }

uint16_t PhoneServer::start(const QString& address, uint16_t port) {
    // A second start replaces the running server, so its sockets, timer and listener go first.
    stop();
    http_ = std::make_unique<QHttpServer>();
    http_->route("/", [] {
        QHttpServerResponse r("text/html; charset=utf-8", QByteArray(phone_page_html()));
        return r;
    });
    // Runs on the responses the server sends, so the headers need not be repeated in each route.
    // With no-store a phone fetches the page anew instead of showing a kept copy.
    http_->afterRequest([](QHttpServerResponse&& r) {
        r.setHeader("Cache-Control", "no-store");
        r.setHeader("X-Content-Type-Options", "nosniff");
        r.setHeader("Content-Security-Policy",
                    "default-src 'self'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; connect-src 'self'");
        return std::move(r);
    });
    QObject::connect(http_.get(), &QAbstractHttpServer::newWebSocketConnection, this,
                     [this] { accept_sockets(); });
    const quint16 got = http_->listen(QHostAddress(address), port);
    // Zero means that listening failed. The HTTP server is dropped again and no timer has been
    // made yet, so the object is left stopped.
    if (got == 0) {
        log_printf("phones: cannot listen on %s:%u\r\n", address.toUtf8().constData(), unsigned(port));
        http_.reset();
        return 0;
    }
    port_ = got;
    address_ = address;
    timer_ = new QTimer(this);
    // The hub is ticked every 10 ms, which also bounds how long queued messages wait when no phone
    // sends anything.
    timer_->setInterval(10);
    QObject::connect(timer_, &QTimer::timeout, this, [this] { pump(); });
    timer_->start();
    log_printf("phones: listening on %s:%u\r\n", address.toUtf8().constData(), unsigned(got));
    return got;
}

void PhoneServer::stop() {
    for (auto& [id, s] : sockets_) {
        // abort can emit disconnected at once, and that handler erases from sockets_ while this
        // loop walks it. Cutting the connections to this object first prevents that, so the hub is
        // told here instead.
        s->disconnect(this);
        s->abort();
        s->deleteLater();
        hub_.close(id);
    }
    sockets_.clear();
    // Deleted by hand although it has a parent; otherwise a restart would leave the old timer
    // pumping next to the new one.
    delete timer_;
    timer_ = nullptr;
    http_.reset();
    port_ = 0;
}

void PhoneServer::accept_sockets() {
    while (http_ && http_->hasPendingWebSocketConnections()) {
        // release takes the socket out of its unique_ptr; from then on the parent and deleteLater
        // look after it.
        QWebSocket* s = http_->nextPendingWebSocketConnection().release();
        if (!s) break;
        s->setParent(this);
        s->setMaxAllowedIncomingMessageSize(kMaxIncoming);
        s->setMaxAllowedIncomingFrameSize(kMaxIncoming);
        const int id = hub_.open(s->peerAddress().toString().toStdString(), clock_ms());
        // The hub refused the client, so the socket never enters sockets_ and needs no hub_.close.
        if (id < 0) {
            s->close(QWebSocketProtocol::CloseCodeTooMuchData, "full");
            s->deleteLater();
            continue;
        }
        sockets_[id] = s;
        // The handlers hold the id and not the socket, so a late call for a client already removed
        // finds nothing in flush.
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
            // The socket is still emitting its signal here, so it may only be deleted later, from
            // the event loop.
            it->second->deleteLater();
            sockets_.erase(it);
            hub_.close(id);
        });
        // Sends what the hub may have queued on opening, without waiting for the next timer tick.
        flush(id);
    }
}

void PhoneServer::flush(int id) {
    auto it = sockets_.find(id);
    if (it == sockets_.end()) return;
    QWebSocket* s = it->second;
    for (const std::string& m : hub_.take(id)) s->sendTextMessage(QString::fromStdString(m));
    // A phone that reads too slowly lets unsent data pile up; above 262144 bytes it is dropped so
    // that memory use stays bounded.
    if (hub_.wants_close(id) || s->bytesToWrite() > kMaxBacklog) {
        // The entry goes first and the signals are cut before close, so the disconnected handler
        // does not repeat this clean-up. The pointer was copied above because erase ends the
        // iterator.
        sockets_.erase(it);
        hub_.close(id);
        s->disconnect(this);
        s->close(QWebSocketProtocol::CloseCodePolicyViolated);
        s->deleteLater();
    }
}

void PhoneServer::pump() {
    hub_.tick(clock_ms(), link_state().online != 0);
    // flush may erase from sockets_, which would break a loop over the map itself, so the ids are
    // copied first.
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
    // peer is stored as it is, so it must already be in network byte order.
    to.sin_addr.s_addr = peer;
    sockaddr_in me{};
    socklen_t len = sizeof me;
    QString out = QStringLiteral("127.0.0.1");
    // If a call fails or the source address is still unset, the loopback address chosen above is
    // returned.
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
}  // namespace

// Reads the file on first use and again after a path change, into the same object, so the pointer
// given to PhoneServer stays valid.
RemoteSettings& phones_settings() {
    if (!g_settings_loaded) {
        g_settings_loaded = true;
        remote_settings_load(g_settings_path.c_str(), &g_settings);
    }
    return g_settings;
}
const char* phones_settings_path() { return g_settings_path.c_str(); }
void phones_set_settings_path(const char* path) {
    g_settings_path = path ? path : "phones.cfg";
    g_settings_loaded = false;
}
bool phones_settings_save() { return remote_settings_save(g_settings_path.c_str(), phones_settings()); }
// Gives null while the server is stopped, even though the object is kept for the next
// phones_start.
PhoneServer* phones_server() { return g_server && g_server->running() ? g_server : nullptr; }

uint16_t phones_start(const QString& address, uint16_t port) {
    if (!g_server) g_server = new PhoneServer(&phones_settings());
    return g_server->start(address, port);
}

void phones_stop() {
    if (g_server) g_server->stop();
}
