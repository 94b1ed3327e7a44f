// A small OSC client for the end-to-end test: sends messages, bundles,
// floods and broken packets from a socket of its own and prints what comes
// back, one line per message ("PATH TYPES VALUE..."). Loopback only.
//   osc_probe [--from ADDR] [--wait MS] PORT query ADDRESS
//   osc_probe ... PORT send ADDRESS f|i|s VALUE
//   osc_probe ... PORT bundle MS ADDRESS f VALUE   (time tag MS ahead)
//   osc_probe ... PORT flood N ADDRESS             (N float writes, then /ping)
//   osc_probe ... PORT garbage                     (a broken packet)
//   osc_probe ... PORT tcp-query ADDRESS           (SLIP over TCP)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "remote/osc_packet.h"

namespace {

std::string g_from = "127.0.0.1";
int g_wait_ms = 1500;

sockaddr_in at(const char* host, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, host, &a.sin_addr);
    return a;
}

void print(const std::string& packet) {
    std::vector<OscTimed> msgs;
    const char* why = nullptr;
    if (!osc_decode(reinterpret_cast<const uint8_t*>(packet.data()), packet.size(), 0, &msgs, &why)) {
        printf("undecodable %s\n", why);
        return;
    }
    for (const OscTimed& t : msgs) {
        printf("%s %s", t.msg.path.c_str(), t.msg.types().c_str());
        for (const OscArg& a : t.msg.args) {
            if (a.type == 'i') printf(" %d", a.i);
            else if (a.type == 'f') printf(" %.2f", a.f);
            else if (a.type == 's') printf(" %s", a.s.c_str());
            else printf(" <%zu bytes>", a.s.size());
        }
        printf("\n");
    }
}

// Prints every datagram that arrives until wait_ms pass without one.
void drain(int fd, int wait_ms) {
    char buf[65536];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, wait_ms) <= 0) return;
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        print(std::string(buf, size_t(n)));
        wait_ms = 300;
    }
}

OscMessage message(int argc, char** argv, int i) {
    OscMessage m = osc_msg(argv[i]);
    if (i + 2 < argc) {
        const char t = argv[i + 1][0];
        if (t == 'f') osc_add_float(m, float(atof(argv[i + 2])));
        else if (t == 'i') osc_add_int(m, atoi(argv[i + 2]));
        else osc_add_string(m, argv[i + 2]);
    }
    return m;
}

int tcp_query(int port, const char* address) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = at("127.0.0.1", port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return perror("connect"), 1;
    const std::string framed = osc_slip_encode(osc_encode(osc_msg(address)));
    if (write(fd, framed.data(), framed.size()) != ssize_t(framed.size())) return 1;
    OscSlipReader r;
    std::vector<std::string> packets;
    char buf[4096];
    while (packets.empty()) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, g_wait_ms) <= 0) break;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        r.feed(reinterpret_cast<const uint8_t*>(buf), size_t(n), &packets);
    }
    for (const std::string& p : packets) print(p);
    close(fd);
    return packets.empty() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    int i = 1;
    while (i < argc && argv[i][0] == '-' && argv[i][1] == '-') {
        if (!strcmp(argv[i], "--from") && i + 1 < argc) g_from = argv[i + 1];
        else if (!strcmp(argv[i], "--wait") && i + 1 < argc) g_wait_ms = atoi(argv[i + 1]);
        i += 2;
    }
    if (argc - i < 2) {
        fprintf(stderr, "usage: osc_probe [--from ADDR] [--wait MS] PORT COMMAND ...\n");
        return 2;
    }
    const int port = atoi(argv[i]);
    const std::string cmd = argv[i + 1];
    i += 2;
    if (cmd == "tcp-query" && i < argc) return tcp_query(port, argv[i]);
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in me = at(g_from.c_str(), 0);
    if (bind(fd, reinterpret_cast<sockaddr*>(&me), sizeof me) != 0) return perror("bind"), 1;
    sockaddr_in to = at("127.0.0.1", port);
    auto send_packet = [&](const std::string& p) {
        sendto(fd, p.data(), p.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    };
    if ((cmd == "query" || cmd == "send") && i < argc) {
        send_packet(osc_encode(message(argc, argv, i)));
    } else if (cmd == "bundle" && i + 3 < argc) {
        const uint64_t ahead = (uint64_t(atoi(argv[i])) << 32) / 1000;
        send_packet(osc_encode_bundle({message(argc, argv, i + 1)}, osc_ntp_now() + ahead));
    } else if (cmd == "flood" && i + 1 < argc) {
        const int n = atoi(argv[i]);
        for (int k = 0; k < n; ++k) {
            OscMessage m = osc_msg(argv[i + 1]);
            send_packet(osc_encode(osc_add_float(m, float(k % 100) / 100.0f)));
            if (k % 100 == 99) usleep(1000);  // faster than any limit, slower than the socket buffer fills
        }
        usleep(200000);
        send_packet(osc_encode(osc_msg("/ping")));
        drain(fd, g_wait_ms);
        return 0;
    } else if (cmd == "garbage") {
        send_packet(std::string("/ch/1/fader\0\0\0\0,f\0\0\x01", 20));
    } else {
        fprintf(stderr, "osc_probe: unknown command %s\n", cmd.c_str());
        return 2;
    }
    drain(fd, g_wait_ms);
    close(fd);
    return 0;
}
