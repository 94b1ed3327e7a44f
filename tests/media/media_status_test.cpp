/*
 * Feeds hand-built status frames into the media status code and compares the callbacks, stored
 * state and outgoing command bytes with exact expectations. The first payload byte selects the
 * path: small values carry the USB state with device, play state and progress, while 0x80 is a
 * position report and 0x82 passes bytes on to the scanner's ring. Stored state decides what is
 * reported, since most callbacks fire only on a change, so tests clear the record after bringing
 * the state to its starting point. The watchdog tests move the manual clock and call the watchdog
 * themselves.
 */
#include "media_fixture.h"

namespace {

class MediaStatusTest : public MediaTest {};

void feed(const Bytes& f) { media_on_frame(f.data(), static_cast<int>(f.size())); }

// A valid frame is 17 bytes: 3 in front, 12 of payload and 2 behind. One byte less or more must be
// dropped before anything is stored. The clock moves on 300 ms first, because otherwise a wrongly
// accepted frame would store the same report time and go unnoticed.
TEST_F(MediaStatusTest, FramesOfOtherLengthsChangeNothing) {
    Bytes f = status_frame({2, 2, 2});
    uint32_t before = media_status().last_report_ms;
    clock_advance_ms(300);
    for (int len : {16, 18}) {
        Bytes g = f;
        g.resize(static_cast<size_t>(len));
        media_on_frame(g.data(), len);
    }
    EXPECT_TRUE(rec().calls.empty());
    EXPECT_EQ(media_status().last_report_ms, before);
    feed(f);
    EXPECT_EQ(media_status().last_report_ms, clock_ms());
}

// Going from USB state 4 to 2 changes disk and USB audio in a single report, which makes the
// callback order visible: the arrival of the disk is told before the loss of the audio device.
TEST_F(MediaStatusTest, DiskIsCheckedBeforeUsbAudio) {
    feed(status_frame({4, 9, 1}));
    rec().calls.clear();
    feed(status_frame({2, 9, 1}));
    ASSERT_GE(rec().calls.size(), 2u);
    EXPECT_EQ(rec().calls[0], "plugged");
    EXPECT_EQ(rec().calls[1], "audio-");
    EXPECT_TRUE(media_disk_present());
    EXPECT_FALSE(media_status().usb_audio_present);
}

// The USB state, device and play state are told only when they differ from the stored ones, so the
// second and third copies produce just the two callbacks that every such report makes.
TEST_F(MediaStatusTest, SlotsInOrderAndRepeatedReportOnlyProgressAndStatus) {
    // count 300 = 2C 01, current 7, 3:59, FLAC with repeat one
    Bytes f = status_frame({2, 2, 2, 0, 0, 0x2C, 0x01, 7, 0, 3, 59, 0x58});
    feed(f);
    std::vector<std::string> first = {"plugged", "device 2", "state 2", "progress 300 7 3:59 f5 r1", "status 12"};
    EXPECT_EQ(rec().calls, first);
    rec().calls.clear();
    feed(f);
    feed(f);
    std::vector<std::string> again = {"progress 300 7 3:59 f5 r1", "status 12", "progress 300 7 3:59 f5 r1",
                                      "status 12"};
    EXPECT_EQ(rec().calls, again);
}

// Each case changes the device and so causes other callbacks too; the search therefore looks only
// for entries that start with "progress".
TEST_F(MediaStatusTest, ProgressOnlyForPlayerAndRecorder) {
    struct Case {
        int device;
        bool progress;
    } cases[] = {{2, true}, {5, true}, {6, false}, {9, false}, {10, false}, {0, false}};
    for (const Case& c : cases) {
        rec().calls.clear();
        feed(status_frame({0, static_cast<uint8_t>(c.device), 1, 0, 0, 1, 0, 1, 0, 0, 1, 0x10}));
        bool any = false;
        for (const auto& s : rec().calls) any |= s.rfind("progress", 0) == 0;
        EXPECT_EQ(any, c.progress) << c.device;
    }
}

TEST_F(MediaStatusTest, BluetoothStateFromLastBytes) {
    struct Case {
        // Named after offsets in the whole frame: with 3 bytes in front of the payload, these are
        // payload bytes 10 and 11. Zero means yes in both. With b13 at 1 the result is "bt 00"
        // although b14 is 0, so a lost connection also ends playing.
        uint8_t b13, b14;
        const char* call;
    } cases[] = {{0, 0, "bt 11"}, {0, 1, "bt 10"}, {1, 0, "bt 00"}};
    for (const Case& c : cases) {
        media_reset();
        media_set_callbacks(recording_callbacks());
        bool off = c.b13 != 0;  // start from the other state so that each is a change
        media_status().bt_connected = off;
        media_status().bt_playing = off;
        rec().calls.clear();
        feed(status_frame({0, 6, 1, 0, 0, 0, 0, 0, 0, 0, c.b13, c.b14}));
        bool seen = false;
        for (const auto& s : rec().calls) seen |= s == c.call;
        EXPECT_TRUE(seen) << c.call;
    }
    // The Bluetooth bytes mean nothing for another device.
    media_reset();
    media_set_callbacks(recording_callbacks());
    // Both bytes are zero, which for device 6 would mean connected and playing.
    feed(status_frame({0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(media_bt_connected());
}

// The two 32-bit values arrive high byte first: 00 01 23 45 is 74565 and DE AD BE EF is
// 3735928559. The single recorded call also shows that a position report does not trigger the
// status callback.
TEST_F(MediaStatusTest, PositionReportBigEndianValues) {
    feed(status_frame({0x80, 58, 4, 12, 0x00, 0x01, 0x23, 0x45, 0xDE, 0xAD, 0xBE, 0xEF}));
    ASSERT_EQ(rec().calls.size(), 1u);
    EXPECT_EQ(rec().calls[0], "position 58 4:12 id74565 x3735928559");
    rec().calls.clear();
    feed(status_frame({0x81, 1, 2, 3}));
    feed(status_frame({0xFF}));
    EXPECT_TRUE(rec().calls.empty());
}

// Two of the 12 payload bytes are taken by the kind and the count, which leaves room for 10. A
// larger count must be cut to that, or bytes behind the payload would be read. All ten bytes are
// filled in each case, so count 3 proves that the count is obeyed.
TEST_F(MediaStatusTest, StreamCountLimitedToTheFrame) {
    struct Case {
        uint8_t count;
        int fed;
    } cases[] = {{0, 0}, {3, 3}, {10, 10}, {11, 10}, {255, 10}};
    for (const Case& c : cases) {
        scanner_reset();
        std::vector<uint8_t> p = {0x82, c.count};
        for (int i = 0; i < 10; ++i) p.push_back(static_cast<uint8_t>(0x30 + i));
        feed(status_frame(p));
        EXPECT_EQ(byte_ring_count(scanner().ring), c.fed) << int(c.count);
    }
}

TEST_F(MediaStatusTest, WatchdogFiresOnceAfterFourSeconds) {
    feed(status_frame({2, 2, 2, 0, 0, 1, 0, 1, 0, 0, 0, 0x10}));
    feed(status_frame({2, 6, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}));  // Bluetooth connected, playing
    rec().calls.clear();
    // Silence of exactly the limit is still accepted; the watchdog acts one millisecond later.
    clock_advance_ms(MEDIA_WATCHDOG_MS);
    media_watchdog(clock_ms());
    EXPECT_TRUE(rec().calls.empty());
    clock_advance_ms(1);
    media_watchdog(clock_ms());
    std::vector<std::string> want = {"state 1", "device 0", "bt 00", "pulled"};
    EXPECT_EQ(rec().calls, want);
    EXPECT_EQ(media_status().usb_state, 0);
    rec().calls.clear();
    // Five more seconds exceed the limit again, yet nothing is repeated, because the first firing
    // already cleared the state.
    for (int i = 0; i < 5; ++i) {
        clock_advance_ms(1000);
        media_watchdog(clock_ms());
    }
    EXPECT_TRUE(rec().calls.empty());
    // Reports resume: the disk is seen again.
    feed(status_frame({2, 2, 1}));
    EXPECT_EQ(rec().calls.front(), "plugged");
}

// The play state was already 1, the value the watchdog sets, so no "state" callback is expected
// here, unlike in the test above.
TEST_F(MediaStatusTest, WatchdogTakesUsbAudioWhenNoDisk) {
    feed(status_frame({4, 9, 1}));
    rec().calls.clear();
    clock_advance_ms(MEDIA_WATCHDOG_MS + 1);
    media_watchdog(clock_ms());
    std::vector<std::string> want = {"device 0", "audio-"};
    EXPECT_EQ(rec().calls, want);
}

// A number goes out as 16-bit halves, low byte first, each followed by its operation byte. File
// 74565 is 0x00012345: 01 00 D1 for the high half, then 45 23 D2 for the low half, and 01 00 D0
// ends the command. Digital inputs are counted from 0 by the caller and from 1 in the frame, so
// input 2 is sent as 3.
TEST_F(MediaStatusTest, CommandBytes) {
    media_play_file(74565);
    ASSERT_EQ(rec().sent.size(), 1u);
    EXPECT_EQ(rec().sent[0], (Bytes{0x01, 0x00, 0xD1, 0x45, 0x23, 0xD2, 0x01, 0x00, 0xD0}));
    struct Case {
        void (*send)();
        Bytes bytes;
        // Whether sending must make the scanner hold off. Entering a folder and reading an item
        // must not, since the scan itself depends on the answers to them.
        bool hold;
    } cases[] = {
        {[] { media_command(MEDIA_OP_SELECT_PLAYER); }, {0, 0, 0xA8}, true},
        {[] { media_command(MEDIA_OP_SELECT_RECORDER); }, {0, 0, 0xC8}, true},
        {[] { media_command(MEDIA_OP_SELECT_BLUETOOTH); }, {0, 0, 0xC7}, true},
        {[] { media_command(MEDIA_OP_SELECT_USB_AUDIO); }, {0, 0, 0xB5}, true},
        {[] { media_select_digital_input(2); }, {3, 0, 0xC3}, true},
        {[] { media_select_digital_input(0); }, {1, 0, 0xC3}, true},
        {[] { media_command(MEDIA_OP_PLAY); }, {0, 0, 0xA0}, true},
        {[] { media_command(MEDIA_OP_PAUSE); }, {0, 0, 0xA1}, true},
        {[] { media_command(MEDIA_OP_PREVIOUS); }, {0, 0, 0xA4}, true},
        {[] { media_command(MEDIA_OP_NEXT); }, {0, 0, 0xA6}, true},
        {[] { media_command(MEDIA_OP_BT_PLAY_PAUSE); }, {0, 0, 0xA2}, true},
        {[] { media_command(MEDIA_OP_REPEAT_MODE); }, {0, 0, 0xAA}, true},
        {[] { media_command(MEDIA_OP_RECORD); }, {0, 0, 0xE0}, true},
        {[] { media_command(MEDIA_OP_ITEM_OP, MEDIA_ITEM_TAKE_LIST); }, {5, 0, 0xD0}, true},
        {[] { media_enter_folder(0x12345678); }, {0x34, 0x12, 0xD1, 0x78, 0x56, 0xD2, 2, 0, 0xD0}, false},
        {[] { media_read_item(0x0102); }, {0x02, 0x01, 0xD1, 8, 0, 0xD0}, false},
    };
    for (const Case& c : cases) {
        rec().sent.clear();
        // Cleared for each case, or the hold left by an earlier command would hide one that fails
        // to set it.
        scanner().hold = false;
        c.send();
        ASSERT_EQ(rec().sent.size(), 1u);
        EXPECT_EQ(rec().sent[0], c.bytes);
        EXPECT_EQ(scanner().hold, c.hold);
    }
}

// A message passes when its own level is not above the setting: setting 2 lets warnings (2) and
// errors (1) through but not info (3), and 0 silences all three.
TEST_F(MediaStatusTest, LogLevels) {
    struct Case {
        int level;
        bool info, warning, error;
    } cases[] = {{0, false, false, false}, {1, false, false, true}, {2, false, true, true}, {3, true, true, true}};
    for (const Case& c : cases) {
        rec().log.clear();
        run_settings().media_log_level = c.level;
        media_log(3, "[INFO] i\n");
        media_log(2, "[WARNING] w\n");
        media_log(1, "[ERROR] e\n");
        EXPECT_EQ(rec().log.find("[INFO]") != std::string::npos, c.info);
        EXPECT_EQ(rec().log.find("[WARNING]") != std::string::npos, c.warning);
        EXPECT_EQ(rec().log.find("[ERROR]") != std::string::npos, c.error);
    }
}

// 11 lies just past the highest number named here and yields a printable text.
TEST_F(MediaStatusTest, DeviceNames) {
    EXPECT_STREQ(media_device_name(2), "u-disk");
    EXPECT_STREQ(media_device_name(10), "spdif");
    EXPECT_STREQ(media_device_name(11), "unknown");
    EXPECT_STREQ(media_device_name(0), "none");
}

}  // namespace
