/*
 * Converts OSC packets to plain OscMessage values and back, and frames them for byte streams.
 * osc_decode walks a packet recursively, flattens bundles into one list of messages, and turns
 * each time tag into a delay in milliseconds. Messages are parsed and serialised by liblo, while
 * bundles are taken apart here so that depth, count and delay can be limited. OscSlipReader keeps
 * its state between calls, because a frame may arrive in pieces.
 */
#include "remote/osc_packet.h"

#include <lo/lo.h>

#include <cmath>
#include <cstring>
#include <ctime>

namespace {

// The casts come before the shifts: a byte of 0x80 or more shifted by 24 as a plain int would run
// into the sign bit.
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint64_t be64(const uint8_t* p) { return uint64_t(be32(p)) << 32 | be32(p + 4); }

// SLIP's special bytes. Inside a frame 0xC0 travels as 0xDB 0xDC, and 0xDB as 0xDB 0xDD.
constexpr uint8_t kEnd = 0xC0, kEsc = 0xDB, kEscEnd = 0xDC, kEscEsc = 0xDD;

uint32_t delay_of(uint64_t tag, uint64_t now, bool* late) {
    *late = false;
    if (tag <= 1 || tag <= now) return 0;  // 1 = immediately
    const uint64_t ahead = tag - now;
    // The upper half of a tag is seconds and the lower half a fraction of 2^32. 1.5 seconds ahead
    // is 1 and 0x80000000, giving 1000 + 500 ms.
    const uint64_t ms = ((ahead >> 32) * 1000) + (((ahead & 0xFFFFFFFFu) * 1000) >> 32);
    if (ms > OSC_DELAY_MAX_MS) {
        *late = true;
        return 0;
    }
    return uint32_t(ms);
}

bool decode_message(const uint8_t* data, size_t len, OscMessage* out) {
    if (len < 4 || len % 4 || data[0] != '/') return false;
    // A zero byte inside the packet guarantees that reading the path as a C string further down
    // stays within data.
    const void* z = std::memchr(data, 0, len);
    if (!z) return false;
    std::vector<uint8_t> copy(data, data + len);  // liblo wants a writable buffer
    int result = 0;
    lo_message m = lo_message_deserialise(copy.data(), len, &result);
    if (!m) return false;
    out->path.assign(reinterpret_cast<const char*>(data));
    out->args.clear();
    const char* types = lo_message_get_types(m);
    lo_arg** argv = lo_message_get_argv(m);
    const int argc = lo_message_get_argc(m);
    bool ok = true;
    for (int k = 0; k < argc && ok; ++k) {
        OscArg a;
        // Types are narrowed to the four that OscArg holds: S becomes s, h and T or F become i,
        // and d becomes f.
        a.type = types[k];
        // liblo's arguments sit at 4-byte offsets inside the packet: copied
        // out, never read through the 8-byte-aligned union.
        const char* p = reinterpret_cast<const char*>(argv[k]);
        switch (types[k]) {
        case 'i': std::memcpy(&a.i, p, 4); break;
        case 'f': std::memcpy(&a.f, p, 4); break;
        case 's': case 'S': a.type = 's', a.s = p; break;
        case 'b': {
            int32_t n = 0;
            std::memcpy(&n, p, 4);
            // The blob's own length is checked before that many bytes are copied.
            if (n < 0 || size_t(n) > len) ok = false;
            else a.s.assign(p + 4, size_t(n));
            break;
        }
        case 'h': {
            int64_t h = 0;
            std::memcpy(&h, p, 8);
            a.type = 'i', a.i = int32_t(h);
            // Refuses a 64-bit number that does not fit: 2^32 + 5 is cut to 5 and no longer equals
            // h.
            if (h != a.i) ok = false;
            break;
        }
        case 'd': {
            double d = 0;
            std::memcpy(&d, p, 8);
            if (std::fabs(d) > 3.4e38) ok = false;  // beyond a float
            else a.type = 'f', a.f = float(d);
            break;
        }
        // T and F carry no bytes in the packet, so p is not read for them.
        case 'T': a.type = 'i', a.i = 1; break;
        case 'F': a.type = 'i', a.i = 0; break;
        default: ok = false; break;  // types nobody here uses
        }
        out->args.push_back(std::move(a));
    }
    // argv points into m, so the arguments had to be copied out before this.
    lo_message_free(m);
    return ok;
}

// Handles one message or one bundle; a bundle calls this again for each element with its own
// delay. why must not be null, which osc_decode sees to. After a failure out may hold earlier
// messages, and osc_decode clears them.
bool decode_into(const uint8_t* data, size_t len, uint64_t now, uint32_t delay, int depth,
                 std::vector<OscTimed>* out, const char** why) {
    // The eight bytes compared include the zero after "#bundle"; the time tag follows, and the
    // elements start at 16.
    if (len >= 16 && std::memcmp(data, "#bundle", 8) == 0) {
        if (depth >= 4) return *why = "bundle", false;
        bool late = false;
        uint32_t d = delay_of(be64(data + 8), now, &late);
        if (late) return *why = "late", false;
        if (d < delay) d = delay;  // an inner bundle is not due before its outer one
        size_t pos = 16;
        while (pos < len) {
            if (len - pos < 4) return *why = "format", false;
            const uint32_t n = be32(data + pos);
            pos += 4;
            // pos never exceeds len, so len - pos cannot wrap and the element is known to fit
            // before the recursion reads it.
            if (n == 0 || n % 4 || n > len - pos) return *why = "format", false;
            if (!decode_into(data + pos, n, now, d, depth + 1, out, why)) return false;
            pos += n;
        }
        return true;
    }
    // out is shared by all levels, so the limit counts the messages of the whole packet.
    if (out->size() >= OSC_BUNDLE_MAX_MESSAGES) return *why = "bundle", false;
    OscTimed t;
    t.delay_ms = delay;
    if (!decode_message(data, len, &t.msg)) return *why = "format", false;
    out->push_back(std::move(t));
    return true;
}

// The caller owns the result and frees it, directly or through a bundle.
lo_message to_lo(const OscMessage& m) {
    lo_message lm = lo_message_new();
    for (const OscArg& a : m.args) {
        switch (a.type) {
        case 'i': lo_message_add_int32(lm, a.i); break;
        case 'f': lo_message_add_float(lm, a.f); break;
        case 's': lo_message_add_string(lm, a.s.c_str()); break;
        case 'b': {
            lo_blob b = lo_blob_new(int32_t(a.s.size()), a.s.data());
            lo_message_add_blob(lm, b);
            // liblo copies the blob's bytes into the message, so the blob can go at once.
            lo_blob_free(b);
            break;
        }
        default: break;
        }
    }
    return lm;
}

}  // namespace

std::string OscMessage::types() const {
    std::string t;
    for (const OscArg& a : args) t += a.type;
    return t;
}

bool osc_decode(const uint8_t* data, size_t len, uint64_t ntp_now, std::vector<OscTimed>* out, const char** why) {
    const char* dummy = nullptr;
    if (!why) why = &dummy;
    out->clear();
    if (!data || len == 0 || len > OSC_PACKET_MAX) return *why = "size", false;
    if (!decode_into(data, len, ntp_now, 0, 0, out, why)) {
        out->clear();
        return false;
    }
    return true;
}

std::string osc_encode(const OscMessage& m) {
    lo_message lm = to_lo(m);
    size_t size = 0;
    void* p = lo_message_serialise(lm, m.path.c_str(), nullptr, &size);
    std::string o(static_cast<const char*>(p), p ? size : 0);
    // liblo allocates the buffer when it is passed none, and the caller has to free it.
    free(p);
    lo_message_free(lm);
    return o;
}

std::string osc_encode_bundle(const std::vector<OscMessage>& msgs, uint64_t tag) {
    lo_timetag tt{uint32_t(tag >> 32), uint32_t(tag)};
    lo_bundle b = lo_bundle_new(tt);
    for (const OscMessage& m : msgs) lo_bundle_add_message(b, m.path.c_str(), to_lo(m));
    size_t size = 0;
    void* p = lo_bundle_serialise(b, nullptr, &size);
    std::string o(static_cast<const char*>(p), p ? size : 0);
    free(p);
    // The recursive form also frees the messages made by to_lo in the loop above.
    lo_bundle_free_recursive(b);
    return o;
}

OscMessage osc_msg(const std::string& path) {
    OscMessage m;
    m.path = path;
    return m;
}
OscMessage& osc_add_int(OscMessage& m, int32_t v) {
    OscArg a;
    a.type = 'i', a.i = v;
    m.args.push_back(a);
    return m;
}
OscMessage& osc_add_float(OscMessage& m, float v) {
    OscArg a;
    a.type = 'f', a.f = v;
    m.args.push_back(a);
    return m;
}
OscMessage& osc_add_string(OscMessage& m, const std::string& v) {
    OscArg a;
    a.type = 's', a.s = v;
    m.args.push_back(a);
    return m;
}
OscMessage& osc_add_blob(OscMessage& m, const void* data, size_t len) {
    OscArg a;
    a.type = 'b', a.s.assign(static_cast<const char*>(data), len);
    m.args.push_back(a);
    return m;
}

// The bytes 01 C0 02 become C0 01 DB DC 02 C0. The leading END closes whatever noise came before,
// so that it does not stick to this packet.
std::string osc_slip_encode(const std::string& packet) {
    std::string o;
    o.reserve(packet.size() + 8);
    o += char(kEnd);
    for (char ch : packet) {
        const uint8_t c = uint8_t(ch);
        if (c == kEnd) o += char(kEsc), o += char(kEscEnd);
        else if (c == kEsc) o += char(kEsc), o += char(kEscEsc);
        else o += ch;
    }
    o += char(kEnd);
    return o;
}

void OscSlipReader::feed(const uint8_t* data, size_t len, std::vector<std::string>* out) {
    for (size_t k = 0; k < len; ++k) {
        uint8_t c = data[k];
        if (c == kEnd) {
            // The END bytes of two adjoining frames leave an empty one between them, which is not
            // a packet.
            if (!skip_ && !cur_.empty()) out->push_back(cur_);
            cur_.clear();
            esc_ = skip_ = false;
            continue;
        }
        if (skip_) continue;
        // The byte after an escape is decoded here, past the END test, so a restored 0xC0 is data
        // and does not close the frame. An unknown escape keeps its byte as it is.
        if (esc_) {
            esc_ = false;
            c = c == kEscEnd ? kEnd : (c == kEscEsc ? kEsc : c);
        } else if (c == kEsc) {
            esc_ = true;
            continue;
        }
        // The rest of the oversized frame is ignored up to the next END, where reading starts
        // afresh.
        if (cur_.size() >= OSC_PACKET_MAX) {
            ++dropped_;
            skip_ = true;
            cur_.clear();
            continue;
        }
        cur_ += char(c);
    }
}

uint64_t osc_ntp_now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // NTP counts seconds from 1900 and the system clock from 1970; the constant is the distance
    // between them.
    const uint64_t sec = uint64_t(ts.tv_sec) + 2208988800ull;
    // Nanoseconds stay below 2^30, so the shift fits in 64 bits. Half a second gives 2^31.
    const uint64_t frac = (uint64_t(ts.tv_nsec) << 32) / 1000000000ull;
    return sec << 32 | frac;
}
