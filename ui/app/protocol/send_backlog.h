// Bytes a transport could not hand to its socket or device yet. Writes never
// wait: what does not go out now is kept, in order, and goes first next time,
// so a frame is never cut and the stream never falls out of step.
#pragma once
#include <cstdint>
#include <vector>

struct SendBacklog {
    static constexpr int kCapacity = 1 << 16;  // a peer this far behind has stopped reading
    std::vector<uint8_t> bytes;
    uint32_t progress_ms = 0;  // clock_ms() of the last byte that went out (or of the first kept)
};

// Writes what it can without waiting: bytes written (0 when it would block),
// or -1 when the link is broken.
using BacklogWrite = int (*)(void* ctx, const uint8_t* bytes, int n);

// Sends the backlog first, then the n bytes; what does not go out is kept.
// -1 when the link is broken or the backlog would exceed kCapacity.
int backlog_send(SendBacklog& b, const uint8_t* bytes, int n, BacklogWrite write, void* ctx);
// Sends as much of the backlog as goes out now; -1 when the link is broken.
int backlog_flush(SendBacklog& b, BacklogWrite write, void* ctx);
// Bytes kept have not moved for limit_ms.
bool backlog_stalled(const SendBacklog& b, uint32_t limit_ms);
void backlog_clear(SendBacklog& b);
