/*
 * Keeps a byte stream in order over a writer that may take only part of it: kept bytes go out
 * first, new ones only once none are left, and the unsent rest is appended.
 */
#include "protocol/send_backlog.h"

#include <cstddef>

#include "core/clock.h"

int backlog_flush(SendBacklog& b, BacklogWrite write, void* ctx) {
    size_t done = 0;
    while (done < b.bytes.size()) {
        int w = write(ctx, b.bytes.data() + done, static_cast<int>(b.bytes.size() - done));
        if (w < 0) return -1;
        if (w == 0) break;
        done += static_cast<size_t>(w);
    }
    if (done > 0) {
        b.bytes.erase(b.bytes.begin(), b.bytes.begin() + static_cast<long>(done));
        b.progress_ms = clock_ms();
    }
    return 0;
}

int backlog_send(SendBacklog& b, const uint8_t* bytes, int n, BacklogWrite write, void* ctx) {
    if (backlog_flush(b, write, ctx) != 0) return -1;
    int done = 0;
    if (b.bytes.empty()) {
        while (done < n) {
            int w = write(ctx, bytes + done, n - done);
            if (w < 0) return -1;
            if (w == 0) break;
            done += w;
        }
        if (done == n) return 0;
        // The buffer was empty until now, so its old stamp may be long past; without a fresh one
        // backlog_stalled could report a stall at once.
        b.progress_ms = clock_ms();
    }
    // A rest that fills the backlog to exactly 65536 bytes is still kept.
    if (static_cast<int>(b.bytes.size()) + (n - done) > SendBacklog::kCapacity) return -1;
    b.bytes.insert(b.bytes.end(), bytes + done, bytes + n);
    return 0;
}

bool backlog_stalled(const SendBacklog& b, uint32_t limit_ms) {
    return !b.bytes.empty() && clock_ms() - b.progress_ms >= limit_ms;
}

void backlog_clear(SendBacklog& b) { b.bytes.clear(); }
