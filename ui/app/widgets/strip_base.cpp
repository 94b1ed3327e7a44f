/*
 * Provides a strip's box, its checked look, its warning overlay and its element callback, plus a
 * small text label. The box is painted beneath the strip's children, while the overlay is itself a
 * child raised above them. emit_element() hands an element number to the handler registered
 * through strip_set_handler(), together with the strip and the caller's user pointer.
 */
#include "widgets/strip_base.h"

#include <QPainter>

namespace {

// Drawn over the strip's children; lets every touch through.
class UnconfirmedMark : public QWidget {
public:
    explicit UnconfirmedMark(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor amber(0xFF, 0xB3, 0x00);
        p.setPen(QPen(amber, 3, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        // Inset by half of the 3-pixel pen, so the dashes are not cut off at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
        const int d = 20;
        const QRectF badge(width() - d - 3, 3, d, d);
        p.setPen(Qt::NoPen);
        p.setBrush(amber);
        p.drawEllipse(badge);
        p.setPen(Qt::black);
        p.setFont(widget_font(14, true));
        p.drawText(badge, Qt::AlignCenter, QStringLiteral("!"));
    }
};

}  // namespace

StripBase::StripBase(QWidget* parent) : QWidget(parent) {
    box_.bg = 0x1988;
    box_.border = 0x1988;
    box_.border_width = 1;
    box_.radius = 4;
}

void StripBase::set_checked(bool on) {
    if (checked_ == on) return;
    checked_ = on;
    update();
}

void StripBase::set_box(const BoxStyle& normal, uint16_t checked_bg, uint16_t checked_border) {
    box_ = normal;
    checked_bg_ = checked_bg;
    checked_border_ = checked_border;
    update();
}

void StripBase::set_unconfirmed(bool on) {
    if (on == unconfirmed()) return;
    // Created on first use and then only shown or hidden; the strip owns it as its Qt parent.
    if (on && !mark_) mark_ = new UnconfirmedMark(this);
    if (!mark_) return;
    mark_->setGeometry(rect());
    mark_->setVisible(on);
    // Children added since the last call would otherwise lie above the mark.
    if (on) mark_->raise();
}

void StripBase::resizeEvent(QResizeEvent*) {
    if (mark_) mark_->setGeometry(rect());
}

void StripBase::paintEvent(QPaintEvent*) {
    QPainter p(this);
    BoxStyle s = box_;
    if (checked_) {
        s.bg = checked_bg_;
        s.border = checked_border_;
        // Full opacity makes the checked border visible even when the normal box has a faint one.
        s.border_opa = 255;
    }
    draw_box(p, rect(), s);
}

void StripBase::emit_element(int element) {
    // Without a handler the element is silently dropped.
    if (handler_) handler_(this, element, user_);
}

void strip_set_handler(StripBase* strip, StripHandler cb, void* user) { strip->set_handler(cb, user); }

ValueLabel::ValueLabel(QWidget* parent, int font_px) : QWidget(parent), font_px_(font_px) {
    // The fixed vertical policy makes layouts keep the height given by sizeHint().
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ValueLabel::set_text(const QString& t) {
    if (t == text_) return;
    text_ = t;
    update();
}

void ValueLabel::set_font_px(int px) {
    font_px_ = px;
    updateGeometry();
    update();
}

QSize ValueLabel::sizeHint() const {
    const QFontMetrics fm(widget_font(font_px_));
    // Line breaks plus one: a text with one break counts as two lines, and an empty text still
    // reserves one.
    const int lines = static_cast<int>(text_.count(QLatin1Char('\n'))) + 1;
    return QSize(fm.horizontalAdvance(text_) + 8, fm.height() * lines + 4);
}

void ValueLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (boxed_) {
        BoxStyle s;
        s.bg = 0x5AEB;
        s.bg_grad = 0x3186;
        s.has_grad = true;
        s.radius = 4;
        draw_box(p, rect(), s);
    }
    p.setFont(widget_font(font_px_));
    p.setPen(color_);
    draw_text_fit(p, rect().adjusted(2, 0, -2, 0), static_cast<int>(align_), text_);
}
