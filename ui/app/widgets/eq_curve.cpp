/*
 * Shows an equalizer response built from an optional high-pass, an optional low-pass and a list of
 * bells, and lets the bands be dragged. Each band caches its response per pixel column; a change
 * marks the band dirty and arms a timer, and run_update() then recomputes dirty bands, sums all of
 * them into heights and repaints. layout() must run before layout_bars() and before any response,
 * because both depend on the plot's size. The drawn curve is kept as an image until heights,
 * colour or style change. Dragging goes through the same eq_band setters that outside callers use.
 */
#include "widgets/eq_curve.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "widgets/widget_style.h"

namespace {

constexpr uint16_t kPaletteRed565 = 0xF206;  // palette red F44336 in RGB565
constexpr uint16_t kGridOuter = 0x738E, kGridInner = 0x4A49;
constexpr uint16_t kHandleHp = 0xF800, kHandleLp = 0x001F, kHandleBell = 0xFB37, kHandlePressed = 0x07E0;

// Values rise from first to last, and the two end marks become the frame. An empty label draws a
// line without text; the third field is the pixel offset that layout() fills in.
const EqScaleMark kDefaultX[] = {
    {14, "Hz", 0},    {20, "20", 0},    {30, "", 0},     {40, "", 0},     {50, "50", 0},    {60, "", 0},
    {70, "", 0},      {80, "", 0},      {90, "", 0},     {100, "100", 0}, {200, "200", 0},  {300, "", 0},
    {400, "", 0},     {500, "500", 0},  {600, "", 0},    {700, "", 0},    {800, "", 0},     {900, "", 0},
    {1000, "1K", 0},  {2000, "2K", 0},  {3000, "", 0},   {4000, "", 0},   {5000, "5K", 0},  {6000, "", 0},
    {7000, "", 0},    {8000, "", 0},    {9000, "", 0},   {10000, "10K", 0}, {20000, "20K", 0}, {24000, "", 0},
};
const EqScaleMark kDefaultY[] = {
    {-12, "dB", 0}, {-9, "", 0}, {-6, "-6", 0}, {-3, "", 0}, {0, "0", 0},
    {3, "", 0},     {6, "+6", 0}, {9, "", 0},   {12, "+12", 0},
};
constexpr float kSpectrumFreqs[EQ_SPECTRUM_BARS] = {
    20,   25,   32,   40,   50,   63,   80,   101,  125,  161,   202,   250,   315,   405,   500,   630,
    809,  1000, 1260, 1620, 2000, 2520, 3170, 4000, 5040, 6350, 8000, 10100, 12500, 16000, 20000, 26000};

// Hundredths as integers, so that setters can compare values without floating point noise.
int32_t round100(double v) { return static_cast<int32_t>(std::lround(v * 100.0)); }

// Position on a logarithmic axis, 0 at the lowest and 1 at the highest frequency; f must be above
// 0.
double log_pos(double f) { return (std::log(f) - EQ_LN_FMIN) / (EQ_LN_FMAX - EQ_LN_FMIN); }

}  // namespace

const EqScaleMark* eq_default_x_marks(int* count) {
    if (count) *count = static_cast<int>(std::size(kDefaultX));
    return kDefaultX;
}
const EqScaleMark* eq_default_y_marks(int* count) {
    if (count) *count = static_cast<int>(std::size(kDefaultY));
    return kDefaultY;
}

// Falls back to the default marks for an axis with fewer than two entries; the helper also
// overwrites the count. The first and last gain marks then set the vertical range.
EqCurve::EqCurve(QWidget* parent, const EqScaleMark* x_marks, int x_count, const EqScaleMark* y_marks, int y_count)
    : QWidget(parent), color_(kPaletteRed565) {
    if (!x_marks || x_count < 2) x_marks = eq_default_x_marks(&x_count);
    if (!y_marks || y_count < 2) y_marks = eq_default_y_marks(&y_count);
    x_marks_.assign(x_marks, x_marks + x_count);
    y_marks_.assign(y_marks, y_marks + y_count);
    gain_min_ = y_marks_.front().value;
    gain_max_ = y_marks_.back().value;
    std::memcpy(spectrum_freqs_, kSpectrumFreqs, sizeof spectrum_freqs_);
    resize(304, 140);
    timer_.setInterval(EQ_UPDATE_MS);
    connect(&timer_, &QTimer::timeout, this, &EqCurve::run_update);
    layout();
    layout_bars();
    // Marks an update as already queued, so bands added right after construction do not restart
    // the timer and are all covered by its first run.
    pending_ = true;
    timer_.start();  // the first run picks up the bands added after creation
}

EqCurve::~EqCurve() = default;

// The owner pointer lets the free eq_band setters reach this curve. The band starts dirty, so the
// next recompute fills the zeroed response.
std::unique_ptr<EqBand> EqCurve::make_band(int kind) {
    auto b = std::make_unique<EqBand>();
    b->owner = this;
    b->kind = kind;
    b->response.assign(plot_w_ > 0 ? plot_w_ : 0, 0);
    b->dirty = true;
    return b;
}

// A curve holds at most one high-pass: a second call returns -1 and changes nothing. The low-pass
// below follows the same rule.
int EqCurve::add_high_pass(double freq, int code) {
    if (hp_) return -1;
    hp_ = make_band(EQ_BAND_HIGH_PASS);
    hp_->id = 0;
    hp_->freq = freq;
    hp_->freq_r = round100(freq);
    hp_->code = code;
    band_changed();
    return 0;
}

int EqCurve::add_low_pass(double freq, int code) {
    if (lp_) return -1;
    lp_ = make_band(EQ_BAND_LOW_PASS);
    lp_->id = 1;
    lp_->freq = freq;
    lp_->freq_r = round100(freq);
    lp_->code = code;
    band_changed();
    return 0;
}

// The returned pointer stays valid while more bells are added, because the list holds owning
// pointers and not the bands themselves. reset_bells() ends its life. Numbers start at 1 and are
// what the handle shows.
EqBand* EqCurve::add_bell(double freq, double gain, double q) {
    auto b = make_band(EQ_BAND_BELL);
    b->id = ++band_counter_;
    b->freq = freq;
    b->gain = gain;
    b->q = q;
    b->freq_r = round100(freq);
    b->gain_r = round100(gain);
    b->q_r = round100(q);
    bells_.push_back(std::move(b));
    band_changed();
    return bells_.back().get();
}

void EqCurve::add_default_bells(int n) {
    for (int i = 0; i < n; ++i) {
        // The power of 1.03 comes to about 400 to the i/n, so the bells are evenly spaced on a
        // logarithmic axis from 50 Hz towards 20 kHz. With n = 4 they sit near 50, 224, 1000 and
        // 4472 Hz.
        const double f = 50.0 * std::pow(1.03, i * 202.69664949333225 / n);
        // A random gain from -12.0 to +12.0 in steps of 0.1.
        const double gain = (std::rand() % 241 - 120) / 10.0;
        add_bell(f, gain, 1.0);
    }
}

void EqCurve::reset_bells(int n) {
    // Must come before the clear, or the pressed pointer would refer to a deleted bell. A pressed
    // pass filter survives the reset and keeps its press.
    if (pressed_band_ && pressed_band_->kind == EQ_BAND_BELL) pressed_band_ = nullptr;
    bells_.clear();
    band_counter_ = 0;
    add_default_bells(n);
    // Needed for n = 0, where no bell is added and nothing else would queue the update.
    band_changed();
}

EqBand* EqCurve::bell(int i) const {
    if (i < 0 || i >= bell_count()) return nullptr;
    return bells_[i].get();
}

// Labels take room from the plot, so its size changes and the bars have to be placed again after
// layout().
void EqCurve::set_hide_scale(bool on) {
    hide_scale_ = on;
    layout();
    layout_bars();
}

void EqCurve::set_solid_grid(bool on) {
    solid_grid_ = on;
    layout();
}

void EqCurve::set_color(uint16_t c) {
    color_ = c;
    // Only the picture has to be redrawn; the band responses do not depend on colour, outline or
    // opacity.
    curve_dirty_ = true;
    update();
}

void EqCurve::set_line(bool on) {
    outline_ = on;
    curve_dirty_ = true;
    update();
}

void EqCurve::set_fill_opa(int opa) {
    opa_ = std::clamp(opa, 0, 255);
    curve_dirty_ = true;
    update();
}

void EqCurve::set_font_px(int px) {
    font_px_ = px;
    layout();
    layout_bars();
}

void EqCurve::set_spectrum(bool on) {
    // Levels are cleared when switching on as well as off, so old bars never reappear.
    std::fill(std::begin(levels_), std::end(levels_), 0);
    spectrum_on_ = on;
    update();
}

void EqCurve::set_spectrum_levels(const int32_t* levels, int n) {
    // Extra levels are dropped, and with fewer than the full number the remaining bars keep their
    // values.
    n = std::min(n, EQ_SPECTRUM_BARS);
    bool changed = false;
    for (int i = 0; i < n; ++i) {
        if (levels_[i] != levels[i]) changed = true;
        levels_[i] = levels[i];
    }
    if (changed) update();
}

// Gathers changes: the first one starts the timer, and later ones before it fires return here, so
// a burst of edits costs one recompute.
void EqCurve::band_changed() {
    if (pending_) return;
    pending_ = true;
    timer_.start();
}

void EqCurve::run_update() {
    recompute(false);
    update();
    pending_ = false;
    // The timer repeats by itself; stopping it makes each start good for one update.
    timer_.stop();
}

// Works out the plot rectangle from the widget size, margins and label font, then the mark
// positions, the column table and every response. Anything that changes one of these inputs has to
// come through here.
void EqCurve::layout() {
    if (hide_scale_) {
        // A label height of 0 also turns off the handles and their hit test, so a curve without a
        // scale cannot be dragged.
        label_w_ = label_h_ = label_gap_ = 0;
    } else {
        const QFontMetrics fm(widget_font(font_px_));
        label_w_ = fm.horizontalAdvance(QStringLiteral("888"));
        label_h_ = fm.height();
        label_gap_ = 4;
    }
    plot_x_ = label_w_ + label_gap_ + margin_l_;
    // Half a label height above the plot leaves room for the top gain label, which is centred on
    // its line.
    plot_y_ = margin_t_ + label_h_ / 2;
    plot_w_ = std::max(0, width() - label_h_ / 2 - margin_r_ - plot_x_);
    plot_h_ = std::max(0, height() - plot_y_ - label_h_ - margin_b_);
    const int W = plot_w_, H = plot_h_;
    // Height of 0 dB above the plot's bottom: with a range of -12 to +12 and 120 rows it is 60.
    zero_line_ = static_cast<int>(std::lround((0 - gain_min_) * H / (gain_max_ - gain_min_)));
    const int nx = x_mark_count(), ny = y_mark_count();
    for (int i = 0; i < nx; ++i) {
        x_marks_[i].pixel = static_cast<int32_t>(W * log_pos(x_marks_[i].value));
    }
    // The frame lies just outside the curve's columns. If the first mark falls on 0 and the plot
    // is 200 wide, the edges land on -1 and 200 while the curve uses 0 to 199.
    x_marks_[0].pixel -= 1;
    x_marks_[nx - 1].pixel = x_marks_[0].pixel + W + 1;
    for (int i = 0; i < ny; ++i) {
        y_marks_[i].pixel = static_cast<int32_t>(H * (y_marks_[i].value - gain_min_) / (gain_max_ - gain_min_));
    }
    y_marks_[0].pixel -= 1;
    y_marks_[ny - 1].pixel = y_marks_[0].pixel + H + 1;
    if (static_cast<int>(sum_.size()) != W) sum_.assign(W, 0);
    eq_columns_build(columns_, W);
    // Every response is recomputed, because a new width changes the frequency behind each column.
    recompute(true);
    update();
}

// Neighbouring bars meet at the midpoint of their centres, with a 4 px gap. Centres 100 and 120
// give the edge 110: one bar ends at 109 and the next starts at 114. The first bar is mirrored
// about its centre but kept inside the plot, and the last one ends at the plot's right side.
void EqCurve::layout_bars() {
    const int W = plot_w_;
    int centre[EQ_SPECTRUM_BARS];
    for (int j = 0; j < EQ_SPECTRUM_BARS; ++j) {
        centre[j] = plot_x_ + static_cast<int>(W * log_pos(spectrum_freqs_[j]));
    }
    int prev_r = 0;
    for (int j = 0; j < EQ_SPECTRUM_BARS; ++j) {
        const int c = centre[j];
        const int r = j == EQ_SPECTRUM_BARS - 1 ? plot_x_ + W - 1 : (c + centre[j + 1]) / 2;
        int s;
        if (j == 0) {
            s = std::max(plot_x_, c - (r - c));
        } else {
            s = prev_r + 4;
        }
        // Both corners of this rectangle are inclusive, hence the -1 on the right and bottom.
        bars_[j] = QRect(QPoint(s, plot_y_), QPoint(r - 1, plot_y_ + plot_h_ - 1));
        prev_r = r;
    }
}

void EqCurve::resizeEvent(QResizeEvent*) {
    layout();
    layout_bars();
}

void EqCurve::compute_band(EqBand* b) {
    // The response must have one entry per column, since the sum and the drawing index it by
    // column.
    if (static_cast<int>(b->response.size()) != plot_w_) b->response.assign(plot_w_, 0);
    if (b->kind == EQ_BAND_BELL) {
        eq_bell_response(columns_, b->freq, b->gain, b->q, b->response.data());
    } else {
        eq_pass_response(columns_, b->kind, b->freq, b->code, b->response.data());  // unknown code: kept
    }
    b->dirty = false;
}

// Refreshes the dirty bands, or all of them after a layout change, and always rebuilds the sum,
// because one changed band alters the total in every column.
void EqCurve::recompute(bool all) {
    auto visit = [&](EqBand* b) {
        if (b && (all || b->dirty)) compute_band(b);
    };
    visit(hp_.get());
    visit(lp_.get());
    for (auto& b : bells_) visit(b.get());
    const int W = plot_w_;
    sum_.assign(W, 0);
    for (int j = 0; j < W; ++j) {
        int32_t s = 0;
        if (hp_) s += hp_->response[j];
        if (lp_) s += lp_->response[j];
        for (auto& b : bells_) s += b->response[j];
        // Responses are added first and turned into pixel heights once. The clamp keeps the result
        // within the 16-bit entries when stacked bands go far outside the plot.
        sum_[j] = static_cast<int16_t>(std::clamp(eq_height_of(s, gain_min_, gain_max_, plot_h_), -32768, 32767));
    }
    curve_dirty_ = true;
}

// Same conversion for a single band, so its shape can be drawn alone while it is pressed. The
// result has one entry per column because layout() recomputes every band at the new width.
std::vector<int16_t> EqCurve::band_heights(const EqBand* b) const {
    std::vector<int16_t> h(b->response.size());
    for (size_t j = 0; j < h.size(); ++j) {
        h[j] = static_cast<int16_t>(eq_height_of(b->response[j], gain_min_, gain_max_, plot_h_));
    }
    return h;
}

int EqCurve::x_of_freq(double f) const { return static_cast<int>(plot_w_ * log_pos(f)); }

// Counts upwards from the plot's bottom: in a -12 to +12 range over 120 rows, +6 gives 90. Callers
// subtract it from the bottom row.
int EqCurve::y_of_gain(double g) const {
    return static_cast<int>(std::lround((g - gain_min_) / (gain_max_ - gain_min_) * plot_h_));
}

QPoint EqCurve::handle_center(const EqBand* b) const {
    const int bottom = plot_y_ + plot_h_;
    // A bell's handle shows its own gain, not the summed curve; a pass filter has no gain to show
    // and rides on the 0 dB line.
    const int gy = b->kind == EQ_BAND_BELL ? y_of_gain(b->gain) : zero_line_;
    return QPoint(plot_x_ + x_of_freq(b->freq), bottom - gy);
}

// Direct pixel writes into a transparent picture of the plot (W x H+1 rows):
// the outline with split vertical runs, then the fill down to the zero line.
QImage EqCurve::render_curve(const std::vector<int16_t>& heights, uint16_t colour, int opa) const {
    const int W = plot_w_, H = plot_h_;
    QImage img(std::max(W, 1), H + 1, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    if (W <= 0) return img;
    const QColor c = rgb565(colour);
    const uint32_t solid = qRgba(c.red(), c.green(), c.blue(), 255);
    // Rounds the opacity to 32 steps: 204 becomes 208, and 255 would become 256, which the minimum
    // brings back to 255.
    const int a = std::min(255, ((opa + 4) >> 3) * 8);  // weight ((opa + 4) >> 3) / 32
    // The image format stores premultiplied colours, so the translucent value is converted once
    // here; the opaque one is the same in both forms.
    const uint32_t blended = qPremultiply(qRgba(c.red(), c.green(), c.blue(), a));
    const int zero_row = H - zero_line_;
    // Ignores positions outside the image, so heights beyond the range need no clipping before
    // drawing.
    auto set = [&](int x, int y, uint32_t px) {
        if (x >= 0 && x < W && y >= 0 && y <= H) reinterpret_cast<uint32_t*>(img.scanLine(y))[x] = px;
    };
    auto get = [&](int x, int y) -> uint32_t {
        return (x >= 0 && x < W && y >= 0 && y <= H) ? reinterpret_cast<const uint32_t*>(img.constScanLine(y))[x] : 0;
    };
    // With the fill switched off the outline is drawn regardless, or there would be nothing to
    // see.
    const bool draw_outline = outline_ || !fill_;
    int prev = 0;
    for (int x = 0; x < W; ++x) {
        const int y = H - heights[x];
        if (draw_outline) {
            if (x > 0 && std::abs(y - prev) > 1) {
                const int n = std::abs(y - prev);
                const int dir = y > prev ? 1 : -1;
                // Bridges a steep step without gaps by splitting it between two columns: for a
                // jump of 6 rows, the first 3 go in column x - 1 and the last 3 in column x.
                for (int k = 1; k <= n; ++k) set(k <= n / 2 ? x - 1 : x, prev + dir * k, solid);
            } else {
                set(x, y, solid);
            }
        }
        if (fill_) {
            const int lo = std::min(y, zero_row), hi = std::max(y, zero_row);
            for (int r = std::max(lo, 0); r <= std::min(hi, H); ++r) {
                // Pixels already holding the outline are left alone, so the translucent fill does
                // not cover the line in its own column.
                if (get(x, r) != solid) set(x, r, blended);
            }
        }
        prev = y;
    }
    return img;
}

void EqCurve::draw_grid(QPainter& p) {
    const QColor outer = rgb565(kGridOuter), inner = rgb565(kGridInner);
    const int W = plot_w_, H = plot_h_;
    // Without a scale or a solid grid, the 0 dB line is the only one drawn.
    if (!solid_grid_ && hide_scale_) {
        p.fillRect(plot_x_, plot_y_ + H - zero_line_, W, 1, rgb565(0x3186));
        return;
    }
    auto line = [&](int x1, int y1, int x2, int y2, bool edge) {
        QPen pen(edge ? outer : inner, 1);
        if (!edge && !solid_grid_) pen.setDashPattern({4, 5});
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        // The half pixel puts a 1 px pen on pixel centres; without it the line would straddle two
        // pixels.
        p.drawLine(QPointF(x1 + 0.5, y1 + 0.5), QPointF(x2 + 0.5, y2 + 0.5));
    };
    // A thumbnail (no scale) is too small for every line: the frame, the
    // decades and the labelled gains only, so that the curve stays readable.
    const bool thumb = hide_scale_;
    auto decade = [](double hz) { return hz == 100 || hz == 1000 || hz == 10000; };
    const int nx = x_mark_count(), ny = y_mark_count();
    for (int i = 0; i < nx; ++i) {
        const bool edge = i == 0 || i == nx - 1;
        if (thumb && !edge && !decade(x_marks_[i].value)) continue;
        const int x = plot_x_ + x_marks_[i].pixel;
        line(x, plot_y_, x, plot_y_ + H, edge);
    }
    for (int i = 0; i < ny; ++i) {
        const bool edge = i == 0 || i == ny - 1;
        if (thumb && !edge && !y_marks_[ny - 1 - i].label[0]) continue;
        const int y = plot_y_ + y_marks_[i].pixel;
        // The top and bottom edges extend one pixel to each side to close the corners with the
        // vertical edges, which lie just outside the plot.
        line(plot_x_ - (edge ? 1 : 0), y, plot_x_ + W + (edge ? 1 : 0), y, edge);
    }
}

void EqCurve::draw_labels(QPainter& p) {
    p.setPen(Qt::white);
    p.setFont(widget_font(font_px_));
    const int ny = y_mark_count();
    for (int i = 0; i < ny; ++i) {
        // Row offsets run down from the top while values rise with the index, so row i takes its
        // text from the opposite end of the list: the top line gets the highest gain.
        const EqScaleMark& m = y_marks_[ny - 1 - i];
        if (!m.label[0]) continue;
        const int row = plot_y_ + y_marks_[i].pixel;
        // The lowest label stands above its line instead of centred on it, because the frequency
        // labels begin right below.
        const int top = i == ny - 1 ? row - label_h_ : row - label_h_ / 2;
        p.drawText(QRect(margin_l_, top, label_w_, label_h_), Qt::AlignRight | Qt::AlignVCenter,
                   QString::fromUtf8(m.label));
    }
    const int bottom = plot_y_ + plot_h_;
    const QFontMetrics fm(p.font());
    for (const EqScaleMark& m : x_marks_) {
        if (!m.label[0]) continue;
        const QString t = QString::fromUtf8(m.label);
        const int w = fm.horizontalAdvance(t);
        p.drawText(QRect(plot_x_ + m.pixel - w / 2, bottom, w + 1, label_h_), Qt::AlignCenter, t);
    }
}

void EqCurve::draw_handles(QPainter& p) {
    // An even diameter taken from the label height, 14 for a height of 15, so that half of it is
    // exact.
    const int d = 2 * (label_h_ / 2);
    if (d <= 0) return;
    p.save();
    p.setClipRect(QRect(plot_x_, plot_y_, plot_w_ + 1, plot_h_ + 1));
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setFont(widget_font(std::max(8, font_px_ - 2), true));
    auto handle = [&](const EqBand* b, uint16_t colour, const QString& text) {
        const bool is_pressed = b == pressed_band_;
        // Pass filters have opaque handles until pressed; bells stay at 60 percent so that
        // overlapping ones remain visible.
        const int opa = (b->kind != EQ_BAND_BELL && !is_pressed) ? 255 : 153;
        const QPoint c = handle_center(b);
        const QRect r(c.x() - d / 2, c.y() - d / 2, d, d);
        p.setPen(Qt::NoPen);
        p.setBrush(rgb565(is_pressed ? kHandlePressed : colour, opa));
        p.drawEllipse(r);
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, text);
    };
    if (hp_) handle(hp_.get(), kHandleHp, QStringLiteral("H"));
    if (lp_) handle(lp_.get(), kHandleLp, QStringLiteral("L"));
    for (auto& b : bells_) handle(b.get(), kHandleBell, QString::number(b->id));
    p.restore();
}

// Precision follows the size of the frequency: 53.27 gives "F:53.3", 440 gives "F:440", 1500 gives
// "F:1.5k" and 12345 gives "F:12.3k". Below 20 Hz it reads "OFF", which the lower drag limits can
// reach. Only bells add gain and Q lines.
QString EqCurve::info_text(const EqBand* b) {
    const double f = b->freq;
    QString t;
    if (f < 20) t = QStringLiteral("OFF");
    else if (f < 100) t = QString::asprintf("F:%.1f", f);
    else if (f < 1000) t = QString::asprintf("F:%ld", std::lround(f));
    else if (f < 10000) t = QString::asprintf("F:%.2gk", f / 1000);
    else t = QString::asprintf("F:%.1fk", f / 1000);
    if (b->kind == EQ_BAND_BELL) {
        t += QLatin1Char('\n');
        t += QString::asprintf("G:%.1f\n", b->gain);
        t += QString::asprintf("Q:%.2g", b->q);
    }
    return t;
}

void EqCurve::draw_info(QPainter& p) {
    if (!pressed_band_ || !pressed_) return;
    const int h = label_h_;
    const int d = 2 * (h / 2);
    const QPoint c = handle_center(pressed_band_);
    // The box opens to the lower right of the handle. If it would pass the plot's right side it
    // moves to the left of the handle, and if it would pass the bottom it moves up by its own
    // height.
    QRect box(c.x() + d / 2 + h / 2, c.y() - d / 2 + h / 2, 64, 3 * h);
    if (box.right() > plot_x_ + plot_w_) box.translate(-(d + h + 66), 0);
    if (box.bottom() > plot_y_ + plot_h_) box.translate(0, -(box.height() + 1));
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(rgb565(kHandleBell, 76));
    p.drawRoundedRect(box, 3, 3);
    const QFont font = widget_font(font_px_);
    p.setFont(font);
    p.setPen(Qt::white);
    const QStringList lines = info_text(pressed_band_).split(QLatin1Char('\n'));
    const QFontMetrics fm(font);
    const int step = fm.height() + 4;
    // The last line has no gap after it, hence the -4. A single 14 px line in a 42 px box then
    // starts 14 px down.
    const int total = static_cast<int>(lines.size()) * step - 4;
    int y = box.top() + (box.height() - total) / 2;
    for (const QString& l : lines) {
        p.drawText(QRect(box.left() + 4, y, box.width() - 4, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, l);
        y += step;
    }
    p.restore();
}

// Layers go from back to front: background, spectrum bars, grid, summed curve, the pressed band's
// own curve, labels, handles and the info box. Their order decides what stays readable where they
// overlap.
void EqCurve::paintEvent(QPaintEvent*) {
    QPainter p(this);
    BoxStyle bg;
    bg.bg = background_;
    bg.radius = 3;
    draw_box(p, rect(), bg);
    const int W = plot_w_, H = plot_h_;
    // A plot without area shows the background only; the steps below rely on a positive size.
    if (W <= 0 || H <= 0) return;
    const QRect plot(plot_x_, plot_y_, W, H);
    if (spectrum_on_) {
        const int bottom = plot_y_ + H;
        for (int j = 0; j < EQ_SPECTRUM_BARS; ++j) {
            // Levels are percentages of the plot height: 50 in a 100 px plot fills 50 rows. Higher
            // levels stop at the top, and a level of 0 is skipped below.
            const int top = std::max(plot_y_, bottom - levels_[j] * H / 100);
            if (top >= bottom) continue;
            p.fillRect(QRect(QPoint(bars_[j].left(), top), QPoint(bars_[j].right(), bottom - 1)),
                       rgb565(spectrum_color_, 76));
        }
    }
    draw_grid(p);
    // Redrawn only when marked dirty or when the plot's size no longer matches; hover and press
    // repaints reuse the picture.
    if (curve_dirty_ || curve_cache_.width() != std::max(W, 1) || curve_cache_.height() != H + 1) {
        curve_cache_ = render_curve(sum_, color_, opa_);
        curve_dirty_ = false;
    }
    p.save();
    // One extra row, because the curve image has H + 1 rows so that both the lowest and the
    // highest gain fit.
    p.setClipRect(plot.adjusted(0, 0, 0, 1));
    p.drawImage(plot_x_, plot_y_, curve_cache_);
    // Not cached, since this band is the one that changes during a drag.
    if (pressed_band_) p.drawImage(plot_x_, plot_y_, render_curve(band_heights(pressed_band_), 0x4A49, 127));
    p.restore();
    if (!hide_scale_) draw_labels(p);
    draw_handles(p);
    draw_info(p);
}

void EqCurve::mousePressEvent(QMouseEvent* e) {
    e->accept();
    if (e->button() != Qt::LeftButton) return;
    const QPoint pt = e->position().toPoint();
    const int h = label_h_;
    EqBand* hit = nullptr;
    auto test = [&](EqBand* b) {
        // The first match wins, so where handles overlap the high-pass comes before the low-pass,
        // and both before the bells in the order they were added.
        if (!b || hit || h <= 0) return;
        const QPoint c = handle_center(b);
        if (std::abs(pt.x() - c.x()) <= h && std::abs(pt.y() - c.y()) <= h) hit = b;
    };
    test(hp_.get());
    test(lp_.get());
    for (auto& b : bells_) test(b.get());
    // A press that misses stores null, which makes the following mouse moves do nothing.
    pressed_band_ = hit;
    if (hit) pressed_ = true;
    update();
}

void EqCurve::mouseMoveEvent(QMouseEvent* e) {
    e->accept();
    EqBand* b = pressed_band_;
    if (!b || plot_w_ <= 0 || plot_h_ <= 0) return;
    const QPoint pt = e->position().toPoint();
    // The clamp keeps the column inside the table when the pointer leaves the plot during a drag.
    const int col = std::clamp(pt.x() - plot_x_ + 1, 0, plot_w_ - 1);
    const int height = std::clamp(plot_y_ + plot_h_ - pt.y(), 0, plot_h_ - 1);
    double f = columns_[col].freq;
    double g = 0;
    if (b->kind == EQ_BAND_BELL) {
        // Since the height stops one row short of the top, +12 is not quite reached: 119 of 120
        // rows gives 11.8, and 90 rows gives 6.
        g = gain_min_ + (gain_max_ - gain_min_) * height / plot_h_;
        // The lower limits lie just under 20 Hz, where the info box shows "OFF".
        f = std::clamp(f, 19.7, 20000.0);
    } else if (b->kind == EQ_BAND_HIGH_PASS) {
        f = std::clamp(f, 19.6, 20000.0);
    } else {
        f = std::clamp(f, 19.7, 20001.0);
    }
    eq_band_set_freq(b, f);
    eq_band_set_gain(b, g);
    // The setters mark the band dirty only if a rounded value changed. The flag lasts until the
    // queued update, so a further move before then also reports.
    if (b->dirty && cb_) cb_(this, b, cb_user_);
    update();
}

void EqCurve::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    pressed_band_ = nullptr;
    pressed_ = false;
    update();
}

// The parent owns the new curve. The wrappers below forward to the method of the same purpose and
// need a valid curve pointer.
EqCurve* eq_curve_create(QWidget* parent, const EqScaleMark* x_marks, int x_count, const EqScaleMark* y_marks,
                         int y_count) {
    return new EqCurve(parent, x_marks, x_count, y_marks, y_count);
}
int eq_curve_add_high_pass(EqCurve* c, double freq, int code) { return c->add_high_pass(freq, code); }
int eq_curve_add_low_pass(EqCurve* c, double freq, int code) { return c->add_low_pass(freq, code); }
EqBand* eq_curve_add_bell(EqCurve* c, double freq, double gain, double q) { return c->add_bell(freq, gain, q); }
void eq_curve_add_default_bells(EqCurve* c, int n) { c->add_default_bells(n); }
void eq_curve_reset_bells(EqCurve* c, int n) { c->reset_bells(n); }
EqBand* eq_curve_get_high_pass(EqCurve* c) { return c->high_pass(); }
EqBand* eq_curve_get_low_pass(EqCurve* c) { return c->low_pass(); }
EqBand* eq_curve_get_bell(EqCurve* c, int i) { return c->bell(i); }
int eq_curve_bell_count(EqCurve* c) { return c->bell_count(); }
void eq_curve_set_change_cb(EqCurve* c, EqChangeCb cb, void* user) { c->set_change_cb(cb, user); }
void eq_curve_set_hide_scale(EqCurve* c, bool on) { c->set_hide_scale(on); }
void eq_curve_set_solid_grid(EqCurve* c, bool on) { c->set_solid_grid(on); }
void eq_curve_set_color(EqCurve* c, uint16_t colour) { c->set_color(colour); }
void eq_curve_set_line(EqCurve* c, bool on) { c->set_line(on); }
void eq_curve_set_fill_opa(EqCurve* c, int opa) { c->set_fill_opa(opa); }
void eq_curve_set_spectrum(EqCurve* c, bool on) { c->set_spectrum(on); }
void eq_curve_set_spectrum_levels(EqCurve* c, const int32_t* levels, int n) { c->set_spectrum_levels(levels, n); }
void eq_curve_set_spectrum_color(EqCurve* c, uint16_t colour) { c->set_spectrum_color(colour); }

namespace {
// Marks the band first and then queues the update that will look for dirty bands. A band without
// an owner is only marked.
void notify(EqBand* b) {
    b->dirty = true;
    if (b->owner) b->owner->band_changed();
}
}  // namespace

// Values that agree to two decimals count as unchanged: 1000.001 after 1000 is ignored, so it
// causes no update. The exact value and its rounded form are stored together, or the next
// comparison would go wrong. Gain and Q follow the same pattern.
void eq_band_set_freq(EqBand* b, double hz) {
    if (!b) return;
    const int32_t r = round100(hz);
    if (r == b->freq_r) return;
    b->freq = hz;
    b->freq_r = r;
    notify(b);
}
void eq_band_set_gain(EqBand* b, double db) {
    if (!b) return;
    const int32_t r = round100(db);
    if (r == b->gain_r) return;
    b->gain = db;
    b->gain_r = r;
    notify(b);
}
void eq_band_set_q(EqBand* b, double q) {
    if (!b) return;
    const int32_t r = round100(q);
    if (r == b->q_r) return;
    b->q = q;
    b->q_r = r;
    notify(b);
}
void eq_band_set_filter(EqBand* b, int code) {
    // Codes are whole numbers, so they are compared directly without a rounded copy.
    if (!b || b->code == code) return;
    b->code = code;
    notify(b);
}
// A null band reads as 0, just as the setters ignore one, so the result of a failed lookup can be
// passed on.
double eq_band_get_freq(const EqBand* b) { return b ? b->freq : 0.0; }
double eq_band_get_gain(const EqBand* b) { return b ? b->gain : 0.0; }
