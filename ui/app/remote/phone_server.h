// The phones' web server: the page and its WebSocket on one port, in the main
// loop beside the link. Qt's WebSocket server takes the upgrades; the page
// itself is the only HTTP answer, so a small responder serves it. Everything it decides is the hub's (remote/).
#pragma once
#include <QObject>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "remote/remote_hub.h"
#include "remote/remote_settings.h"

class QTcpServer;
class QWebSocketServer;
class QTimer;
class QWebSocket;

class PhoneServer : public QObject {
public:
    explicit PhoneServer(RemoteSettings* settings, RemoteLimits limits = RemoteLimits(), QObject* parent = nullptr);
    ~PhoneServer() override;

    // Listens on address:port (port 0: any free port). The port taken, or 0.
    uint16_t start(const QString& address, uint16_t port);
    void stop();
    bool running() const { return port_ != 0; }
    uint16_t port() const { return port_; }
    QString address() const { return address_; }
    RemoteHub& hub() { return hub_; }
    // Ticks the hub and sends what it has (also run by a 10 ms timer).
    void pump();

private:
    void accept_tcp();
    void accept_sockets();
    void flush(int id);

    RemoteSettings* settings_;
    RemoteHub hub_;
    std::unique_ptr<QTcpServer> tcp_;
    std::unique_ptr<QWebSocketServer> ws_;
    QTimer* timer_ = nullptr;
    std::map<int, QWebSocket*> sockets_;
    uint16_t port_ = 0;
    QString address_;
};

// The page the server hands out (exposed for tests and the page-load figure).
const char* phone_page_html();

// The address of this machine's adapter that reaches an IPv4 peer (network
// order), found without sending anything; "127.0.0.1" when there is none.
QString phones_local_address(uint32_t peer);

// Where the phones' log lines go (refused writes, wrong PINs, drops);
// null: the program's console log.
void phones_set_log_sink(void (*sink)(const char* line));

// The program's one server: settings file, start and stop (window and serve).
RemoteSettings& phones_settings();
const char* phones_settings_path();
void phones_set_settings_path(const char* path);
bool phones_settings_save();
PhoneServer* phones_server();  // null while stopped
// Starts on address:port, or restarts there. The port taken, or 0.
uint16_t phones_start(const QString& address, uint16_t port);
// Limits of the servers started from now on (a test's 16 phones on one
// address take more than one address's share).
void phones_set_limits(const RemoteLimits& limits);
void phones_stop();
// "http://ADDRESS:PORT/" while serving, else empty.
QString phones_url();
// The engineer's controls; the lock holds across restarts of the server.
void phones_set_locked(bool on);
bool phones_locked();
std::vector<RemoteClientInfo> phones_clients();  // empty while stopped
void phones_drop(int id);
// After the settings changed: phones on a mix no longer allowed go back to
// the list, and phones on a mix whose PIN changed (mix >= 0) are dropped.
void phones_settings_changed(int pin_changed_mix = -1);
