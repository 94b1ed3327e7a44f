// The OSC server: datagrams, and stream connections framed with SLIP (OSC
// 1.1) or with a length before each packet (OSC 1.0, liblo's default; told
// apart by the first byte, as liblo does), on one port in the main loop beside the link. The sockets are Qt's because a
// liblo server cannot be bound to one address (it listens on all of them);
// the wire format is liblo's (remote/osc_packet). Datagrams are taken in by
// a thread of their own, so none are lost while the window draws; it drops
// those of hosts off the allow-list on arrival, queues the rest (bounded in
// bytes) and wakes the main loop, where the hub (remote/osc_hub) decides.
// Stream connections are capped per host and in all, and closed when they
// stay silent holding nothing.
#pragma once
#include <QObject>
#include <QString>
#include <cstdint>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "remote/osc_hub.h"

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
    void receive_thread();
    void drain();
    void accept();
    void read_stream(int conn);
    void flush();

    OscHub hub_;
    struct Datagram {
        OscPeer from;
        std::string bytes;
        uint64_t ntp;
        uint32_t ms;  // arrival: the rate limit counts by it, not by when the main loop got round to it
    };
    int udp_fd_ = -1;
    std::thread rx_;
    std::atomic<bool> rx_stop_{false};
    std::mutex mu_;
    std::deque<Datagram> queue_;
    size_t queue_bytes_ = 0;
    bool wake_pending_ = false;
    uint64_t queue_dropped_ = 0;
    std::vector<RemoteCidr> allow_;  // read by the receiving thread; set before it starts
    std::unique_ptr<QTcpServer> tcp_;
    QTimer* timer_ = nullptr;
    struct Stream {
        QTcpSocket* socket = nullptr;
        OscSlipReader reader;
        int framing = 0;  // 0 not known yet, 1 SLIP, 2 length
        std::string pending;  // length framing: bytes of an unfinished packet
        std::string host;
        uint32_t heard_ms = 0;
    };
    void close_idle_streams(uint32_t now);
    std::map<int, Stream> streams_;
    int next_conn_ = 1;
    uint16_t port_ = 0;
};

// The program's one OSC server (window and serve).
// Starts on address:port; false when it cannot listen there.
bool osc_start(const QString& address, uint16_t port, const std::vector<RemoteCidr>& allow);
void osc_stop();
OscServer* osc_server();  // null while stopped
