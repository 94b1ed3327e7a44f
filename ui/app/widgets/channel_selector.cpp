/*
 * Draws a name between two arrows and turns a press and release on the same arrow into
 * arrowClicked with 0 for left or 1 for right. pressed_arrow_ links the mouse handlers with
 * paintEvent, which highlights that arrow. arrow_rect serves both hit test and drawing, so they
 * agree. Mouse events also go on to PressWidget.
 */
#include "widgets/channel_selector.h"

#include <QMouseEvent>
#include <QPainter>

#include "widgets/widget_style.h"

namespace {

// The two arrow pictures, drawn once.
const QImage& arrow_image(int which) {
    // Shared by all selectors and filled on first use; a null image means not drawn yet. which
    // must be 0 or 1.
    static QImage imgs[2];
    if (imgs[which].isNull()) {
        QImage img(20, 28, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        QPen pen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        if (which == 0) p.drawPolyline(QPolygonF({QPointF(14, 4), QPointF(5, 14), QPointF(14, 24)}));
        else p.drawPolyline(QPolygonF({QPointF(6, 4), QPointF(15, 14), QPointF(6, 24)}));
        imgs[which] = img;
    }
    return imgs[which];
}

}  // namespace

ChannelSelector::ChannelSelector(QWidget* parent) : PressWidget(parent) {}

void ChannelSelector::set_name(const QString& t) {
    name_ = t;
    update();
}

QRect ChannelSelector::arrow_rect(int which) const {
    // A third at most keeps the zones apart: width 300 gives 48 each, width 90 gives 30 each with
    // 30 left for the name.
    const int w = std::min(48, width() / 3);
    return which == 0 ? QRect(0, 0, w, height()) : QRect(width() - w, 0, w, height());
}

void ChannelSelector::mousePressEvent(QMouseEvent* e) {
    // -1 means no arrow. The field is set before the base handler, so whatever that triggers sees
    // the new state.
    pressed_arrow_ = -1;
    for (int i = 0; i < 2; ++i) {
        if (arrow_rect(i).contains(e->position().toPoint())) pressed_arrow_ = i;
    }
    PressWidget::mousePressEvent(e);
}

void ChannelSelector::mouseReleaseEvent(QMouseEvent* e) {
    // Copied and cleared first, so the base handler runs with no arrow marked, yet the release can
    // still be matched to its press.
    const int which = pressed_arrow_;
    pressed_arrow_ = -1;
    const bool on_arrow = which >= 0 && arrow_rect(which).contains(e->position().toPoint());
    PressWidget::mouseReleaseEvent(e);
    // Sent after the base handler; sliding off the arrow before release sends nothing.
    if (on_arrow) emit arrowClicked(which);
}

void ChannelSelector::paintEvent(QPaintEvent*) {
    QPainter p(this);
    BoxStyle s;
    s.radius = 4;
    s.border_width = 1;
    s.border = 0xFFFF;
    s.border_opa = 102;
    s.has_grad = true;
    if (is_checked()) {
        // Equal ends make the gradient a flat fill.
        s.bg = s.bg_grad = 0x0377;
    } else {
        s.bg = 0x5AEB;
        s.bg_grad = 0x3186;
    }
    draw_box(p, rect(), s);
    for (int i = 0; i < 2; ++i) {
        const QImage& img = arrow_image(i);
        const QRect r = arrow_rect(i);
        if (pressed_arrow_ == i) p.fillRect(r.adjusted(2, 2, -2, -2), QColor(255, 255, 255, 40));
        p.drawImage(r.center().x() - img.width() / 2, r.center().y() - img.height() / 2, img);
    }
    p.setFont(widget_font(font_px_));
    p.setPen(Qt::white);
    // QRect::right() is the last pixel inside, so at width 300 mid runs from 47 to 251, and the
    // inset trims the text area to 49 to 249.
    const QRect mid(arrow_rect(0).right(), 0, arrow_rect(1).left() - arrow_rect(0).right(), height());
    draw_text_fit(p, mid.adjusted(2, 0, -2, 0), Qt::AlignCenter, name_);
}

ChannelSelector* channel_selector_create(QWidget* parent) { return new ChannelSelector(parent); }
void channel_selector_set_name(ChannelSelector* s, const char* text) { s->set_name(utf8_name(text)); }
