// Layout helpers: sizes, box style and flex layout of any object.
#pragma once
#include <QWidget>

// Size encoding of obj_style_box: a plain number of pixels, a percentage of
// the parent, "as large as the content", or -g for "grow with weight g".
inline constexpr int SIZE_PCT_FLAG = 0x20000000;
inline constexpr int SIZE_CONTENT = 0x40000000;
constexpr int size_pct(int pct) { return SIZE_PCT_FLAG | pct; }
inline constexpr int SIZE_FULL = SIZE_PCT_FLAG | 100;

enum FlexFlow { FLEX_ROW, FLEX_COLUMN, FLEX_ROW_WRAP, FLEX_COLUMN_WRAP };
enum FlexPlace {
    FLEX_START,
    FLEX_END,
    FLEX_CENTER,
    FLEX_SPACE_EVENLY,
    FLEX_SPACE_AROUND,
    FLEX_SPACE_BETWEEN,
};

// Paddings (pad < 0 keeps them), background, radius (< 0 keeps it), border
// width, and width/height as encoded above.
void obj_style_box(QWidget* obj, int width, int height, int pad, int bg_opa, uint16_t bg_color,
                   int radius, int border_width);
void obj_set_width(QWidget* obj, int width);
void obj_set_height(QWidget* obj, int height);
void obj_set_pad(QWidget* obj, int left, int top, int right, int bottom);

// Switches obj to a flex layout; gap >= 0 sets the row and column gaps.
void obj_flex(QWidget* obj, FlexFlow flow, FlexPlace main_place, FlexPlace cross_place,
              FlexPlace track_place, int gap);

// Puts a child into its parent's flex layout (Box objects do this when they
// are created) or takes it out again (floating objects).
void obj_attach(QWidget* child);
void obj_detach(QWidget* child);
