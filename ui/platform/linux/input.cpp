/*
 * Translates Qt key codes and wheel angles into the GUI's key state and encoder steps. Key events
 * overwrite a single keypad slot, so it holds just the latest key. Wheel events pass through the
 * shared encoder state, which carries fractions of a notch between events, and whole steps go
 * straight to the installed sink.
 */
#include "input.h"

#include <Qt>

namespace {
KeypadState g_keypad;
EncoderState g_encoder;
EncoderSink g_sink = nullptr;

constexpr struct {
    int qt;
    int code;
} kKeyTable[] = {
    {Qt::Key_Backspace, KEY_BACKSPACE}, {Qt::Key_Escape, KEY_ESC},
    {Qt::Key_Return, KEY_ENTER},        {Qt::Key_Enter, KEY_ENTER},
    {Qt::Key_PageUp, KEY_PREV},         {Qt::Key_PageDown, KEY_NEXT},
    {Qt::Key_End, KEY_END},             {Qt::Key_Home, KEY_HOME},
    {Qt::Key_Left, KEY_LEFT},           {Qt::Key_Up, KEY_UP},
    {Qt::Key_Right, KEY_RIGHT},         {Qt::Key_Down, KEY_DOWN},
    {Qt::Key_Delete, KEY_DEL},
};
}  // namespace

int input_key_code(int qt_key) {
    for (auto& k : kKeyTable)
        if (k.qt == qt_key) return k.code;
    if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) return qt_key - Qt::Key_A + 'a';
    return qt_key;
}

void encoder_wheel(EncoderState& s, int angle_delta) {
    s.partial += angle_delta;
    // With partial 0 and a delta of -200, notches is -1, partial keeps -80 and steps grows by 1.
    int notches = s.partial / 120;  // truncates toward zero, keeps the sign of the rest
    s.partial -= notches * 120;
    s.steps -= notches;
}

int encoder_read(EncoderState& s) {
    int n = s.steps;
    s.steps = 0;
    return n;
}

KeypadState& input_keypad() { return g_keypad; }
EncoderState& input_encoder() { return g_encoder; }

void input_key(int qt_key, bool pressed) {
    g_keypad.key = input_key_code(qt_key);
    g_keypad.pressed = pressed;
}

void input_set_encoder_sink(EncoderSink sink) { g_sink = sink; }

void input_wheel(int angle_delta) {
    encoder_wheel(g_encoder, angle_delta);
    int steps = encoder_read(g_encoder);
    // The steps were already taken above, so turns made without a sink are dropped, not delivered
    // later.
    if (!g_sink) return;
    // A step towards the user arrives as the right key, which turns encoder 0 back.
    int d = steps > 0 ? -1 : 1;
    for (int i = 0; i < (steps > 0 ? steps : -steps); ++i) g_sink(0, d);
}
