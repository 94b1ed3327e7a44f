/*
 * Paints a parameter tile in layers: coloured box, title row, body, value, caption and badge, each
 * over the ones before. The setters store their content and ask for a repaint. Colours follow a
 * stored highlight flag that state_changed() refreshes from the checked and pressed states, and
 * painting reads only that flag.
 */
#include "widgets/param_tile.h"

#include <QPainter>
#include <QPainterPath>

#include "widgets/widget_style.h"

ParamTile::ParamTile(QWidget* parent) : PressWidget(parent) {}

void ParamTile::set_title(const QString& t) { title_ = t; update(); }

void ParamTile::set_value(const QString& t) {
    value_ = t;
    state_changed();  // a value change copies the state as well
    update();
}

void ParamTile::hide_badge(bool hide) { badge_ = !hide; update(); }
void ParamTile::set_caption(const QString& t) { caption_ = t; update(); }

void ParamTile::state_changed() { highlighted_ = is_checked() || is_pressed(); }

void ParamTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const bool hl = highlighted_;
    BoxStyle s;
    s.bg = hl ? 0xFCC0 : 0x52CB;
    s.border = s.bg;
    s.border_width = 1;
    s.radius = 4;
    draw_box(p, rect(), s);
    // The clip lies one pixel inside the box, with radius 3 instead of 4, so the square corners of
    // the body cannot cover the rounded border.
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
    p.setClipPath(clip);
    const QFont tf = widget_font(16);
    const int title_h = QFontMetrics(tf).height() + 4;
    p.setFont(tf);
    p.setPen(hl ? Qt::black : Qt::white);
    p.drawText(QRect(0, 0, width(), title_h), Qt::AlignCenter, title_);
    // The body takes what the title row leaves, less one pixel for the bottom border, and is at
    // least 16 high even in a tile too small for it.
    const QRect body(1, title_h, width() - 2, std::max(16, height() - title_h - 1));
    p.fillRect(body, rgb565(hl ? 0x146A : 0x39E8));
    if (!value_.isEmpty()) {
        p.setFont(widget_font(value_px_));
        p.setPen(Qt::white);
        p.drawText(body, Qt::AlignCenter, value_);
    }
    if (!caption_.isEmpty()) {
        const QFont cf = widget_font(11);
        p.setFont(cf);
        // The 8 extra pixels leave 4 on each side of the centred text.
        const QRect cap(body.left(), body.top(), QFontMetrics(cf).horizontalAdvance(caption_) + 8, 14);
        p.fillRect(cap, rgb565(0x24BE, 178));
        p.setPen(Qt::white);
        p.drawText(cap, Qt::AlignCenter, caption_);
    }
    if (badge_) {
        // Sits at the right end of the title row, with its lower edge on the top of the body and
        // one pixel left for the border.
        const QRect b(width() - 17, title_h - 16, 16, 16);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(rgb565(0xF206));
        p.drawRect(QRectF(b).adjusted(0.5, 0.5, -0.5, -0.5));
        p.setFont(widget_font(12, true));
        p.setPen(Qt::white);
        p.drawText(b, Qt::AlignCenter, QStringLiteral("P"));
    }
}

ParamTile* param_tile_create(QWidget* parent) { return new ParamTile(parent); }
// Null text counts as empty, which for the value and caption means that part is not drawn.
void param_tile_set_title(ParamTile* t, const char* text) { t->set_title(QString::fromUtf8(text ? text : "")); }
void param_tile_set_value(ParamTile* t, const char* text) { t->set_value(QString::fromUtf8(text ? text : "")); }
void param_tile_hide_badge(ParamTile* t, bool hide) { t->hide_badge(hide); }
void param_tile_set_caption(ParamTile* t, const char* text) { t->set_caption(QString::fromUtf8(text ? text : "")); }
