// Narrow strip: name, optional ENTER and OFF buttons, MUTE, SOLO, a fader
// and an optional dB label. Elements: ENTER 1, OFF 2, MUTE 3, SOLO 4, fader 5.
#pragma once
#include <QString>

#include "widgets/strip_base.h"

class Button;
class Fader;
class QVBoxLayout;

// These numbers identify the part in emit_element(), and make_button() also picks checkability and
// minimum height by them.
inline constexpr int MINI_STRIP_ENTER = 1;
inline constexpr int MINI_STRIP_OFF = 2;
inline constexpr int MINI_STRIP_MUTE = 3;
inline constexpr int MINI_STRIP_SOLO = 4;
inline constexpr int MINI_STRIP_FADER = 5;

// The name, MUTE, SOLO and the fader exist from construction on; the other parts are null until
// added.
class MiniStrip : public StripBase {
    Q_OBJECT
public:
    explicit MiniStrip(QWidget* parent = nullptr);

    // Repeating an add call has no effect, and there is no call that takes a part out again.
    void add_enter();
    void add_off();
    void add_db_label();
    void set_name(const QString& text);
    // Ignored while there is no OFF button.
    void set_off(bool on);
    void set_mute(bool on);
    void set_solo(bool on);
    void set_level(double db);
    void set_font_px(int px);

    ValueLabel* name_label() const { return name_; }
    // Null before add_enter(), so callers must check it; the same goes for off_button() and
    // db_label().
    Button* enter_button() const { return enter_; }
    Button* off_button() const { return off_; }
    Button* mute_button() const { return mute_; }
    Button* solo_button() const { return solo_; }
    Fader* fader() const { return fader_; }
    ValueLabel* db_label() const { return db_; }

private:
    // A negative index appends to the column; otherwise it is the position in it, with the name at
    // 0.
    Button* make_button(const char* text, int variant, int element, int index);

    // The layout and widgets are Qt children of the strip, which deletes them; these pointers only
    // refer to them.
    QVBoxLayout* column_;
    ValueLabel* name_;
    Button* enter_ = nullptr;
    Button* off_ = nullptr;
    Button* mute_;
    Button* solo_;
    Fader* fader_;
    ValueLabel* db_ = nullptr;
    int font_px_ = 16;
};

MiniStrip* mini_strip_create(QWidget* parent);
void mini_strip_add_enter(MiniStrip* s);
void mini_strip_add_off(MiniStrip* s);
void mini_strip_add_db_label(MiniStrip* s);
void mini_strip_set_name(MiniStrip* s, const char* text);
void mini_strip_set_name_fmt(MiniStrip* s, const char* format, ...);
void mini_strip_set_off(MiniStrip* s, bool on);
void mini_strip_set_mute(MiniStrip* s, bool on);
void mini_strip_set_solo(MiniStrip* s, bool on);
void mini_strip_set_level(MiniStrip* s, double db);
