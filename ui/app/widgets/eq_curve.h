// Equaliser curve: summed response of a high-pass, a low-pass and bell bands
// over a log frequency grid (14 Hz .. 24 kHz) and a linear gain grid, with
// draggable band handles and optional spectrum bars behind the curve.
#pragma once
#include <QImage>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "widgets/eq_response.h"

// Declares a widget that owns at most one high-pass band, at most one low-pass band and a list of
// bells, and shows their summed response. Each band carries its settings and its own response, one
// value per plot column, and the curve keeps the columns, the sum and the pixel layout they share.
// A changed setting goes through band_changed, which leaves the work to a later run_update, so
// several changes in a row cost one recalculation. Layout has to come before any response, because
// the plot width decides how many columns there are. The free functions at the end offer the same
// operations as plain calls on a pointer.
class EqCurve;

// The numbers matter: eq_pass_response compares kind with the literals 0 and 1 to decide when a
// pass filter is off, so renumbering these must be done there too.
inline constexpr int EQ_BAND_HIGH_PASS = 0;
inline constexpr int EQ_BAND_LOW_PASS = 1;
inline constexpr int EQ_BAND_BELL = 2;
// Sizes the frequency, rectangle and level arrays of the curve, so valid bar indices run from 0 to
// 31.
inline constexpr int EQ_SPECTRUM_BARS = 32;
inline constexpr int EQ_UPDATE_MS = 100;

struct EqScaleMark {
    double value;    // Hz (x) or dB (y)
    // Room for seven characters and the terminating zero.
    char label[8];   // empty: no label
    int32_t pixel;   // computed by the layout
};

struct EqBand {
    uint16_t id = 0;  // bells count from 1; high-pass 0, low-pass 1
    uint16_t one = 1;
    // Back pointer without ownership. The curve holds its bands through unique_ptr, so a band
    // never outlives the curve that holds it.
    EqCurve* owner = nullptr;
    int kind = EQ_BAND_BELL;
    // Hz, dB and a plain ratio. eq_bell_response divides by q, so q must not become zero.
    double freq = 1000, gain = 0, q = 1;
    int shape = 0;  // peaking
    // The parity selects the table side: even codes are high-pass, odd ones low-pass. The initial
    // 0 has no row in the table, so eq_pass_response returns false for it while the filter is
    // within its working range.
    int code = 0;   // pass filter code
    // Must hold at least as many entries as there are columns before a response is computed, since
    // the response functions write one value per column and check no size.
    std::vector<int16_t> response;  // hundredths of a dB per plot column
    int32_t freq_r = 0, gain_r = 0, q_r = 0;
    // Starts true so that a new band gets its response computed at the first update.
    bool dirty = true;
};

using EqChangeCb = void (*)(EqCurve* curve, EqBand* band, void* user);

class EqCurve : public QWidget {
    Q_OBJECT
public:
    EqCurve(QWidget* parent, const EqScaleMark* x_marks, int x_count, const EqScaleMark* y_marks, int y_count);
    ~EqCurve() override;

    int add_high_pass(double freq, int code);
    int add_low_pass(double freq, int code);
    EqBand* add_bell(double freq, double gain, double q);
    void add_default_bells(int n);
    void reset_bells(int n);
    // Null as long as no such band has been added. The curve keeps ownership, so callers must not
    // delete the result.
    EqBand* high_pass() const { return hp_.get(); }
    EqBand* low_pass() const { return lp_.get(); }
    EqBand* bell(int i) const;
    int bell_count() const { return static_cast<int>(bells_.size()); }

    void set_change_cb(EqChangeCb cb, void* user) { cb_ = cb; cb_user_ = user; }
    void set_hide_scale(bool on);
    void set_solid_grid(bool on);
    void set_color(uint16_t c);
    void set_line(bool on);
    void set_fill_opa(int opa);
    void set_spectrum(bool on);
    void set_spectrum_levels(const int32_t* levels, int n);
    // Only stores the colour and asks for no repaint, unlike set_background; it shows at the next
    // paint.
    void set_spectrum_color(uint16_t c) { spectrum_color_ = c; }
    uint16_t spectrum_color() const { return spectrum_color_; }
    void set_background(uint16_t c) { background_ = c; update(); }
    void set_font_px(int px);

    // Called by band setters: starts the deferred update once.
    void band_changed();
    // The 100 ms update: recomputes dirty bands and the sum, repaints.
    void run_update();
    bool update_pending() const { return pending_; }

    // Layout and results, for pages and tests.
    QRect plot_rect() const { return QRect(plot_x_, plot_y_, plot_w_, plot_h_); }
    int zero_line() const { return zero_line_; }
    const std::vector<EqColumn>& columns() const { return columns_; }
    const std::vector<int16_t>& sum_heights() const { return sum_; }
    // Points into the vector of the curve, so use it together with x_mark_count and don't keep it
    // across a change of the marks.
    const EqScaleMark* x_marks() const { return x_marks_.data(); }
    const EqScaleMark* y_marks() const { return y_marks_.data(); }
    int x_mark_count() const { return static_cast<int>(x_marks_.size()); }
    int y_mark_count() const { return static_cast<int>(y_marks_.size()); }
    // The index is not checked; it must be from 0 to EQ_SPECTRUM_BARS - 1.
    QRect spectrum_bar(int i) const { return bars_[i]; }
    EqBand* pressed_band() const { return pressed_band_; }
    QPoint handle_center(const EqBand* b) const;
    int x_of_freq(double f) const;
    int y_of_gain(double g) const;
    int label_height() const { return label_h_; }
    // Text of the info box of a band.
    static QString info_text(const EqBand* b);

    QSize sizeHint() const override { return QSize(304, 140); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void layout();
    void layout_bars();
    void recompute(bool all);
    void compute_band(EqBand* b);
    void draw_grid(QPainter& p);
    void draw_labels(QPainter& p);
    void draw_handles(QPainter& p);
    void draw_info(QPainter& p);
    QImage render_curve(const std::vector<int16_t>& heights, uint16_t colour, int opa) const;
    std::vector<int16_t> band_heights(const EqBand* b) const;
    std::unique_ptr<EqBand> make_band(int kind);

    EqChangeCb cb_ = nullptr;
    void* cb_user_ = nullptr;
    uint16_t band_counter_ = 0;
    bool hide_scale_ = false, solid_grid_ = false, outline_ = true, fill_ = true;
    int opa_ = 102;
    uint16_t color_;
    int margin_l_ = 2, margin_t_ = 2, margin_r_ = 2, margin_b_ = 2;
    int label_w_ = 0, label_h_ = 0, label_gap_ = 4;
    int plot_x_ = 0, plot_y_ = 0, plot_w_ = 0, plot_h_ = 0;
    int zero_line_ = 0;
    // The handle limits lie just inside the switch-off points of eq_pass_response, which treats a
    // high-pass at 19.6 Hz or below and a low-pass at 20001 Hz or above as flat. A pass filter at
    // 19.7 or 20000 Hz therefore still filters.
    double f_min_ = 14.0, f_max_ = 24000.0, handle_min_ = 19.7, handle_max_ = 20000.0;
    // Equal limits on both sides put 0 dB at half height: with a plot 120 pixels high,
    // eq_height_of turns 0 dB into 60 and +6 dB into 90.
    double gain_min_ = -12, gain_max_ = 12;
    std::vector<EqColumn> columns_;
    // Own copies of the marks, because the constructor receives const tables while the layout has
    // to write pixel.
    std::vector<EqScaleMark> x_marks_, y_marks_;
    std::unique_ptr<EqBand> hp_, lp_;
    // Pointers instead of plain values keep the address of a bell stable when the vector grows, so
    // an EqBand pointer handed out earlier stays valid when more bells are added.
    std::vector<std::unique_ptr<EqBand>> bells_;
    std::vector<int16_t> sum_;
    bool pending_ = false;
    QTimer timer_;
    // Refers to a band owned by hp_, lp_ or bells_. It must be cleared before that band is
    // destroyed.
    EqBand* pressed_band_ = nullptr;
    bool pressed_ = false;
    float spectrum_freqs_[EQ_SPECTRUM_BARS];
    QRect bars_[EQ_SPECTRUM_BARS];
    int32_t levels_[EQ_SPECTRUM_BARS] = {};
    uint16_t spectrum_color_ = 0x041F;
    bool spectrum_on_ = false, gradient_ = false;
    uint16_t background_ = 0x0000;
    int font_px_ = 14;
    QImage curve_cache_;  // summed curve, rebuilt after a change
    bool curve_dirty_ = true;
};

EqCurve* eq_curve_create(QWidget* parent, const EqScaleMark* x_marks, int x_count, const EqScaleMark* y_marks,
                         int y_count);
int eq_curve_add_high_pass(EqCurve* c, double freq, int code);
int eq_curve_add_low_pass(EqCurve* c, double freq, int code);
EqBand* eq_curve_add_bell(EqCurve* c, double freq, double gain, double q);
void eq_curve_add_default_bells(EqCurve* c, int n);
void eq_curve_reset_bells(EqCurve* c, int n);
EqBand* eq_curve_get_high_pass(EqCurve* c);
EqBand* eq_curve_get_low_pass(EqCurve* c);
EqBand* eq_curve_get_bell(EqCurve* c, int i);
int eq_curve_bell_count(EqCurve* c);
void eq_curve_set_change_cb(EqCurve* c, EqChangeCb cb, void* user);
void eq_curve_set_hide_scale(EqCurve* c, bool on);
void eq_curve_set_solid_grid(EqCurve* c, bool on);
void eq_curve_set_color(EqCurve* c, uint16_t colour);
void eq_curve_set_line(EqCurve* c, bool on);
void eq_curve_set_fill_opa(EqCurve* c, int opa);
void eq_curve_set_spectrum(EqCurve* c, bool on);
void eq_curve_set_spectrum_levels(EqCurve* c, const int32_t* levels, int n);
void eq_curve_set_spectrum_color(EqCurve* c, uint16_t colour);

// The band setters get no curve argument; owner is the link from a band to the curve that has to
// be told about the change.
void eq_band_set_freq(EqBand* b, double hz);
void eq_band_set_gain(EqBand* b, double db);
void eq_band_set_q(EqBand* b, double q);
void eq_band_set_filter(EqBand* b, int code);
double eq_band_get_freq(const EqBand* b);
double eq_band_get_gain(const EqBand* b);

// Default tables: 30 frequency marks, 9 gain marks.
const EqScaleMark* eq_default_x_marks(int* count);
const EqScaleMark* eq_default_y_marks(int* count);
