// Pointer, keypad and encoder input: key table and the wheel as encoder 0.
#pragma once
#include <cstdint>

// Key codes of the GUI's key table.
enum KeyCode : int {
    KEY_UP = 17, KEY_DOWN = 18, KEY_RIGHT = 19, KEY_LEFT = 20, KEY_ESC = 27,
    KEY_DEL = 127, KEY_BACKSPACE = 8, KEY_ENTER = 10, KEY_NEXT = 9, KEY_PREV = 11,
    KEY_HOME = 2, KEY_END = 3,
};

// A Qt key (Qt::Key) to the key table's code; letters A..Z become a..z;
// every other code passes unchanged.
int input_key_code(int qt_key);

struct KeypadState {
    int key = 0;
    bool pressed = false;
};

// Wheel steps accumulate (+1 per notch towards the user) until read.
struct EncoderState {
    bool pressed = false;  // middle button
    int steps = 0;
    int partial = 0;       // eighths of a degree not yet a full notch
};
void encoder_wheel(EncoderState& s, int angle_delta);  // 120 per notch, > 0 away from the user
int encoder_read(EncoderState& s);                      // steps since the last read; resets

// The driver's own input state.
KeypadState& input_keypad();
EncoderState& input_encoder();
void input_key(int qt_key, bool pressed);
// Accumulates a wheel turn and delivers it as encoder 0: each step away from
// the user turns encoder 0 by +1, towards the user by -1.
void input_wheel(int angle_delta);

using EncoderSink = void (*)(int encoder, int delta);
void input_set_encoder_sink(EncoderSink sink);
