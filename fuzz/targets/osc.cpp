// OSC packets of any content, then through the address space and the hub:
// a packet either decodes into bounded messages or is refused with a reason;
// the hub never writes a value outside a parameter's range or crashes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "param/param_desc.h"
#include "param/param_table.h"
#include "remote/osc_hub.h"
#include "remote/osc_map.h"
#include "remote/osc_packet.h"

namespace {
void fail(const char* what) {
    std::fprintf(stderr, "osc: %s\n", what);
    std::abort();
}

OscHub& hub() {
    static OscHub* h = [] {
        param_table_init();
        return new OscHub();
    }();
    return *h;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OscHub& h = hub();
    // An exact-size copy lets the sanitizer catch any read past the end.
    std::vector<uint8_t> bytes(data, data + size);
    const uint64_t ntp = uint64_t(3900000000u) << 32;
    std::vector<OscTimed> msgs;
    const char* why = nullptr;
    if (!osc_decode(bytes.empty() ? nullptr : bytes.data(), size, ntp, &msgs, &why)) {
        if (!why || !*why) fail("refused without a reason");
        if (!msgs.empty()) fail("refused packet gives messages");
    } else {
        if (msgs.empty() && size < 16) fail("a message decoded to nothing");
        if (msgs.size() > OSC_BUNDLE_MAX_MESSAGES) fail("too many messages");
        for (const OscTimed& t : msgs) {
            if (t.delay_ms > OSC_DELAY_MAX_MS) fail("delay beyond the limit");
            if (t.msg.path.empty() || t.msg.path[0] != '/') fail("path without a slash");
            OscTarget target;
            if (osc_parse(t.msg.path.c_str(), &target) && target.type == OSC_T_PARAM &&
                (target.index < 0 || target.index > PARAM_ID_LAST))
                fail("target outside the table");
        }
    }
    // The same bytes as a stream, then into the hub.
    OscSlipReader slip;
    std::vector<std::string> packets;
    slip.feed(bytes.data(), bytes.size(), &packets);
    for (const std::string& p : packets)
        if (p.size() > OSC_PACKET_MAX) fail("oversized SLIP frame");
    static uint32_t now = 1000;
    OscPeer peer;
    peer.host = "127.0.0.1";
    peer.port = 9000;
    h.receive(peer, bytes.data(), bytes.size(), now, ntp);
    now += 7;
    h.tick(now);
    h.take();
    for (int id = 0; id < PARAM_COUNT; ++id) {
        const int kind = param_kind(ParamId(id));
        if ((kind == 15 || kind == 16) && (param_get(ParamId(id)) & LEVEL_MASK) > 1300) fail("level beyond its range");
    }
    return 0;
}
