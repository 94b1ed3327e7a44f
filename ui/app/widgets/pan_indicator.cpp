/*
 * Draws a pan position as a dim track with a bright stretch between its centre and the value, plus
 * an optional marker. One white shape is drawn once, recoloured into a dim and a bright picture
 * shared by all indicators, and scaled per widget only when there is too little room. Painting
 * copies the dim track whole, then lays the matching columns of the bright one over it.
 */
#include "widgets/pan_indicator.h"

#include <QPainter>
#include <algorithm>

#include "widgets/widget_style.h"

namespace {

constexpr uint16_t kLit = 0xF93F;
constexpr int kUnlitLevel = 51;  // lightness level of the unlit track

// Recoloured copy of an alpha shape.
QImage recolour(const QImage& shape, QColor c) {
    QImage out(shape.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.drawImage(0, 0, shape);
    // SourceIn keeps the alpha already drawn and replaces only the colour, so the smooth edges of
    // the shape survive.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), c);
    return out;
}

}  // namespace

const QImage& PanIndicator::track_image() {
    // A bar that widens from the centre towards both ends, with a centre notch.
    static const QImage img = [] {
        QImage i(96, 12, QImage::Format_ARGB32_Premultiplied);
        i.fill(Qt::transparent);
        QPainter p(&i);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        QPolygonF wedge;
        // The wedge is 10 pixels high at the ends and 3 at the centre, mirrored about x 48, so
        // both directions look alike.
        wedge << QPointF(0, 1) << QPointF(46, 4.5) << QPointF(50, 4.5) << QPointF(96, 1) << QPointF(96, 11)
              << QPointF(50, 7.5) << QPointF(46, 7.5) << QPointF(0, 11);
        p.drawPolygon(wedge);
        p.drawRect(QRectF(47, 0, 2, 12));
        return i;
    }();
    return img;
}

PanIndicator::PanIndicator(QWidget* parent) : QWidget(parent) { resize(sizeHint()); }

QSize PanIndicator::sizeHint() const {
    const QSize s = track_image().size();
    // At either end of the range half of the marker hangs over the track, which adds up to one
    // marker width.
    return QSize(s.width() + marker_width_, s.height());
}

void PanIndicator::set_value(int v) {
    v = std::clamp(v, min_, max_);
    if (v == value_) return;
    value_ = v;
    update();
}

void PanIndicator::set_marker_width(int w) {
    marker_width_ = std::max(0, w);
    // sizeHint() depends on the marker width, so the layout has to ask again.
    updateGeometry();
    update();
}

const QImage& PanIndicator::track_at(int w, bool lit) {
    const QImage& track = track_image();
    static const QImage unlit_full = recolour(track, color_lightness(rgb565(kLit), kUnlitLevel));
    static const QImage lit_full = recolour(track, rgb565(kLit));
    if (w >= track.width()) return lit ? lit_full : unlit_full;
    // One width is cached per widget, and both pictures are scaled together. The second call in
    // paintEvent() therefore finds the cache filled and leaves the reference from the first one
    // intact.
    if (w != scaled_width_) {
        scaled_width_ = w;
        unlit_scaled_ = unlit_full.scaled(w, track.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        lit_scaled_ = lit_full.scaled(w, track.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return lit ? lit_scaled_ : unlit_scaled_;
}

void PanIndicator::paintEvent(QPaintEvent*) {
    // The track fits the width left after the marker: an even width keeps
    // the centre notch in the middle.
    int tw = std::min(track_image().width(), width() - marker_width_);
    // Clearing the lowest bit makes the width even (61 becomes 60), and 8 is the floor for very
    // narrow widgets.
    tw = std::max(8, tw - (tw & 1));
    const QImage& unlit = track_at(tw, false);
    const QImage& lit = track_at(tw, true);
    QPainter p(this);
    const int x0 = (width() - tw) / 2;
    const int y0 = (height() - unlit.height()) / 2;
    p.drawImage(x0, y0, unlit);
    const int half = tw / 2;
    const int centre = x0 + half;
    const int span = half * std::abs(value_) / 100;
    if (span > 0) {
        // Widget width 64 and marker 4 give tw 60 and half 30. Value 50 has span 15 and lights
        // columns 30 to 44; -50 lights 15 to 29.
        const int sx = value_ > 0 ? half : half - span;
        p.drawImage(QPoint(x0 + sx, y0), lit, QRect(sx, 0, span, lit.height()));
    }
    if (marker_width_ > 0) {
        // In the same example the marker runs from x 0 at -100 to x 60 at 100, so it stays inside
        // the 64 pixels.
        const int mx = centre + half * value_ / 100 - marker_width_ / 2;
        p.fillRect(mx, y0, marker_width_, lit.height(), Qt::white);
    }
}

PanIndicator* pan_create(QWidget* parent) { return new PanIndicator(parent); }
void pan_set_value(PanIndicator* p, int v) { p->set_value(v); }
