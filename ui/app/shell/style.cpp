/*
 * Supplies the colours, fonts and box painting of the shell's objects. font_px asks the resource
 * volume first where that is built in, then uses the family stored by font_register, or Qt's
 * default font while none is stored.
 */
#include "shell/style.h"

#include "widgets/widget_style.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

#if defined(QUVAR_HAVE_RES)
#include "res/fonts.h"
#endif

namespace {
QString g_family;  // family of the registered TrueType face, empty until loaded
}  // namespace

QColor color_565(uint16_t c, uint8_t opa) { return rgb565(c, opa); }

void box_paint(QPainter& p, const QRect& r, const ObjStyle& s) {
    // The gradient's first colour decides: with a transparent bg, bg_grad is not drawn either.
    bool has_bg = s.bg.alpha() > 0;
    bool has_border = s.border_width > 0 && s.border.alpha() > 0;
    if (!has_bg && !has_border) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, s.radius > 0);
    QRectF rf(r);
    // A pen is centred on its path, so the path moves in by half the border to keep the stroke
    // inside r: a border of 4 turns 100 by 40 into 96 by 36.
    qreal half = has_border ? s.border_width / 2.0 : 0.0;
    rf.adjust(half, half, -half, -half);
    QPainterPath path;
    // Capped at half the shorter side; in that 96 by 36 box a radius of 50 becomes 18.
    qreal rad = qMin<qreal>(s.radius, qMin(rf.width(), rf.height()) / 2);
    path.addRoundedRect(rf, rad, rad);
    if (has_bg) {
        if (s.bg_grad.isValid()) {
            QLinearGradient g(rf.topLeft(), rf.bottomLeft());
            g.setColorAt(0, s.bg);
            g.setColorAt(1, s.bg_grad);
            p.fillPath(path, g);
        } else {
            p.fillPath(path, s.bg);
        }
    }
    if (has_border) {
        p.setPen(QPen(s.border, s.border_width));
        p.drawPath(path);
    }
    p.restore();
}

bool font_register(const char* bytes, int size) {
    int id = QFontDatabase::addApplicationFontFromData(QByteArray(bytes, size));
    if (id < 0) return false;
    QStringList fams = QFontDatabase::applicationFontFamilies(id);
    if (fams.isEmpty()) return false;
    g_family = fams.first();
    return true;
}

QFont font_px(int px, bool bold) {
#if defined(QUVAR_HAVE_RES)
    // The volume's TrueType face, cached by size.
    if (const QFont* rf = font_get(px, bold)) return *rf;
#endif
    QFont f;
    if (!g_family.isEmpty()) f.setFamily(g_family);
    // Sizes out of range fall back to 20 instead of the nearest limit: 65 gives 20, not 64.
    if (px < 1 || px > 64) px = 20;
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

QColor color_text_default() { return QColor(0xEE, 0xEE, 0xEE); }
