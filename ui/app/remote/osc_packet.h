// OSC packets to and from plain values: messages and bundles through liblo's
// wire format, SLIP framing for stream connections, and time tags as delays.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct OscArg {
    char type = 'i';  // 'i', 'f', 's' or 'b' (blob bytes in s)
    int32_t i = 0;
    float f = 0;
    std::string s;
};

struct OscMessage {
    std::string path;
    std::vector<OscArg> args;
    std::string types() const;
};

// A decoded message and how long after arrival it is due (0: now).
struct OscTimed {
    OscMessage msg;
    uint32_t delay_ms = 0;
};

inline constexpr size_t OSC_PACKET_MAX = 8192;
inline constexpr size_t OSC_BUNDLE_MAX_MESSAGES = 64;
inline constexpr uint32_t OSC_DELAY_MAX_MS = 60000;

// Decodes one packet received at ntp_now (NTP time tag: seconds << 32 |
// fraction). A bundle gives its messages in order, nested bundles up to a
// depth of 4; a time tag in the past or "immediately" gives delay 0. On
// failure nothing is given, and *why says "size", "format", "bundle" or
// "late" (a time tag further ahead than a minute).
bool osc_decode(const uint8_t* data, size_t len, uint64_t ntp_now, std::vector<OscTimed>* out, const char** why);

// The packet of one message (liblo's serialisation).
std::string osc_encode(const OscMessage& m);
// A bundle of messages with a time tag.
std::string osc_encode_bundle(const std::vector<OscMessage>& msgs, uint64_t tag);

OscMessage osc_msg(const std::string& path);
OscMessage& osc_add_int(OscMessage& m, int32_t v);
OscMessage& osc_add_float(OscMessage& m, float v);
OscMessage& osc_add_string(OscMessage& m, const std::string& v);
OscMessage& osc_add_blob(OscMessage& m, const void* data, size_t len);

// SLIP (RFC 1055, double-END) framing of stream connections.
std::string osc_slip_encode(const std::string& packet);
class OscSlipReader {
public:
    // Bytes from the stream; complete packets are appended to out. An
    // oversized frame is skipped (counted in dropped()).
    void feed(const uint8_t* data, size_t len, std::vector<std::string>* out);
    int dropped() const { return dropped_; }

private:
    std::string cur_;
    bool esc_ = false, skip_ = false;
    int dropped_ = 0;
};

// The wall clock as an NTP time tag.
uint64_t osc_ntp_now();
