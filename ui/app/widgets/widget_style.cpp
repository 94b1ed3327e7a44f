/*
 * Supplies the custom widgets with colours, fonts, images and shared painting routines. Fonts and
 * images come from the resource volume when QUVAR_HAVE_RES is defined, and otherwise from Qt's
 * default font and a plain directory. Boxes take one of two paths: draw_box() blits a cached
 * picture when that gives the same pixels, and in other cases draw_box_direct() paints the shape.
 * The box cache is shared by all callers and filled in two steps, a marker first and the picture
 * at the next draw.
 */
#include "widgets/widget_style.h"

#include <QCache>
#include <QFontMetrics>
#include <QHashFunctions>
#include <QPainter>
#include <cstring>

#ifdef QUVAR_HAVE_RES
#include "res/fonts.h"
#include "res/res.h"
#endif

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

QColor rgb565(uint16_t c, int opa) {
    // Widens each channel to 8 bits by repeating its top bits at the bottom, so full scale stays
    // full: red 31 becomes 248 | 7 = 255, where a plain shift would stop at 248. Green 60 becomes
    // 240 | 3 = 243.
    const int r5 = c >> 11, g6 = (c >> 5) & 63, b5 = c & 31;
    return QColor((r5 << 3) | (r5 >> 2), (g6 << 2) | (g6 >> 4), (b5 << 3) | (b5 >> 2), opa);
}

QColor palette_main(int index) {
    static const QRgb kMain[19] = {0xF44336, 0xE91E63, 0x9C27B0, 0x673AB7, 0x3F51B5, 0x2196F3, 0x03A9F4,
                                   0x00BCD4, 0x009688, 0x4CAF50, 0x8BC34A, 0xCDDC39, 0xFFEB3B, 0xFFC107,
                                   0xFF9800, 0xFF5722, 0x795548, 0x607D8B, 0x9E9E9E};
    // An index outside the table falls back to the last entry, grey.
    if (index < 0 || index > 18) index = 18;
    return QColor(kMain[index]);
}

QColor grey_lighten(int steps) {
    static const QRgb kLight[6] = {0x9E9E9E, 0xBDBDBD, 0xE0E0E0, 0xEEEEEE, 0xF5F5F5, 0xFAFAFA};
    return QColor(kLight[steps < 0 ? 0 : steps > 5 ? 5 : steps]);
}

QColor grey_darken(int steps) {
    static const QRgb kDark[5] = {0x9E9E9E, 0x757575, 0x616161, 0x424242, 0x212121};
    return QColor(kDark[steps < 0 ? 0 : steps > 4 ? 4 : steps]);
}

QColor color_lightness(QColor c, int level) {
    if (level == 127) return c;
    // The share shrinks by 2 for each level away from 127. At level 191 it is 255 - 128 = 127, so
    // a channel of 100 becomes (100 * 127 + 255 * 128) / 255 = 177.
    const int keep = 255 - 2 * std::abs(127 - level);  // share of the colour, /255
    const int other = level < 127 ? 0 : 255;
    auto mix = [&](int v) { return (v * keep + other * (255 - keep)) / 255; };
    return QColor(mix(c.red()), mix(c.green()), mix(c.blue()), c.alpha());
}

#ifdef QUVAR_HAVE_RES
namespace {
// The running program mounts the volume at start-up; the gallery and the
// tests mount it on first use.
void ensure_volume() {
    static bool tried = false;
    if (tried) return;
    // Set before the mount, so a mount that fails is not tried again on every font or image
    // request.
    tried = true;
    if (font_path()[0] == '\0') res_mount();
}
}  // namespace

QFont widget_font(int px, bool bold) {
    ensure_volume();
    const QFont* f = font_get(px, bold);
    // Works on a copy, so setting the size below leaves the font behind the pointer as it was.
    // Sizes under 1 are raised to 1 because Qt rejects them.
    QFont font = f ? *f : QFont();
    font.setPixelSize(px < 1 ? 1 : px);
    return font;
}

QImage widget_image(const char* path) {
    if (!path || !path[0]) return QImage();
    ensure_volume();
    QImage img = res_load_image(res_path(path));
    if (img.isNull()) return img;
    // Premultiplied ARGB is the format Qt's raster painter blends fastest, so the conversion is
    // paid once here and not at each draw.
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
#else
QFont widget_font(int px, bool bold) {
    QFont font;
    font.setPixelSize(px < 1 ? 1 : px);
    font.setBold(bold);
    return font;
}

QImage widget_image(const char* path) {
    if (!path || !path[0]) return QImage();
    QImage img(QString::fromUtf8(QUVAR_RES_DIR "/") + QString::fromUtf8(path));
    if (img.isNull()) return img;
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
#endif

namespace {

void draw_box_direct(QPainter& p, const QRectF& r, const BoxStyle& s);

// Boxes are redrawn with every repaint of their widget, but their size and
// style rarely change: each one is rendered once and blitted after that.
struct BoxKey {
    int w, h;
    BoxStyle s;
    bool operator==(const BoxKey& o) const {
        return w == o.w && h == o.h && s.bg == o.s.bg && s.bg_grad == o.s.bg_grad && s.has_grad == o.s.has_grad &&
               s.bg_opa == o.s.bg_opa && s.border == o.s.border && s.border_opa == o.s.border_opa &&
               s.border_width == o.s.border_width && s.radius == o.s.radius;
    }
};

size_t qHash(const BoxKey& k, size_t seed = 0) {
    return qHashMulti(seed, k.w, k.h, k.s.bg, k.s.bg_grad, k.s.has_grad, k.s.bg_opa, k.s.border, k.s.border_opa,
                      k.s.border_width, k.s.radius);
}

QCache<BoxKey, QImage>& box_cache() {
    // The limit is 32 MB in total; beyond it QCache drops the least recently used pictures.
    static QCache<BoxKey, QImage> cache(32 * 1024);  // cost in KB
    return cache;
}

// Only where a blit gives the same pixels: whole-pixel box, a painter that
// only translates by whole pixels, a device without scaling.
bool box_cacheable(const QPainter& p, const QRectF& r) {
    const QTransform& t = p.worldTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()))
        return false;
    if (p.opacity() != 1.0 || p.compositionMode() != QPainter::CompositionMode_SourceOver) return false;
    if (!p.device() || p.device()->devicePixelRatioF() != 1.0) return false;
    // The comparison with toRect() rejects fractional edges, whose antialiasing depends on
    // position. The area limit keeps one picture to at most 4 MB at four bytes per pixel.
    return r.toRect() == r && r.width() >= 1 && r.height() >= 1 && r.width() * r.height() <= 1024 * 1024;
}

}  // namespace

qreal paint_scale(const QPainter& p) {
    const qreal device = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QTransform& t = p.worldTransform();
    // The length of the transformed horizontal unit vector, which a rotation leaves unchanged. A
    // painter scaled by 1.5 on a device with ratio 2 gives 3.
    const qreal scale = t.type() <= QTransform::TxTranslate ? 1.0 : std::sqrt(t.m11() * t.m11() + t.m12() * t.m12());
    return device * scale;
}

void draw_box(QPainter& p, const QRectF& r, const BoxStyle& s) {
    if (!box_cacheable(p, r)) {
        draw_box_direct(p, r, s);
        return;
    }
    const QRect ri = r.toRect();
    const BoxKey key{ri.width(), ri.height(), s};
    // Three outcomes: no entry (first sight), a null image (seen once, not rendered yet) or a
    // finished picture. The cache owns the object, so the pointer holds only until an insert may
    // evict it.
    QImage* img = box_cache().object(key);
    if (!img) {
        // The first sight only marks the box: many are drawn once (start-up,
        // a page opened) and would cost a render and a blit each.
        box_cache().insert(key, new QImage(), 1);
        draw_box_direct(p, r, s);
        return;
    }
    if (img->isNull()) {
        img = new QImage(ri.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents, and the corners outside a rounded box are not
        // painted, so they must be cleared first.
        img->fill(Qt::transparent);
        QPainter ip(img);
        draw_box_direct(ip, QRectF(0, 0, ri.width(), ri.height()), s);
        // The painter has to let go of the image before it is handed to the cache and drawn from.
        ip.end();
        const int cost = std::max<qsizetype>(1, img->sizeInBytes() / 1024);
        // Inserting under the same key deletes the marker. When insert() refuses, it has already
        // deleted img, so the pointer must not be used on that path.
        if (!box_cache().insert(key, img, cost)) {  // too large to keep: draw it as it is
            draw_box_direct(p, r, s);
            return;
        }
    }
    p.drawImage(ri.topLeft(), *img);
}

namespace {

void draw_box_direct(QPainter& p, const QRectF& r, const BoxStyle& s) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const qreal bw = s.border_width;
    QRectF inner = r;
    // A pen is centred on its outline, so the shape moves in by half the border to keep the stroke
    // inside r: a 2 pixel border on a 100 x 40 box is drawn along 98 x 38.
    if (bw > 0) inner = r.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    // Limited to half the shorter side: radius 30 on a 100 x 40 box becomes 20, which gives round
    // ends.
    const qreal radius = std::min<qreal>(s.radius, std::min(r.width(), r.height()) / 2);
    if (s.bg_opa > 0) {
        if (s.has_grad) {
            QLinearGradient g(r.topLeft(), r.bottomLeft());
            g.setColorAt(0, rgb565(s.bg, s.bg_opa));
            g.setColorAt(1, rgb565(s.bg_grad, s.bg_opa));
            p.setBrush(g);
        } else {
            p.setBrush(rgb565(s.bg, s.bg_opa));
        }
    } else {
        p.setBrush(Qt::NoBrush);
    }
    if (bw > 0 && s.border_opa > 0) {
        QPen pen(rgb565(s.border, s.border_opa));
        pen.setWidthF(bw);
        p.setPen(pen);
    } else {
        p.setPen(Qt::NoPen);
    }
    p.drawRoundedRect(inner, radius, radius);
    p.restore();
}

}  // namespace

void draw_hbar(QPainter& p, const QRectF& r, int percent, QColor bg, QColor indicator, int radius) {
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, radius > 0);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(r, radius, radius);
    QRectF ind = r;
    // The indicator is a shorter rectangle from the left edge: 25 percent of a 200 pixel bar is 50
    // pixels.
    ind.setWidth(r.width() * percent / 100.0);
    if (ind.width() > 0) {
        p.setBrush(indicator);
        p.drawRoundedRect(ind, radius, radius);
    }
    p.restore();
}

void draw_text_fit(QPainter& p, const QRect& r, int align, const QString& text) {
    if (text.contains(QLatin1Char('\n'))) {
        p.drawText(r, align, text);
        return;
    }
    const QFontMetrics fm = p.fontMetrics();
    if (fm.horizontalAdvance(text) <= r.width()) {
        p.drawText(r, align, text);
        return;
    }
    // Keeps the caller's vertical alignment, or centres when none was given; the horizontal one is
    // replaced by left.
    const int valign = align & Qt::AlignVertical_Mask;
    p.drawText(r, Qt::AlignLeft | (valign ? valign : Qt::AlignVCenter),
               fm.elidedText(text, Qt::ElideRight, r.width()));
}

QString utf8_name(const char* bytes) {
    if (!bytes) return QString();
    int n = static_cast<int>(strnlen(bytes, 64));
    // Step back over a trailing sequence that lacks its continuation bytes.
    int lead = n;
    while (lead > 0 && (static_cast<uint8_t>(bytes[lead - 1]) & 0xC0) == 0x80 && n - lead < 3) --lead;
    // The lead byte tells how long the sequence should be. For 'A' E4 BD, n is 3 and lead stops at
    // 2; E4 needs 3 bytes but only 2 are there, so n becomes 1 and just "A" is left.
    if (lead > 0) {
        const uint8_t b = static_cast<uint8_t>(bytes[lead - 1]);
        const int need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (need > 1 && n - (lead - 1) < need) n = lead - 1;
    }
    return QString::fromUtf8(bytes, n);
}
