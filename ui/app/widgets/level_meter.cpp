/*
 * Paints a vertical level bar by copying rows from two ready-made pictures, unlit above the level
 * line and lit below it. A new range or size renders the zone pictures at once and marks their
 * framed copies stale, while a new frame only marks them stale. The next paint event rebuilds
 * stale copies before it draws. A new value touches no picture: it moves the level line and asks
 * for a repaint of the rows the line crossed.
 */
#include "widgets/level_meter.h"

#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <algorithm>

#include "widgets/widget_style.h"

namespace {

constexpr uint16_t kRed = 0xD0A2, kYellow = 0xBD20, kGreen = 0x0406;
constexpr int kBlendHalf = 12;  // zone borders blend over at most 24 pixels

QColor mix(QColor a, QColor b, double t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

}  // namespace

LevelMeter::LevelMeter(QWidget* parent) : QWidget(parent) {
    resize(8, 100);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void LevelMeter::set_range(int min, int max) {
    if (min >= max) return;
    min_ = min;
    max_ = max;
    // Both thresholds are offsets from min, not absolute values: a range of 120 gives 70 and 110
    // whether it starts at 0 or at -60.
    yellow_from_ = (max - min) * 7 / 12;
    red_from_ = (max - min) * 11 / 12;
    value_ = std::clamp(value_, min_, max_);
    render_pictures();
    framed_dirty_ = true;
    ++repaint_requests_;
    update();
}

void LevelMeter::set_value(int v) {
    v = std::clamp(v, min_, max_);
    if (v == value_) return;
    const int before = std::clamp(line_of(value_), 0, height());
    value_ = v;
    // With height 100 and range 0..120, going from 60 to 72 moves the line from 50 to 40, so the
    // ten rows from y 40 are repainted. A change too small to move the line repaints nothing but
    // still counts as a request.
    const int after = std::clamp(line_of(value_), 0, height());
    ++repaint_requests_;
    // Only the rows between the old and the new level line change.
    if (before != after) update(0, std::min(before, after), width(), std::abs(after - before));
}

void LevelMeter::set_frame(int border_opa, int radius) {
    border_opa_ = border_opa;
    radius_ = radius;
    framed_dirty_ = true;
    update();
}

// min_ maps to the bottom edge (h) and max_ to 0. The divisor is never 0 because set_range()
// refuses an empty range.
int LevelMeter::line_of(int value) const {
    const int h = height();
    return h - (value - min_) * h / (max_ - min_);
}

int LevelMeter::level_line() const { return line_of(value_); }

void LevelMeter::resizeEvent(QResizeEvent*) {
    render_pictures();
    framed_dirty_ = true;
}

void LevelMeter::render_framed() {
    framed_dirty_ = false;
    lit_framed_ = QImage();
    unlit_framed_ = QImage();
    // Without zone pictures the framed copies stay null, which makes paintEvent() draw nothing.
    if (lit_.isNull()) return;
    auto framed = [this](const QImage& src) {
        QImage out(src.size(), QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        QPainter p(&out);
        const QRectF r(out.rect());
        if (radius_ > 0) {
            QPainterPath clip;
            clip.addRoundedRect(r, radius_, radius_);
            p.setClipPath(clip);
        }
        p.drawImage(0, 0, src);
        if (border_opa_ > 0) {
            // The clip would cut into the border's outer edge, so it is lifted first. The
            // half-pixel inset below centres the 1-pixel pen on whole pixels.
            p.setClipping(false);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QPen(QColor(0, 0, 0, border_opa_), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
        }
        return out;
    };
    lit_framed_ = framed(lit_);
    unlit_framed_ = framed(unlit_);
}

void LevelMeter::render_pictures() {
    const int w = width(), h = height();
    const int range = max_ - min_;
    // Zone borders counted from the top: red above red_from, yellow above yellow_from.
    const int red_h = h * (range - red_from_) / range;
    const int yellow_h = h * (red_from_ - yellow_from_) / range;
    // Green takes the rows that integer division leaves over: height 100 and range 120 give 8 red,
    // 33 yellow and 59 green rows.
    const int green_h = h - red_h - yellow_h;
    if (w < 1 || h < 1 || red_h < 0 || yellow_h < 0 || green_h < 0 || (red_h + yellow_h == 0 && green_h == 0)) {
        lit_ = QImage();
        unlit_ = QImage();
        return;
    }
    unlit_ = QImage(w, h, QImage::Format_RGB16);
    unlit_.fill(Qt::black);
    lit_ = QImage(w, h, QImage::Format_RGB16);
    const QColor red = rgb565(kRed), yellow = rgb565(kYellow), green = rgb565(kGreen);
    const int b1 = red_h, b2 = red_h + yellow_h;  // the two zone borders
    QPainter p(&lit_);
    for (int y = 0; y < h; ++y) {
        QColor c = y < b1 ? red : y < b2 ? yellow : green;
        auto blend = [&](int border, QColor upper, QColor lower, int up_room, int low_room) {
            // A zone shorter than kBlendHalf lends only its own height: with 8 red rows the first
            // blend covers rows 0 to 19, and row 0 gets t = 0.5 / 20.
            const int up = std::min(kBlendHalf, up_room), low = std::min(kBlendHalf, low_room);
            if (up + low <= 0 || y < border - up || y >= border + low) return;
            c = mix(upper, lower, (y - (border - up) + 0.5) / (up + low));
        };
        blend(b1, red, yellow, red_h, yellow_h);
        blend(b2, yellow, green, yellow_h, green_h);
        p.fillRect(0, y, w, 1, c);
    }
}

void LevelMeter::paintEvent(QPaintEvent* e) {
    if (framed_dirty_) render_framed();  // built at the first paint: layout resizes a meter many times
    if (lit_framed_.isNull()) return;
    QPainter p(this);
    const QRect dirty = e->rect() & rect();
    const int line = std::clamp(level_line(), 0, height());
    const QRect unlit_rows = dirty & QRect(0, 0, width(), line);
    // The pictures have the widget's size, so the same rectangle serves as source and target.
    const QRect lit_rows = dirty & QRect(0, line, width(), height() - line);
    if (!unlit_rows.isEmpty()) p.drawImage(unlit_rows, unlit_framed_, unlit_rows);
    if (!lit_rows.isEmpty()) p.drawImage(lit_rows, lit_framed_, lit_rows);
}

LevelMeter* meter_create(QWidget* parent) { return new LevelMeter(parent); }
void meter_set_range(LevelMeter* m, int min, int max) { m->set_range(min, max); }
void meter_set_value(LevelMeter* m, int v) { m->set_value(v); }
int meter_value(const LevelMeter* m) { return m->value(); }
