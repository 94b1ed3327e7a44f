/*
 * Turns fixed-size report frames into a cached state plus callbacks, and builds the outgoing media
 * commands. Frames enter through media_on_frame, which passes stream bytes to the scanner, hands
 * positions straight to their callback, and compares status frames with g_status so that the
 * change callbacks run only on a difference. The query functions read the same cached state, and
 * media_watchdog clears it once reports stop. User commands leave through send_hold, which also
 * pauses the scanner; the folder and item requests use media_send directly. media_reset empties
 * the callback table too, so callbacks must be set after it.
 */
#include "media/media_status.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/clock.h"
#include "core/log.h"
#include "core/run_settings.h"
#include "media/scanner.h"
#include "protocol/link.h"
#include "protocol/link_hooks.h"

namespace {

// Each field is updated before its callback runs, so a callback that queries this module sees the
// new value.
MediaStatus g_status;
MediaCallbacks g_cb;

// Indexed by play device number, 0 to 10. media_device_name has that upper bound written out, so
// the two must change together.
constexpr const char* kDeviceNames[] = {"none",      "sd card",          "u-disk",
                                        "fm",        "linein",           "unknown",
                                        "bluetooth", "linein to u-disk", "linein to sd card",
                                        "usb audio", "spdif"};

// Big-endian. The bytes are widened before shifting because a top byte of 0x80 or more would not
// fit a signed int.
uint32_t get32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Derives two flags from one state byte: 2 means a disk, 4 means USB audio. A direct change from 2
// to 4 runs disk_pulled and then usb_audio_plugged; from 4 to 2, disk_plugged comes before
// usb_audio_pulled.
void usb_change(int b3) {
    MediaStatus& s = g_status;
    if (b3 == s.usb_state) return;
    s.usb_state = b3;
    if (!s.disk_present && b3 == 2) {
        media_log(3, "[INFO] u-disk plugged!\n");
        s.disk_present = true;
        if (g_cb.disk_plugged) g_cb.disk_plugged();
    } else if (s.disk_present && b3 != 2) {
        media_log(3, "[INFO] u-disk pulled!\n");
        s.disk_present = false;
        if (g_cb.disk_pulled) g_cb.disk_pulled();
    }
    if (!s.usb_audio_present && b3 == 4) {
        media_log(3, "[INFO] usb audio plugged!\n");
        s.usb_audio_present = true;
        if (g_cb.usb_audio_plugged) g_cb.usb_audio_plugged();
    } else if (s.usb_audio_present && b3 != 4) {
        media_log(3, "[INFO] usb audio pulled!\n");
        s.usb_audio_present = false;
        if (g_cb.usb_audio_pulled) g_cb.usb_audio_pulled();
    }
}

void status_report(const uint8_t* b) {
    MediaStatus& s = g_status;
    usb_change(b[3]);
    if (b[4] != s.play_device) {
        s.play_device = b[4];
        if (g_cb.play_device) g_cb.play_device(s.play_device);
    }
    // Bytes 13 and 14 carry the Bluetooth flags, zero meaning yes, only while the device is
    // Bluetooth. For the player and recorder they hold seconds and format, hence the device test
    // first.
    bool connected = b[4] == MEDIA_DEV_BLUETOOTH && b[13] == 0;
    bool playing = connected && b[14] == 0;
    if (connected != s.bt_connected || playing != s.bt_playing) {
        s.bt_connected = connected;
        s.bt_playing = playing;
        if (g_cb.bt_state) g_cb.bt_state(connected, playing);
    }
    if (b[5] != s.play_state) {
        s.play_state = b[5];
        if (g_cb.play_state) g_cb.play_state(s.play_state);
    }
    if ((s.play_device == MEDIA_DEV_PLAYER || s.play_device == MEDIA_DEV_RECORDER) && g_cb.progress) {
        // These counts are low byte first, unlike the words get32 reads: 0x2C, 0x01 gives 300.
        int count = b[8] | (b[9] << 8);
        int current = b[10] | (b[11] << 8);
        // Byte 14 is split into nibbles: 0x38 gives format 3 with repeat-one on.
        g_cb.progress(count, current, b[12], b[13], b[14] >> 4, (b[14] & 0x0F) == 8);
    }
    // Runs for every status frame, changed or not, and the pointer refers into the received frame
    // itself.
    if (g_cb.status) g_cb.status(b + 3, MEDIA_PAYLOAD_BYTES);
}

// The hold makes scanner_step return early until SCANNER_HOLD_MS has passed, so scan requests do
// not mix with a user command.
void send_hold(const uint8_t* bytes, int n) {
    media_send(bytes, n);
    scanner_hold(clock_ms());
}

void hook_status(const uint8_t* frame, int len) { media_on_frame(frame, len); }
void hook_step() { scanner_step(clock_ms()); }

}  // namespace

void media_set_callbacks(const MediaCallbacks& table) { g_cb = table; }
const MediaCallbacks& media_callbacks() { return g_cb; }
MediaStatus& media_status() { return g_status; }

void media_reset() {
    g_status = MediaStatus{};
    g_cb = MediaCallbacks{};
}

void media_on_frame(const uint8_t* f, int len) {
    // The exact length is what makes the fixed offsets below, up to byte 14, valid.
    if (len != MEDIA_FRAME_BYTES) return;
    // Any full-size frame feeds the watchdog, even one whose report type is ignored below.
    g_status.last_report_ms = clock_ms();
    uint8_t report = f[3];
    if (report == 0x82) {
        // The count byte comes from outside: never read past the frame's
        // ten stream bytes.
        int n = f[4] < MEDIA_STREAM_MAX ? f[4] : MEDIA_STREAM_MAX;
        scanner_feed(f + 5, n);
    } else if (report == 0x80) {
        if (g_cb.position) g_cb.position(f[4], f[5], f[6], get32(f + 7), get32(f + 11));
    } else if (report < 0x80) {
        // Below 0x80 this byte is no report type but the USB state, which status_report reads
        // again as b[3].
        status_report(f);
    }
}

void media_note_report(uint32_t now) { g_status.last_report_ms = now; }

// Once the state is cleared, further calls raise no callbacks until a report changes it again.
void media_watchdog(uint32_t now) {
    MediaStatus& s = g_status;
    // The unsigned difference stays right when the clock wraps: from 0xFFFFFF00 to 0x00000100 is
    // 512 ms.
    if (now - s.last_report_ms <= MEDIA_WATCHDOG_MS) return;
    if (s.play_state != MEDIA_STATE_IDLE) {
        s.play_state = MEDIA_STATE_IDLE;
        if (g_cb.play_state) g_cb.play_state(s.play_state);
    }
    if (s.play_device != MEDIA_DEV_NONE) {
        s.play_device = MEDIA_DEV_NONE;
        if (g_cb.play_device) g_cb.play_device(s.play_device);
    }
    if (s.bt_connected || s.bt_playing) {
        s.bt_connected = s.bt_playing = false;
        if (g_cb.bt_state) g_cb.bt_state(false, false);
    }
    // An else is enough here, as usb_change leaves at most one of the two flags set.
    if (s.disk_present) {
        s.disk_present = false;
        if (g_cb.disk_pulled) g_cb.disk_pulled();
    } else if (s.usb_audio_present) {
        s.usb_audio_present = false;
        if (g_cb.usb_audio_pulled) g_cb.usb_audio_pulled();
    }
    // Without this, a disk still plugged in when reports resume would look unchanged to
    // usb_change, and disk_plugged would not run again.
    s.usb_state = 0;
}

bool media_disk_present() { return g_status.disk_present; }
int media_play_device() { return g_status.play_device; }
int media_play_state() { return g_status.play_state; }
bool media_bt_connected() { return g_status.bt_connected; }
bool media_bt_playing() { return g_status.bt_playing; }
int media_songs_found() { return scanner().songs; }

const char* media_device_name(int device) {
    return device >= 0 && device <= 10 ? kDeviceNames[device] : "unknown";
}

void media_send(const uint8_t* bytes, int length) {
    uint8_t buf[FRAME_MAX];
    int n = frame_build(buf, sizeof buf, FRAME_MEDIA_COMMAND, bytes, length);
    // When frame_build yields no bytes, nothing is sent and the caller is not told.
    if (n > 0) link_send(buf, n);
}

// The parameter goes low byte first, then the opcode: 0x0102 with 0xA0 becomes 02 01 A0.
int media_encode(uint8_t* out, uint16_t param, uint8_t opcode) {
    out[0] = static_cast<uint8_t>(param);
    out[1] = static_cast<uint8_t>(param >> 8);
    out[2] = opcode;
    return 3;
}

namespace {
// A 32-bit id does not fit one parameter, so its halves go ahead of the operation that uses them.
// Playing id 0x00010002 gives 01 00 D1, 02 00 D2, 01 00 D0.
int encode_id_op(uint8_t* out, uint32_t id, uint16_t op) {
    int n = media_encode(out, static_cast<uint16_t>(id >> 16), MEDIA_OP_ARG_HIGH);
    n += media_encode(out + n, static_cast<uint16_t>(id), MEDIA_OP_ARG_LOW);
    return n + media_encode(out + n, op, MEDIA_OP_ITEM_OP);
}
}  // namespace

int media_encode_play_file(uint8_t* out, uint32_t id) { return encode_id_op(out, id, MEDIA_ITEM_PLAY); }
int media_encode_enter_folder(uint8_t* out, uint32_t id) { return encode_id_op(out, id, MEDIA_ITEM_ENTER); }
int media_encode_read_item(uint8_t* out, uint16_t item) {
    // The 16-bit item number travels in the high argument alone; no low argument is sent.
    int n = media_encode(out, item, MEDIA_OP_ARG_HIGH);
    return n + media_encode(out + n, MEDIA_ITEM_READ, MEDIA_OP_ITEM_OP);
}

void media_command(uint8_t opcode, uint16_t param) {
    uint8_t b[3];
    send_hold(b, media_encode(b, param, opcode));
}

void media_play_file(uint32_t id) {
    uint8_t b[9];
    send_hold(b, media_encode_play_file(b, id));
}

void media_select_digital_input(int input) {
    // The wire value is one above the input number: 0 is sent as 1 and 2 as 3.
    media_command(MEDIA_OP_SELECT_DIGITAL_INPUT, static_cast<uint16_t>(input + 1));
}

void media_enter_folder(uint32_t id) {
    uint8_t b[9];
    // Sent without a hold, since a hold would stop scanner_step from taking the answer to this
    // very request.
    media_send(b, media_encode_enter_folder(b, id));
}

void media_read_item(uint16_t item) {
    uint8_t b[6];
    media_send(b, media_encode_read_item(b, item));
}

void media_log(int level, const char* fmt, ...) {
    if (run_settings().media_log_level < level) return;
    // Longer messages are cut to 511 bytes.
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // The finished text goes through "%s" because it may contain file names with percent signs.
    log_printf("%s", buf);
}

void media_hooks_install() {
    link_hooks().media_status = hook_status;
    link_hooks().media_scanner_step = hook_step;
}
