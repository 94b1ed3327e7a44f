// Receive pass: arbitrary bytes from the link through the receive ring,
// frame_extract in normal and scan mode, and the dispatcher of the data
// center, with the pumps and the link timer running on a manual clock.
//
// The input is a list of operations, each led by a control byte:
//   00xxxxxx  raw bytes: the next (x + 1) bytes go into the ring
//   01xxxxxx  a well-formed frame: type byte, length byte (payload size, cut
//             to 251 so that it fits the receive buffer), payload; built with a correct CRC, then into the ring.
//             x & 1: flip one payload bit after the CRC (bad CRC)
//   10xxxxxx  extraction: x & 1 full receive pass (both modes) into the
//             dispatcher; else one frame_extract, scan mode when x & 2, into
//             a buffer of 5 + 16 * (x >> 2) bytes (too-long candidates)
//   11xxxxxx  time: clock + 7 * x ms, then a data-center step; x & 0x20
//             also runs the link timer
// A full receive pass follows the last operation.
//
// Nothing reaches the network: the transport is TRANSPORT_NONE and every
// outgoing frame is only captured by the send tap and checked.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/clock.h"
#include "core/log.h"
#include "core/run_settings.h"
#include "param/param_table.h"
#include "param/ui_hooks.h"
#include "protocol/datacenter.h"
#include "protocol/frame.h"
#include "protocol/link.h"
#include "protocol/link_hooks.h"
#include "protocol/link_timer.h"
#include "protocol/systext.h"

namespace {

struct Snapshot {
    uint16_t defaults[PARAM_COUNT];
    bool taken = false;
};
Snapshot g_snapshot;
int g_dispatch_len = 0;  // length of the frame being dispatched

[[noreturn]] void fail(const char* what) {
    fprintf(stderr, "invariant broken: %s\n", what);
    abort();
}

bool terminated(const char* s, int cap) { return memchr(s, 0, static_cast<size_t>(cap)) != nullptr; }

void check_text(const char* s) {
    if (!s || !terminated(s, KV_CAPACITY)) fail("hook text not terminated within 64 bytes");
}

template <int N>
void check_spare_bits(const TrackedSet<N>& s, const char* what) {
    // Bits past the last item never get set.
    constexpr int spare = TrackedSet<N>::kWords * 32 - N;
    if (spare == 0) return;
    uint32_t mask = ~0u << (32 - spare);
    if (s.bits[TrackedSet<N>::kWords - 1] & mask) fail(what);
}

void on_send(const uint8_t* bytes, int n, void*) {
    // Everything the program sends is one whole, valid frame.
    if (n < 5 || n > FRAME_MAX || !frame_check(bytes, n) || bytes[1] + 2 != n) fail("invalid frame sent");
}

void on_ssid_list(const char* names, int count) {
    // Every name handed on ends inside the frame (before its CRC).
    const char* frame = reinterpret_cast<const char*>(datacenter().frame);
    const char* end = frame + g_dispatch_len - 2;
    const char* p = names;
    for (int i = 0; i < count; ++i) {
        const void* z = memchr(p, 0, static_cast<size_t>(end - p));
        if (!z) fail("ssid name runs past the frame");
        p = static_cast<const char*>(z) + 1;
    }
}

void on_frame_hook(const uint8_t* f, int len) {
    if (len < 5 || len > FRAME_MAX || f[1] + 2 != len) fail("hook got a bad frame length");
}

void install_hooks() {
    run_settings_reset();
    run_settings().transport = TRANSPORT_NONE;
    link_hooks_reset();
    LinkHooks& h = link_hooks();
    h.network_on_ssid_list = on_ssid_list;
    h.network_on_key = [](const char* k, const char* v) {
        check_text(k);
        check_text(v);
        if (strchr(k, '\n') || strchr(v, '\n')) fail("line break in a key or value");
    };
    h.set_device_name_label = check_text;
    h.set_firmware_label = check_text;
    h.toast_show = [](const char* t, uint16_t, uint32_t, bool, int) {
        if (!t) fail("null toast");
    };
    h.lockout_show = [](const char* t) {
        if (!t) fail("null lock-out text");
    };
    h.panel_ack = on_frame_hook;
    h.media_status = on_frame_hook;
    h.panel_fader_event = [](int fader, uint16_t) {
        if (fader < 0 || fader > 50) fail("fader index");
    };
    h.panel_encoder_event = [](int enc, uint16_t) {
        if (enc < 0 || enc > 50) fail("encoder index");
    };
    ui_hooks() = UiHooks{};
    ui_hooks().has_current_page = [] { return true; };
    ui_hooks().param_changed = [](ParamId id, uint16_t, int) {
        if (id > PARAM_ID_LAST) fail("change announced for an identifier past the table");
    };
    ui_hooks().name_changed = [](int slot, const char* name) {
        if (slot < 0 || slot >= NAME_SLOT_COUNT || !terminated(name, NAME_BYTES)) fail("name hook");
    };
    ui_hooks().scene_name_changed = [](int scene, const char* name) {
        if (scene < 1 || scene > SCENE_COUNT || !terminated(name, NAME_BYTES)) fail("scene name hook");
    };
    link_set_send_tap(on_send, nullptr);
    log_set_sink([](const std::string&) {});
}

void reset_state() {
    clock_set_manual(true);
    clock_set_ms(100000);
    install_hooks();
    param_table_init();
    datacenter_create();
    link_reset();
    link_timers_reset();
    link_timer_start();
    if (!g_snapshot.taken) {
        memcpy(g_snapshot.defaults, param_table().defaults, sizeof g_snapshot.defaults);
        g_snapshot.taken = true;
    }
}

void dispatch(const uint8_t* frame, int len, void*) {
    if (len < 5 || len > FRAME_MAX || frame[0] != FRAME_START || !frame_check(frame, len))
        fail("receive pass handed on a bad frame");
    g_dispatch_len = len;
    datacenter_dispatch(frame, len);
    g_dispatch_len = 0;
}

void check_invariants() {
    const ParamTable& t = param_table();
    const DataCenter& dc = datacenter();
    const ByteRing& r = dc.ring;
    if (r.storage != dc.ring_storage || r.capacity != RECEIVE_RING_BYTES) fail("ring moved");
    if (r.head < 0 || r.head >= r.capacity || r.tail < 0 || r.tail >= r.capacity) fail("ring index");
    if (r.full && r.head != r.tail) fail("ring full flag");
    // The defaults sit right behind the values: a write past identifier 5741
    // would land there.
    if (memcmp(t.defaults, g_snapshot.defaults, sizeof g_snapshot.defaults) != 0)
        fail("defaults changed");
    for (int i = 0; i < NAME_SLOT_COUNT; ++i) {
        if (!terminated(t.names[i], NAME_BYTES)) fail("name not terminated");
        if (!terminated(dc.scene.names[i], NAME_BYTES)) fail("scene buffer name not terminated");
    }
    for (int i = 0; i < SCENE_COUNT; ++i) {
        if (!terminated(t.scene_names[i], NAME_BYTES)) fail("scene name not terminated");
    }
    if (!terminated(dc.scene.scene_name, NAME_BYTES)) fail("scene title not terminated");
    check_spare_bits(t.read_set, "read set spare bits");
    check_spare_bits(t.write_set, "write set spare bits");
    check_spare_bits(t.name_read, "name read spare bits");
    check_spare_bits(t.name_write, "name write spare bits");
    check_spare_bits(t.scene_name_read, "scene name read spare bits");
    check_spare_bits(t.scene_name_write, "scene name write spare bits");
}

void extract_once(int x) {
    DataCenter& dc = datacenter();
    const int capacity = 5 + 16 * (x >> 2);
    uint8_t out[FRAME_MAX + 16];
    const int before = byte_ring_count(dc.ring);
    int r = frame_extract(dc.ring, out, capacity, (x & 2) != 0);
    const int after = byte_ring_count(dc.ring);
    if (after > before) fail("extraction grew the ring");
    if (r == FRAME_TOO_LONG) return;
    if (r < 0 || r > capacity) fail("extract length");
    if (r > 0) {
        if (!frame_check(out, r) || out[1] + 2 != r) fail("extracted frame invalid");
        if (before - after < r) fail("extracted more than was taken from the ring");
        dispatch(out, r, nullptr);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    reset_state();
    DataCenter& dc = datacenter();
    size_t pos = 0;
    while (pos < size) {
        const uint8_t c = data[pos++];
        const int x = c & 0x3F;
        switch (c >> 6) {
            case 0: {
                size_t n = static_cast<size_t>(x) + 1;
                if (n > size - pos) n = size - pos;
                frame_bytes_to_ring(data + pos, static_cast<int>(n), dc.ring);
                pos += n;
                break;
            }
            case 1: {
                if (size - pos < 2) {
                    pos = size;
                    break;
                }
                const uint8_t type = data[pos];
                size_t n = data[pos + 1];
                pos += 2;
                if (n > FRAME_MAX - 5) n = FRAME_MAX - 5;
                if (n > size - pos) n = size - pos;
                uint8_t buf[FRAME_MAX];
                int len = frame_build(buf, sizeof buf, type, data + pos, static_cast<int>(n));
                pos += n;
                if (len <= 0) fail("frame_build refused a payload that fits");
                if (!frame_check(buf, len)) fail("built frame does not check");
                if ((x & 1) && n > 0) buf[3] ^= 0x01;
                frame_bytes_to_ring(buf, len, dc.ring);
                break;
            }
            case 2:
                if (x & 1) {
                    frame_receive_pass(dc.ring, dispatch, nullptr);
                } else {
                    extract_once(x);
                }
                break;
            case 3:
                clock_advance_ms(7u * static_cast<uint32_t>(x));
                datacenter_step();
                if (x & 0x20) link_tick();
                break;
        }
        check_invariants();
    }
    frame_receive_pass(dc.ring, dispatch, nullptr);
    check_invariants();
    return 0;
}
