// Strip of the channel page: meters and a fader on the left; name, gain box
// with gate/compressor indicators, 48V/M/S, EQ thumbnail, pan and dB label on
// the right. Elements: name 1, M 2, S 3, 48V 4, fader 5.
#pragma once
#include <QString>

#include "widgets/strip_base.h"

class Button;
class EqCurve;
class Fader;
class LevelMeter;
class PanIndicator;

inline constexpr int CHANNEL_STRIP_NAME = 1;
inline constexpr int CHANNEL_STRIP_MUTE = 2;
inline constexpr int CHANNEL_STRIP_MAIN = 3;
inline constexpr int CHANNEL_STRIP_PHANTOM = 4;
inline constexpr int CHANNEL_STRIP_FADER = 5;

// "GAIN" box with the "G" (gate) and "C" (compressor) indicators.
class GainBox : public QWidget {
    Q_OBJECT
public:
    explicit GainBox(QWidget* parent = nullptr);
    void set_text(const QString& t);
    const QString& text() const { return text_; }
    void set_gate(bool on);
    void set_comp(bool on);
    bool gate() const { return gate_; }
    bool comp() const { return comp_; }
    // Off: the gain text and the "G" indicator are left out, "C" stays
    // (the digital input has no preamp and no gate).
    void set_gain_shown(bool on);
    bool gain_shown() const { return gain_shown_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_ = QStringLiteral("GAIN\n-119.9dB");
    bool gate_ = false, comp_ = false;
    bool gain_shown_ = true;
};

class ChannelStrip : public StripBase {
    Q_OBJECT
public:
    explicit ChannelStrip(QWidget* parent = nullptr);

    void set_name(const QString& text);
    void set_gain(double db);
    void set_gate(bool on) { gain_->set_gate(on); }
    void set_comp(bool on) { gain_->set_comp(on); }
    void set_phantom(bool on);
    void set_mute(bool on);
    void set_main(bool on);
    void set_pan(int v);
    void set_level(double db);
    void show_second_meter(bool on);
    // The digital input: "M" and "S" sit in the gain box (it has no gain
    // text and no gate), or back in the button row.
    void set_buttons_in_gain_box(bool on);
    bool buttons_in_gain_box() const { return buttons_in_gain_; }

    Button* name_button() const { return name_; }
    Button* phantom_button() const { return phantom_; }
    Button* mute_button() const { return mute_; }
    Button* main_button() const { return main_; }
    GainBox* gain_box() const { return gain_; }
    Fader* fader() const { return fader_; }
    LevelMeter* meter(int i) const { return i == 0 ? meter1_ : meter2_; }
    EqCurve* eq_curve() const { return eq_; }
    PanIndicator* pan() const { return pan_; }
    ValueLabel* db_label() const { return db_; }

private:
    Button* name_;
    GainBox* gain_;
    class QHBoxLayout* buttons_ = nullptr;
    class QHBoxLayout* gain_buttons_ = nullptr;
    bool buttons_in_gain_ = false;
    Button* phantom_;
    Button* mute_;
    Button* main_;
    Fader* fader_;
    LevelMeter* meter1_;
    LevelMeter* meter2_;
    EqCurve* eq_;
    PanIndicator* pan_;
    ValueLabel* db_;
};

ChannelStrip* channel_strip_create(QWidget* parent);
void channel_strip_set_name(ChannelStrip* s, const char* text);
void channel_strip_set_gain(ChannelStrip* s, double db);
void channel_strip_set_gate(ChannelStrip* s, bool on);
void channel_strip_set_comp(ChannelStrip* s, bool on);
void channel_strip_set_phantom(ChannelStrip* s, bool on);
void channel_strip_set_mute(ChannelStrip* s, bool on);
void channel_strip_set_main(ChannelStrip* s, bool on);
void channel_strip_set_pan(ChannelStrip* s, int v);
void channel_strip_set_level(ChannelStrip* s, double db);
void channel_strip_show_second_meter(ChannelStrip* s, bool on);
LevelMeter* channel_strip_meter(ChannelStrip* s, int i);
EqCurve* channel_strip_eq(ChannelStrip* s);
