/*
 * Finds mixers by sending one identify datagram to each local IPv4 network and collecting the
 * replies that match this model. discover_devices takes its targets from the adapter list, sends
 * and receives on a single UDP socket, and passes each datagram to discovery_take_answer, which
 * checks it before adding an entry. Target addresses are made by setting the last number to 255,
 * not from the netmask. A separate check vets an address entered as text.
 */
#include "protocol/discovery.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/utf8_cut.h"
#include "protocol/datacenter.h"
#include "protocol/frame.h"
#include "protocol/link.h"

namespace {

constexpr uint8_t kIdentify[6] = {0x80, 0x04, 0x00, 0x00, 0x25, 0x68};
constexpr int kWaitMs = 200;
constexpr int kMaxNets = 64;

int broadcast_addresses(uint32_t* out, int cap) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return 0;
    int n = discovery_broadcasts_of(list, out, cap);
    freeifaddrs(list);
    return n;
}

}  // namespace

int discovery_broadcasts_of(const ifaddrs* list, uint32_t* out, int cap) {
    int n = 0;
    // Adapters already judged by their first IPv4 address; a later address
    // of the same adapter plays no part, even when the first one was unusable.
    char seen[kMaxNets][IF_NAMESIZE] = {};
    int nseen = 0;
    for (const ifaddrs* a = list; a && n < cap; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_name) continue;
        bool repeated = false;
        for (int i = 0; i < nseen && !repeated; ++i) repeated = strcmp(seen[i], a->ifa_name) == 0;
        if (repeated) continue;
        if (nseen < kMaxNets) snprintf(seen[nseen++], IF_NAMESIZE, "%s", a->ifa_name);
        if (strstr(a->ifa_name, "VMware")) continue;
        if (!(a->ifa_flags & IFF_UP)) continue;  // a down adapter sends nothing
        in_addr addr = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr;
        if (addr.s_addr == 0) continue;
        char dotted[INET_ADDRSTRLEN];
        char bcast[INET_ADDRSTRLEN + 4];
        inet_ntop(AF_INET, &addr, dotted, sizeof dotted);
        in_addr b{};
        if (!discovery_broadcast_of(dotted, bcast, sizeof bcast) || inet_pton(AF_INET, bcast, &b) != 1)
            continue;
        out[n++] = b.s_addr;
    }
    return n;
}

bool discovery_broadcast_of(const char* dotted, char* out, int capacity) {
    const char* dot = strrchr(dotted, '.');
    if (!dot) return false;
    int prefix = static_cast<int>(dot - dotted) + 1;
    // snprintf returns the length it needed, so a result equal to the capacity already means the
    // text was cut.
    return snprintf(out, static_cast<size_t>(capacity), "%.*s255", prefix, dotted) < capacity;
}

bool discovery_take_answer(const uint8_t* b, int n, uint32_t from, DeviceEntry* entries,
                           int* count, int capacity) {
    // The CRC is checked before any field is used, and 8 bytes reach up to where the name starts.
    if (*count >= capacity || n < 8 || !frame_check(b, n)) return false;
    if (b[2] != 0 || ((b[4] << 8) | b[5]) != DEVICE_CODE || b[6] != DEVICE_TYPE) return false;
    for (int i = 0; i < *count; ++i) {
        // One entry per sender, so a mixer that answers several requests from the same address is
        // listed once.
        if (entries[i].addr == from) return false;
    }
    DeviceEntry& e = entries[(*count)++];
    e.addr = from;
    int len = n - 2 - 8;  // the name ends before the CRC
    // A reply of 8 or 9 bytes has no room for a name and would give a negative length; it becomes
    // an empty name.
    if (len < 0) len = 0;
    len = static_cast<int>(strnlen(reinterpret_cast<const char*>(b + 8), static_cast<size_t>(len)));
    // Keeps one byte of e.name free for the terminator.
    len = utf8_cut(reinterpret_cast<const char*>(b + 8), len, NAME_BYTES - 1);
    memcpy(e.name, b + 8, static_cast<size_t>(len));
    e.name[len] = '\0';
    if (strcmp(e.name, "unnamed") == 0) snprintf(e.name, sizeof e.name, "%s", "QUVAR32");
    return true;
}

int discover_devices(DeviceEntry* entries, int capacity) {
    if (capacity > DISCOVERY_MAX_ENTRIES) capacity = DISCOVERY_MAX_ENTRIES;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    int on = 1;
    // The system refuses to send to a broadcast address without this option.
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);

    uint32_t nets[kMaxNets];
    int nnets = broadcast_addresses(nets, kMaxNets);
    for (int i = 0; i < nnets; ++i) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(link_endpoints().udp_port);
        to.sin_addr.s_addr = nets[i];
        sendto(fd, kIdentify, sizeof kIdentify, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        char dotted[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &to.sin_addr, dotted, sizeof dotted);
        log_printf("discover %s\n", dotted);
    }
    // Replies that arrive during the sleep wait in the socket's buffer and are read below.
    usleep(kWaitMs * 1000);

    int count = 0;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The timeout starts afresh for each datagram, so collecting ends after 200 ms of silence,
        // not at a fixed total.
        if (poll(&p, 1, kWaitMs) <= 0) break;
        uint8_t buf[256];
        sockaddr_in from{};
        socklen_t fl = sizeof from;
        ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
        if (n <= 0) continue;
        // The result is not needed: a rejected datagram adds nothing, and reading goes on even
        // with the list full.
        discovery_take_answer(buf, static_cast<int>(n), from.sin_addr.s_addr, entries, &count,
                              capacity);
    }
    close(fd);
    return count;
}

bool discovery_unicast_address(const char* text, uint32_t* addr) {
    in_addr a{};
    if (!text || inet_pton(AF_INET, text, &a) != 1) return false;
    const uint32_t host = ntohl(a.s_addr);
    if ((host >> 24) == 0 || (host >> 28) >= 0xE) return false;
    ifaddrs* list = nullptr;
    bool broadcast = false;
    if (getifaddrs(&list) == 0) {
        for (const ifaddrs* i = list; i && !broadcast; i = i->ifa_next) {
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_BROADCAST) ||
                !i->ifa_broadaddr)
                continue;
            broadcast = reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr == a.s_addr;
        }
        freeifaddrs(list);
    }
    // *addr is written only after this last test, so a refused text leaves the caller's value as
    // it was.
    if (broadcast) return false;
    *addr = a.s_addr;
    return true;
}
