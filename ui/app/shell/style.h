// Colours, fonts and the one box-style painter every object of the shell uses.
#pragma once
#include <QColor>
#include <QFont>
#include <QRect>
#include <cstdint>

class QPainter;

// RGB565 0xRRRR to a colour; opa 0..255 is alpha.
QColor color_565(uint16_t c, uint8_t opa = 255);
// The GUI palette's main colours, index 0 (red) .. 18 (grey); shared with the
// widgets, which define it.
QColor palette_main(int index);

inline constexpr uint16_t COLOR_ROOT_BG = 0x1209;
inline constexpr uint16_t COLOR_OK = 0x07E0;
inline constexpr uint16_t COLOR_FAIL = 0xF800;
inline constexpr uint16_t COLOR_WARN = 0xFFE0;
inline constexpr uint16_t COLOR_WHITE = 0xFFFF;
inline constexpr int PALETTE_PINK = 1;

// Background, border and corner radius of one state of an object.
struct ObjStyle {
    QColor bg = QColor(0, 0, 0, 0);       // alpha 0: no background
    QColor bg_grad = QColor();            // invalid: no vertical gradient
    QColor border = QColor(255, 255, 255);
    int border_width = 0;
    int radius = 0;
};

void box_paint(QPainter& p, const QRect& r, const ObjStyle& s);

// Font of a pixel size (the program's TrueType face when it is loaded).
QFont font_px(int px, bool bold = false);
// Registers the program's TrueType face from its bytes; false when Qt rejects it.
bool font_register(const char* bytes, int size);
// Light text colour that reads on the dark backgrounds.
QColor color_text_default();
