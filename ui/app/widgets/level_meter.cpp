#include "widgets/level_meter.h"

#include <QPainter>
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
    yellow_from_ = (max - min) * 7 / 12;
    red_from_ = (max - min) * 11 / 12;
    value_ = std::clamp(value_, min_, max_);
    render_pictures();
    ++repaint_requests_;
    update();
}

void LevelMeter::set_value(int v) {
    v = std::clamp(v, min_, max_);
    if (v == value_) return;
    value_ = v;
    ++repaint_requests_;
    update();
}

void LevelMeter::set_frame(int border_opa, int radius) {
    border_opa_ = border_opa;
    radius_ = radius;
    update();
}

int LevelMeter::level_line() const {
    const int h = height();
    return h - (value_ - min_) * h / (max_ - min_);
}

void LevelMeter::resizeEvent(QResizeEvent*) { render_pictures(); }

void LevelMeter::render_pictures() {
    const int w = width(), h = height();
    const int range = max_ - min_;
    // Zone borders counted from the top: red above red_from, yellow above yellow_from.
    const int red_h = h * (range - red_from_) / range;
    const int yellow_h = h * (red_from_ - yellow_from_) / range;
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
            const int up = std::min(kBlendHalf, up_room), low = std::min(kBlendHalf, low_room);
            if (up + low <= 0 || y < border - up || y >= border + low) return;
            c = mix(upper, lower, (y - (border - up) + 0.5) / (up + low));
        };
        blend(b1, red, yellow, red_h, yellow_h);
        blend(b2, yellow, green, yellow_h, green_h);
        p.fillRect(0, y, w, 1, c);
    }
}

void LevelMeter::paintEvent(QPaintEvent*) {
    if (lit_.isNull()) return;
    QPainter p(this);
    if (radius_ > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), radius_, radius_);
        p.setClipPath(clip);
    }
    const int line = std::clamp(level_line(), 0, height());
    if (line > 0) p.drawImage(QRect(0, 0, width(), line), unlit_, QRect(0, 0, width(), line));
    if (line < height()) p.drawImage(QRect(0, line, width(), height() - line), lit_, QRect(0, line, width(), height() - line));
    if (border_opa_ > 0) {
        p.setClipping(false);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(QColor(0, 0, 0, border_opa_), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    }
}

LevelMeter* meter_create(QWidget* parent) { return new LevelMeter(parent); }
void meter_set_range(LevelMeter* m, int min, int max) { m->set_range(min, max); }
void meter_set_value(LevelMeter* m, int v) { m->set_value(v); }
int meter_value(const LevelMeter* m) { return m->value(); }
