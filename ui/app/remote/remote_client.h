// Pieces every remote client shares, phone or OSC tool: the per-client rate
// limit (a token bucket) and the allow-list of client addresses.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct RemoteRate {
    double tokens = 0;
    uint32_t ms = 0;
};
// A full bucket at now.
void remote_rate_start(RemoteRate* r, int burst, uint32_t now);
// Takes cost tokens: false (nothing taken) when the client asked for more
// than rate_per_s per second sustained, or more than burst at once.
bool remote_rate_take(RemoteRate* r, int rate_per_s, int burst, uint32_t now, int cost = 1);
// Whether cost tokens are there now (nothing taken).
bool remote_rate_has(RemoteRate* r, int rate_per_s, int burst, uint32_t now, int cost);
bool remote_rate_full(const RemoteRate& r, int burst);

// IPv4 networks "10.0.0.0/8", "192.168.1.7" (one host).
struct RemoteCidr {
    uint32_t net = 0;   // host order
    uint32_t mask = 0;
};
bool remote_cidr_parse(const char* text, RemoteCidr* out);
// Whether address (dotted IPv4, or an IPv4-mapped IPv6 "::ffff:a.b.c.d")
// is inside one of the networks. Anything else is refused.
bool remote_address_allowed(const std::string& address, const std::vector<RemoteCidr>& allow);
