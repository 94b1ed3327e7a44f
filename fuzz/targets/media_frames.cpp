// Type-113 frames of any length and content through the media decoder, the
// watchdog and the scanner step, with time moving between frames.
//
// Each frame is one length byte (low 5 bits: length 0..31; high 3 bits: time
// step of 0..7 x 700 ms, and 7 also starts a scan) followed by that many
// bytes, copied to an exact-size buffer so that reads past it are caught.
#include <vector>

#include "media_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace media_fuzz;
    install();
    reset_with_checks();
    size_t pos = 0;
    while (pos < size) {
        uint8_t head = data[pos++];
        int len = head & 0x1F;
        int step = head >> 5;
        if (step == 7) scanner_start();
        clock_advance_ms(static_cast<uint32_t>(step) * 700);
        if (static_cast<size_t>(len) > size - pos) len = static_cast<int>(size - pos);
        std::vector<uint8_t> frame(data + pos, data + pos + len);
        pos += static_cast<size_t>(len);
        media_on_frame(frame.empty() ? nullptr : frame.data(), len);
        for (int i = 0; i < 3; ++i) {
            scanner_step(clock_ms());
            clock_advance_ms(1);
            check_scanner();
        }
        const MediaStatus& st = media_status();
        if (st.disk_present && st.usb_audio_present) fail("disk and USB audio at once");
    }
    scanner_stop(SCAN_STOPPED);
    check_scanner();
    return 0;
}
