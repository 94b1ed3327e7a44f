/*
 * Builds names on the resource drive, reads whole files from the mounted volume into memory and
 * makes Qt images from their bytes. Each path function writes into a static buffer of its own, so
 * its result lasts only until it is called again. File bytes pass through res_read_file, also on
 * their way into res_load_image. The PNG check and the recolouring work on memory alone.
 */
#include "res/res.h"

#include <cstdio>
#include <cstring>

#include "file_adapter.h"
#include "res/resvol.h"

namespace {

char g_path[256];
char g_font_path[256];
char g_fallback_path[256];

// High byte first, as PNG stores integers: 00 00 01 E0 gives 480.
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

const char* res_path(const char* rel) {
    std::snprintf(g_path, sizeof g_path, "%c:%s", RES_DRIVE, rel != nullptr ? rel : "");
    return g_path;
}

const char* font_path() {
    char dir[16];
    std::snprintf(dir, sizeof dir, "%c:font", RES_DRIVE);
    if (vol_find_ext(dir, ".ttf", g_font_path, sizeof g_font_path) == 0) g_font_path[0] = '\0';
    return g_font_path;
}

const char* font_fallback_path() {
    char dir[24];
    std::snprintf(dir, sizeof dir, "%c:font/extra", RES_DRIVE);
    if (vol_find_ext(dir, ".ttf", g_fallback_path, sizeof g_fallback_path) == 0) g_fallback_path[0] = '\0';
    return g_fallback_path;
}

int res_mount() {
    ResVolImage img = resvol_image();
    return vol_mount(img.data, img.size);
}

bool res_read_file(const char* path, std::vector<uint8_t>* out) {
    out->clear();
    VolFile* f = vol_fopen(path, "rb");
    if (f == nullptr) return false;
    long size = vol_fsize(f);
    out->resize(size_t(size));
    // An empty file succeeds with no bytes; a short read clears the vector, so half a file is not
    // handed on.
    bool ok = size == 0 || vol_fread(out->data(), 1, size_t(size), f) == size_t(size);
    vol_fclose(f);
    if (!ok) out->clear();
    return ok;
}

bool res_png_info(const uint8_t* data, size_t size, ResImageInfo* info) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // signature, IHDR length and type, 13 bytes of IHDR data
    if (data == nullptr || size < 8 + 8 + 13 || std::memcmp(data, kSignature, 8) != 0) return false;
    if (be32(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0) return false;
    info->width = int(be32(data + 16));
    info->height = int(be32(data + 20));
    info->bit_depth = data[24];
    info->colour_type = data[25];
    // 0x80000000 or more turns negative as int and is refused like zero; info is already filled by
    // then.
    return info->width > 0 && info->height > 0;
}

QImage res_load_image(const char* path) {
    std::vector<uint8_t> bytes;
    if (!res_read_file(path, &bytes) || bytes.empty()) return QImage();
    QImage img;
    img.loadFromData(bytes.data(), int(bytes.size()));
    return img;
}

QImage res_recolor(const QImage& icon, QColor colour) {
    if (icon.isNull()) return QImage();
    QImage out = icon.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    colour.setAlpha(255);
    const QRgb c = colour.rgb();
    for (int y = 0; y < out.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            int a = qAlpha(row[x]);
            // Premultiplied format: red 255 at alpha 128 is stored as 128.
            row[x] = qPremultiply(qRgba(qRed(c), qGreen(c), qBlue(c), a));
        }
    }
    return out;
}
