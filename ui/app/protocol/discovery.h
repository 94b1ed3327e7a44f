// Device discovery: identify requests to the broadcast address of every
// local IPv4 network, answers collected into device entries.
#pragma once
#include <cstdint>

#include "param/param_types.h"

inline constexpr int DISCOVERY_MAX_ENTRIES = 256;

struct DeviceEntry {
    uint32_t addr;            // IPv4, network order
    char name[NAME_BYTES];    // UTF-8, at most 31 bytes
};

// Scans the local networks (blocks at least 400 ms). Fills at most capacity
// entries (capacity is cut to 256) in the order the answers arrived and
// returns their number.
int discover_devices(DeviceEntry* entries, int capacity);

// Broadcast address of a dotted IPv4 text: everything after the last "."
// becomes "255". False when there is no ".".
bool discovery_broadcast_of(const char* dotted, char* out, int capacity);

// Broadcast addresses (network order) of the adapters in an adapter list:
// each adapter counts once, by its first IPv4 address; adapters named
// "VMware" and those whose first address is 0.0.0.0 are left out.
struct ifaddrs;
int discovery_broadcasts_of(const ifaddrs* list, uint32_t* out, int cap);

// Checks one answer datagram and appends it as an entry when it is a valid
// identify reply of this mixer model from an address not yet listed.
// Returns true when an entry was added.
bool discovery_take_answer(const uint8_t* bytes, int n, uint32_t from, DeviceEntry* entries,
                           int* count, int capacity);

// A mixer's address typed by hand (--connect, the device list): a unicast
// IPv4 address in dotted form, not 0.x, multicast, reserved or the broadcast
// address of an adapter of this machine. *addr in network order.
bool discovery_unicast_address(const char* text, uint32_t* addr);
