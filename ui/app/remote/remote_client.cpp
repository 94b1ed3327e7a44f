/*
 * Meters each client with a token bucket and matches client addresses against IPv4 networks.
 * remote_rate_take refills through remote_rate_has, so asking and taking share one refill and one
 * timestamp.
 */
#include "remote/remote_client.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>

void remote_rate_start(RemoteRate* r, int burst, uint32_t now) {
    r->tokens = burst;
    r->ms = now;
}

bool remote_rate_has(RemoteRate* r, int rate_per_s, int burst, uint32_t now, int cost) {
    // Unsigned subtraction stays right when the millisecond clock wraps. At 50 per second, 100 ms
    // add 5 tokens, and part tokens are kept.
    const uint32_t gone = now - r->ms;
    r->ms = now;
    r->tokens += double(gone) * rate_per_s / 1000.0;
    if (r->tokens > burst) r->tokens = burst;
    return r->tokens >= double(cost);
}

bool remote_rate_take(RemoteRate* r, int rate_per_s, int burst, uint32_t now, int cost) {
    if (!remote_rate_has(r, rate_per_s, burst, now, cost)) return false;
    r->tokens -= double(cost);
    return true;
}

bool remote_rate_full(const RemoteRate& r, int burst) { return r.tokens >= burst; }

bool remote_cidr_parse(const char* text, RemoteCidr* out) {
    if (!text) return false;
    const char* slash = std::strchr(text, '/');
    std::string host = slash ? std::string(text, size_t(slash - text)) : std::string(text);
    int bits = 32;
    if (slash) {
        char* end = nullptr;
        const long b = std::strtol(slash + 1, &end, 10);
        if (!slash[1] || *end || b < 0 || b > 32) return false;
        bits = int(b);
    }
    in_addr a{};
    if (inet_pton(AF_INET, host.c_str(), &a) != 1) return false;
    // A shift by 32 is undefined, so /0 is set apart. A /24 gives the mask 0xFFFFFF00; the host
    // bits must leave net, or the masked comparison below could not match.
    out->mask = bits == 0 ? 0 : ~uint32_t(0) << (32 - bits);
    out->net = ntohl(a.s_addr) & out->mask;
    return true;
}

bool remote_address_allowed(const std::string& address, const std::vector<RemoteCidr>& allow) {
    std::string v4 = address;
    if (v4.rfind("::ffff:", 0) == 0) v4 = v4.substr(7);
    in_addr a{};
    if (inet_pton(AF_INET, v4.c_str(), &a) != 1) return false;
    const uint32_t h = ntohl(a.s_addr);
    // An empty list admits nobody.
    for (const RemoteCidr& c : allow)
        if ((h & c.mask) == c.net) return true;
    return false;
}
