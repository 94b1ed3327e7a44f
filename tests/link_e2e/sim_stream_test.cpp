// The virtual mixer keeps serving every client while one TCP client has
// stopped reading.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "e2e_fixture.h"
#include "protocol/frame.h"

namespace {

TEST_F(E2eTest, MixerServesOthersWhileATcpClientStopsReading) {
    SimOptions o = quiet_options();
    o.tcp = true;
    sim = sim_start(o);
    ASSERT_NE(sim, nullptr);

    int stuck = socket(AF_INET, SOCK_STREAM, 0);
    int small = 2048;
    setsockopt(stuck, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(sim_tcp_port(sim));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(stuck, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    // Read requests whose answers (up to 15 MB, more than any socket buffer)
    // it never takes.
    uint8_t req[120];
    for (int i = 0; i < 60; ++i) {
        req[2 * i] = 0;
        req[2 * i + 1] = static_cast<uint8_t>(i);
    }
    uint8_t frame[FRAME_MAX];
    int len = frame_build(frame, sizeof frame, 6, req, sizeof req);
    for (int i = 0; i < 60000; ++i) {
        pollfd p{stuck, POLLOUT, 0};
        if (poll(&p, 1, 300) <= 0) break;  // the mixer stopped reading our requests
        if (send(stuck, frame, static_cast<size_t>(len), MSG_NOSIGNAL | MSG_DONTWAIT) <= 0) break;
    }

    // Another client still gets its answers.
    SimClient* other = sim_client_open(sim_udp_port(sim));
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(sim_client_write(other, 100, 1234, 1000));
    EXPECT_EQ(sim_get(sim, 100), 1234);
    sim_client_close(other);
    close(stuck);
}

}  // namespace
