/*
 * Paints a flat card whose variant colours, border included, appear only while it is checked or
 * pressed. The setters store a value and request a repaint; paintEvent draws the box first and the
 * progress line over it.
 */
#include "widgets/card.h"

#include <QPainter>
#include <algorithm>

#include "widgets/widget_style.h"

void card_variant_colors(int variant, uint16_t* bg, uint16_t* border) {
    *border = 0x061E;
    // Variants without a border of their own keep the one set above; unknown numbers get the
    // default background.
    switch (variant) {
        case 1: *bg = 0xE002; break;
        case 2: *bg = 0xF4C0; break;
        case 3: *bg = 0x156C; break;
        case 4: *bg = 0x2567; break;
        case 5: *bg = 0x12E3; *border = 0x1E26; break;
        case 6: *bg = 0x8050; *border = 0xC8D9; break;
        case 7: *bg = 0xE505; *border = 0xFEE5; break;
        default: *bg = 0x34DF; break;
    }
}

Card::Card(QWidget* parent) : PressWidget(parent) {}

void Card::set_variant(int variant) {
    variant_ = variant;
    update();
}

void Card::set_progress(int percent) {
    // Clamped to 0 or more, so 0 still draws a line; clear_progress is what removes it.
    progress_ = std::clamp(percent, 0, 100);
    update();
}

void Card::clear_progress() {
    progress_ = -1;
    update();
}

void Card::paintEvent(QPaintEvent*) {
    QPainter p(this);
    BoxStyle s;
    s.radius = 4;
    s.border_width = 1;
    if (is_checked() || is_pressed()) {
        card_variant_colors(variant_, &s.bg, &s.border);
    } else {
        s.bg = 0x5AEB;
        s.border = 0xFFFF;
        s.border_opa = 102;
    }
    draw_box(p, rect(), s);
    // At height 60 the line covers y 51 to 59, clear of the bottom border.
    if (progress_ >= 0) draw_hbar(p, QRectF(1, height() - 9, width() - 2, 8), progress_, rgb565(0x39E8), rgb565(0x07E0), 0);
}

Card* card_create(QWidget* parent) { return new Card(parent); }
void card_set_variant(Card* c, int variant) { c->set_variant(variant); }
void card_set_progress(Card* c, int percent) { c->set_progress(percent); }
