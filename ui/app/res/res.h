// Resource volume access for the interface: paths on drive "0:", whole-file
// reads, PNG headers, decoded images and icon recolouring.
#pragma once
#include <QColor>
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr char RES_DRIVE = '0';

// "0:" + rel in one module buffer; valid until the next call.
const char* res_path(const char* rel);
// First ".ttf" (any case) file in "0:font" as "0:font/<long name>", or "".
// Module buffer; valid until the next call.
const char* font_path();
// First ".ttf" file in "0:font/extra": the font that draws what the main font
// lacks (music symbols, pictographs, Latin Extended ...), or "".
const char* font_fallback_path();

// Mounts the compiled-in image as drive "0:" (start-up). Returns a FatResult.
int res_mount();

// Whole file through the file adapter; false when missing or unreadable.
bool res_read_file(const char* path, std::vector<uint8_t>* out);

struct ResImageInfo {
    int width;
    int height;
    int bit_depth;
    int colour_type;  // PNG colour type: 6 = RGBA
};
// Reads the IHDR of a PNG held in memory.
bool res_png_info(const uint8_t* data, size_t size, ResImageInfo* info);

// Decodes an image read through the file adapter; a null image when missing.
QImage res_load_image(const char* path);
// The icon's alpha shape filled with one colour (full recolour).
QImage res_recolor(const QImage& icon, QColor colour);
