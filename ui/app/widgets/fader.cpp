/*
 * Paints a vertical fader and turns drags of its knob into values. Per mille of the knob's travel
 * links the two directions: per_mille and y_of_per_mille turn the value into a pixel row for
 * painting and hit tests, and value_at_y turns a pointer row back into a value. update_geometry
 * derives the track, travel and tick positions from the widget size, the knob size and the look
 * settings, so setters that change those inputs run it. Box, track, ticks and labels sit in a
 * cached layer that is redrawn on the next paint once marked dirty. A drag emits valueChanged,
 * while set_value stays silent.
 */
#include "widgets/fader.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "param/param_desc.h"
#include "widgets/widget_style.h"

namespace {

constexpr int kLabelMargin = 4;  // between the labels and the widget's left edge
constexpr float kMarkDb[FADER_MARK_COUNT] = {-120, -50, -40, -30, -20, -10, -5, 0, 5, 10};

Ladder default_fader_ladder() { return ladder_of(15); }

// Knob sizes of the volume's slider images, used when an image cannot be
// read so that the fader still has a knob to grab.
QSize fallback_knob_size(const QString& path) {
    if (path.endsWith(QLatin1String("img_slider_normal.png"))) return QSize(48, 64);
    if (path.endsWith(QLatin1String("img_slider_small.png"))) return QSize(32, 42);
    if (path.endsWith(QLatin1String("img_slider_smallest.png"))) return QSize(20, 26);
    return QSize(32, 42);
}

// Expects p in ascending order. Values at or beyond either end give 0 or 1000, so below that point
// v lies strictly between two entries and lo + 1 stays in bounds. With {0, 10, 20, 30, 40} and v =
// 15, lo is 1 whether 10 or 20 counts as nearest, frac is 0.5, and the result is 1.5 * 1000 / 4 =
// 375.
int ladder_per_mille(const float* p, int n, float v) {
    if (n < 2) return 0;
    if (v <= p[0]) return 0;
    if (v >= p[n - 1]) return 1000;
    const int e = ladder_nearest(p, n, v);
    if (v == p[e]) return e * 1000 / (n - 1);
    const int lo = v < p[e] ? e - 1 : e;
    const float frac = (v - p[lo]) / (p[lo + 1] - p[lo]);
    return static_cast<int>((static_cast<float>(lo) + frac) * 1000.0f / static_cast<float>(n - 1));
}

}  // namespace

Fader::Fader(QWidget* parent) : QWidget(parent) {
    // The ladder is stored first because set_knob runs update_geometry, which checks for the
    // default ladder when it reserves room for labels.
    const Ladder l = default_fader_ladder();
    ladder_ = l.entries;
    ladder_count_ = l.count;
    resize(130, 130);
    set_knob("res/common/img_slider_normal.png");
}

// Compares pointers, not contents: a caller's own array holding the same numbers counts as a
// different ladder and gets no labels.
bool Fader::default_ladder() const { return ladder_ == default_fader_ladder().entries; }

int Fader::mark_per_mille(int i) {
    static int marks[FADER_MARK_COUNT];
    static bool done = false;
    if (!done) {
        const Ladder l = default_fader_ladder();
        for (int k = 0; k < FADER_MARK_COUNT; ++k) marks[k] = ladder_per_mille(l.entries, l.count, kMarkDb[k]);
        // The table is kept once a ladder with entries has been seen; an empty one leaves done
        // false, so the next call computes the marks again.
        done = l.count > 0;
    }
    return (i >= 0 && i < FADER_MARK_COUNT) ? marks[i] : 0;
}

void Fader::set_knob(const char* path) {
    knob_src_ = QString::fromUtf8(path ? path : "");
    knob_ = widget_image(path);
    // Without an image the fallback size still feeds the geometry and the hit test, and paintEvent
    // draws a plain green block of that size.
    const QSize s = knob_.isNull() ? fallback_knob_size(knob_src_) : knob_.size();
    knob_w_ = s.width();
    knob_h_ = s.height();
    update_geometry();
}

void Fader::set_ladder(const float* ladder, int count) {
    if (!ladder || count < 2) {
        const Ladder l = default_fader_ladder();
        ladder = l.entries;
        count = l.count;
    }
    // Keeps the pointer without copying, so the array must outlive its use by the fader. The
    // current value is left as it is, even if it lies outside the new ladder.
    ladder_ = ladder;
    ladder_count_ = count;
    mode_ = FADER_MODE_LADDER;
    update_geometry();
}

void Fader::set_range(int min, int max) {
    // An empty or reversed range is ignored, which keeps the divisor in per_mille above zero.
    if (min >= max) return;
    range_min_ = min;
    range_max_ = max;
    mode_ = FADER_MODE_LINEAR;
    const Ladder l = default_fader_ladder();
    ladder_ = l.entries;
    ladder_count_ = l.count;
    int_value_ = std::clamp(int_value_, range_min_, range_max_);
    value_ = static_cast<float>(int_value_);
    update_geometry();
}

void Fader::set_value(float value) {
    value_ = value;
    // int_value_ follows the rounded value in both modes. Linear mode then clamps it and copies it
    // back, so 50.6 on 0..100 is stored as 51 and 130 as 100. Ladder mode keeps the float
    // unclamped, and ladder_per_mille pins the knob to an end instead.
    int_value_ = static_cast<int>(std::lround(value));
    if (mode_ == FADER_MODE_LINEAR) {
        int_value_ = std::clamp(int_value_, range_min_, range_max_);
        value_ = static_cast<float>(int_value_);
    }
    update();
}

void Fader::set_font_px(int px) { font_px_ = px; update_geometry(); }
void Fader::set_show_labels(bool on) { show_labels_ = on; update_geometry(); }
void Fader::set_centered(bool on) { centered_ = on; update_geometry(); }
void Fader::set_tick_len(int len) { tick_len_ = len; update_geometry(); }
void Fader::set_tick_gap(int gap) { tick_gap_setting_ = gap; update_geometry(); }
void Fader::set_label_gap(int gap) { label_gap_ = gap; update_geometry(); }
void Fader::set_x_offset(int dx) { x_offset_ = dx; update_geometry(); }
void Fader::set_padding(int top, int bottom) { pad_top_ = top; pad_bottom_ = bottom; update_geometry(); }
// Glow and fill are painted live in paintEvent, so a repaint is enough and the cached layer stays
// valid.
void Fader::set_glow(int radius, int opa) { glow_radius_ = radius; glow_opa_ = opa; update(); }
void Fader::set_show_fill(bool on) { show_fill_ = on; update(); }
void Fader::set_colors(uint16_t track, uint16_t fill, uint16_t tick) {
    track_color_ = track;
    fill_color_ = fill;
    tick_color_ = tick;
    // Track and tick colours are baked into the cached layer, so it must be redrawn.
    static_dirty_ = true;
    update();
}
void Fader::set_background(bool on) {
    background_ = on;
    static_dirty_ = true;
    update();
}

void Fader::update_geometry() {
    const int w = width(), h = height();
    int a = 0;
    if (mode_ == FADER_MODE_LADDER && show_labels_ && default_ladder()) {
        // A three-character sample fixes the label column's width, so the layout does not depend
        // on the labels actually drawn.
        a = QFontMetrics(widget_font(font_px_)).horizontalAdvance(QStringLiteral("-00"));
    }
    int c = centered_ ? w / 2 : (a + w + label_gap_) / 2;
    labels_fit_ = true;
    if (a > 0) {
        // Labels sit left of the knob with a margin from the edge: the knob
        // never covers "0" and no label touches the border.
        const int need = kLabelMargin + a + label_gap_ + knob_w_ / 2 + 1;
        // With a = 30, a gap of 4 and a knob 48 wide, need is 4 + 30 + 4 + 24 + 1 = 63. At width
        // 130, c is already 82 and stays. At width 80, c goes from 57 to 63, the knob's right edge
        // would reach 87, and the labels are dropped with c = 42.
        const int pushed = std::max(c, need - x_offset_);
        // A fader too narrow for that drops its labels rather than push the
        // knob out of its own box.
        if (pushed + x_offset_ + knob_w_ - knob_w_ / 2 > w) {
            labels_fit_ = false;
            c = centered_ ? w / 2 : (w + label_gap_) / 2;
        } else {
            c = pushed;
        }
    }
    if (tick_gap_setting_ >= 0) {
        tick_gap_ = tick_gap_setting_;
    } else {
        // Centres each tick on the knob's edge, so about half of it shows beside the knob: width
        // 48, tick 10 and track 4 give 17, and 2 + 17 + 5 = 24 is half the knob. Small knobs fall
        // back to a gap of 4.
        const int half = (knob_w_ - tick_len_ - track_width_) / 2;
        tick_gap_ = half < 5 ? 4 : half;
    }
    track_x1_ = c + x_offset_ - track_width_ / 2;
    // track_x2_ and track_y2_ are inclusive, hence the - 1 here and the + 1 wherever a width or
    // height is formed.
    track_x2_ = track_x1_ + track_width_ - 1;
    track_y1_ = pad_top_;
    track_y2_ = h - pad_bottom_ - 1;
    // The travel is for the knob's centre and is shortened by half a knob at each end, which keeps
    // the knob between the paddings.
    travel_top_ = knob_h_ / 2 + pad_top_;
    travel_bottom_ = h - pad_bottom_ - knob_h_ / 2;
    static_dirty_ = true;
    update();
}

void Fader::resizeEvent(QResizeEvent*) { update_geometry(); }

int Fader::per_mille_of(float v) const { return ladder_per_mille(ladder_, ladder_count_, v); }

int Fader::per_mille() const {
    if (mode_ == FADER_MODE_LINEAR) return (int_value_ - range_min_) * 1000 / (range_max_ - range_min_);
    return per_mille_of(value_);
}

int Fader::y_of_per_mille(int pm) const {
    // Rows grow downwards, so a larger per mille gives a smaller y. For a travel of 48 to 272, 500
    // gives 272 - 225 * 500 / 1000 = 160.
    return travel_bottom_ - (travel_bottom_ - travel_top_ + 1) * pm / 1000;
}

int Fader::knob_y() const { return y_of_per_mille(per_mille()); }

QRect Fader::knob_rect() const {
    const int cx = track_x1_ + track_width_ / 2;
    const int cy = knob_y();
    return QRect(cx - knob_w_ / 2, cy - knob_h_ / 2, knob_w_, knob_h_);
}

void Fader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The scale and its numbers are kept at the pixel size they are shown
    // at (a scaled window draws through a scaled painter).
    const qreal dpr = paint_scale(p);
    // A change of pixel ratio also forces a rebuild, since the cached pixels fit one scale only.
    if (static_dirty_ || static_.devicePixelRatio() != dpr) {
        static_ = QImage((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        static_.setDevicePixelRatio(dpr);
        static_.fill(Qt::transparent);
        QPainter sp(&static_);
        paint_static(sp);
        static_dirty_ = false;
    }
    if (!static_.isNull()) p.drawImage(0, 0, static_);
    const QRectF track(track_x1_, track_y1_, track_x2_ - track_x1_ + 1, track_y2_ - track_y1_ + 1);
    const qreal tr_r = track.width() / 2;
    p.setPen(Qt::NoPen);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRect knob = knob_rect();
    // For an even knob height QRect's centre rounds up the screen: a knob of 64 at y 160 covers
    // rows 128 to 191, so ky is 159.
    const int ky = knob.center().y();
    // Fill from the knob centre down, with its glow.
    if (show_fill_ && ky < track_y2_) {
        const QRectF fill(track_x1_, ky, track.width(), track_y2_ - ky + 1);
        if (glow_opa_ > 0) {
            // Six nested shapes, widest first, overlap so that the glow builds up towards the
            // fill. With glow_opa_ at 120 the layers get 4, 8, 12, 16, 20 and 24.
            for (int k = 12; k >= 2; k -= 2) {
                p.setBrush(rgb565(fill_color_, glow_opa_ * (14 - k) / 60));
                p.drawRoundedRect(fill.adjusted(-k, -k, k, k), tr_r + k, tr_r + k);
            }
        }
        p.setBrush(rgb565(fill_color_));
        p.drawRoundedRect(fill, tr_r, tr_r);
    }
    if (dragging_ && show_fill_ && glow_opa_ > 0) {
        p.setBrush(rgb565(fill_color_, glow_opa_));
        p.drawRoundedRect(QRectF(knob).adjusted(-1, -1, 1, 1), glow_radius_, glow_radius_);
    }
    if (!knob_.isNull()) {
        p.drawImage(knob.topLeft(), knob_);
    } else {
        p.setBrush(palette_main(PALETTE_GREEN));
        p.drawRoundedRect(QRectF(knob), 4, 4);
    }
    if (unconfirmed_) {
        // Not acknowledged by the mixer yet: an amber ring round the knob.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0xFF, 0xB3, 0x00), 3, Qt::DashLine));
        p.drawRoundedRect(QRectF(knob).adjusted(-3, -3, 3, 3), 5, 5);
    }
}

void Fader::paint_static(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    if (background_) {
        BoxStyle box;
        box.bg = 0xFFFF;
        box.border = 0xE71C;  // grey lightened two steps
        box.border_width = 2;
        box.radius = 8;
        draw_box(p, rect(), box);
    }
    // Track.
    const QRectF track(track_x1_, track_y1_, track_x2_ - track_x1_ + 1, track_y2_ - track_y1_ + 1);
    const qreal tr_r = track.width() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(rgb565(track_color_));
    p.drawRoundedRect(track, tr_r, tr_r);
    // Scale marks and labels.
    const bool labels = labels_drawn();
    const QFont font = widget_font(font_px_);
    p.setFont(font);
    const int lh = QFontMetrics(font).height();
    const int left_end = track_x1_ - tick_gap_;             // exclusive end of the left tick
    const int right_start = track_x2_ + 1 + tick_gap_ + 1;  // tick_gap + 1 after the track
    QRect last_label;  // on a short fader, a label that would overlap the previous one is left out
    for (int i = 0; i < FADER_MARK_COUNT; ++i) {
        const int y = y_of_per_mille(mark_per_mille(i));
        // Antialiasing is off for the one-pixel ticks, which could otherwise blur over two rows
        // under a fractional scale.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(left_end - tick_len_, y, tick_len_, 1, rgb565(tick_color_));
        p.fillRect(right_start, y, tick_len_, 1, rgb565(tick_color_));
        if (labels) {
            const QString text = i == 0 ? QStringLiteral("-\u221E") : QString::number(static_cast<int>(kMarkDb[i]));
            const int knob_left = track_x1_ + track_width_ / 2 - knob_w_ / 2;
            // Labels end left of both the tick and the knob, whichever reaches further, so a wide
            // knob does not cover them.
            const int right = std::min(left_end - tick_len_, knob_left) - label_gap_;
            const QRect box(0, y - lh / 2, right, lh);
            // Marks run from the bottom up, so the lower label wins. Trimming a row from top and
            // bottom lets boxes overlap slightly: with lh = 20, labels 18 rows apart both appear,
            // while at 17 the upper one is skipped and its ticks remain.
            if (!last_label.isNull() && box.adjusted(0, 1, 0, -1).intersects(last_label)) continue;
            last_label = box.adjusted(0, 1, 0, -1);
            p.setPen(grey_darken(4));
            p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, text);
        }
    }
}

// The marks are placed on the default ladder, so their numbers would be wrong for another ladder
// or a linear range.
bool Fader::labels_drawn() const { return show_labels_ && labels_fit_ && mode_ == FADER_MODE_LADDER && default_ladder(); }

void Fader::set_unconfirmed(bool on) {
    if (on == unconfirmed_) return;
    unconfirmed_ = on;
    update();
}

void Fader::mousePressEvent(QMouseEvent* e) {
    e->accept();
    if (e->button() != Qt::LeftButton) return;
    // Makes the first move of a new drag count even if it falls on the point where the last one
    // ended.
    have_last_ = false;
    if (!knob_rect().contains(e->position().toPoint())) return;  // a fader never jumps
    dragging_ = true;
    update();
}

// Inverse of the value-to-position path. On the ladder {0, 10, 20, 30, 40}, p = 375 gives g = 1,
// step = 250 and frac = 0.5, hence 15. Without any travel the current value comes back, which
// avoids dividing by zero.
float Fader::value_at_y(int y) const {
    const int span = travel_bottom_ - travel_top_;
    if (span <= 0) return value();
    int p = (travel_bottom_ - y) * 1000 / span;
    if (mode_ == FADER_MODE_LINEAR) {
        // The product is formed in 64 bits, since p is not clamped here and a wide range could
        // exceed an int. Division truncates, so p = 505 on 0..100 gives 50, and small negative
        // products end at range_min_.
        const long long d = static_cast<long long>(range_max_ - range_min_) * p;
        if (d < -999) return static_cast<float>(range_min_);
        const long long v = range_min_ + d / 1000;
        return static_cast<float>(v > range_max_ ? range_max_ : v);
    }
    p = std::clamp(p, 0, 1000);
    const int n = ladder_count_;
    const int g = (n - 1) * p / 1000;
    if (g >= n - 1) return ladder_[n - 1];
    const float step = 1000.0f / static_cast<float>(n - 1);
    const float frac = (static_cast<float>(p) - static_cast<float>(g) * step) / step;
    return ladder_[g] + (ladder_[g + 1] - ladder_[g]) * frac;
}

void Fader::mouseMoveEvent(QMouseEvent* e) {
    e->accept();
    if (!dragging_) return;
    const QPoint pt = e->position().toPoint();
    if (have_last_ && pt == last_point_) return;
    have_last_ = true;
    last_point_ = pt;
    const float v = value_at_y(pt.y());
    // In linear mode value() is a whole number, so pointer moves within one step emit nothing.
    if (v == value()) return;
    value_ = v;
    int_value_ = static_cast<int>(std::lround(v));
    update();
    // Emitted after both values are stored, so a slot that reads the fader sees the new state.
    emit valueChanged(value());
}

void Fader::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    if (!dragging_) return;
    dragging_ = false;
    update();
}

Fader* fader_create(QWidget* parent) { return new Fader(parent); }
void fader_set_knob(Fader* f, const char* path) { f->set_knob(path); }
void fader_set_ladder(Fader* f, const float* ladder, int count) { f->set_ladder(ladder, count); }
void fader_set_range(Fader* f, int min, int max) { f->set_range(min, max); }
void fader_set_value(Fader* f, float value) { f->set_value(value); }
float fader_value(const Fader* f) { return f->value(); }
int fader_int_value(const Fader* f) { return f->int_value(); }
int fader_mode(const Fader* f) { return f->mode(); }
