/*
 * Plays a digital mixer on the local machine, so that client code can be run against it over UDP,
 * TCP or a pseudo-terminal. sim_start() builds the state, opens the sockets and starts a thread in
 * run(), which reads bytes into a ring for each peer and passes whole frames to handle_frame() and
 * its handlers. Answers go through send_frame() and send_raw(), which adds the configured faults
 * and delays, to write_now(). The thread holds the mutex while handlers run, so nothing they call
 * may lock it again. sim_stop() ends the thread before anything is freed.
 */
#include "sim.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "param/defaults.h"
#include "param/param_desc.h"
#include "protocol/frame.h"
#include "protocol/systext.h"
#include "sim_system.h"
#include "sim_scenes.h"
#include "sim_fx.h"
#include "sim_panel.h"

namespace {

constexpr int kMaxPeers = 16;
// A client that has sent no frame for this long gets no more forwarded changes or media reports;
// direct answers do not depend on it.
constexpr uint32_t kClientWindowMs = 10000;
constexpr uint32_t kMeterPeriodMs = 50;
constexpr int kScenes = 16;
constexpr int kSlots = 60;
constexpr int kBands = 31;
// Room for 63 pairs of id and value, at four bytes each.
constexpr int kPayloadMax = 252;
constexpr ParamId kFactoryResetId = 55;
constexpr ParamId kLockId = 5092;
constexpr ParamId kCurrentSceneId = 4927;
// Ping and pong are stored as whole frames and sent or compared as they are. Their third byte is
// type 6, so a pong arrives looking like a read request and on_read() has to pick it out.
constexpr uint8_t kPing[7] = {0x80, 0x05, 0x06, 0x00, 0x00, 0x13, 0xC5};
constexpr uint8_t kPong[9] = {0x80, 0x07, 0x06, 0x00, 0x00, 0x00, 0x00, 0x7F, 0x13};

enum PeerKind { PEER_UDP, PEER_TCP, PEER_PTY };

// The ring works on ring_storage of the same object, so a Peer has to stay at its place in the
// array and must not be copied.
struct Peer {
    bool used;
    PeerKind kind;
    // Filled for UDP peers only; they share udp_fd and have -1 as their own fd.
    sockaddr_in addr;
    int fd;
    // Set when the slot is taken and by each frame that is not dropped on purpose.
    uint32_t last_seen;
    uint8_t ring_storage[2048];
    ByteRing ring;
};

// A frame held back by a delay or a stall. It names its peer by index, and write_now() looks at
// the slot only when the frame is due.
struct Outgoing {
    uint32_t due;
    int peer;
    std::vector<uint8_t> bytes;
};

struct KeyValue {
    char key[KV_CAPACITY];
    char value[KV_CAPACITY];
};

// The 32-bit count wraps after about 49 days, so times are compared by their difference and not
// directly.
uint32_t now_ms() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Words travel with the high byte first: 0x13 0xE4 is 5092.
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

// These words hold measured levels, not settings, so a scene call leaves them alone.
bool is_meter_word(int id) { return (id >= 2 && id <= 52) || (id >= 2820 && id <= 2845); }

// Takes a name out of a frame, where it has no terminator: it ends at a zero byte, after n bytes
// or after 31, whichever comes first. dst needs 32 bytes.
void set_name(char* dst, const void* src, int n) {
    if (n < 0) n = 0;
    n = static_cast<int>(strnlen(static_cast<const char*>(src), static_cast<size_t>(n)));
    if (n > 31) n = 31;
    memcpy(dst, src, static_cast<size_t>(n));
    dst[n] = '\0';
}

}  // namespace

struct Sim {
    SimOptions opt;
    // Guards the state below once the thread runs. It is not recursive.
    std::mutex mu;
    std::thread thread;
    std::atomic<bool> running{false};
    int udp_fd = -1;
    int bcast_fd = -1;
    int listen_fd = -1;
    int pty_master = -1;
    int pty_slave = -1;
    // Index of the terminal's slot in peers, or -1 without a terminal.
    int pty_peer = -1;
    char pty_path[64] = "";
    uint16_t udp_port = 0;
    uint16_t tcp_port = 0;

    uint16_t values[PARAM_COUNT];
    uint16_t defaults[PARAM_COUNT];
    char names[kSlots][32];
    char scene_names[kScenes][32];
    SimScenes sc;  // the sixteen scene memories (sim_scenes.cpp)
    char devname[32];
    char fw_ver[32];
    char fw_build[32];
    char password[32];
    bool scene_key_lock = false;
    int current_scene = 1;
    SimSystem* sys = nullptr;  // network keys, scan, reset timing
    uint8_t spectrum[kBands];
    bool live_meters = true;

    Peer peers[kMaxPeers];
    // Bytes a TCP client has not taken yet: sends never wait for a client,
    // so one that stops reading cannot stall the mixer for the others.
    std::vector<uint8_t> stream_out[kMaxPeers];
    // Not sorted by time; flush_delayed() looks through all of it.
    std::vector<Outgoing> delayed;
    uint32_t rng = 1;
    uint32_t last_meter = 0;
    uint32_t last_ping = 0;
    uint32_t stall_until = 0;  // 0 = not stalled
    int drop_write_of = -1;    // next incoming write holding this id is lost
    // Counts since the start; a factory reset does not clear them.
    SimStats stats{};
    SimMedia* media = nullptr;
    SimPanel panel;  // keys, motor faders, lamps (sim_panel.cpp)
};

namespace {

// Xorshift generator: the same seed gives the same sequence. A state of 0 would stay 0 for good,
// hence the 1.
uint32_t rnd(Sim* s) {
    uint32_t x = s->rng;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s->rng = x ? x : 1;
    return s->rng;
}

// The generator is not advanced at 0 percent, so a fault that is switched off does not change the
// sequence for the others. The remainder is at most 99, so 100 percent always hits.
bool chance(Sim* s, int percent) { return percent > 0 && static_cast<int>(rnd(s) % 100) < percent; }

void log_masked(Sim* s, const char* what, const uint8_t* text, int n) {
    if (!s->opt.verbose) return;
    // Masks a copy, because on_command() still has to parse the real text from the same frame
    // after this call.
    std::vector<uint8_t> copy(text, text + n);
    KvMaskState m;
    kv_mask_reset(m);
    kv_mask_bytes(m, copy.data(), n);
    for (uint8_t& c : copy) {
        if (c == '\n') c = '|';
    }
    fprintf(stderr, "sim %s: %.*s\n", what, n, reinterpret_cast<const char*>(copy.data()));
}

// Used at the start and for a factory reset. Device name, peers and statistics are kept. The
// defaults must have been built and sys created before the first call.
void reset_state(Sim* s) {
    memcpy(s->values, s->defaults, sizeof s->values);
    // A fresh mixer carries the names its own screen shows by default.
    for (int i = 0; i < kSlots; ++i) {
        // The single slots have to be tested before the ranges that contain them: 32 before "below
        // 34", 54 and 55 before "below 56". Slot 33 becomes CH34, 34 FX1, 38 AUX1 and 56 DCA1.
        if (i == 32) snprintf(s->names[i], 32, "DIGI");
        else if (i < 34) snprintf(s->names[i], 32, "CH%d", i + 1);
        else if (i < 38) snprintf(s->names[i], 32, "FX%d", i - 33);
        else if (i == 54) snprintf(s->names[i], 32, "LEFT");
        else if (i == 55) snprintf(s->names[i], 32, "RIGHT");
        else if (i < 56) snprintf(s->names[i], 32, "AUX%d", i - 37);
        else snprintf(s->names[i], 32, "DCA%d", i - 55);
    }
    // The scenes are filled from the defaults and names, so the names above must be complete by
    // now.
    sim_scenes_reset(s->sc, s->defaults, s->names);
    for (int n = 0; n < kScenes; ++n) snprintf(s->scene_names[n], 32, "Scene%d", n + 1);
    snprintf(s->password, sizeof s->password, "%s", s->opt.password);
    s->values[kLockId] = 0;
    s->scene_key_lock = false;
    s->current_scene = 1;
    sim_system_reset(s->sys);
}

// ---- sending ----

constexpr size_t kStreamOutMax = 1 << 20;  // a client this far behind has stopped reading

// Clearing the waiting bytes matters, because the next client in this slot would otherwise get the
// rest of an answer meant for this one. Callers must look at used before they touch the peer
// again.
void drop_stream_peer(Sim* s, int peer) {
    Peer& p = s->peers[peer];
    if (p.fd >= 0) close(p.fd);
    p.used = false;
    s->stream_out[peer].clear();
}

// Sends what the socket takes now; the rest waits for POLLOUT.
void stream_flush(Sim* s, int peer) {
    std::vector<uint8_t>& out = s->stream_out[peer];
    size_t done = 0;
    while (done < out.size()) {
        // MSG_NOSIGNAL turns a closed connection into an error instead of a signal that would end
        // the process; MSG_DONTWAIT keeps the thread from blocking while it holds the mutex.
        ssize_t w = send(s->peers[peer].fd, out.data() + done, out.size() - done,
                         MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w > 0) {
            done += static_cast<size_t>(w);
        } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            break;
        } else {
            // Any other result means that the connection is gone. The slot's buffer is emptied
            // there, so the erase below must not run.
            drop_stream_peer(s, peer);
            return;
        }
    }
    out.erase(out.begin(), out.begin() + static_cast<long>(done));
}

// New bytes go behind those still waiting, so the stream stays in order, and are then tried at
// once instead of at the next poll. A client that would pass the limit is disconnected, since
// leaving out part of a stream would break its frames.
void stream_send(Sim* s, int peer, const uint8_t* bytes, int n) {
    std::vector<uint8_t>& out = s->stream_out[peer];
    if (out.size() + static_cast<size_t>(n) > kStreamOutMax) {
        drop_stream_peer(s, peer);
        return;
    }
    out.insert(out.end(), bytes, bytes + n);
    stream_flush(s, peer);
}

void write_now(Sim* s, int peer, const uint8_t* bytes, int n) {
    Peer& p = s->peers[peer];
    // A delayed frame can come due after its client has gone.
    if (!p.used) return;
    switch (p.kind) {
        case PEER_UDP:
            sendto(s->udp_fd, bytes, static_cast<size_t>(n), 0,
                   reinterpret_cast<const sockaddr*>(&p.addr), sizeof p.addr);
            break;
        case PEER_TCP:
            stream_send(s, peer, bytes, n);
            break;
        case PEER_PTY:
            if (write(p.fd, bytes, static_cast<size_t>(n)) < 0) {
                // nobody reads the terminal yet: the frame is lost
            }
            break;
    }
}

// The faults are applied in a fixed order: loss, garbage in front, doubling, delay. A doubled
// frame therefore repeats its garbage too, and counts once in frames_out.
void send_raw(Sim* s, int peer, const uint8_t* frame, int n) {
    if (chance(s, s->opt.drop_out_percent)) {
        ++s->stats.dropped_out;
        // Type 3 is the answer to a write. The same field is set when an incoming write is
        // dropped, so it holds the latest loss in either direction.
        if (n > 2 && frame[2] == 3) s->stats.last_write_drop_ms = now_ms();
        return;
    }
    ++s->stats.frames_out;
    std::vector<uint8_t> out;
    if (chance(s, s->opt.garbage_percent)) {
        ++s->stats.garbage_out;
        int g = 1 + static_cast<int>(rnd(s) % 4);
        // The remainder of 0x7F is at most 0x7E, so by default the garbage cannot contain 0x80,
        // the byte that frames begin with. With garbage_any it can, and may look like the start of
        // a frame.
        const uint32_t range = s->opt.garbage_any ? 256 : 0x7F;
        for (int i = 0; i < g; ++i) out.push_back(static_cast<uint8_t>(rnd(s) % range));
    }
    out.insert(out.end(), frame, frame + n);
    int copies = 1;
    if (chance(s, s->opt.duplicate_percent)) {
        ++s->stats.duplicated_out;
        copies = 2;
    }
    for (int c = 0; c < copies; ++c) {
        if (s->opt.delay_ms || s->stall_until) {
            // While stalled, frames wait until the stall is over.
            uint32_t due = now_ms() + s->opt.delay_ms;
            // With a delay of 20 ms and 300 ms of stall left the frame waits the 300 ms; a delay
            // that ends after the stall is kept as it is.
            if (s->stall_until && static_cast<int32_t>(s->stall_until - due) > 0) due = s->stall_until;
            s->delayed.push_back(Outgoing{due, peer, out});
        } else {
            write_now(s, peer, out.data(), static_cast<int>(out.size()));
        }
    }
}

void send_frame(Sim* s, int peer, uint8_t type, const uint8_t* payload, int n) {
    uint8_t buf[FRAME_MAX];
    int len = frame_build(buf, sizeof buf, type, payload, n);
    // A payload that cannot be built into a frame is left out without an error to the caller.
    if (len > 0) send_raw(s, peer, buf, len);
}

// Values changed here go to every other client heard from recently.
void forward_37(Sim* s, int from_peer, const uint8_t* pairs, int npairs) {
    // A from_peer of -1 matches no slot, so the change goes to all recent clients, the one that
    // caused it included.
    if (npairs <= 0) return;
    uint32_t now = now_ms();
    for (int i = 0; i < kMaxPeers; ++i) {
        Peer& p = s->peers[i];
        if (!p.used || i == from_peer || now - p.last_seen > kClientWindowMs) continue;
        send_frame(s, i, 37, pairs, 4 * npairs);
        ++s->stats.type37_sent;
    }
}

// Only a UDP client has an address and port here; TCP and terminal clients are told apart by their
// index and pass zeros.
SimMediaClient media_client(Sim* s, int peer) {
    const Peer& p = s->peers[peer];
    bool udp = p.kind == PEER_UDP;
    return sim_media_client(peer, udp ? ntohl(p.addr.sin_addr.s_addr) : 0, udp ? ntohs(p.addr.sin_port) : 0);
}

// Media reports: to one client, or (peer -1) to every client heard recently.
void media_send(void* ctx, int peer, const uint8_t* payload, int n) {
    // ctx is the Sim given to sim_media_create(). The time window counts for a single named client
    // as well, so one that has gone quiet gets no report.
    Sim* s = static_cast<Sim*>(ctx);
    for (int i = 0; i < kMaxPeers; ++i) {
        const Peer& p = s->peers[i];
        if (!p.used || (peer >= 0 && i != peer) || now_ms() - p.last_seen > kClientWindowMs) continue;
        send_frame(s, i, 113, payload, n);
    }
}

void send_text_lines(Sim* s, int peer, uint8_t type, const std::string& text) {
    // Split at line ends so that each frame holds whole lines.
    size_t pos = 0;
    while (pos < text.size()) {
        size_t len = text.size() - pos;
        if (len > kPayloadMax) {
            // Looks backwards for the last line end that still fits. For 300 bytes with line ends
            // at 200 and 299 this gives frames of 201 and 99 bytes. A single line too long for a
            // frame is cut at 252.
            size_t cut = text.rfind('\n', pos + kPayloadMax - 1);
            len = (cut == std::string::npos || cut < pos) ? kPayloadMax : cut - pos + 1;
        }
        send_frame(s, peer, type, reinterpret_cast<const uint8_t*>(text.data() + pos),
                   static_cast<int>(len));
        pos += len;
    }
}

// ---- handlers ----

void on_identify(Sim* s, int peer) {
    ++s->stats.identify;
    // Answer: a zero, the device code in two bytes, the device type, another zero, then up to 31
    // bytes of name without a terminator.
    uint8_t p[5 + 31];
    p[0] = 0;
    put16(p + 1, s->opt.device_code);
    p[3] = s->opt.device_type;
    p[4] = 0;
    int n = static_cast<int>(strnlen(s->devname, 31));
    memcpy(p + 5, s->devname, static_cast<size_t>(n));
    send_frame(s, peer, 0, p, 5 + n);
}

void on_read(Sim* s, int peer, const uint8_t* f, int len) {
    // Only the terminal is pinged, so on other connections the same nine bytes are an ordinary
    // read of two ids.
    if (s->peers[peer].kind == PEER_PTY && len == static_cast<int>(sizeof kPong) &&
        memcmp(f, kPong, sizeof kPong) == 0) {
        ++s->stats.pongs;
        return;
    }
    // Three bytes stand before the payload and two after it, which is where the 5 in all handlers
    // comes from.
    int nids = (len - 5) / 2;
    uint8_t out[kPayloadMax];
    int pairs = 0;
    for (int i = 0; i < nids; ++i) {
        ParamId id = get16(f + 3 + 2 * i);
        put16(out + 4 * pairs, id);
        // An unknown id is answered with 0 and not left out, so the client gets a pair for each id
        // it asked for.
        uint16_t v = id <= PARAM_ID_LAST ? s->values[id] : 0;
        // The media part sees the stored value last and may answer this client with another one.
        put16(out + 4 * pairs + 2, sim_media_read(s->media, media_client(s, peer), id, v));
        // Long requests are split: 70 ids give one frame of 60 pairs and one of 10.
        if (++pairs == 60) {
            send_frame(s, peer, 6, out, 4 * pairs);
            pairs = 0;
        }
    }
    // An empty request still gets an empty answer, but after exactly 60 ids no empty second frame
    // follows.
    if (pairs || nids == 0) send_frame(s, peer, 6, out, 4 * pairs);
}

// A small band on the first sixteen inputs, so that a demonstration shows
// names, moving meters and a mix at once.
void apply_demo(Sim* s) {
    static const char* const kNames[16] = {"Kick", "Snare", "Hi-Hat", "Tom 1", "Tom 2", "Floor", "OH L", "OH R",
                                           "Bass",  "Gtr 1", "Gtr 2",  "Keys",  "Pad",   "Vox 1", "Vox 2", "Vox 3"};
    // Tenths of a dB relative to 1200, which is 0 dB: -20 is stored as 1180 and means -2.0 dB.
    static const int16_t kFaderDb10[16] = {-20, -35, -80, -60, -60, -55, -70, -70,
                                           -30, -45, -50, -40, -90, 0, -25, -25};
    for (int i = 0; i < 16; ++i) {
        snprintf(s->names[i], 32, "%s", kNames[i]);
        s->values[param_id_of(BLOCK_INPUT, i, PARAM_FADER)] = static_cast<uint16_t>(1200 + kFaderDb10[i]);
    }
    // Each bit stands for two neighbouring inputs, and these have the indexes 6 and 7, so bit 6 /
    // 2 = 3.
    s->values[5056] |= 1u << 3;  // OH L / OH R are a stereo pair
    for (int b = 0; b < 4; ++b) s->values[param_id_of(BLOCK_BUS, b, PARAM_FADER)] = 1200;
}

void factory_reset(Sim* s, int peer) {
    ++s->stats.factory_resets;
    // This also resets sys, so the answer is arranged only afterwards. When it is not sent here,
    // run() asks sim_system_reset_due() for it later.
    reset_state(s);
    if (sim_system_reset_answer(s->sys, peer, now_ms(), s->opt.factory_reset_answer_ms,
                                s->opt.factory_reset_silent))
        send_text_lines(s, peer, 58, "CMD=RESET\nRESULT=OK\n");
}

// Stores the pairs one by one and collects what others must hear, so that the acknowledgement
// leaves first, then the changes for the other clients, then follow-up changes for everybody. A
// factory reset waits until the end, so the write is acknowledged before the state goes.
void on_write(Sim* s, int peer, const uint8_t* f, int len) {
    int n = (len - 5) / 4;
    bool reset = false;
    uint8_t fwd[kPayloadMax];
    int nfwd = 0;
    uint8_t all[kPayloadMax];  // follow-up changes every client hears
    int nall = 0;
    for (int i = 0; i < n; ++i) {
        ParamId id = get16(f + 3 + 4 * i);
        uint16_t v = get16(f + 5 + 4 * i);
        // An unknown id is neither stored nor forwarded, but still appears in the acknowledgement.
        if (id > PARAM_ID_LAST) continue;
        ++s->stats.writes;
        // Only the right code resets; another value for this id is stored like any other
        // parameter.
        if (id == kFactoryResetId && v == s->opt.factory_reset_code) {
            reset = true;
            continue;
        }
        if (id == SIM_MEDIA_CLAIM_ID) {
            // A claim is not stored here. The media part decides and returns the number of pairs
            // the other clients should hear; the buffer has room for five.
            uint8_t claim[20];
            forward_37(s, peer, claim, sim_media_claim(s->media, media_client(s, peer), v, s->values, claim));
            continue;
        }
        s->values[id] = v;
        memcpy(fwd + 4 * nfwd++, f + 3 + 4 * i, 4);
        // The function writes straight into the buffer, so room for its largest result is checked
        // before the call.
        if (nall + SIM_FX_MAX_PAIRS <= kPayloadMax / 4) nall += sim_fx_on_write(s->values, id, v, all + 4 * nall);
    }
    send_frame(s, peer, 3, f + 3, 4 * n);  // acknowledge the pairs as received
    if (nfwd) forward_37(s, peer, fwd, nfwd);
    if (nall) forward_37(s, -1, all, nall);
    if (reset) factory_reset(s, peer);
}

void on_scene_call(Sim* s, int peer, const uint8_t* f, int len) {
    // Six bytes are the smallest frame with one payload byte, the scene number. Without a valid
    // number from 1 to 16 there is no answer.
    if (len < 6) return;
    int n = f[3];
    if (n < 1 || n > kScenes) return;
    const uint16_t* scene = sim_scenes_data(s->sc, n);
    for (int id = 0; id < PARAM_COUNT; ++id) {
        // A scene holds a full copy of the values, so the meters and the lock have to be left out
        // here, or an old scene could unlock the mixer.
        if (!is_meter_word(id) && id != kLockId) s->values[id] = scene[id];
    }
    memcpy(s->names, s->sc.slot_names[n - 1], sizeof s->names);
    s->current_scene = n;
    // Must come after the copy, which has just overwritten this word with what the scene held.
    s->values[kCurrentSceneId] = static_cast<uint16_t>(n);
    uint8_t b = static_cast<uint8_t>(n);
    send_frame(s, peer, 1, &b, 1);
    uint8_t pair[4];
    put16(pair, kCurrentSceneId);
    put16(pair + 2, static_cast<uint16_t>(n));
    // The others hear only the new scene number; to see the changed values they have to read them.
    forward_37(s, peer, pair, 1);
}

void on_scene_save(Sim* s, int peer, const uint8_t* f, int len) {
    if (len < 6) return;
    int n = f[3];
    if (n < 1 || n > kScenes) return;
    // Everything is saved, meters and lock too; on_scene_call() skips those when the scene comes
    // back.
    memcpy(sim_scenes_data(s->sc, n), s->values, sizeof s->values);
    memcpy(s->sc.slot_names[n - 1], s->names, sizeof s->names);
    uint8_t b = static_cast<uint8_t>(n);
    send_frame(s, peer, 17, &b, 1);
}

void reply_numbered_name(Sim* s, int peer, uint8_t type, int number, const char* name) {
    uint8_t p[1 + 31];
    p[0] = static_cast<uint8_t>(number);
    int n = static_cast<int>(strnlen(name, 31));
    memcpy(p + 1, name, static_cast<size_t>(n));
    send_frame(s, peer, type, p, 1 + n);
}

void on_names(Sim* s, int peer, const uint8_t* f, int len, int type) {
    if (len < 6) return;
    // Scene names (types 4 and 16) count from 1 and slot names (46 and 47) from 0. A number out of
    // range gets no answer.
    int k = f[3];
    uint8_t b = static_cast<uint8_t>(k);
    switch (type) {
        case 4:
            if (k >= 1 && k <= kScenes) reply_numbered_name(s, peer, 4, k, s->scene_names[k - 1]);
            break;
        case 16:
            if (k >= 1 && k <= kScenes) {
                // The name starts after the number, so it has one byte less than the payload: len
                // - 6.
                set_name(s->scene_names[k - 1], f + 4, len - 6);
                send_frame(s, peer, 16, &b, 1);
            }
            break;
        case 46:
            if (k < kSlots) reply_numbered_name(s, peer, 46, k, s->names[k]);
            break;
        case 47:
            if (k < kSlots) {
                set_name(s->names[k], f + 4, len - 6);
                send_frame(s, peer, 47, &b, 1);
            }
            break;
    }
}

std::vector<KeyValue> read_pairs(const char* text, int n) {
    std::vector<KeyValue> out;
    // The mixer also takes a last line without "\n" ("LAYER=").
    std::string lines(text, static_cast<size_t>(n));
    lines += '\n';
    // The reader works on lines, so that string has to live until the loop is done. The pairs are
    // copied out and do not depend on it.
    KvReader r = kv_open(lines.c_str(), static_cast<int>(lines.size()));
    KeyValue kv;
    while (kv_next(r, kv.key, sizeof kv.key, kv.value, sizeof kv.value)) out.push_back(kv);
    return out;
}

// The client lists the keys it wants, and the answer repeats them in the same order with their
// values. CMD lines are skipped, and a text without any other key gets no answer.
void on_query(Sim* s, int peer, const uint8_t* f, int len) {
    std::string text(reinterpret_cast<const char*>(f + 3), static_cast<size_t>(len - 5));
    log_masked(s, "query", f + 3, len - 5);
    std::string answer;
    for (const KeyValue& kv : read_pairs(text.c_str(), static_cast<int>(text.size()))) {
        const char* value = nullptr;
        if (strcmp(kv.key, "CMD") == 0) continue;
        if (strcmp(kv.key, "DEVNAME") == 0) value = s->devname;
        else if (strcmp(kv.key, "FW_VER") == 0) value = s->fw_ver;
        else if (strcmp(kv.key, "FW_BUILD") == 0) value = s->fw_build;
        else if (strcmp(kv.key, "SCENEKEYLOCK") == 0) value = s->scene_key_lock ? "ON" : "OFF";
        else value = sim_system_net_get(s->sys, kv.key);
        if (strcmp(kv.key, "LAYER") == 0) ++s->stats.layer_queries;
        answer += kv.key;
        answer += '=';
        answer += value;
        answer += '\n';
    }
    if (!answer.empty()) send_text_lines(s, peer, 57, answer);
}

// Returns the first match, or null. The pointer leads into the vector, so it is good only as long
// as that stays unchanged.
const char* find(const std::vector<KeyValue>& kvs, const char* key) {
    for (const KeyValue& kv : kvs) {
        if (strcmp(kv.key, key) == 0) return kv.value;
    }
    return nullptr;
}

// A lock change reaches every client at once, the one that asked as well.
void report_lock(Sim* s) {
    uint8_t pair[4];
    put16(pair, kLockId);
    put16(pair + 2, s->values[kLockId]);
    forward_37(s, -1, pair, 1);
}

// A text with a CMD line is a command, one without is a settings text. Both are answered with type
// 58.
void on_command(Sim* s, int peer, const uint8_t* f, int len) {
    log_masked(s, "command", f + 3, len - 5);
    std::vector<KeyValue> kvs = read_pairs(reinterpret_cast<const char*>(f + 3), len - 5);
    const char* cmd = find(kvs, "CMD");
    const char* pwd = find(kvs, "PWD");
    // A missing PWD counts as a wrong one.
    bool pwd_ok = pwd && strcmp(pwd, s->password) == 0;
    std::string reply;
    if (!cmd) {
        const char* name = find(kvs, "DEVNAME");
        if (name) {
            // A settings text with DEVNAME changes just the name. Longer names are cut to 31
            // bytes, and the answer shows what was kept.
            snprintf(s->devname, sizeof s->devname, "%.31s", name);
            reply = std::string("DEVNAME=") + s->devname + "\n";
        } else {
            // The mixer answers a settings text with the lines it took (the
            // keys' values left out), and no CMD line.
            for (const KeyValue& kv : kvs) {
                sim_system_net_set(s->sys, kv.key, kv.value);
                const bool secret = !strcmp(kv.key, "AP_KEY") || !strcmp(kv.key, "STA_KEY");
                reply += std::string(kv.key) + "=" + (secret ? "" : sim_system_net_get(s->sys, kv.key)) + "\n";
            }
        }
    } else if (strcmp(cmd, "CHGPWD") == 0) {
        const char* npwd = find(kvs, "NEWPWD");
        // Needs the current password and a new one; if either is missing the old password stays.
        bool ok = pwd_ok && npwd;
        if (ok) snprintf(s->password, sizeof s->password, "%.31s", npwd);
        reply = std::string("CMD=CHGPWD\nRESULT=") + (ok ? "OK" : "FAIL") + "\n";
    } else if (strcmp(cmd, "CHGLOCK") == 0) {
        const char* lock = find(kvs, "LOCK");
        bool ok = pwd_ok && lock;
        // Anything but ON unlocks.
        if (ok) s->values[kLockId] = strcmp(lock, "ON") == 0 ? 1 : 0;
        if (ok) report_lock(s);
        reply = std::string("CMD=CHGLOCK\nRESULT=") + (ok ? "OK" : "FAIL") + "\n";
    } else if (strcmp(cmd, "FORCELOCK") == 0) {
        s->values[kLockId] = 1;
        report_lock(s);
        reply = "CMD=FORCELOCK\nRESULT=OK\n";
    } else if (strcmp(cmd, "SCENEKEYLOCK") == 0) {
        const char* v = find(kvs, "SCENEKEYLOCK");
        // Without a value nothing changes, and the answer simply reports the present state.
        if (v) s->scene_key_lock = strcmp(v, "ON") == 0;
        reply = std::string("CMD=SCENEKEYLOCK\nSCENEKEYLOCK=") + (s->scene_key_lock ? "ON" : "OFF") +
                "\n";
    } else {
        reply = std::string("CMD=") + cmd + "\nRESULT=FAIL\n";
    }
    send_text_lines(s, peer, 58, reply);
}

void on_wifi_scan(Sim* s, int peer) {
    uint8_t p[kPayloadMax];
    send_frame(s, peer, 56, p, sim_system_scan_payload(p, sizeof p));
}

void on_spectrum(Sim* s, int peer, const uint8_t* f, int len) {
    if (len < 7) return;
    // Both numbers come from the client and are cut to the 31 bands: first 25 with 20 bands gives
    // 6, and a first band beyond the end gives an answer with none.
    int first = f[3] < kBands ? f[3] : kBands;
    int n = f[4];
    if (first + n > kBands) n = kBands - first;
    uint8_t p[2 + kBands];
    p[0] = static_cast<uint8_t>(first);
    p[1] = static_cast<uint8_t>(n);
    memcpy(p + 2, s->spectrum + first, static_cast<size_t>(n));
    send_frame(s, peer, 70, p, 2 + n);
}

void on_scene_transfer(Sim* s, int peer, const uint8_t* f, int len, int type) {
    uint8_t p[kPayloadMax];
    // Fills p and returns its length; 0 or less means no answer. The answer carries the type of
    // the request.
    int n = sim_scenes_request(s->sc, s->scene_names, f, len, p);
    if (n > 0) send_frame(s, peer, static_cast<uint8_t>(type), p, n);
}

// Fault armed by sim_drop_next_write: true (once) for a write holding that id.
bool drop_armed_write(Sim* s, const uint8_t* f, int len) {
    if (s->drop_write_of < 0 || f[2] != 3) return false;
    for (int i = 0; i < (len - 5) / 4; ++i) {
        // One matching id is enough to lose the whole frame with all its pairs.
        if (get16(f + 3 + 4 * i) == s->drop_write_of) {
            s->drop_write_of = -1;
            return true;
        }
    }
    return false;
}

// Lamps and motor faders driven by a client; the fader pairs go back to it.
void on_panel(Sim* s, int peer, const uint8_t* f, int len) {
    uint8_t ack[4 * SIM_PANEL_MAX_PAIRS];
    int n = sim_panel_on_frame(s->panel, f + 3, len - 5, now_ms(), ack);
    if (n) send_frame(s, peer, 99, ack, 4 * n);
}

// Carries the simulator and the peer through the single user pointer of frame_receive_pass().
struct FrameCtx {
    Sim* sim;
    int peer;
};

void handle_frame(const uint8_t* f, int len, void* ctx_) {
    FrameCtx* ctx = static_cast<FrameCtx*>(ctx_);
    Sim* s = ctx->sim;
    int peer = ctx->peer;
    // The random loss is tried first. If it takes the frame, the armed fault is not used up and
    // waits for the next write.
    if (chance(s, s->opt.drop_in_percent) || drop_armed_write(s, f, len)) {
        ++s->stats.dropped_in;
        if (f[2] == 3) s->stats.last_write_drop_ms = now_ms();
        return;
    }
    ++s->stats.frames_in;
    // A dropped frame returned above, so it does not count as a sign of life.
    s->peers[peer].last_seen = now_ms();
    switch (f[2]) {
        case 0: on_identify(s, peer); break;
        case 1: on_scene_call(s, peer, f, len); break;
        case 3: on_write(s, peer, f, len); break;
        case 4: case 16: case 46: case 47: on_names(s, peer, f, len, f[2]); break;
        case 6: on_read(s, peer, f, len); break;
        case 17: on_scene_save(s, peer, f, len); break;
        case 56: on_wifi_scan(s, peer); break;
        case 57: on_query(s, peer, f, len); break;
        case 58: on_command(s, peer, f, len); break;
        case 70: on_spectrum(s, peer, f, len); break;
        case 90: case 91: case 92: case 93: case 94: case 106: case 107:
            on_scene_transfer(s, peer, f, len, f[2]);
            break;
        case 96: ++s->panel.stats.type96_echoes; break;
        case 99: on_panel(s, peer, f, len); break;
        case 114: sim_media_command(s->media, peer, f + 3, len - 5, now_ms()); break;
        default: break;  // type-37 echoes
    }
}

// ---- meters ----

int level_of(uint16_t fader, uint16_t on, double signal) {
    // A channel that is off, or whose fader word has bit 14 set, shows the lowest level.
    if (!on || (fader & 0x4000)) return -128;
    // The low 14 bits are tenths of a dB with 1200 as 0: fader 1180 and a signal of -12 give -14.
    // The result is held to what a signed byte can store.
    double db = signal + ((fader & 0x3FFF) - 1200) / 10.0;
    if (db < -128) db = -128;
    if (db > 127) db = 127;
    return static_cast<int>(db);
}

// A word carries two levels, the even index in the low byte and the odd one in the high byte, and
// the other half must be kept. A negative level is stored as a signed byte: -14 becomes 0xF2.
void put_level(uint16_t& word, int byte_index, int level) {
    uint16_t b = static_cast<uint8_t>(static_cast<int8_t>(level));
    if (byte_index == 0) word = static_cast<uint16_t>((word & 0xFF00) | b);
    else word = static_cast<uint16_t>((word & 0x00FF) | (b << 8));
}

void update_meters(Sim* s, uint32_t now) {
    double t = now / 1000.0;
    for (int i = 0; i < 34; ++i) {
        // This draws on the same generator as the faults. With live meters the order of the draws
        // depends on timing, so a seed alone no longer decides which frames are hit.
        double sig = -12 + 8 * sin(t * 2.1 + i * 0.7) + (rnd(s) % 5);
        int lv = level_of(s->values[param_id_of(BLOCK_INPUT, i, PARAM_FADER)],
                          s->values[param_id_of(BLOCK_INPUT, i, PARAM_ON)], sig);
        // The 34 inputs fill words 2 to 18, two in each.
        put_level(s->values[2 + i / 2], i % 2, lv);
    }
    for (int i = 0; i < 18; ++i) {
        double sig = -10 + 6 * sin(t * 1.3 + i);
        // Buses are shown at a fixed 0 dB fader; only their on switch has an effect. Their 18
        // levels go to words 2820 to 2828.
        int lv = level_of(1200, s->values[param_id_of(BLOCK_BUS, i, PARAM_ON)], sig);
        put_level(s->values[2820 + i / 2], i % 2, lv);
    }
    for (int i = 0; i < 4; ++i) {
        double sig = -20 + 6 * sin(t * 0.9 + i);
        int lv = level_of(s->values[param_id_of(BLOCK_FX, i, PARAM_FADER)],
                          s->values[param_id_of(BLOCK_FX, i, PARAM_ON)], sig);
        // Each effect has a word of its own and uses the low byte.
        put_level(s->values[2830 + i], 0, lv);
    }
    for (int k = 0; k < kBands; ++k) {
        double b = 40 + 25 * sin(t * 3 + k * 0.45) - k * 0.6 + (rnd(s) % 6);
        s->spectrum[k] = static_cast<uint8_t>(b < 0 ? 0 : b > 120 ? 120 : b);
    }
}

// ---- peers and sockets ----

int peer_for_udp(Sim* s, const sockaddr_in& from) {
    int oldest = 0;
    for (int i = 0; i < kMaxPeers; ++i) {
        Peer& p = s->peers[i];
        // A UDP client is known by address and port together, so two programs on one machine get
        // separate slots.
        if (p.used && p.kind == PEER_UDP && p.addr.sin_addr.s_addr == from.sin_addr.s_addr &&
            p.addr.sin_port == from.sin_port)
            return i;
    }
    for (int i = 0; i < kMaxPeers; ++i) {
        // A free slot is always preferred to taking one from another client.
        if (!s->peers[i].used) {
            oldest = i;
            break;
        }
        if (s->peers[i].kind == PEER_UDP && s->peers[i].last_seen < s->peers[oldest].last_seen)
            oldest = i;
    }
    Peer& p = s->peers[oldest];
    memset(static_cast<void*>(&p), 0, sizeof p);
    p.used = true;
    p.kind = PEER_UDP;
    p.addr = from;
    p.fd = -1;
    p.last_seen = now_ms();
    byte_ring_init(p.ring, p.ring_storage, sizeof p.ring_storage, false);
    return oldest;
}

// Returns the slot, or -1 when the table is full; the descriptor is then still the caller's to
// close.
int add_stream_peer(Sim* s, PeerKind kind, int fd) {
    for (int i = 0; i < kMaxPeers; ++i) {
        Peer& p = s->peers[i];
        if (p.used) continue;
        memset(static_cast<void*>(&p), 0, sizeof p);
        p.used = true;
        p.kind = kind;
        p.fd = fd;
        p.last_seen = now_ms();
        byte_ring_init(p.ring, p.ring_storage, sizeof p.ring_storage, false);
        return i;
    }
    return -1;
}

void feed(Sim* s, int peer, const uint8_t* bytes, int n) {
    Peer& p = s->peers[peer];
    FrameCtx ctx{s, peer};
    while (n > 0) {
        // A chunk is at most half the ring, and frames are taken out after each one, so a datagram
        // of 2048 bytes passes in two steps.
        int chunk = n > 1024 ? 1024 : n;
        if (byte_ring_write(p.ring, bytes, chunk) == 0) byte_ring_drop(p.ring, chunk);
        frame_receive_pass(p.ring, handle_frame, &ctx);
        bytes += chunk;
        n -= chunk;
    }
}

void read_udp(Sim* s, int fd) {
    uint8_t buf[2048];
    sockaddr_in from{};
    socklen_t fl = sizeof from;
    // Takes one datagram; if more are waiting, the next poll reports the socket again.
    ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
    if (n <= 0 || from.sin_family != AF_INET) return;
    int peer = peer_for_udp(s, from);
    // One datagram is read on its own: a broken one cannot spoil the next.
    ByteRing& r = s->peers[peer].ring;
    byte_ring_drop(r, byte_ring_count(r));
    feed(s, peer, buf, static_cast<int>(n));
}

void read_stream(Sim* s, int peer) {
    Peer& p = s->peers[peer];
    uint8_t buf[1024];
    ssize_t n = read(p.fd, buf, sizeof buf);
    if (n > 0) {
        feed(s, peer, buf, static_cast<int>(n));
    } else if (p.kind == PEER_TCP && (n == 0 || (errno != EAGAIN && errno != EINTR))) {
        drop_stream_peer(s, peer);
    }
}

void flush_delayed(Sim* s, uint32_t now) {
    for (size_t i = 0; i < s->delayed.size();) {
        Outgoing& o = s->delayed[i];
        // The signed difference also works across the wrap of the clock.
        if (static_cast<int32_t>(now - o.due) >= 0) {
            write_now(s, o.peer, o.bytes.data(), static_cast<int>(o.bytes.size()));
            // The next entry moves to this index, so i stays. Frames that are due leave in the
            // order they were queued.
            s->delayed.erase(s->delayed.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
}

// One round waits for input, serves it under the mutex and then does the timed work. During a
// stall none of this happens, and what clients send stays in the socket buffers.
void run(Sim* s) {
    while (s->running.load()) {
        uint32_t stalled_ms = 0;
        {
            std::lock_guard<std::mutex> g(s->mu);
            if (s->stall_until) {
                int32_t left = static_cast<int32_t>(s->stall_until - now_ms());
                if (left > 0) {
                    stalled_ms = static_cast<uint32_t>(left);
                } else {
                    s->stall_until = 0;
                }
            }
        }
        if (stalled_ms) {
            // Sleeps outside the lock in steps of at most 5 ms, so that the public calls get
            // through and sim_stop() does not wait for the end of a long stall.
            usleep((stalled_ms < 5 ? stalled_ms : 5) * 1000);
            continue;
        }
        pollfd fds[4 + kMaxPeers];
        // Tells what a descriptor is: -1 for datagrams, -2 for the listening socket, otherwise the
        // index of a stream peer.
        int peer_of[4 + kMaxPeers];
        int n = 0;
        auto add = [&](int fd, int peer) {
            if (fd < 0) return;
            // Asks for POLLOUT only while bytes wait. An idle socket can nearly always be written
            // to, so poll would otherwise return at once in each round.
            bool backlog = peer >= 0 && !s->stream_out[peer].empty();
            fds[n] = pollfd{fd, static_cast<short>(POLLIN | (backlog ? POLLOUT : 0)), 0};
            peer_of[n++] = peer;
        };
        add(s->udp_fd, -1);
        add(s->bcast_fd, -1);
        add(s->listen_fd, -2);
        {
            std::lock_guard<std::mutex> g(s->mu);
            for (int i = 0; i < kMaxPeers; ++i) {
                if (s->peers[i].used && s->peers[i].kind != PEER_UDP) add(s->peers[i].fd, i);
            }
        }
        // Waits without the mutex, and for no more than 5 ms, because delayed frames, meters and
        // the running flag need attention without any input.
        poll(fds, static_cast<nfds_t>(n), 5);
        std::lock_guard<std::mutex> g(s->mu);
        for (int i = 0; i < n; ++i) {
            // Flushing can drop the peer, which is why used is tested again before the read below.
            if ((fds[i].revents & POLLOUT) && peer_of[i] >= 0 && s->peers[peer_of[i]].used)
                stream_flush(s, peer_of[i]);
            if (!(fds[i].revents & (POLLIN | POLLERR | POLLHUP))) continue;
            if (peer_of[i] == -1) {
                read_udp(s, fds[i].fd);
            } else if (peer_of[i] == -2) {
                int c = accept4(s->listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                // With no free slot the new connection is closed at once.
                if (c >= 0 && add_stream_peer(s, PEER_TCP, c) < 0) close(c);
            } else if (s->peers[peer_of[i]].used) {
                read_stream(s, peer_of[i]);
            }
        }
        uint32_t now = now_ms();
        sim_media_tick(s->media, now);
        flush_delayed(s, now);
        int reset_peer = -1;
        // Sends the answer that factory_reset() left for later.
        if (sim_system_reset_due(s->sys, now, &reset_peer))
            send_text_lines(s, reset_peer, 58, "CMD=RESET\nRESULT=OK\n");
        if (s->live_meters && now - s->last_meter >= kMeterPeriodMs) {
            s->last_meter = now;
            update_meters(s, now);
        }
        if (s->pty_peer >= 0 && s->opt.ping_interval_ms &&
            now - s->last_ping >= s->opt.ping_interval_ms) {
            s->last_ping = now;
            ++s->stats.pings;
            send_raw(s, s->pty_peer, kPing, sizeof kPing);
        }
    }
}

bool loopback(const char* addr, in_addr* out) {
    // Accepts addresses of 127.x.x.x only, so other machines cannot reach the simulator.
    return inet_pton(AF_INET, addr, out) == 1 && (ntohl(out->s_addr) >> 24) == 127;
}

int bind_socket(int type, in_addr addr, uint16_t port, uint16_t* bound) {
    int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int on = 1;
    // Lets a new run bind a fixed TCP port while connections of the last one are still timing out.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in me{};
    me.sin_family = AF_INET;
    me.sin_port = htons(port);
    me.sin_addr = addr;
    if (bind(fd, reinterpret_cast<sockaddr*>(&me), sizeof me) != 0) {
        close(fd);
        return -1;
    }
    socklen_t len = sizeof me;
    // With port 0 the system picks one, and this is how the caller learns which.
    getsockname(fd, reinterpret_cast<sockaddr*>(&me), &len);
    if (bound) *bound = ntohs(me.sin_port);
    return fd;
}

bool open_pty(Sim* s) {
    int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m < 0 || grantpt(m) != 0 || unlockpt(m) != 0 ||
        ptsname_r(m, s->pty_path, sizeof s->pty_path) != 0) {
        if (m >= 0) close(m);
        return false;
    }
    // Keep a raw slave open: no echo before the program opens it, and the
    // master never sees a hang-up between two program runs.
    int sl = open(s->pty_path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (sl < 0) {
        close(m);
        return false;
    }
    termios tio{};
    tcgetattr(sl, &tio);
    cfmakeraw(&tio);
    tcsetattr(sl, TCSANOW, &tio);
    // Without this a write would block the thread, mutex held, once the terminal's buffer is full
    // and no program reads it.
    fcntl(m, F_SETFL, fcntl(m, F_GETFL, 0) | O_NONBLOCK);
    // Stored before the slot is requested, so close_all() finds both descriptors if there is none.
    s->pty_master = m;
    s->pty_slave = sl;
    s->pty_peer = add_stream_peer(s, PEER_PTY, m);
    return s->pty_peer >= 0;
}

void close_all(Sim* s) {
    for (int i = 0; i < kMaxPeers; ++i) {
        // The terminal's slot holds the same descriptor as pty_master, which is closed below, so
        // only TCP peers are closed here.
        if (s->peers[i].used && s->peers[i].kind == PEER_TCP) close(s->peers[i].fd);
    }
    for (int* fd : {&s->udp_fd, &s->bcast_fd, &s->listen_fd, &s->pty_master, &s->pty_slave}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

}  // namespace

// Returns a running simulator that sim_stop() must free, or null if the address is not loopback or
// something asked for could not be opened.
Sim* sim_start(const SimOptions& options) {
    in_addr addr{};
    if (!loopback(options.bind_addr, &addr)) return nullptr;
    Sim* s = new Sim();
    s->opt = options;
    s->rng = options.seed ? options.seed : 1;
    s->live_meters = options.live_meters;
    param_desc_init();
    defaults_build(s->defaults);
    snprintf(s->devname, sizeof s->devname, "%s", options.name);
    snprintf(s->fw_ver, sizeof s->fw_ver, "%s", "V1.2.7");
    snprintf(s->fw_build, sizeof s->fw_build, "%s", "20240611");
    s->sys = sim_system_create();
    // Needs the options for the password, the defaults just built, and sys.
    reset_state(s);
    s->sc.stop_from = options.scene_stop_from;
    s->sc.drop_store = options.scene_drop_store;
    // Comes after the reset, which would overwrite it. A later factory reset therefore removes the
    // demo band, and the scenes do not contain it.
    if (options.demo) apply_demo(s);
    s->media = sim_media_create(options.media, media_send, s);
    s->panel.no_ack = options.panel_no_ack;
    // Fills the meters once even when live meters are off, so that a first read finds levels
    // there.
    update_meters(s, now_ms());

    bool ok = true;
    s->udp_fd = bind_socket(SOCK_DGRAM, addr, options.udp_port, &s->udp_port);
    ok = s->udp_fd >= 0;
    if (ok && options.discoverable) {
        // Identify requests to the network's broadcast form a.b.c.255.
        in_addr b = addr;
        b.s_addr = htonl((ntohl(addr.s_addr) & 0xFFFFFF00u) | 0xFFu);
        // Uses the port just bound, which may have been picked by the system. This socket is
        // optional: if it fails, run() simply skips it. An address that already ends in 255 needs
        // no second one.
        if (b.s_addr != addr.s_addr) s->bcast_fd = bind_socket(SOCK_DGRAM, b, s->udp_port, nullptr);
    }
    if (ok && options.tcp) {
        s->listen_fd = bind_socket(SOCK_STREAM, addr, options.tcp_port, &s->tcp_port);
        ok = s->listen_fd >= 0 && listen(s->listen_fd, 4) == 0;
    }
    if (ok && options.pty) ok = open_pty(s);
    if (!ok) {
        // The thread has not been started yet, so there is nothing to join.
        close_all(s);
        sim_media_free(s->media);
        sim_system_destroy(s->sys);
        delete s;
        return nullptr;
    }
    // Has to be set before the thread starts, or run() could see false and leave at once.
    s->running = true;
    s->thread = std::thread(run, s);
    return s;
}

void sim_stop(Sim* s) {
    if (!s) return;
    s->running = false;
    // The thread uses the descriptors, the media part and sys, so it must have ended before they
    // go. Null is accepted above.
    if (s->thread.joinable()) s->thread.join();
    close_all(s);
    sim_media_free(s->media);
    sim_system_destroy(s->sys);
    delete s;
}

// Ports and path are set before the thread starts and stay the same, so these three take no lock.
uint16_t sim_udp_port(const Sim* s) { return s->udp_port; }
uint16_t sim_tcp_port(const Sim* s) { return s->tcp_port; }
const char* sim_pty_path(const Sim* s) { return s->pty_path; }

uint16_t sim_get(Sim* s, ParamId id) {
    std::lock_guard<std::mutex> g(s->mu);
    return id <= PARAM_ID_LAST ? s->values[id] : 0;
}

// out needs room for PARAM_COUNT values.
void sim_get_all(Sim* s, uint16_t* out) {
    std::lock_guard<std::mutex> g(s->mu);
    memcpy(out, s->values, sizeof s->values);
}

// Replaces the state quietly: no client is told. The arrays must hold 60 slot names and 16 scene
// names.
void sim_load_mix(Sim* s, const uint16_t* values, const char (*names)[32], const char (*scene_names)[32]) {
    std::lock_guard<std::mutex> g(s->mu);
    memcpy(s->values, values, sizeof s->values);
    for (int i = 0; i < kSlots; ++i) snprintf(s->names[i], 32, "%.31s", names[i]);
    for (int n = 0; n < kScenes; ++n) snprintf(s->scene_names[n], 32, "%.31s", scene_names[n]);
}

void sim_set_meters_live(Sim* s, bool live) {
    std::lock_guard<std::mutex> g(s->mu);
    s->live_meters = live;
}

// A slot out of range gives an empty string. out needs 32 bytes.
void sim_name_get(Sim* s, int slot, char* out) {
    std::lock_guard<std::mutex> g(s->mu);
    snprintf(out, 32, "%s", slot >= 0 && slot < kSlots ? s->names[slot] : "");
}

void sim_scene_name_get(Sim* s, int scene, char* out) {
    std::lock_guard<std::mutex> g(s->mu);
    snprintf(out, 32, "%s", scene >= 1 && scene <= kScenes ? s->scene_names[scene - 1] : "");
}

// Locks inside sim_get(), so it must not be called with the mutex held.
bool sim_locked(Sim* s) { return sim_get(s, kLockId) != 0; }

void sim_password_get(Sim* s, char* out) {
    std::lock_guard<std::mutex> g(s->mu);
    snprintf(out, 32, "%s", s->password);
}

void sim_net_get(Sim* s, const char* key, char* out) {
    std::lock_guard<std::mutex> g(s->mu);
    // Network values may be longer than names: out needs 64 bytes here.
    snprintf(out, 64, "%s", sim_system_net_get(s->sys, key));
}

void sim_device_name_get(Sim* s, char* out) {
    std::lock_guard<std::mutex> g(s->mu);
    snprintf(out, 32, "%s", s->devname);
}

int sim_current_scene(Sim* s) {
    std::lock_guard<std::mutex> g(s->mu);
    return s->current_scene;
}

// Acts like a change made at the mixer itself, so it goes to all recent clients. It stores the
// value alone and does not run the follow-up changes of on_write().
void sim_remote_change(Sim* s, ParamId id, uint16_t value) {
    if (id > PARAM_ID_LAST) return;
    std::lock_guard<std::mutex> g(s->mu);
    s->values[id] = value;
    uint8_t pair[4];
    put16(pair, id);
    put16(pair + 2, value);
    forward_37(s, -1, pair, 1);
}

void sim_send_ping(Sim* s) {
    std::lock_guard<std::mutex> g(s->mu);
    if (s->pty_peer < 0) return;
    ++s->stats.pings;
    send_raw(s, s->pty_peer, kPing, sizeof kPing);
}

void sim_stall(Sim* s, uint32_t ms) {
    if (!ms) return;
    std::lock_guard<std::mutex> g(s->mu);
    s->stall_until = now_ms() + ms;
    // 0 stands for "not stalled", so a sum that wraps to exactly 0 is moved by 1 ms.
    if (!s->stall_until) s->stall_until = 1;
    ++s->stats.stalls;
}

SimStats sim_stats(Sim* s) {
    std::lock_guard<std::mutex> g(s->mu);
    return s->stats;
}

// These hand out references without locking. Scenes and panel are also used by the thread, so hold
// sim_mutex_of() while working with them.
SimScenes& sim_scenes_of(Sim* s) { return s->sc; }
std::mutex& sim_mutex_of(Sim* s) { return s->mu; }
SimPanel& sim_panel_of(Sim* s) { return s->panel; }

// Takes no lock itself although it uses peers, queue and generator, so the caller must hold the
// mutex. Returns the number of clients addressed, including those whose frame a fault then drops.
int sim_send_recent(Sim* s, uint8_t type, const uint8_t* payload, int n) {
    int reached = 0;
    const uint32_t now = now_ms();
    for (int i = 0; i < kMaxPeers; ++i) {
        const Peer& p = s->peers[i];
        if (!p.used || now - p.last_seen > kClientWindowMs) continue;
        send_frame(s, i, type, payload, n);
        ++reached;
    }
    return reached;
}
SimMedia* sim_media(Sim* s) { return s->media; }
void sim_drop_next_write(Sim* s, ParamId id) {
    std::lock_guard<std::mutex> g(s->mu);
    // Only one id can be armed; a second call replaces the first.
    s->drop_write_of = id;
}
