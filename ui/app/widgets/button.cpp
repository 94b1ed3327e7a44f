/*
 * Paints a push button from a few stored fields: the setters change a field and ask for a repaint,
 * and paintEvent draws box, text and progress line in that order. The variant colours show only
 * while the button is checked or pressed; at rest all variants share one grey gradient.
 */
#include "widgets/button.h"

#include <QPainter>
#include <cstdarg>
#include <cstdio>

// Both outputs are set for any input: an unknown variant gets the default pair.
void button_variant_colors(int variant, uint16_t* bg, uint16_t* grad) {
    switch (variant) {
        case BUTTON_VARIANT_RED: *bg = 0xE002; *grad = 0x7800; break;
        case BUTTON_VARIANT_ORANGE: *bg = 0xF4C0; *grad = 0x6A40; break;
        case BUTTON_VARIANT_GREEN: *bg = 0x156C; *grad = 0x0286; break;
        case BUTTON_VARIANT_LINK: *bg = 0x2567; *grad = 0x0300; break;
        default: *bg = 0x34DF; *grad = 0x020F; break;
    }
}

Button::Button(QWidget* parent) : PressWidget(parent) {
    // The rounded box leaves the corners unpainted, so Qt must still draw what lies behind.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void Button::set_variant(int variant) {
    if (variant_ == variant) return;
    variant_ = variant;
    update();
}

void Button::set_text(const QString& text) {
    if (text_ == text) return;
    text_ = text;
    update();
}

void Button::set_font_px(int px) {
    font_px_ = px;
    update();
}

void Button::set_progress(int percent) {
    // Clamping means -1 cannot be stored here: -5 gives 0 and 130 gives 100, so a line once shown
    // stays.
    progress_ = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    update();
}

QSize Button::sizeHint() const {
    QFontMetrics fm(widget_font(font_px_));
    // Empty text is measured as "M" to keep some width. Text 30 wide in a font 20 high gives 46 x
    // 28.
    return QSize(fm.horizontalAdvance(text_.isEmpty() ? QStringLiteral("M") : text_) + 16, fm.height() + 8);
}

void Button::paintEvent(QPaintEvent*) {
    QPainter p(this);
    BoxStyle s;
    s.has_grad = true;
    if (is_checked() || is_pressed()) {
        button_variant_colors(variant_, &s.bg, &s.bg_grad);
    } else {
        s.bg = 0x5AEB;
        s.bg_grad = 0x3186;
    }
    s.border_width = 1;
    s.border_opa = 102;
    s.border = 0xFFFF;
    s.radius = 4;
    draw_box(p, rect(), s);
    if (!text_.isEmpty()) {
        p.setFont(widget_font(font_px_));
        p.setPen(Qt::white);
        draw_text_fit(p, rect().adjusted(2, 2, -2, -2), Qt::AlignCenter, text_);
    }
    if (progress_ >= 0) {
        // Leaves one pixel free at the sides and bottom for the border: at height 34 the line
        // covers y 29 to 33.
        const QRectF bar(1, height() - 5, width() - 2, 4);
        draw_hbar(p, bar, progress_, rgb565(0x156C, 76), rgb565(0x156C), 0);
    }
}

Button* button_create(QWidget* parent) { return new Button(parent); }
void button_set_variant(Button* b, int variant) { b->set_variant(variant); }
void button_set_text(Button* b, const char* text) { b->set_text(QString::fromUtf8(text ? text : "")); }
void button_set_text_fmt(Button* b, const char* format, ...) {
    // Holds 127 bytes and the closing zero; longer text is cut.
    char buf[128];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    button_set_text(b, buf);
}
const char* button_text(Button* b) {
    // The pointer returned lies in utf8_, so it holds until the next button_text call on this
    // button or the button's end.
    b->utf8_ = b->text_.toUtf8();
    return b->utf8_.constData();
}
void button_set_progress(Button* b, int percent) { b->set_progress(percent); }
