#include "sim_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "protocol/frame.h"

struct SimClient {
    int fd;
    sockaddr_in to;
};

namespace {

uint32_t now_ms() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

void send_frame(SimClient* c, uint8_t type, const uint8_t* payload, int n) {
    uint8_t buf[FRAME_MAX];
    int len = frame_build(buf, sizeof buf, type, payload, n);
    if (len > 0) sim_client_send(c, buf, len);
}

}  // namespace

SimClient* sim_client_open(uint16_t port) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    SimClient* c = new SimClient();
    c->fd = fd;
    c->to.sin_family = AF_INET;
    c->to.sin_port = htons(port);
    c->to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return c;
}

void sim_client_close(SimClient* c) {
    if (!c) return;
    close(c->fd);
    delete c;
}

void sim_client_send(SimClient* c, const uint8_t* bytes, int n) {
    sendto(c->fd, bytes, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&c->to),
           sizeof c->to);
}

int sim_client_wait(SimClient* c, int type, uint8_t* buf, int cap, int timeout_ms) {
    uint32_t start = now_ms();
    for (;;) {
        // The unsigned difference survives a wrap of the counter. The limit covers the whole call,
        // so skipped frames do not extend it.
        int left = timeout_ms - static_cast<int>(now_ms() - start);
        if (left <= 0) return 0;
        pollfd p{c->fd, POLLIN, 0};
        if (poll(&p, 1, left) <= 0) return 0;
        ssize_t n = recv(c->fd, buf, static_cast<size_t>(cap), 0);
        if (n <= 0 || !frame_check(buf, static_cast<int>(n))) continue;
        if (type < 0 || buf[2] == type) return static_cast<int>(n);
    }
}

bool sim_client_write(SimClient* c, ParamId id, uint16_t value, int timeout_ms) {
    uint8_t pair[4];
    put16(pair, id);
    put16(pair + 2, value);
    send_frame(c, 3, pair, 4);
    uint8_t buf[FRAME_MAX];
    uint32_t start = now_ms();
    while (static_cast<int>(now_ms() - start) < timeout_ms) {
        int n = sim_client_wait(c, 3, buf, sizeof buf, timeout_ms);
        // Five bytes of framing and one pair make 9. Comparing the pair keeps a type-3 frame about
        // another identifier or value from passing as this acknowledgement.
        if (n >= 9 && get16(buf + 3) == id && get16(buf + 5) == value) return true;
    }
    return false;
}

int sim_client_read_all(SimClient* c, uint16_t* out, int timeout_ms) {
    int received = 0;
    uint8_t req[120];
    uint8_t buf[FRAME_MAX];
    for (int first = 0; first < PARAM_COUNT; first += 60) {
        int count = PARAM_COUNT - first < 60 ? PARAM_COUNT - first : 60;
        for (int i = 0; i < count; ++i) put16(req + 2 * i, static_cast<uint16_t>(first + i));
        int got = 0;
        for (int attempt = 0; attempt < 4 && !got; ++attempt) {
            send_frame(c, 6, req, 2 * count);
            int n = sim_client_wait(c, 6, buf, sizeof buf, timeout_ms);
            // The first identifier tells which batch a reply belongs to; a late reply to an
            // earlier batch is dropped but uses up one of the four attempts.
            if (n < 9 || get16(buf + 3) != first) continue;
            // A full reply of 60 pairs is 245 bytes: (245 - 5) / 4 = 60.
            int pairs = (n - 5) / 4;
            for (int i = 0; i < pairs; ++i) {
                ParamId id = get16(buf + 3 + 4 * i);
                if (out && id <= PARAM_ID_LAST) out[id] = get16(buf + 5 + 4 * i);
            }
            got = pairs;
        }
        received += got;
    }
    return received;
}
