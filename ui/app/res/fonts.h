// The interface font, loaded from the resource volume by pixel size.
#pragma once
#include <QFont>

constexpr int FONT_CACHE_SIZE = 65;  // index = pixel size; 0 = default font
constexpr int FONT_DEFAULT_SIZE = 22;
constexpr int FONT_STYLE_NORMAL = 0;
constexpr int FONT_STYLE_BOLD = 2;

struct FontRecord {
    char path[256];
    QFont font;
    int size;
    int style;
};

// Standard fonts, set by font_init and used by every page.
extern const QFont* font_10;
extern const QFont* font_12;
extern const QFont* font_14;
extern const QFont* font_16;
extern const QFont* font_20;
extern const QFont* font_22;
extern const QFont* font_24;
extern const QFont* font_32;

// Font of `size` pixels (1..64), cached by size only; its family list ends
// with the fallback font of the volume (font_fallback_path) when there is one: a later call with
// another bold flag returns the cached font. Other sizes and load failures
// give the screen's text font. Needs a QGuiApplication.
const QFont* font_get(int size, bool bold);
// Start-up: sizes 10, 12, 14, 16, 24, 32, 20, 22 in that order, then the
// 20-pixel font becomes the screen's (the application's) text font.
void font_init();
// The text font of the screen: the application font until font_init.
const QFont* font_screen();
// Cache entry of a size (0: the default font), or null.
const FontRecord* font_record(int size);
