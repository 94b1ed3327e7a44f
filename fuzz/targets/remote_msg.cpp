// Phone messages of any content: a message either parses into fields inside
// their ranges or is refused with a reason; it never reads past its length.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "remote/remote_msg.h"

namespace {
void fail(const char* what) {
    std::fprintf(stderr, "remote_msg: %s\n", what);
    std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy lets the sanitizer catch any read past the end.
    std::vector<char> text(data, data + size);
    RemoteMsg m;
    const char* why = nullptr;
    const bool ok = remote_msg_parse(text.empty() ? nullptr : text.data(), size, &m, &why);
    if (!ok) {
        if (!why || !*why) fail("refused without a reason");
        if (m.pin[0]) fail("refused message keeps a PIN");
        return 0;
    }
    if (size > REMOTE_MSG_MAX_BYTES) fail("oversized message accepted");
    switch (m.type) {
    case REMOTE_MSG_AUTH: {
        const size_t n = strnlen(m.pin, sizeof m.pin);
        if (m.mix < 1 || m.mix > 14 || n < 4 || n > 8) fail("auth out of range");
        for (size_t i = 0; i < n; ++i)
            if (m.pin[i] < '0' || m.pin[i] > '9') fail("PIN not digits");
        break;
    }
    case REMOTE_MSG_SET:
        if (m.id < 0 || m.id > 5741 || m.value < 0 || m.value > 0x3FFF) fail("set out of range");
        break;
    case REMOTE_MSG_PING:
    case REMOTE_MSG_LEAVE: break;
    default: fail("unknown type");
    }
    return 0;
}
