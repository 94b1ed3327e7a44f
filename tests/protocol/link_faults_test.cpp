// Link faults: bursts and stalled peers on every transport, forged or unasked
// replies, and secrets in frame dumps.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "os/thread.h"
#include "protocol/link_fixture.h"
#include "protocol/pumps.h"
#include "protocol/systext.h"
#include "protocol/transport.h"

namespace {

// The zeroed address leaves the port at 0, so bind picks a free one and getsockname reads it back
// into *port, which must not be null. The caller owns the returned descriptor and closes it.
int listen_tcp(uint16_t* port, int rcvbuf = 0) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Set before listen because accepted sockets inherit the buffer size from the listening one; 0
    // keeps the system default.
    if (rcvbuf > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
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

// Binds to port 0 and reads the chosen port back like listen_tcp, but port may be null when the
// caller has no use for the number.
int bind_udp(const char* dotted, uint16_t* port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, dotted, &a.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    if (port) *port = ntohs(a.sin_port);
    return fd;
}

// Steps the data center (I/O, not time) until pred holds; bounded.
template <typename Pred>
bool step_until(Pred pred, int rounds = 5000) {
    // pred runs before and after a step, so no sleep follows once it holds, and it must bear
    // repeated calls. The default 5000 rounds sleep 1 s in total at 200 us each. The manual clock
    // stands still meanwhile, so time-outs measured on it do not run out here.
    for (int i = 0; i < rounds && !pred(); ++i) {
        datacenter_step();
        if (!pred()) usleep(200);
    }
    return pred();
}

// Frame k sets 60 parameters to k + 1: a value table tells which frames arrived.
Bytes numbered_frame(int k) {
    Bytes pairs;
    for (int j = 0; j < 60; ++j) {
        // Sixty pairs of 4 bytes plus 5 bytes of framing make 245 bytes. The ids run through 100
        // to 5099 and wrap: frame 83 starts at 100 + 4980 = 5080 and after 20 pairs goes on at id
        // 100. Both halves of a pair are 16 bits wide, so k + 1 must stay below 65536.
        Bytes p = pair_bytes(static_cast<uint16_t>(100 + (k * 60 + j) % 5000), static_cast<uint16_t>(k + 1));
        pairs.insert(pairs.end(), p.begin(), p.end());
    }
    return make_frame(6, pairs);
}

// Whether every parameter holds the value of the last frame that set it.
bool all_frames_arrived(int frames) {
    // Looks at the newest 83 frames at most, because 83 * 60 = 4980 ids fit into the 5000 without
    // overlap, while an 84th frame back would already be partly overwritten. With 400 frames it
    // checks k from 399 down to 317; with fewer than 83 it stops at frame 0.
    for (int k = frames - 1; k >= 0 && k >= frames - 83; --k) {
        for (int j = 0; j < 60; ++j) {
            int id = 100 + (k * 60 + j) % 5000;
            if (param_table().values[id] != k + 1) return false;
        }
    }
    return true;
}

class LinkFaultTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        // Uses up wake-ups left over from earlier work, so that a later wait in a test cannot
        // succeed on an old one.
        while (sem_main_loop_wait(0)) {
        }
    }
};

TEST_F(LinkFaultTest, TcpBurstFarLargerThanTheRingArrivesWhole) {
    run_settings().transport = TRANSPORT_TCP;
    uint16_t port = 0;
    int lfd = listen_tcp(&port);
    link_endpoints().tcp_port = port;
    link_open();
    ASSERT_TRUE(step_until([] { return link_tcp_state() == 2; }));
    // State 2 means the handshake is finished, so the connection already sits in the listen queue
    // and accept returns at once. That is what lets one thread play both ends.
    int peer = accept(lfd, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    // 400 frames of 245 bytes, written at once: 96 times the receive ring.
    constexpr int kFrames = 400;
    Bytes burst;
    for (int k = 0; k < kFrames; ++k) {
        Bytes f = numbered_frame(k);
        burst.insert(burst.end(), f.begin(), f.end());
    }
    // The writer needs its own thread: send blocks once the socket buffers are full, and the
    // stepping in this thread is what empties them.
    std::thread writer([&] {
        size_t done = 0;
        while (done < burst.size()) {
            // send may take just part of the data, so done moves on by what was accepted.
            // MSG_NOSIGNAL turns a closed connection into an error return instead of a SIGPIPE
            // that would end the test program.
            ssize_t w = send(peer, burst.data() + done, burst.size() - done, MSG_NOSIGNAL);
            if (w <= 0) break;
            done += static_cast<size_t>(w);
        }
    });
    EXPECT_TRUE(step_until([] { return all_frames_arrived(kFrames); }));
    // Joined before the close, since the writer still uses peer and burst by reference.
    writer.join();
    close(peer);
    close(lfd);
}

TEST_F(LinkFaultTest, TcpDataWakesTheMainLoop) {
    run_settings().transport = TRANSPORT_TCP;
    uint16_t port = 0;
    int lfd = listen_tcp(&port);
    link_endpoints().tcp_port = port;
    link_open();
    ASSERT_TRUE(step_until([] { return link_tcp_state() == 2; }));
    int peer = accept(lfd, nullptr, nullptr);
    // Connecting may itself have posted wake-ups. They are drained here, before the send, so that
    // the wait below can be ended just by the data.
    while (sem_main_loop_wait(0)) {
    }
    Bytes f = make_frame(6, pair_bytes(10, 0x55));
    send(peer, f.data(), f.size(), 0);
    // The main loop sleeps on the semaphore: TCP bytes must end that sleep.
    EXPECT_TRUE(sem_main_loop_wait(2000));
    // No step or receive ran since the send, so the bytes must still be reported as waiting input.
    EXPECT_TRUE(link_input_queued());
    close(peer);
    close(lfd);
}

TEST_F(LinkFaultTest, TcpSendsAreNeverCut) {
    run_settings().transport = TRANSPORT_TCP;
    uint16_t port = 0;
    // A small receive buffer at the peer lets the connection fill up after fewer frames.
    int lfd = listen_tcp(&port, 4096);
    link_endpoints().tcp_port = port;
    link_open();
    ASSERT_TRUE(step_until([] { return link_tcp_state() == 2; }));
    int peer = accept(lfd, nullptr, nullptr);
    // Send numbered frames until the socket takes no more: the rest waits.
    int sent_frames = 0;
    // The peer reads nothing yet, so the socket buffers fill until a backlog appears. The cap of
    // 20000 frames keeps the loop finite and the numbers within 16 bits.
    while (link_send_backlog() == 0 && sent_frames < 20000) {
        Bytes f = numbered_frame(sent_frames++);
        link_send(f.data(), static_cast<int>(f.size()));
    }
    // Tells a real backlog from a loop that merely ran into its cap; without one the rest of the
    // test would prove nothing.
    ASSERT_GT(link_send_backlog(), 0);
    for (int k = 0; k < 3; ++k) {  // more frames queue behind, in order
        Bytes f = numbered_frame(sent_frames++);
        link_send(f.data(), static_cast<int>(f.size()));
    }
    // The peer reads it all; every frame must arrive whole and in order.
    uint8_t storage[4096];
    ByteRing ring;
    // The peer gets a ring of its own to put the stream back together, separate from the one of
    // the data center. After the extraction loop less than one 245-byte frame is left of an intact
    // stream, so another 2048 bytes fit into the 4096.
    byte_ring_init(ring, storage, sizeof storage, false);
    int next = 0;
    bool in_order = true;
    uint8_t buf[2048];
    for (int i = 0; i < 20000 && next < sent_frames; ++i) {
        link_receive(datacenter().ring);  // flushes the backlog
        // Must not block: this same thread has to go on flushing the backlog, or the awaited bytes
        // would not be sent.
        ssize_t n = recv(peer, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) byte_ring_write(ring, buf, static_cast<int>(n));
        uint8_t frame[FRAME_MAX];
        int len;
        // One read seldom ends on a frame border. 2048 bytes hold eight frames (1960 bytes) and 88
        // bytes of the ninth, which wait in the ring for the next read.
        while ((len = frame_extract(ring, frame, FRAME_MAX, false)) > 0) {
            Bytes expect = numbered_frame(next++);
            // Once false, in_order stays false, while next goes on counting. A changed frame and a
            // missing one therefore show up in different checks.
            in_order = in_order && Bytes(frame, frame + len) == expect;
        }
        if (n <= 0) usleep(100);
    }
    EXPECT_EQ(next, sent_frames);
    EXPECT_TRUE(in_order);
    EXPECT_EQ(link_send_backlog(), 0);
    // A full socket must count as a delay and not as a lost connection.
    EXPECT_EQ(link_tcp_state(), 2);
    close(peer);
    close(lfd);
}

TEST_F(LinkFaultTest, UdpAcceptsOnlyTheMixersPort) {
    uint16_t mixer_port = 0, other_port = 0;
    int mixer = bind_udp("127.0.0.1", &mixer_port);
    int other = bind_udp("127.0.0.1", &other_port);
    link_endpoints().udp_port = mixer_port;
    // The address is passed in network byte order, and together with udp_port it names the mixer.
    // Both are set before the link opens.
    link_set_peer(htonl(INADDR_LOOPBACK));
    link_open();
    request_identify();
    uint8_t buf[64];
    sockaddr_in from{};
    socklen_t fl = sizeof from;
    pollfd p{mixer, POLLIN, 0};
    ASSERT_GT(poll(&p, 1, 1000), 0);
    // The identify request is 5 bytes of framing and one payload byte. Its sender address, stored
    // in from, is where the test has to send its answers, as the link's own port is not known
    // otherwise.
    ASSERT_EQ(recvfrom(mixer, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl), 6);

    // A forged identify answer from another port of the same address.
    Bytes forged = make_frame(0, Bytes{0x00, 0x12, 0x34, 0x99, 0, 0, 'x'});
    // Sent ahead of the good frame, so that by the time parameter 10 has changed the forged one
    // has had its chance to be read.
    sendto(other, forged.data(), forged.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
    Bytes good = make_frame(6, pair_bytes(10, 7));
    sendto(mixer, good.data(), good.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
    ASSERT_TRUE(step_until([] { return param_table().values[10] == 7; }));
    // Another 20 ms and one more step give a late forged datagram time to show its effect before
    // the state is checked.
    usleep(20000);
    datacenter_step();
    EXPECT_EQ(datacenter().locked_out, 0);
    EXPECT_EQ(run_settings().transport, uint32_t(TRANSPORT_UDP));
    close(mixer);
    close(other);
}

TEST_F(LinkFaultTest, UdpBurstOfSmallFramesIsNotLost) {
    uint16_t mixer_port = 0;
    int mixer = bind_udp("127.0.0.1", &mixer_port);
    link_endpoints().udp_port = mixer_port;
    link_set_peer(htonl(INADDR_LOOPBACK));
    link_open();
    request_identify();
    uint8_t buf[64];
    sockaddr_in from{};
    socklen_t fl = sizeof from;
    pollfd p{mixer, POLLIN, 0};
    ASSERT_GT(poll(&p, 1, 1000), 0);
    ASSERT_EQ(recvfrom(mixer, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl), 6);
    // 3000 frames back to back while the main loop is busy elsewhere.
    constexpr int kFrames = 3000;
    for (int k = 0; k < kFrames; ++k) {
        // Unlike numbered_frame, each frame here sets a parameter of its own, 100 to 3099 with the
        // values 1 to 3000. Nothing overwrites it later, so a single lost datagram leaves a wrong
        // value behind.
        Bytes f = make_frame(6, pair_bytes(static_cast<uint16_t>(100 + k), static_cast<uint16_t>(k + 1)));
        sendto(mixer, f.data(), f.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
    }
    auto all = [] {
        for (int k = 0; k < kFrames; ++k)
            if (param_table().values[100 + k] != k + 1) return false;
        return true;
    };
    EXPECT_TRUE(step_until(all));
    close(mixer);
}

// Puts the serial link on a pseudo terminal: the link opens the slave by its path, and the test
// plays the device through master.
class SerialFaultTest : public LinkFaultTest {
protected:
    void SetUp() override {
        LinkFaultTest::SetUp();
        char name[64];
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        snprintf(run_settings().serial_port, sizeof run_settings().serial_port, "%s", name);
        run_settings().transport = TRANSPORT_SERIAL;
    }
    void TearDown() override {
        // The link lets go of its port before the two ends of the terminal are closed under it.
        link_reset();
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
        LinkFaultTest::TearDown();
    }
    // -1 marks an end that was not opened, so TearDown also works after a failed openpty.
    int master = -1;
    // Held open by the test so that the terminal keeps an open slave side while the link closes
    // and reopens its own descriptor.
    int slave = -1;
};

TEST_F(SerialFaultTest, StalledPortNeverBlocksSendingAndIsClosedThenReopened) {
    // Runs with paths of up to 11 characters: /dev/pts/99 is tested, /dev/pts/100 has 12 and is
    // skipped.
    if (strlen(run_settings().serial_port) >= 12) GTEST_SKIP() << "pty name too long";
    link_open();
    ASSERT_TRUE(link_serial_open());
    // Nobody reads the other side: the device fills up, then sends are kept.
    int frames = 0;
    while (link_send_backlog() == 0 && frames < 5000) {
        Bytes f = numbered_frame(frames++);
        link_send(f.data(), static_cast<int>(f.size()));
    }
    ASSERT_GT(link_send_backlog(), 0);
    EXPECT_TRUE(link_serial_open());
    // Nothing moves for 2 s: the port is reported and closed.
    clock_advance_ms(1999);
    datacenter_step();
    EXPECT_TRUE(link_serial_open());
    // The clock stood still while the frames were sent, so the two advances add up to exactly 2000
    // ms without progress. The limit is inclusive: open at 1999, closed at 2000.
    clock_advance_ms(1);
    datacenter_step();
    EXPECT_FALSE(link_serial_open());
    EXPECT_NE(logged().find("does not take data"), std::string::npos);
    // The link timer opens it again while the link is offline.
    link_timer_start();
    // Twelve periods leave some room beyond a ten-tick reconnect countdown; the loop ends as soon
    // as the port is open.
    for (int i = 0; i < 12 && !link_serial_open(); ++i) {
        clock_advance_ms(LINK_TIMER_PERIOD_MS);
        link_tick();
    }
    EXPECT_TRUE(link_serial_open());
}

TEST_F(SerialFaultTest, PortThatCouldNotBeOpenedIsTriedAgainOnTheLinkTimer) {
    // A device path that appears later (an adapter plugged in, a reopen that
    // failed once): the link keeps trying until it opens.
    char pty[64];
    // Keeps the real terminal path, because the setting is about to be replaced by one that does
    // not exist yet.
    snprintf(pty, sizeof pty, "%s", run_settings().serial_port);
    char path[64];
    snprintf(path, sizeof path, "/dev/shm/quvar-serial-%d", static_cast<int>(getpid()));
    // The process id keeps parallel runs apart, and the unlink removes a link left by an earlier
    // run, so the first open really finds nothing.
    unlink(path);
    snprintf(run_settings().serial_port, sizeof run_settings().serial_port, "%s", path);
    link_open();
    EXPECT_FALSE(link_serial_open());
    link_timer_start();
    auto ticks = [](int n) {
        for (int i = 0; i < n && !link_serial_open(); ++i) {
            clock_advance_ms(LINK_TIMER_PERIOD_MS);
            link_tick();
        }
    };
    // Long enough for two rounds of a ten-tick countdown, which the count of logged failures below
    // relies on.
    ticks(25);
    EXPECT_FALSE(link_serial_open());
    int fails = 0;
    // Counts the failure messages by searching on from one character past the last match.
    for (size_t at = logged().find("' fail"); at != std::string::npos; at = logged().find("' fail", at + 1)) ++fails;
    EXPECT_GE(fails, 2) << "tried once only: " << logged();
    // The configured path now leads to the terminal. The setting itself is untouched, so a retry
    // has to look the path up again.
    ASSERT_EQ(symlink(pty, path), 0);
    ticks(12);
    EXPECT_TRUE(link_serial_open());
    unlink(path);
}

TEST_F(SerialFaultTest, BurstLargerThanAnyChunkArrivesWhole) {
    if (strlen(run_settings().serial_port) >= 12) GTEST_SKIP() << "pty name too long";
    link_open();
    ASSERT_TRUE(link_serial_open());
    constexpr int kFrames = 200;  // 49 KB
    Bytes burst;
    for (int k = 0; k < kFrames; ++k) {
        Bytes f = numbered_frame(k);
        burst.insert(burst.end(), f.begin(), f.end());
    }
    std::thread writer([&] {
        size_t done = 0;
        for (int i = 0; i < 100000 && done < burst.size(); ++i) {
            // Written from a thread because the terminal holds far less than 49000 bytes, and the
            // stepping below has to drain it. Partial writes move done on; failed ones are tried
            // again after a pause.
            ssize_t w = write(master, burst.data() + done, burst.size() - done);
            if (w > 0) done += static_cast<size_t>(w);
            else usleep(100);
        }
    });
    // Allows 20000 rounds, 4 s of sleeps, against 1 s by default.
    EXPECT_TRUE(step_until([] { return all_frames_arrived(kFrames); }, 20000));
    writer.join();
}

// ---- scene transfer ----

TEST_F(LinkFaultTest, SceneDataWriteSendsWhatFitsOneFrame) {
    for (int i = 0; i < 200; ++i) datacenter().scene.data[i] = static_cast<uint16_t>(i + 1);
    // Asks for 124 values and gets the limit back, 123: 5 bytes of framing, 4 of header and 246 of
    // data are 255 bytes, where 124 values would need 257.
    EXPECT_EQ(scene_data_write(2, 0, 124), SCENE_DATA_MAX_VALUES);
    ASSERT_EQ(sent().size(), 1u);
    const Bytes& f = sent()[0];
    EXPECT_EQ(f.size(), static_cast<size_t>(5 + 4 + 2 * SCENE_DATA_MAX_VALUES));
    EXPECT_LE(f.size(), static_cast<size_t>(FRAME_MAX));  // a receiver's frame buffer takes it
    EXPECT_EQ(f[4], SCENE_DATA_MAX_VALUES);
    EXPECT_TRUE(frame_check(f.data(), static_cast<int>(f.size())));
    // The last value carried is that of position 122.
    EXPECT_EQ(f[f.size() - 4], 0);
    EXPECT_EQ(f[f.size() - 3], 123);
}

TEST_F(LinkFaultTest, UnaskedSceneTransferRepliesAreIgnored) {
    SceneTransfer& x = datacenter().transfer;
    // With the buffer at zero, a value written by an unasked reply cannot be missed.
    std::memset(datacenter().scene.data, 0, sizeof datacenter().scene.data);
    // Nothing was asked: replies matching the initial fields change nothing.
    dispatch(make_frame(90, Bytes{0, 2, 0, 0, 0x12, 0x34, 0x56, 0x78}));
    dispatch(make_frame(91, Bytes{0, 1, 0, 0}));
    dispatch(make_frame(92, Bytes{0}));
    dispatch(make_frame(93, Bytes{0, 0, 'E', 'v', 'i', 'l'}));
    dispatch(make_frame(94, Bytes{0, 0}));
    dispatch(make_frame(106, Bytes{0, 'E', 'v', 'i', 'l'}));
    dispatch(make_frame(107, Bytes{0}));
    EXPECT_EQ(datacenter().scene.data[0], 0);
    EXPECT_EQ(datacenter().scene.names[0][0], '\0');
    EXPECT_EQ(datacenter().scene.scene_name[0], '\0');
    // The sum covers the seven completion flags at once; one set flag is enough to make it differ
    // from 0.
    EXPECT_EQ(x.data_read + x.data_written + x.stored + x.slot_read + x.slot_written + x.title_read +
                  x.title_written,
              0);
    // Asked: the reply is taken once; a repeated one is ignored.
    scene_data_read(0, 0, 2);
    dispatch(make_frame(90, Bytes{0, 2, 0, 0, 0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(x.data_read, 1);
    EXPECT_EQ(datacenter().scene.data[1], 0x5678);
    // Same scene, count and position as the accepted reply but other values, so a second
    // acceptance would show in data[1].
    dispatch(make_frame(90, Bytes{0, 2, 0, 0, 0x11, 0x11, 0x22, 0x22}));
    EXPECT_EQ(datacenter().scene.data[1], 0x5678);
    scene_title_read(0);
    dispatch(make_frame(106, Bytes{0, 'L', 'i', 'v', 'e'}));
    EXPECT_STREQ(datacenter().scene.scene_name, "Live");
    scene_store(0);
    dispatch(make_frame(92, Bytes{0}));
    EXPECT_EQ(x.stored, 1);
}

// ---- secrets in dumps ----

TEST_F(LinkFaultTest, EverySecretTheReaderAcceptsIsMaskedWhole) {
    struct Case {
        const char* text;
        // For values with a control character this is the part behind it, which catches a masker
        // that stops earlier than the reader does. The literals below are split after \x1b and
        // \x7f because a hex escape would otherwise swallow the letters c, d, e and f.
        const char* secret;  // must not appear
        const char* value;   // what the reader takes for the key
        const char* key;
    } cases[] = {
        {"CMD=CHGLOCK\nPWD=ab\tcd\nLOCK=ON\n", "cd", "ab\tcd", "PWD"},
        {"PWD=ab\x1b" "cdef\n", "cdef", "ab\x1b" "cdef", "PWD"},
        {"PWD=ab\x7f" "cdef\n", "cdef", "ab\x7f" "cdef", "PWD"},
        {"AP_KEY = hunter22\n", "hunter22", "hunter22", "AP_KEY"},
        {"PWD =x9y8z7\n", "x9y8z7", "x9y8z7", "PWD"},
        {"  STA_KEY   =   s3cr3t!\r\n", "s3cr3t!", "s3cr3t!", "STA_KEY"},
        {"NEWPWD=\xe5\xaf\x86\xe7\xa0\x81\n", "\xe5\xaf\x86", "\xe5\xaf\x86\xe7\xa0\x81", "NEWPWD"},
    };
    for (const Case& c : cases) {
        // The reader takes this value for this key...
        KvReader r = kv_open(c.text, static_cast<int>(strlen(c.text)));
        char value[64];
        // First proves that the reader finds the key, so that a case cannot pass merely because
        // its text is no valid entry.
        ASSERT_EQ(kv_find(r, c.key, value, sizeof value), 1) << c.text;
        EXPECT_STREQ(value, c.value);
        // ...and the masker hides all of it.
        std::string s(c.text);
        // A fresh state for each text, since the masker carries its position from one call to the
        // next.
        KvMaskState m;
        kv_mask_reset(m);
        kv_mask_bytes(m, reinterpret_cast<uint8_t*>(s.data()), static_cast<int>(s.size()));
        EXPECT_EQ(s.find(c.secret), std::string::npos) << s;
    }
    // Other values stay readable.
    std::string s = "AP_SSID = Stage\nAP_KEY=k\n";
    KvMaskState m;
    kv_mask_reset(m);
    kv_mask_bytes(m, reinterpret_cast<uint8_t*>(s.data()), static_cast<int>(s.size()));
    // The mask replaces bytes in place: the key, the equals sign and the length stay, and the
    // one-character value becomes one star.
    EXPECT_EQ(s, "AP_SSID = Stage\nAP_KEY=*\n");
}

}  // namespace
