// The OSC side of the program, without any networking: clients keyed by
// their address, queries, writes, subscriptions with their coalescing,
// meters, time-tagged bundles, rate limits and the allow-list. The server
// hands it packets and the time; it hands back packets and where they go.
//
// Commands besides the address space (osc_map.h):
//   /subscribe [i PORT] [s FORM] [s "echo"]   every change, in FORM ("norm",
//        "unit" or "raw", default norm), to PORT (default: the source port);
//        "echo" also sends back the client's own changes. Renew within 10 s.
//   /unsubscribe
//   /meters/subscribe f RATE (or i)   /meters b BLOB, RATE times a second
//        (at most 20), until /meters/unsubscribe or 10 s without renewal
//   /names [s PREFIX]   /names i TOTAL i FIRST s ADDRESS ... in chunks
//   /ping               /pong
// Errors: /error s "REASON ADDRESS"; nothing is written then.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "remote/osc_map.h"
#include "remote/osc_packet.h"
#include "remote/remote_client.h"

struct OscLimits {
    int max_clients = 64;
    int rate_per_s = 1000;  // messages a client may send per second, sustained
    int burst = 500;        // and at once
    uint32_t lapse_ms = 10000;
    uint32_t coalesce_ms = 20;
    int meter_rate_max = 20;
    size_t scheduled_max = 256;  // time-tagged messages waiting per client
    uint32_t idle_forget_ms = 60000;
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
    uint64_t dropped = 0;    // not allowed, flood, too many clients
    uint64_t sent = 0;       // packets handed out
};

class OscHub {
public:
    explicit OscHub(OscLimits limits = OscLimits());

    // Networks clients may come from; empty: loopback only.
    void set_allow(const std::vector<RemoteCidr>& allow) { allow_ = allow; }
    // One packet. ntp_now is the wall clock as an NTP time tag (for bundles).
    void receive(const OscPeer& from, const uint8_t* data, size_t len, uint32_t now, uint64_t ntp_now);
    // Due bundles, changes from anywhere to subscribers, meters, lapses.
    void tick(uint32_t now);
    // Packets to send, oldest first; the queue is emptied.
    std::vector<OscOut> take();
    // A stream connection closed.
    void closed(int conn);

    bool allowed(const std::string& host) const;
    int client_count() const { return int(clients_.size()); }
    int subscriber_count() const;
    const OscStats& stats() const { return stats_; }

private:
    struct Scheduled {
        uint32_t due;
        uint64_t seq;
        OscMessage msg;
    };
    struct Client {
        OscPeer peer;
        uint16_t reply_port = 0;
        RemoteRate rate;
        int flood = 0;
        uint32_t last_ms = 0;
        bool subscribed = false;
        uint32_t sub_until = 0;
        OscForm form = OSC_FORM_NORM;
        bool echo = false;
        uint32_t meter_period = 0;  // 0: off
        uint32_t meter_until = 0;
        uint32_t meter_ms = 0;
        std::vector<int> dirty;                       // items waiting to be sent
        std::vector<uint8_t> dirty_mark;
        std::unordered_map<int, uint32_t> last_sent;  // item -> ms
        std::vector<Scheduled> scheduled;
    };

    Client* client_for(const OscPeer& from, uint32_t now);
    void handle(Client& c, const OscMessage& m, uint32_t now);
    void reply(Client& c, const OscMessage& m);
    void error(Client& c, const char* reason, const std::string& address);
    void subscribe(Client& c, const OscMessage& m, uint32_t now);
    void names(Client& c, const OscMessage& m);
    // Marks what changed for the subscribers; the item origin wrote itself
    // is not sent back to origin (what the link rules moved with it is).
    void collect(Client* origin = nullptr, int own_item = -1);
    void flush(uint32_t now);
    OscMessage item_message(int item, OscForm form) const;
    std::string key_of(const OscPeer& p) const;

    OscLimits limits_;
    std::vector<RemoteCidr> allow_;
    std::map<std::string, Client> clients_;
    std::vector<uint16_t> seen_;
    std::vector<std::string> seen_names_;
    std::vector<OscOut> out_;
    OscStats stats_;
    uint64_t seq_ = 0;
};
