// Colours, fonts, images and the shared box painter of the custom widgets.
#pragma once
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>
#include <cstdint>

class QPainter;

// RGB565 colour (0xRRRR) to QColor, with opacity 0..255 as alpha.
QColor rgb565(uint16_t c, int opa = 255);
// Main colour of palette entry 0..18 (red .. grey).
QColor palette_main(int index);
inline constexpr int PALETTE_RED = 0;
inline constexpr int PALETTE_BLUE = 5;
inline constexpr int PALETTE_GREEN = 9;
inline constexpr int PALETTE_ORANGE = 14;
inline constexpr int PALETTE_GREY = 18;
// Grey lightened 1..5 steps / darkened 1..4 steps.
QColor grey_lighten(int steps);
QColor grey_darken(int steps);
// Lightness change at level L (127 = unchanged): mix with black below, white above.
QColor color_lightness(QColor c, int level);

// The program's font at a pixel size.
QFont widget_font(int px, bool bold = false);
inline constexpr int WIDGET_DEFAULT_FONT_PX = 20;  // the screen's text font

// Image from the resource volume (path below the volume's root, for example
// "res/common/img_slider_small.png"); a null image when it cannot be read.
QImage widget_image(const char* path);

// Box look shared by buttons, cards, strips and panels.
struct BoxStyle {
    uint16_t bg = 0x0000;
    uint16_t bg_grad = 0x0000;
    bool has_grad = false;
    int bg_opa = 255;
    uint16_t border = 0x9CF3;  // the theme's grey outline
    int border_opa = 255;
    int border_width = 0;
    int radius = 0;
};
void draw_box(QPainter& p, const QRectF& r, const BoxStyle& s);
// Device pixels per widget pixel for what p paints: the device's own ratio
// times the painter's scaling. Pictures kept for a widget are made at it.
qreal paint_scale(const QPainter& p);

// Thin bar (progress line, send level): background, then the indicator over
// value percent of the width.
void draw_hbar(QPainter& p, const QRectF& r, int percent, QColor bg, QColor indicator, int radius);
// Single-line text in r with the painter's font: when it is wider than r it
// keeps its beginning and ends with an ellipsis, whatever the alignment.
// Text with line breaks is drawn as it is.
void draw_text_fit(QPainter& p, const QRect& r, int align, const QString& text);
// A stored name (at most 31 bytes of UTF-8, possibly cut inside a character)
// as text: an incomplete last character is left out, not shown as a box.
QString utf8_name(const char* bytes);

inline constexpr int LONG_PRESS_MS = 400;
