// Connection manager: link timer, online/offline, resync, heartbeat,
// delayed calls, TCP connect and reconnect, UDP peer filter.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "link_fixture.h"
#include "protocol/pumps.h"
#include "protocol/transport.h"

namespace {

struct Icons {
    std::vector<int> states;
};
// The icon hook is a lambda without captures, so its record has to live in static storage; SetUp
// empties it for each test.
Icons& icons() {
    static Icons i;
    return i;
}

// Starts the link timer on the manual clock. Tests feed type 6 frames through type6 and let time
// pass through run_for, so the moments of ticks and delayed calls are exact.
class LinkTimerTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        icons() = Icons{};
        link_hooks().set_link_icons = [](bool online) { icons().states.push_back(online); };
        link_timer_start();
    }
    void type6() { dispatch(Bytes{0x80, 0x05, 0x06, 0x00, 0x00, 0x13, 0xC5}); }
    // Advance the clock in 10 ms steps, running the timers as a main loop does.
    void run_for(uint32_t ms) {
        // Time moves in whole steps of 10 ms, so other amounts are rounded up: 25 advances the
        // clock by 30.
        for (uint32_t t = 0; t < ms; t += 10) {
            clock_advance_ms(10);
            link_tick();
        }
    }
};

TEST_F(LinkTimerTest, FirstType6GoesOnlineOnNextTickWithIdentifyAndLayer) {
    // With the heartbeat on, its own reads would set read_set.pending and hide when the resync
    // starts.
    run_settings().heartbeat_enabled = 0;
    type6();
    // Receiving the frame just records it; going online, and the sending that comes with it, is
    // left to the timer tick.
    EXPECT_TRUE(sent().empty());
    run_for(1000);
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent()[0], (Bytes{0x80, 0x04, 0x00, 0x00, 0x25, 0x68}));
    EXPECT_EQ(sent()[1], make_frame(57, text_bytes("LAYER=")));
    EXPECT_EQ(icons().states, std::vector<int>{1});
    // The full resync starts 1000 ms later.
    EXPECT_EQ(param_table().read_set.pending, 0);
    // 990 ms and then 10 ms pin the delayed resync to 1000 ms after the online tick, not earlier.
    run_for(990);
    EXPECT_EQ(param_table().read_set.pending, 0);
    run_for(10);
    EXPECT_EQ(param_table().read_set.pending, 1);
    EXPECT_TRUE(tracked_test(param_table().read_set, 5741));
    EXPECT_EQ(param_table().scene_name_read.pending, 1);
    EXPECT_EQ(param_table().name_read.pending, 1);
    EXPECT_EQ(link_state().resync_done_once, 1);
}

TEST_F(LinkTimerTest, OfflineAfter5100MsWithoutType6) {
    run_settings().heartbeat_enabled = 0;
    // Counted from the timer start: frame at 900 ms, online at the 1000 ms tick, still online at
    // 5000 (4100 after the frame), offline at 6000 (5100 after it).
    run_for(900);
    type6();        // 100 ms before a tick
    run_for(100);   // online
    EXPECT_EQ(link_state().online, 1);
    run_for(4000);  // 4100 ms since the frame
    EXPECT_EQ(link_state().online, 1);
    run_for(1000);  // 5100 ms: offline
    EXPECT_EQ(link_state().online, 0);
    EXPECT_EQ(icons().states, (std::vector<int>{1, 0}));
}

TEST_F(LinkTimerTest, OnlineDecisionAtTheTimeOut) {
    struct Case {
        uint32_t gap;
        bool online;
    } cases[] = {{5000, true}, {5099, true}, {5100, false}, {5200, false}};
    for (const Case& c : cases) {
        // Replaces the whole state, so the outcome of one gap cannot carry over to the next. The
        // time of the last frame is then set back from now.
        link_state() = LinkState{1, 0, 1, 10, 1, 0};
        link_state().last_type6_ms = clock_ms() - c.gap;
        // Calls the tick directly without moving the clock, so the gap is exact: 5099 ms still
        // counts as online, 5100 no longer.
        link_timer_tick();
        EXPECT_EQ(link_state().online == 1, c.online) << c.gap;
    }
}

TEST_F(LinkTimerTest, Type6EveryFiveSecondsKeepsTheLinkOnline) {
    run_settings().heartbeat_enabled = 0;
    for (int i = 0; i < 5; ++i) {
        type6();
        // A tick can fall on the very moment 5000 ms after the frame. That is still under the
        // limit of 5100, so the link must not flicker.
        run_for(5000);
        EXPECT_EQ(link_state().online, 1) << i;
    }
    // The loop ended 5000 ms after its last frame. No tick falls into these 200 ms, so it takes
    // the next second to notice the silence.
    run_for(200);  // 5.2 s since the last frame
    run_for(1000);
    EXPECT_EQ(link_state().online, 0);
}

TEST_F(LinkTimerTest, HeartbeatRequests) {
    struct Case {
        // A local device drops the request for parameter 1, and an open device list drops the
        // status range 5080 to 5093. The two conditions do not influence each other.
        uint8_t local_device;
        bool list_open;
        bool wants1;
        bool wants_status;
    } cases[] = {{0, false, true, true}, {1, false, false, true}, {0, true, true, false}};
    for (const Case& c : cases) {
        // Marks from the previous case would otherwise answer for this one.
        clear_tracking();
        run_settings().local_device = c.local_device;
        // Static because the hook below cannot capture a local variable.
        static bool open;
        open = c.list_open;
        link_hooks().device_list_is_open = [] { return open; };
        link_timer_tick();
        ParamSet& r = param_table().read_set;
        EXPECT_EQ(tracked_test(r, 1), c.wants1);
        for (int id = 5080; id <= 5093; ++id) EXPECT_EQ(tracked_test(r, id), c.wants_status) << id;
        // Checks the upper edge: the range ends at 5093.
        EXPECT_FALSE(tracked_test(r, 5094));
    }
    clear_tracking();
    run_settings().heartbeat_enabled = 0;
    link_timer_tick();
    EXPECT_EQ(param_table().read_set.pending, 0);
}

TEST_F(LinkTimerTest, ResyncRunsOnceWhenReconnectIsDisabled) {
    run_settings().heartbeat_enabled = 0;
    run_settings().disable_reconnect = 1;
    for (int round = 0; round < 2; ++round) {
        // Clears what the first round requested, so that in the second round a pending read could
        // come from a new resync alone.
        clear_tracking();
        type6();
        // Covers the tick that goes online and the 1000 ms delay of the resync after it.
        run_for(2000);
        EXPECT_EQ(param_table().read_set.pending, round == 0) << round;
        // 8000 ms after the frame the link is offline again, so the next round goes through a full
        // offline-to-online change.
        run_for(6000);  // offline again
        ASSERT_EQ(link_state().online, 0);
    }
}

TEST_F(LinkTimerTest, OfflineTcpLinkIsReopenedEveryTenTicks) {
    run_settings().transport = TRANSPORT_TCP;
    link_endpoints().tcp_port = 1;  // nothing listens there
    link_open();
    int state = link_tcp_state();
    EXPECT_EQ(state, 1);
    // Nine ticks take the countdown from 10 to 1, and the tenth reopens the link and loads 10
    // again. The clock does not move, so the connect time-outs play no part.
    for (int i = 0; i < 9; ++i) link_timer_tick();
    EXPECT_EQ(link_state().reconnect_countdown, 1);
    link_timer_tick();
    EXPECT_EQ(link_state().reconnect_countdown, 10);
    EXPECT_EQ(link_tcp_state(), 1);  // a fresh connect attempt
}

TEST_F(LinkTimerTest, DelayedCalls) {
    static std::vector<int> order;
    static int one = 1, three = 3;
    order.clear();
    // Queued in the opposite order to their due times; the expected result 1, 3 shows that the due
    // time decides.
    link_call_later(30, [](void* c) { order.push_back(*static_cast<int*>(c)); }, &three);
    link_call_later(10, [](void* c) { order.push_back(*static_cast<int*>(c)); }, &one);
    LaterFn cancelled = [](void*) { order.push_back(99); };
    link_call_later(20, cancelled, nullptr);
    // Cancelling goes by the function, so the same pointer must be passed as at registration. A
    // failure to cancel would put 99 into order.
    link_cancel_later(cancelled);
    // The caller offers to sleep 50 ms, but the next call is due in 10, so the shorter time comes
    // back.
    EXPECT_EQ(link_tick_wait_ms(50), 10u);
    run_for(40);
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
    // Filling the whole table shows that the calls that ran and the cancelled one gave their slots
    // back. One more is refused with false.
    for (int i = 0; i < LINK_LATER_SLOTS; ++i) EXPECT_TRUE(link_call_later(100, cancelled, nullptr));
    EXPECT_FALSE(link_call_later(100, cancelled, nullptr));
}

// ---- real sockets on 127.0.0.1 ----

int listen_loopback(uint16_t* port) {
    // The address stays at port 0 until bind picks a free one, which getsockname then reports. The
    // caller closes the descriptor.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, 2);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}

// Polls the link (I/O, not time) until pred holds; bounded.
template <typename Pred>
bool poll_until(Pred pred) {
    // Calls link_receive alone and no data-center step, so received bytes stay in the ring where a
    // test can count them. Gives up after 500 rounds, about half a second.
    for (int i = 0; i < 500 && !pred(); ++i) {
        link_receive(datacenter().ring);
        usleep(1000);
    }
    return pred();
}

TEST_F(LinkTest, TcpConnectsReceivesAndReconnects) {
    run_settings().transport = TRANSPORT_TCP;
    uint16_t port = 0;
    int lfd = listen_loopback(&port);
    link_endpoints().tcp_port = port;
    link_open();
    // link_open returns while the connection is still being made; state 2 needs further polling.
    EXPECT_EQ(link_tcp_state(), 1);
    ASSERT_TRUE(poll_until([] { return link_tcp_state() == 2; }));
    int peer = accept(lfd, nullptr, nullptr);
    ASSERT_GE(peer, 0);

    Bytes f = make_frame(6, pair_bytes(10, 0x55));
    send(peer, f.data(), f.size(), 0);
    ASSERT_TRUE(poll_until([] { return byte_ring_count(datacenter().ring) > 0; }));
    // The pair makes a 9-byte frame, and since nothing was dispatched, exactly those bytes are in
    // the ring.
    EXPECT_EQ(byte_ring_count(datacenter().ring), static_cast<int>(f.size()));

    // Sending reaches the peer.
    request_identify();
    uint8_t buf[16];
    pollfd p{peer, POLLIN, 0};
    ASSERT_GT(poll(&p, 1, 1000), 0);
    EXPECT_EQ(recv(peer, buf, sizeof buf, 0), 6);

    // The peer closes: state 0, a new attempt only after 5000 ms.
    close(peer);
    ASSERT_TRUE(poll_until([] { return link_tcp_state() == 0; }));
    // The wait has to be exceeded: at exactly 5000 ms the state stays 0, and one more millisecond
    // starts the attempt. Polling did not move the clock, so the count begins at the disconnect.
    clock_advance_ms(5000);
    link_receive(datacenter().ring);
    EXPECT_EQ(link_tcp_state(), 0);
    clock_advance_ms(1);
    link_receive(datacenter().ring);
    EXPECT_EQ(link_tcp_state(), 1);
    // The listening socket is still open and its queue takes the new connection without another
    // accept.
    ASSERT_TRUE(poll_until([] { return link_tcp_state() == 2; }));
    close(lfd);
}

TEST_F(LinkTest, TcpWithoutListenerRetriesEveryFiveSeconds) {
    run_settings().transport = TRANSPORT_TCP;
    uint16_t port = 0;
    // Opened and closed at once, just to learn a port number on which nobody listens.
    int lfd = listen_loopback(&port);
    close(lfd);  // the port is now free: connections are refused
    link_endpoints().tcp_port = port;
    link_open();
    // The refusal arrives through polling and leads to state 0, from where the same 5000 ms wait
    // applies as after a disconnect.
    ASSERT_TRUE(poll_until([] { return link_tcp_state() == 0; }));
    clock_advance_ms(5001);
    link_receive(datacenter().ring);
    EXPECT_EQ(link_tcp_state(), 1);
}

TEST_F(LinkTest, TcpConnectTimesOutAfter2000Ms) {
    run_settings().transport = TRANSPORT_TCP;
    uint16_t port = 0;
    int lfd = listen_loopback(&port);
    close(lfd);
    link_endpoints().tcp_port = port;
    link_open();
    clock_advance_ms(2001);  // before the refusal is polled
    link_receive(datacenter().ring);
    EXPECT_EQ(link_tcp_state(), 1);  // a new attempt, state time reset
}

TEST_F(LinkTest, UdpAcceptsOnlyThePeerAddress) {
    int me = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(me, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(me, reinterpret_cast<sockaddr*>(&a), &len);
    int other = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in b{};
    b.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.2", &b.sin_addr);
    bind(other, reinterpret_cast<sockaddr*>(&b), sizeof b);

    link_endpoints().udp_port = ntohs(a.sin_port);
    link_set_peer(htonl(INADDR_LOOPBACK));
    link_open();
    request_identify();  // tells us the transport's address
    uint8_t buf[64];
    sockaddr_in from{};
    socklen_t fl = sizeof from;
    pollfd p{me, POLLIN, 0};
    ASSERT_GT(poll(&p, 1, 1000), 0);
    ASSERT_EQ(recvfrom(me, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl), 6);

    Bytes f = make_frame(6, pair_bytes(10, 1));
    // The stranger sends first. If its frame were accepted, it would be in the ring along with the
    // other.
    sendto(other, f.data(), f.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
    sendto(me, f.data(), f.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
    ASSERT_TRUE(poll_until([] { return byte_ring_count(datacenter().ring) > 0; }));
    // Waits 20 ms and polls once more, so the length check also covers a datagram that arrives
    // late: one frame is 9 bytes, two would be 18.
    usleep(20000);
    link_receive(datacenter().ring);
    EXPECT_EQ(byte_ring_count(datacenter().ring), static_cast<int>(f.size()));
    close(me);
    close(other);
}

TEST_F(LinkTest, UdpWithoutPeerSendsNothing) {
    link_open();
    request_identify();  // handed to the tap, dropped by the transport
    EXPECT_EQ(sent().size(), 1u);
    // Address 0 stands for no known peer. The tap sits in front of the transport, which is why a
    // request that goes nowhere is still counted as sent.
    EXPECT_EQ(link_state().peer_addr, 0u);
}

}  // namespace
