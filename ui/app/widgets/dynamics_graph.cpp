/*
 * Draws a dynamics curve of two straight segments and lets its threshold and ratio be dragged. The
 * setters store a value, and recompute() turns the values into three pixel points that painting
 * and hit testing share. Handle positions are taken from those points through handle_at(), so a
 * handle is grabbed where it is drawn.
 */
#include "widgets/dynamics_graph.h"

#include <QPainter>
#include <algorithm>
#include <cstdlib>

#include "widgets/widget_style.h"

DynamicsGraph::DynamicsGraph(QWidget* parent, const ScaleEntry* xs, int nx, const ScaleEntry* ys, int ny)
    : PlotGraph(parent, "888") {
    int n = 0;
    const ScaleEntry* def = dyn_default_scale(&n);
    // An axis needs at least two entries to span a range; otherwise the default scale replaces it,
    // separately for x and y.
    if (!xs || nx < 2) xs = def, nx = n;
    if (!ys || ny < 2) ys = def, ny = n;
    xs_.assign(xs, xs + nx);
    ys_.assign(ys, ys + ny);
    layout_plot();
}

// Both branches give threshold plus make-up at the threshold, so the curve has no step there. With
// threshold -20, ratio 2 and no make-up, an input of -10 gives -15.
double DynamicsGraph::output_db(double in) const {
    if (in <= threshold_) return in + makeup_;
    return threshold_ + makeup_ + (in - threshold_) / ratio_;
}

void DynamicsGraph::recompute() {
    const double x0 = xs_.front().value, xn = xs_.back().value;
    pts_[0] = QPoint(px_x(x0), px_y(output_db(x0)));
    pts_[1] = QPoint(px_x(threshold_), px_y(threshold_ + makeup_));
    pts_[2] = QPoint(px_x(xn), px_y(output_db(xn)));
}

void DynamicsGraph::set_threshold(double db) { threshold_ = db; recompute(); update(); }
void DynamicsGraph::set_ratio(double r) {
    if (r <= 0) return;  // a ratio of 0 has no slope
    ratio_ = r;
    recompute();
    update();
}
void DynamicsGraph::set_makeup(double db) { makeup_ = db; recompute(); update(); }

void DynamicsGraph::set_drag_limits(double t_min, double t_max, double r_min, double r_max) {
    t_min_ = t_min;
    t_max_ = t_max;
    r_min_ = r_min;
    r_max_ = r_max;
}

namespace {
constexpr int kHandleRadius = 9, kHandlePen = 2;
}  // namespace

// Ring radius 9, half the pen 1 and one spare pixel make 11, so handle_rect() is 23 px wide.
int DynamicsGraph::handle_reach() const { return kHandleRadius + kHandlePen / 2 + 1; }

QPoint DynamicsGraph::handle_at(int i) const {
    const QPoint c = pts_[std::clamp(i, 0, 2)];
    if (i != 2) return c;
    // With a reach of 11 the gap is 24 px. R moves only when it is closer than that to T on both
    // axes: below T if the plot has room, otherwise above.
    const int gap = 2 * handle_reach() + 2;  // the handles' rings and pens apart
    const QPoint d = pts_[2] - pts_[1];
    if (std::abs(d.x()) >= gap || std::abs(d.y()) >= gap) return c;
    const int below = pts_[1].y() + gap;
    return QPoint(c.x(), below <= plot_.bottom() ? below : pts_[1].y() - gap);
}

QRect DynamicsGraph::handle_rect(int i) const {
    const int r = handle_reach();
    const QPoint c = handle_at(i);
    return QRect(c.x() - r, c.y() - r, 2 * r + 1, 2 * r + 1);
}

int DynamicsGraph::hit_handle(QPoint p) const {
    int best = -1, best_d = 0;
    for (int i = 1; i <= 2; ++i) {
        const QPoint d = p - handle_at(i);
        const int dist = d.x() * d.x() + d.y() * d.y();
        // Grabs within 20 px, compared as squares to avoid a root. On equal distance T wins,
        // because it is tested first.
        if (dist <= 20 * 20 && (best < 0 || dist < best_d)) best = i, best_d = dist;
    }
    return best;
}

void DynamicsGraph::drag_handle(int handle, QPoint p) {
    if (handle == 1) {
        threshold_ = std::clamp(value_x(p.x()), t_min_, t_max_);
        return;
    }
    // The ratio that puts the right end of the curve at the pointer's level.
    const double span = xs_.back().value - threshold_;
    const double rise = value_y(p.y()) - threshold_ - makeup_;
    // Tests by multiplication first, so a zero or negative rise gives the largest ratio instead of
    // a division by zero. With a span of 20 dB and limit 100, a rise of 10 gives ratio 2.
    const double r = rise * r_max_ <= span ? r_max_ : span / rise;
    ratio_ = std::clamp(r, r_min_, r_max_);
}

void DynamicsGraph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    draw_grid_and_labels(p);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setClipRect(plot_.adjusted(0, 0, 1, 1));
    const QColor accent = indicator_color();
    p.setPen(QPen(indicator_ < 0 && enabled_ ? QColor(Qt::white) : accent, 2));
    p.drawLine(pts_[0], pts_[1]);
    p.drawLine(pts_[1], pts_[2]);
    // The handles may reach past the plot edge, so the curve's clip ends here.
    p.setClipping(false);
    const QFont f = widget_font(12, true);
    p.setFont(f);
    auto handle = [&](QPoint c, const char* t) {
        const QRect r(c.x() - kHandleRadius, c.y() - kHandleRadius, 2 * kHandleRadius, 2 * kHandleRadius);
        p.setPen(QPen(accent, kHandlePen));
        p.setBrush(QColor(0x21, 0x21, 0x21));
        p.drawEllipse(r);
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, QString::fromLatin1(t));
    };
    handle(handle_at(1), "T");
    handle(handle_at(2), "R");
}

DynamicsGraph* dyn_graph_create(QWidget* parent, const ScaleEntry* xs, int nx, const ScaleEntry* ys, int ny) {
    return new DynamicsGraph(parent, xs, nx, ys, ny);
}
void dyn_graph_set_compact(DynamicsGraph* g, bool on) { g->set_compact(on); }
void dyn_graph_set_enabled(PlotGraph* g, bool on) { g->set_enabled_look(on); }
void dyn_graph_set_threshold(DynamicsGraph* g, double v) { g->set_threshold(v); }
void dyn_graph_set_ratio(DynamicsGraph* g, double v) { g->set_ratio(v); }
void dyn_graph_set_makeup(DynamicsGraph* g, double v) { g->set_makeup(v); }
double dyn_graph_threshold(const DynamicsGraph* g) { return g->threshold(); }
double dyn_graph_ratio(const DynamicsGraph* g) { return g->ratio(); }
