// Vertical fader with an image knob, a dB scale and a fill under the knob.
// Ladder mode: the value is a float on a ladder of display values and the
// travel is linear in ladder notches. Linear mode: an integer in a range.
#pragma once
#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>

inline constexpr int FADER_MODE_LADDER = 0;
inline constexpr int FADER_MODE_LINEAR = 1;
inline constexpr int FADER_MARK_COUNT = 10;

class Fader : public QWidget {
    Q_OBJECT
public:
    explicit Fader(QWidget* parent = nullptr);

    void set_knob(const char* path);
    void set_ladder(const float* ladder, int count);  // null: the default fader ladder
    void set_range(int min, int max);
    void set_value(float value);
    float value() const { return mode_ == FADER_MODE_LINEAR ? float(int_value_) : value_; }
    int int_value() const { return int_value_; }
    int mode() const { return mode_; }

    // Look; each re-runs the geometry.
    void set_font_px(int px);
    void set_show_labels(bool on);
    void set_centered(bool on);
    void set_tick_len(int len);
    void set_tick_gap(int gap);  // -1: automatic
    void set_label_gap(int gap);
    void set_x_offset(int dx);
    void set_padding(int top, int bottom);
    void set_glow(int radius, int opa);
    void set_show_fill(bool on);
    void set_colors(uint16_t track, uint16_t fill, uint16_t tick);
    // Background box: the fader's own white box, or none inside strips.
    void set_background(bool on);
    // Amber ring round the knob: the value is not acknowledged by the mixer yet.
    void set_unconfirmed(bool on);
    bool unconfirmed() const { return unconfirmed_; }

    // Geometry (widget coordinates) and conversions, for pages and tests.
    int per_mille() const;                // of the current value
    int per_mille_of(float value) const;  // ladder mode
    int knob_y() const;                   // y of the knob centre
    int y_of_per_mille(int pm) const;
    QRect knob_rect() const;
    // Scale labels are drawn: asked for, and room for them beside the knob.
    bool labels_drawn() const;
    int travel_top() const { return travel_top_; }
    int travel_bottom() const { return travel_bottom_; }
    QRect track_rect() const { return QRect(QPoint(track_x1_, track_y1_), QPoint(track_x2_, track_y2_)); }
    int tick_gap() const { return tick_gap_; }
    bool dragging() const { return dragging_; }
    static int mark_per_mille(int i);  // per mille of scale mark i on the default ladder

    QSize sizeHint() const override { return QSize(130, 130); }

signals:
    void valueChanged(float value);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void update_geometry();
    void paint_static(QPainter& p);
    float value_at_y(int y) const;
    bool default_ladder() const;

    const float* ladder_ = nullptr;
    int ladder_count_ = 0;
    int mode_ = FADER_MODE_LADDER;
    int range_min_ = 0, range_max_ = 100;
    QString knob_src_;
    QImage knob_;
    int knob_w_ = 0, knob_h_ = 0;
    int track_x1_ = 0, track_y1_ = 0, track_x2_ = 0, track_y2_ = 0;
    uint16_t track_color_ = 0x0000, fill_color_ = 0x57EF, tick_color_ = 0xB5B6;
    int track_width_ = 4, tick_len_ = 10, tick_gap_setting_ = -1, tick_gap_ = 4, label_gap_ = 4;
    int travel_top_ = 0, travel_bottom_ = 0;
    int glow_radius_ = 12, x_offset_ = 0;
    bool labels_fit_ = true;  // the labels leave the knob inside the widget
    bool dragging_ = false, show_labels_ = true, centered_ = false, show_fill_ = true;
    int glow_opa_ = 0;
    float value_ = 0.0f;
    int int_value_ = 0;
    QPoint last_point_{-1, -1};
    bool have_last_ = false;
    int pad_top_ = 16, pad_bottom_ = 16;
    int font_px_ = 20;
    bool background_ = true;
    bool unconfirmed_ = false;
    // Box, track, ticks and labels: drawn once per size and style, not per move.
    QImage static_;
    bool static_dirty_ = true;
};

Fader* fader_create(QWidget* parent);
void fader_set_knob(Fader* f, const char* path);
void fader_set_ladder(Fader* f, const float* ladder, int count);
void fader_set_range(Fader* f, int min, int max);
void fader_set_value(Fader* f, float value);
float fader_value(const Fader* f);
int fader_int_value(const Fader* f);
int fader_mode(const Fader* f);
