// Media player reports (FRAME_MEDIA_STATUS) decoded into the media callbacks, the
// watchdog that resets the state when reports stop, and the media commands
// (FRAME_MEDIA_COMMAND).
#pragma once
#include <cstdint>

struct MediaFolderNode;

inline constexpr int MEDIA_FRAME_BYTES = 17;     // every type-113 frame
inline constexpr int MEDIA_PAYLOAD_BYTES = 12;   // b3..b14
inline constexpr int MEDIA_STREAM_MAX = 10;      // stream bytes b5..b14
inline constexpr uint32_t MEDIA_WATCHDOG_MS = 4000;

// Play devices.
enum MediaDevice {
    MEDIA_DEV_NONE = 0,
    MEDIA_DEV_PLAYER = 2,
    MEDIA_DEV_RECORDER = 5,
    MEDIA_DEV_BLUETOOTH = 6,
    MEDIA_DEV_USB_AUDIO = 9,
    MEDIA_DEV_DIGITAL = 10,
};
// Play states.
enum MediaState { MEDIA_STATE_IDLE = 1, MEDIA_STATE_PLAYING = 2, MEDIA_STATE_RECORDING = 5 };

struct MediaStatus {
    int usb_state;
    bool disk_present;
    bool usb_audio_present;
    int play_device;
    int play_state;
    bool bt_connected;
    bool bt_playing;
    uint32_t last_report_ms;
};

// Thirteen slots, in this order; any may be null.
struct MediaCallbacks {
    void (*disk_plugged)();                                   // 0
    void (*disk_pulled)();                                    // 1
    void (*usb_audio_plugged)();                              // 2
    void (*usb_audio_pulled)();                               // 3
    void (*play_device)(int device);                          // 4
    void (*play_state)(int state);                            // 5
    void (*bt_state)(bool connected, bool playing);           // 6
    void (*progress)(int count, int current, int minutes, int seconds, int format,
                     bool repeat_one);                        // 7
    void (*position)(int seconds, int total_min, int total_sec, uint32_t id,
                     uint32_t extra);                         // 8
    void (*status)(const uint8_t* payload, int n);            // 9
    void (*file_found)(const MediaFolderNode* folder, const char* name, uint32_t id,
                       uint16_t item, bool first);            // 10
    void (*scan_done)(int count, int code);                   // 11
    void (*playing_file)(const char* name, uint32_t id, uint16_t item);  // 12
};

void media_set_callbacks(const MediaCallbacks& table);
const MediaCallbacks& media_callbacks();
// Back to the start state (all zero) with empty callbacks (tests, start-up).
void media_reset();
MediaStatus& media_status();

// One received frame of total length len (the dispatcher's type-113 frames).
void media_on_frame(const uint8_t* frame, int len);
void media_watchdog(uint32_t now);
// Marks "a report arrived now" (a scan start counts as one).
void media_note_report(uint32_t now);

// Queries for the pages.
bool media_disk_present();
int media_play_device();
int media_play_state();
bool media_bt_connected();
bool media_bt_playing();
int media_songs_found();
const char* media_device_name(int device);

// Commands.
enum MediaOpcode : uint8_t {
    MEDIA_OP_SELECT_PLAYER = 0xA8,
    MEDIA_OP_SELECT_RECORDER = 0xC8,
    MEDIA_OP_SELECT_BLUETOOTH = 0xC7,
    MEDIA_OP_SELECT_USB_AUDIO = 0xB5,
    MEDIA_OP_SELECT_DIGITAL_INPUT = 0xC3,
    MEDIA_OP_PLAY = 0xA0,
    MEDIA_OP_PAUSE = 0xA1,
    MEDIA_OP_PREVIOUS = 0xA4,
    MEDIA_OP_NEXT = 0xA6,
    MEDIA_OP_BT_PLAY_PAUSE = 0xA2,
    MEDIA_OP_REPEAT_MODE = 0xAA,
    MEDIA_OP_RECORD = 0xE0,
    MEDIA_OP_ARG_HIGH = 0xD1,
    MEDIA_OP_ARG_LOW = 0xD2,
    MEDIA_OP_ITEM_OP = 0xD0,
};
enum MediaItemOp { MEDIA_ITEM_PLAY = 1, MEDIA_ITEM_ENTER = 2, MEDIA_ITEM_TAKE_LIST = 5, MEDIA_ITEM_READ = 8 };

// A type-114 frame with the given 3-byte commands as payload.
void media_send(const uint8_t* bytes, int length);
// Encoders (return the byte count written to out).
int media_encode(uint8_t* out, uint16_t param, uint8_t opcode);
int media_encode_play_file(uint8_t* out, uint32_t id);     // 9 bytes
int media_encode_enter_folder(uint8_t* out, uint32_t id);  // 9 bytes
int media_encode_read_item(uint8_t* out, uint16_t item);   // 6 bytes
// User commands: sent at once and start the scanner's command hold.
void media_command(uint8_t opcode, uint16_t param = 0);
void media_play_file(uint32_t id);
void media_select_digital_input(int input);  // 0 optical, 2 coaxial
// Scanner requests: no command hold.
void media_enter_folder(uint32_t id);
void media_read_item(uint16_t item);

// Log lines with a level: "[ERROR]" 1, "[WARNING]" 2, "[INFO]" 3; printed
// when the level is at most run_settings().media_log_level.
void media_log(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Routes the dispatcher's type-113 frames and the data-center step here.
void media_hooks_install();
