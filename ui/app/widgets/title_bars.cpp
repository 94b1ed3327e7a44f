/*
 * Paints a centred title with a row of thin vertical level bars below it. The setters change
 * stored state and request a repaint. Bar positions are worked out ahead of painting, in
 * space_bars(), whenever the count, a bar's visibility or the widget's width changes, so
 * paintEvent() only reads them.
 */
#include "widgets/title_bars.h"

#include <QPainter>
#include <algorithm>

#include "widgets/widget_style.h"

namespace {
constexpr int kBarWidth = 4;
constexpr uint16_t kBarColor = 0x0780;
}  // namespace

TitleBars::TitleBars(QWidget* parent) : QWidget(parent) {}

void TitleBars::set_title(const QString& t) {
    title_ = t;
    update();
}

void TitleBars::set_count(int n) {
    // Replaces the whole row: every bar goes back to value 50 and visible, even when the count
    // stays the same. A negative count gives an empty row.
    bars_.assign(std::max(0, n), Bar{});
    space_bars();
    update();
}

void TitleBars::set_value(int i, int value) {
    if (i < 0 || i >= count()) return;
    bars_[i].value = std::clamp(value, 0, 100);
    update();
}

void TitleBars::hide_bar(int i, bool hidden) {
    if (i < 0 || i >= count()) return;
    bars_[i].hidden = hidden;
    space_bars();
    update();
}

int TitleBars::bar_x(int i) const {
    if (i < 0 || i >= count() || bars_[i].hidden) return -1;
    return bars_[i].x;
}

void TitleBars::resizeEvent(QResizeEvent*) { space_bars(); }

// Equal gaps: (width - paddings - sum of widths) / (visible count + 1).
void TitleBars::space_bars() {
    int visible = 0;
    for (const Bar& b : bars_) visible += b.hidden ? 0 : 1;
    // One more gap than bars, so the divisor is never zero. For width 100 and three visible bars:
    // (100 - 8 - 12) / 4 = 20, which puts them at x 24, 48 and 72.
    const int gap = (width() - 2 * pad_ - visible * kBarWidth) / (visible + 1);
    int x = pad_ + gap;
    for (Bar& b : bars_) {
        if (b.hidden) continue;
        b.x = x;
        x += kBarWidth + gap;
    }
}

void TitleBars::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QFont f = widget_font(16);
    p.setFont(f);
    p.setPen(Qt::white);
    const int th = QFontMetrics(f).height();
    p.drawText(QRect(0, 0, width(), th), Qt::AlignCenter, title_);
    const int top = th + 2, h = height() - top - pad_;
    if (h <= 2) return;
    for (const Bar& b : bars_) {
        if (b.hidden) continue;
        const QRect track(b.x, top, kBarWidth, h);
        p.fillRect(track, rgb565(kBarColor, 60));
        // Bars fill from the bottom: with h = 50 and value 30, the lowest 15 pixels are lit.
        const int lit = h * b.value / 100;
        p.fillRect(QRect(b.x, top + h - lit, kBarWidth, lit), rgb565(kBarColor));
    }
}

TitleBars* title_bars_create(QWidget* parent) { return new TitleBars(parent); }
void title_bars_set_title(TitleBars* t, const char* text) { t->set_title(QString::fromUtf8(text ? text : "")); }
void title_bars_set_count(TitleBars* t, int n) { t->set_count(n); }
void title_bars_set_value(TitleBars* t, int i, int value) { t->set_value(i, value); }
void title_bars_hide(TitleBars* t, int i, bool hidden) { t->hide_bar(i, hidden); }
