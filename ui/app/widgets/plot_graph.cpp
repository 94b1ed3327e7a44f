/*
 * Holds the common part of a plot with draggable handles: axis scales, placement of the plot area,
 * conversion between values and pixels, the grid and mouse handling. The first and last entries of
 * xs_ and ys_ set the axis ranges, so both lists must be filled before any conversion or layout.
 * layout_plot() fixes the plot rectangle, and then recompute() runs before the repaint. A drag
 * follows the same path: move the handle, recompute, repaint, then signal.
 */
#include "widgets/plot_graph.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "widgets/widget_style.h"

namespace {
const ScaleEntry kDyn[] = {{-80, "-80"}, {-60, "-60"}, {-40, "-40"}, {-20, "-20"}, {0, "0"}, {20, "20"}};
const ScaleEntry kEnvLevels[] = {{-80, "-80"}, {-70, "-70"}, {-60, "-60"}, {-50, "-50"}, {-40, "-40"},
                                 {-30, "-30"}, {-20, "-20"}, {-10, "-10"}, {0, "0"}};
// Gate times run from a few milliseconds (attack) to seconds (release): on
// a logarithmic axis each gets its share of the width.
const ScaleEntry kEnvTimes[] = {{1, "1ms"}, {10, "10ms"}, {100, "100ms"}, {1000, "1s"}, {10000, "10s"}};
constexpr uint16_t kGridOuter = 0x630C, kGridInner = 0x4208;
}  // namespace

// The table is static: callers must not free it, and it stays valid for the whole run.
const ScaleEntry* dyn_default_scale(int* count) {
    *count = static_cast<int>(std::size(kDyn));
    return kDyn;
}
const ScaleEntry* env_default_levels(int* count) {
    *count = static_cast<int>(std::size(kEnvLevels));
    return kEnvLevels;
}
const ScaleEntry* env_default_times(int* count) {
    *count = static_cast<int>(std::size(kEnvTimes));
    return kEnvTimes;
}

PlotGraph::PlotGraph(QWidget* parent, const char* label_probe) : QWidget(parent), label_probe_(label_probe) {
    resize(320, 240);
}

void PlotGraph::set_compact(bool on) {
    compact_ = on;
    layout_plot();
}

void PlotGraph::set_enabled_look(bool on) {
    enabled_ = on;
    update();
}

void PlotGraph::set_indicator(uint16_t c) {
    indicator_ = c;
    update();
}

void PlotGraph::set_background(uint16_t c, int radius) {
    background_ = c;
    bg_radius_ = radius;
    update();
}

QColor PlotGraph::indicator_color() const {
    // The disabled look overrides any chosen colour; a negative indicator_ means none was chosen
    // and gives orange.
    if (!enabled_) return palette_main(PALETTE_GREY);
    return indicator_ < 0 ? palette_main(PALETTE_ORANGE) : rgb565(static_cast<uint16_t>(indicator_));
}

void PlotGraph::draw_background(QPainter& p) {
    if (background_ < 0) return;
    // Saving the painter keeps antialiasing and the brush from leaking into the grid drawn next.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(rgb565(static_cast<uint16_t>(background_)));
    p.drawRoundedRect(QRectF(rect()), bg_radius_, bg_radius_);
    p.restore();
}

double PlotGraph::value_x(int px) const {
    const double a = xs_.front().value, b = xs_.back().value;
    if (plot_.width() <= 0) return a;
    const double f = static_cast<double>(px - plot_.left()) / plot_.width();
    // The inverse of px_x(): on an axis from 1 to 10000, a quarter of the width gives 10. Pixels
    // outside the plot give values outside the range, as nothing is clamped here.
    if (log_x_) return a * std::pow(b / a, f);
    return a + f * (b - a);
}

double PlotGraph::value_y(int py) const {
    const double a = ys_.front().value, b = ys_.back().value;
    if (plot_.height() <= 0) return a;
    // Values grow upwards while pixels grow downwards, so the distance is measured from the bottom
    // edge.
    return a + (plot_.top() + plot_.height() - py) * (b - a) / plot_.height();
}

void PlotGraph::mousePressEvent(QMouseEvent* e) {
    drag_ = draggable_ && enabled_ ? hit_handle(e->position().toPoint()) : -1;
    // A press that hits no handle is passed on to the parent widget.
    if (drag_ < 0) e->ignore();
}

void PlotGraph::mouseMoveEvent(QMouseEvent* e) {
    if (drag_ < 0) return;
    drag_handle(drag_, e->position().toPoint());
    recompute();
    update();
    // Sent last, so listeners find the recomputed state.
    emit valueChanged();
}

void PlotGraph::mouseReleaseEvent(QMouseEvent*) { drag_ = -1; }

void PlotGraph::resizeEvent(QResizeEvent*) { layout_plot(); }

void PlotGraph::layout_plot() {
    int lw = 0, lh = 0, gap = 0;
    if (!compact_) {
        const QFontMetrics fm(widget_font(font_px_));
        lw = fm.horizontalAdvance(QString::fromLatin1(label_probe_));
        lh = fm.height();
        gap = 4;
    }
    // The margin keeps a handle on the edge of the plot wholly inside the widget.
    const int m = std::max(4, handle_reach() + 1);
    // Half a text height is left free at the top and right for labels that stick out past the last
    // grid lines.
    const int free_w = width() - lw - gap - 2 * m - lh / 2;
    const int free_h = height() - lh - gap - 2 * m - lh / 2;
    if (square_plot()) {
        const int side = std::max(0, std::min(free_w, free_h));
        // The square is centred in the free area: a compact 320 by 240 widget with margin 4 has
        // 312 by 232 free, so the side is 232, x is 44 and y is 4.
        const int x = m + lw + gap + (free_w - side) / 2;
        const int y = m + lh / 2 + (free_h - side) / 2;
        plot_ = QRect(x, y, side, side);
    } else {
        plot_ = QRect(m + lw + gap, m + lh / 2, std::max(0, free_w), std::max(0, free_h));
    }
    recompute();
    update();
}

int PlotGraph::px_x(double v) const {
    const double a = xs_.front().value, b = xs_.back().value;
    // A logarithm needs a positive argument, so values below the start of the axis, 0 included,
    // land on the left edge. On 1 to 10000, the value 100 falls in the middle.
    const double f = log_x_ ? std::log(std::max(v, a) / a) / std::log(b / a) : (v - a) / (b - a);
    return plot_.left() + static_cast<int>(std::lround(f * plot_.width()));
}

int PlotGraph::px_y(double v) const {
    const double a = ys_.front().value, b = ys_.back().value;
    return plot_.top() + plot_.height() - static_cast<int>(std::lround((v - a) / (b - a) * plot_.height()));
}

void PlotGraph::draw_grid_and_labels(QPainter& p) {
    draw_background(p);
    p.save();
    const QFont f = widget_font(font_px_);
    p.setFont(f);
    const QFontMetrics fm(f);
    const int nx = static_cast<int>(xs_.size()), ny = static_cast<int>(ys_.size());
    for (int i = 0; i < nx; ++i) {
        const int x = px_x(xs_[i].value);
        // The line is one pixel longer than the plot because the end of the axis maps to left +
        // width, one past the rectangle's last column; this closes the corner.
        p.fillRect(x, plot_.top(), 1, plot_.height() + 1, rgb565(i == 0 || i == nx - 1 ? kGridOuter : kGridInner));
        // An entry with an empty label still gets its grid line.
        if (!compact_ && xs_[i].label[0]) {
            const QString t = QString::fromUtf8(xs_[i].label);
            p.setPen(Qt::white);
            // The end labels stay inside the widget.
            const int w = fm.horizontalAdvance(t) + 4;
            // A 40-pixel label centred at x 310 in a 320-pixel widget would start at 290 and is
            // moved back to 280.
            const int left = std::clamp(x - w / 2, 0, std::max(0, width() - w));
            p.drawText(QRect(left, plot_.bottom() + 4, w, fm.height()), Qt::AlignHCenter | Qt::AlignTop, t);
        }
    }
    for (int i = 0; i < ny; ++i) {
        const int y = px_y(ys_[i].value);
        p.fillRect(plot_.left(), y, plot_.width() + 1, 1, rgb565(i == 0 || i == ny - 1 ? kGridOuter : kGridInner));
        if (!compact_ && ys_[i].label[0]) {
            p.setPen(Qt::white);
            // Centred on its grid line and right-aligned, ending 4 pixels before the plot, the gap
            // layout_plot() reserves.
            p.drawText(QRect(0, y - fm.height() / 2, plot_.left() - 4, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                       QString::fromUtf8(ys_[i].label));
        }
    }
    p.restore();
}
