// Discovery without the network: broadcast addresses and answer checks.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "protocol/discovery.h"
#include "protocol/frame.h"

namespace {

// The frame comes out as start, LEN, msg, then this payload and two CRC bytes, so the name begins
// at offset 8 and a name of n letters gives n + 10 bytes. With msg left at 0 it counts as an
// identify reply; another value gives a well-formed frame that must still be refused.
std::vector<uint8_t> answer(uint16_t code, uint8_t type, const std::string& name, uint8_t msg = 0) {
    std::vector<uint8_t> p{0, static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code), type, 0};
    p.insert(p.end(), name.begin(), name.end());
    uint8_t buf[FRAME_MAX];
    int n = frame_build(buf, sizeof buf, msg, p.data(), static_cast<int>(p.size()));
    return std::vector<uint8_t>(buf, buf + n);
}

TEST(Discovery, BroadcastAddressReplacesTheLastPart) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"192.168.1.37", "192.168.1.255"}, {"10.0.0.1", "10.0.0.255"}, {"127.0.0.1", "127.0.0.255"}};
    for (const Case& c : cases) {
        char buf[32];
        ASSERT_TRUE(discovery_broadcast_of(c.in, buf, sizeof buf));
        EXPECT_STREQ(buf, c.out);
    }
    char buf[32];
    // Without a dot there is no last part to replace, so the call reports failure instead of
    // returning a partial address.
    EXPECT_FALSE(discovery_broadcast_of("nodots", buf, sizeof buf));
}

// An adapter list as the system gives it: one node per address, in order.
struct FakeAdapters {
    struct Node {
        std::string name;
        sockaddr_in addr;
        ifaddrs node;
    };
    // The list links point into this vector's own elements, so it must not grow or be reordered
    // once the constructor has linked them.
    std::vector<Node> nodes;

    FakeAdapters(std::initializer_list<std::pair<const char*, const char*>> list) {
        nodes.reserve(list.size());
        for (const auto& [name, dotted] : list) {
            Node& n = nodes.emplace_back();
            n.name = name;
            n.addr = sockaddr_in{};
            n.addr.sin_family = AF_INET;
            inet_pton(AF_INET, dotted, &n.addr.sin_addr);
        }
        // Linking waits for a second pass, when all elements have their final place: a vector that
        // reallocated after this would leave ifa_name, ifa_addr and ifa_next pointing at freed
        // memory.
        for (size_t i = 0; i < nodes.size(); ++i) {
            ifaddrs& a = nodes[i].node;
            a = ifaddrs{};
            a.ifa_name = nodes[i].name.data();
            a.ifa_addr = reinterpret_cast<sockaddr*>(&nodes[i].addr);
            a.ifa_flags = IFF_UP;
            a.ifa_next = i + 1 < nodes.size() ? &nodes[i + 1].node : nullptr;
        }
    }
    FakeAdapters(const FakeAdapters&) = delete;  // the nodes point at each other
    FakeAdapters& operator=(const FakeAdapters&) = delete;
    // Clears the flag on each node with that name, since an adapter with several addresses has
    // several nodes. Returning the object lets calls be chained.
    FakeAdapters& down(const char* name) {
        for (Node& n : nodes)
            if (n.name == name) n.node.ifa_flags &= ~static_cast<unsigned>(IFF_UP);
        return *this;
    }
    const ifaddrs* head() const { return nodes.empty() ? nullptr : &nodes[0].node; }
};

// The results go into in_addr unchanged, so discovery_broadcasts_of must deliver them in network
// byte order. At most 8 fit, which is more than the lists here need.
std::vector<std::string> broadcasts(const FakeAdapters& list) {
    uint32_t out[8];
    int n = discovery_broadcasts_of(list.head(), out, 8);
    std::vector<std::string> r;
    for (int i = 0; i < n; ++i) {
        char dotted[INET_ADDRSTRLEN];
        in_addr a{out[i]};
        inet_ntop(AF_INET, &a, dotted, sizeof dotted);
        r.emplace_back(dotted);
    }
    return r;
}

// Order matters in both directions: the first node of a name decides for that adapter, and the
// results follow list order. Loopback counts like any other adapter, while the fourth case drops
// an adapter that is up and has an ordinary address.
TEST(Discovery, EachAdapterCountsByItsFirstAddress) {
    struct Case {
        FakeAdapters adapters;
        std::vector<std::string> expected;
    } cases[] = {
        {{{"eth0", "192.168.1.37"}}, {"192.168.1.255"}},
        // A second address of an adapter is not used.
        {{{"eth0", "192.168.1.37"}, {"eth0", "10.1.2.3"}}, {"192.168.1.255"}},
        // An adapter whose first address is 0.0.0.0 is left out, whatever follows.
        {{{"eth0", "0.0.0.0"}, {"eth0", "10.1.2.3"}, {"wlan0", "172.16.4.9"}}, {"172.16.4.255"}},
        {{{"VMware1", "192.168.56.1"}, {"eth1", "10.0.0.8"}}, {"10.0.0.255"}},
        {{{"lo", "127.0.0.1"}, {"eth0", "192.168.1.37"}}, {"127.0.0.255", "192.168.1.255"}},
    };
    for (const Case& c : cases) EXPECT_EQ(broadcasts(c.adapters), c.expected);
    // An empty system list is a null head. It gives zero results, so the null output array is not
    // touched.
    EXPECT_EQ(discovery_broadcasts_of(nullptr, nullptr, 8), 0);
}

TEST(Discovery, AdaptersThatAreDownAreLeftOut) {
    FakeAdapters list{{"eth0", "192.168.1.37"}, {"wlan0", "10.0.0.8"}, {"usb0", "172.16.4.9"}};
    list.down("wlan0");
    EXPECT_EQ(broadcasts(list), (std::vector<std::string>{"192.168.1.255", "172.16.4.255"}));
    // With all adapters down the result is an empty list, not an error value.
    list.down("eth0").down("usb0");
    EXPECT_TRUE(broadcasts(list).empty());
}

// The cases share one table and one count, so their order is part of the test. Addresses 1, 3, 4
// and 5 fill the four entries, and only then can address 6 fail for lack of room. Address 2 may be
// tried three times because a refused answer leaves no entry behind.
TEST(Discovery, AnswersAreCheckedAndListedOnce) {
    DeviceEntry e[4];
    int count = 0;
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t from;
        bool taken;
    } cases[] = {
        {answer(0xE001, 0x27, "Stage"), 1, true},
        {answer(0xE001, 0x27, "Again"), 1, false},   // same address
        {answer(0xE002, 0x27, "Other"), 2, false},   // other model
        {answer(0xE001, 0x28, "Other"), 2, false},
        {answer(0xE001, 0x27, "Wrong", 6), 2, false},  // not an identify reply
        {answer(0xE001, 0x27, "unnamed"), 3, true},
        {answer(0xE001, 0x27, std::string(40, 'x')), 4, true},
        {answer(0xE001, 0x27, ""), 5, true},
        {answer(0xE001, 0x27, "Full"), 6, false},  // table full
    };
    for (const Case& c : cases) {
        EXPECT_EQ(discovery_take_answer(c.bytes.data(), static_cast<int>(c.bytes.size()), c.from, e,
                                        &count, 4),
                  c.taken)
            << c.from;
    }
    ASSERT_EQ(count, 4);
    // Still the first name: the second answer from address 1 did not overwrite it. Below,
    // "unnamed" is replaced by a fixed name, 40 letters are cut to 31 plus the terminator, and an
    // empty name stays empty.
    EXPECT_STREQ(e[0].name, "Stage");
    EXPECT_STREQ(e[1].name, "QUVAR32");
    EXPECT_EQ(std::string(e[2].name), std::string(31, 'x'));
    EXPECT_STREQ(e[3].name, "");
    std::vector<uint8_t> bad = answer(0xE001, 0x27, "Crc");
    // Offset 8 is the first letter of the name, so 'C' becomes 'B' while the CRC stays as it was.
    // The fresh count and the new address 9 leave the CRC as the only reason to refuse.
    bad[8] ^= 1;
    int n = 0;
    EXPECT_FALSE(discovery_take_answer(bad.data(), static_cast<int>(bad.size()), 9, e, &n, 4));
}

}  // namespace
