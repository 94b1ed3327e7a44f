// The OSC side of the program, without any networking: clients keyed by
// their address, queries, writes, subscriptions, meters, time-tagged
// bundles, on the surface core (remote/surface_core.h: origin, allow-list,
// caps, cost-counted rate limit, locks, changes heard from the change
// stream). The server hands it packets and the time; it hands back packets
// and where they go.
//
// Commands besides the address space (osc_map.h):
//   /subscribe [i PORT] [s FORM] [s "echo"]   every change, in FORM ("norm",
//        "unit" or "raw", default norm), to PORT (default: the source port);
//        "echo" also sends back the client's own changes. Renew within 10 s.
//   /unsubscribe
//   /meters/subscribe f RATE (or i) [i PORT]   /meters b BLOB, RATE times a
//        second (at most 20), until /meters/unsubscribe or 10 s without renewal
//   /names [s PREFIX] [i FIRST]   one page: /names i TOTAL i FIRST s ADDRESS ...
//   /ping               /pong
// Errors: /error s "REASON ADDRESS" ("REASON" alone for a broken packet);
// nothing is written then.
//
// Answers to a client that has not shown it receives at the port they go
// to (a subscription made from that port, or a stream connection) are held
// to a few times the size of the packet that asked: a forged sender cannot
// turn a small packet into a large one at someone else's port.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "remote/osc_map.h"
#include "remote/osc_packet.h"
#include "remote/surface_core.h"

struct OscLimits {
    int max_clients = 64;
    int max_per_host = 16;
    int rate_per_s = 1000;  // cost units a client may spend per second, sustained
    int burst = 500;        // and at once
    uint32_t lapse_ms = 10000;
    uint32_t coalesce_ms = 20;
    int meter_rate_max = 20;
    size_t scheduled_max = 256;  // time-tagged messages waiting per client
    uint32_t idle_forget_ms = 60000;
    size_t reply_factor = 4;     // answers to an unproven client: this many times the packet
    size_t reply_floor = 64;     // but at least this many bytes
    int names_page = 64;         // addresses per /names answer
    int names_cost = 16;         // what one /names page costs against the rate limit
};

// Where a packet came from or goes: a datagram address, or a stream
// connection of the server (conn > 0).
struct OscPeer {
    std::string host;
    uint16_t port = 0;
    int conn = 0;
};

struct OscOut {
    OscPeer to;
    std::string packet;
};

struct OscStats {
    uint64_t received = 0;   // messages taken in
    uint64_t written = 0;    // writes done
    uint64_t refused = 0;    // errors answered
    uint64_t dropped = 0;    // not allowed, flood, too many clients, answers over the limit
    uint64_t sent = 0;       // packets handed out
};

class OscHub {
public:
    explicit OscHub(OscLimits limits = OscLimits());

    // Networks clients may come from; empty: loopback only.
    void set_allow(const std::vector<RemoteCidr>& allow) { core_.set_allow(allow); }
    bool allowed(const std::string& host) const { return core_.allowed(host); }
    // One packet. ntp_now is the wall clock as an NTP time tag (for bundles).
    void receive(const OscPeer& from, const uint8_t* data, size_t len, uint32_t now, uint64_t ntp_now);
    // Due bundles, changes from anywhere to subscribers, meters, lapses.
    void tick(uint32_t now);
    // Packets to send, oldest first; the queue is emptied.
    std::vector<OscOut> take();
    // A stream connection closed.
    void closed(int conn);
    // Whether a stream connection holds something (a subscription, meters,
    // time-tagged messages): the server keeps such a connection when idle.
    bool holds(int conn) const;
    uint32_t idle_ms() const { return limits_.idle_forget_ms; }

    int client_count() const { return int(clients_.size()); }
    int subscriber_count() const;
    const OscStats& stats() const { return stats_; }
    const SurfaceCore& core() const { return core_; }

private:
    struct Scheduled {
        uint32_t due;
        uint64_t seq;
        OscMessage msg;
    };
    struct Client {
        int id = 0;  // the core's
        OscPeer peer;
        uint16_t reply_port = 0;
        int flood = 0;
        bool subscribed = false;
        uint32_t sub_until = 0;
        OscForm form = OSC_FORM_NORM;
        uint32_t meter_period = 0;  // 0: off
        uint32_t meter_until = 0;
        uint32_t meter_ms = 0;
        uint16_t meter_port = 0;
        std::vector<Scheduled> scheduled;
        uint32_t last_ms = 0;
        size_t budget = 0;  // bytes still to answer the packet in hand (unproven)
    };

    Client* client_for(const OscPeer& from, uint32_t now);
    bool holds_nothing(const Client& c) const;
    bool evict_idle(const std::string& host);
    void forget(std::map<std::string, Client>::iterator it);
    bool proven(const Client& c) const;
    OscPeer answer_to(const Client& c, uint16_t port) const;
    int cost_of(const OscMessage& m) const;
    void handle(Client& c, const OscMessage& m, uint32_t now);
    void write_param(Client& c, const OscMessage& m, const OscTarget& t);
    void write_name(Client& c, const OscMessage& m, const OscTarget& t, int item);
    void reply(Client& c, const OscMessage& m);
    void send_to(const OscPeer& to, const OscMessage& m);
    void error(Client& c, const char* reason, const std::string& address);
    void subscribe(Client& c, const OscMessage& m, uint32_t now);
    void meters_subscribe(Client& c, const OscMessage& m, uint32_t now);
    void names(Client& c, const OscMessage& m);
    void flush(uint32_t now);
    OscMessage item_message(int item, OscForm form) const;
    std::string key_of(const OscPeer& p) const;

    OscLimits limits_;
    SurfaceCore core_;
    std::map<std::string, Client> clients_;
    std::vector<OscOut> out_;
    std::vector<int> due_;
    OscStats stats_;
    uint64_t seq_ = 0;
};
