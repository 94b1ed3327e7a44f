// The USB disk walk over an arbitrary answer stream: bytes arrive in chunks
// of 1..10 (as in the stream reports) while a scan runs, time moves on so
// that resends, empty-folder waits and the give-up happen too.
//
// Each chunk is one head byte (low 4 bits: chunk size, 0 means 10; bit 4..6:
// time step of 0..7 x 300 ms; bit 7: run three steps instead of one) and the
// chunk's bytes.
#include <vector>

#include "media_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace media_fuzz;
    install();
    reset_with_checks();
    scanner_start();
    size_t pos = 0;
    while (pos < size) {
        uint8_t head = data[pos++];
        int n = head & 0x0F;
        if (n == 0 || n > MEDIA_STREAM_MAX) n = MEDIA_STREAM_MAX;
        if (static_cast<size_t>(n) > size - pos) n = static_cast<int>(size - pos);
        std::vector<uint8_t> chunk(data + pos, data + pos + n);
        pos += static_cast<size_t>(n);
        scanner_feed(chunk.empty() ? nullptr : chunk.data(), n);
        clock_advance_ms(static_cast<uint32_t>((head >> 4) & 7) * 300);
        media_note_report(clock_ms());  // keep the watchdog quiet: the walk is under test
        int steps = (head & 0x80) ? 3 : 1;
        for (int i = 0; i < steps; ++i) {
            scanner_step(clock_ms());
            clock_advance_ms(1);
            check_scanner();
        }
        if (byte_ring_count(scanner().ring) > SCANNER_RING_BYTES) fail("ring over capacity");
    }
    // Drain what is left, then end.
    for (int i = 0; i < 64; ++i) scanner_step(clock_ms()), check_scanner();
    scanner_stop(SCAN_STOPPED);
    check_scanner();

    // The packet reader on its own over the whole input.
    uint8_t storage[SCANNER_RING_BYTES];
    ByteRing ring;
    byte_ring_init(ring, storage, sizeof storage, false);
    uint8_t work[SCANNER_PACKET_MAX];
    pos = 0;
    while (pos < size) {
        int n = static_cast<int>(size - pos < 64 ? size - pos : 64);
        if (byte_ring_write(ring, data + pos, n) == 0) byte_ring_drop(ring, byte_ring_count(ring));
        pos += static_cast<size_t>(n);
        StreamPacket p{};
        uint32_t dropped = 0;
        while (scanner_take_packet(ring, work, &p, &dropped)) check_name(p.name);
    }
    return 0;
}
