// Discovery against the virtual mixer. The scan broadcasts on every local
// network, so it only ever runs inside a private network namespace where
// loopback is the one network: the outer test re-runs this binary under
// "unshare -n", and the inner tests refuse to run anywhere else.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "e2e_fixture.h"
#include "protocol/discovery.h"

namespace {

constexpr const char* kChildEnv = "QUVAR_NETNS_CHILD";

// True when every IPv4 address of this network namespace is in 127.0.0.0/8.
bool only_loopback() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool ok = true;
    int found = 0;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        ++found;
        uint32_t ip = ntohl(reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
        if ((ip >> 24) != 127) ok = false;
    }
    freeifaddrs(list);
    return ok && found > 0;
}

TEST(DiscoveryNamespace, RunsTheScanInsideAPrivateNetworkNamespace) {
    if (getenv(kChildEnv)) GTEST_SKIP() << "already inside the namespace";
    if (system("unshare -n true > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "creating a network namespace is not permitted here";
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    std::string cmd = std::string(kChildEnv) +
                      "=1 unshare -n sh -c 'ip link set lo up && exec \"$0\" "
                      "--gtest_filter=DiscoveryScan.*' '" +
                      self + "'";
    int rc = system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 0);
}

class DiscoveryScan : public E2eTest {
protected:
    void SetUp() override {
        if (!getenv(kChildEnv)) GTEST_SKIP() << "runs only inside its own network namespace";
        // Inside the child a foreign address means the namespace is not ours:
        // never scan there.
        if (!only_loopback()) GTEST_FAIL() << "network namespace has non-loopback addresses";
        E2eTest::SetUp();
    }
    Sim* extra = nullptr;
    void TearDown() override {
        if (!getenv(kChildEnv) || !only_loopback()) return;
        sim_stop(extra);
        E2eTest::TearDown();
    }
    SimOptions mixer(const char* name, uint16_t code) {
        SimOptions o = quiet_options();
        o.udp_port = 8086;
        o.discoverable = true;
        o.device_code = code;
        snprintf(o.name, sizeof o.name, "%s", name);
        return o;
    }
};

TEST_F(DiscoveryScan, FindsTheVirtualMixer) {
    sim = sim_start(mixer("Stage Left", 0xE001));
    ASSERT_NE(sim, nullptr);
    DeviceEntry e[DISCOVERY_MAX_ENTRIES];
    int n = discover_devices(e, DISCOVERY_MAX_ENTRIES);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(e[0].addr, htonl(0x7F000001));
    EXPECT_STREQ(e[0].name, "Stage Left");
}

TEST_F(DiscoveryScan, UnnamedMixerIsListedAsQuvar32) {
    sim = sim_start(mixer("unnamed", 0xE001));
    ASSERT_NE(sim, nullptr);
    DeviceEntry e[4];
    ASSERT_EQ(discover_devices(e, 4), 1);
    EXPECT_STREQ(e[0].name, "QUVAR32");
}

TEST_F(DiscoveryScan, AnotherModelIsNotListed) {
    sim = sim_start(mixer("Other", 0xE002));
    ASSERT_NE(sim, nullptr);
    DeviceEntry e[4];
    EXPECT_EQ(discover_devices(e, 4), 0);
    EXPECT_GE(sim_stats(sim).identify, 1u);  // it was asked and answered
}

TEST_F(DiscoveryScan, ChosenEntryConnects) {
    sim = sim_start(mixer("Stage", 0xE001));
    ASSERT_NE(sim, nullptr);
    DeviceEntry e[4];
    ASSERT_EQ(discover_devices(e, 4), 1);
    run_settings().transport = TRANSPORT_UDP;
    link_endpoints().udp_port = 8086;
    link_open();
    link_timer_start();
    link_set_peer(e[0].addr);  // what Connect does, then a full resync
    resync_all();
    ASSERT_TRUE(run_until(full_read_done, 15000));
    EXPECT_EQ(mismatches(), 0);
}

}  // namespace
