// The OSC server: datagrams, and stream connections framed with SLIP (OSC
// 1.1) or with a length before each packet (OSC 1.0, liblo's default; told
// apart by the first byte, as liblo does), on one port in the main loop beside the link. The sockets are Qt's because a
// liblo server cannot be bound to one address (it listens on all of them);
// the wire format is liblo's (remote/osc_packet). Everything it decides is
// the hub's (remote/osc_hub).
#pragma once
#include <QObject>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "remote/osc_hub.h"

class QUdpSocket;
class QTcpServer;
class QTcpSocket;
class QTimer;

class OscServer : public QObject {
public:
    explicit OscServer(QObject* parent = nullptr);
    ~OscServer() override;

    // Listens on address:port for UDP and TCP (port 0: any free port, the
    // same for both). The port taken, or 0.
    uint16_t start(const QString& address, uint16_t port, const std::vector<RemoteCidr>& allow);
    void stop();
    uint16_t port() const { return port_; }
    OscHub& hub() { return hub_; }
    // Ticks the hub and sends what it has (also run by a 5 ms timer).
    void pump();

private:
    void read_datagrams();
    void accept();
    void read_stream(int conn);
    void flush();

    OscHub hub_;
    std::unique_ptr<QUdpSocket> udp_;
    std::unique_ptr<QTcpServer> tcp_;
    QTimer* timer_ = nullptr;
    struct Stream {
        QTcpSocket* socket = nullptr;
        OscSlipReader reader;
        int framing = 0;  // 0 not known yet, 1 SLIP, 2 length
        std::string pending;  // length framing: bytes of an unfinished packet
    };
    std::map<int, Stream> streams_;
    int next_conn_ = 1;
    uint16_t port_ = 0;
};

// The program's one OSC server (window and serve).
// Starts on address:port; false when it cannot listen there.
bool osc_start(const QString& address, uint16_t port, const std::vector<RemoteCidr>& allow);
void osc_stop();
OscServer* osc_server();  // null while stopped
