#include "widgets/envelope_graph.h"

#include <QPainter>
#include <algorithm>

#include "widgets/widget_style.h"

EnvelopeGraph::EnvelopeGraph(QWidget* parent, const ScaleEntry* xs, int nx, const ScaleEntry* ys, int ny)
    : PlotGraph(parent, "8888") {
    int n = 0;
    const bool default_times = !xs || nx < 2;
    if (default_times) xs = env_default_times(&n), nx = n;
    if (!ys || ny < 2) ys = env_default_levels(&n), ny = n;
    xs_.assign(xs, xs + nx);
    ys_.assign(ys, ys + ny);
    // The default time axis is logarithmic from 1 ms: its left edge stands
    // for the start of the envelope.
    log_x_ = default_times;
    layout_plot();
}

// Times from the start of the envelope; on a logarithmic axis the start is
// the axis's left end.
double EnvelopeGraph::start_time() const { return log_x_ ? 0 : xs_.front().value; }

void EnvelopeGraph::recompute() {
    const double bottom = ys_.front().value;
    const double t0 = start_time();
    pts_[0] = QPoint(plot_.left(), plot_.top() + plot_.height());
    pts_[1] = QPoint(px_x(t0 + attack_), px_y(threshold_));
    pts_[2] = QPoint(px_x(t0 + attack_ + hold_), px_y(threshold_));
    pts_[3] = QPoint(px_x(t0 + attack_ + hold_ + release_), px_y(bottom));
}

void EnvelopeGraph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    draw_grid_and_labels(p);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setClipRect(plot_.adjusted(0, 0, 1, 1));
    const QColor accent = indicator_color();
    const QColor line = indicator_ < 0 && enabled_ ? QColor(Qt::white) : accent;
    QPolygon poly;
    for (const QPoint& pt : pts_) poly << pt;
    QPolygon area = poly;
    area << QPoint(pts_[3].x(), pts_[0].y());
    p.setPen(Qt::NoPen);
    QColor fill = accent;
    fill.setAlpha(enabled_ ? 60 : 40);
    p.setBrush(fill);
    p.drawPolygon(area);
    p.setPen(QPen(line, 2));
    p.drawPolyline(poly);
    // Handles may stand out of the plot: the release point sits on its floor.
    p.setClipping(false);
    p.setBrush(accent);
    p.setPen(Qt::NoPen);
    // Handles a finger can take when the graph is draggable.
    const int r = draggable_ ? 7 : 4;
    for (int i = 1; i < 4; ++i) p.drawEllipse(pts_[i], r, r);
}

void EnvelopeGraph::set_drag_limits(double a_min, double a_max, double h_max, double r_min, double r_max) {
    a_min_ = a_min;
    a_max_ = a_max;
    h_max_ = h_max;
    r_min_ = r_min;
    r_max_ = r_max;
}

int EnvelopeGraph::hit_handle(QPoint p) const {
    // The later point wins when points overlap (a zero hold puts the hold
    // point on the attack point), so that each can still be pulled apart.
    int best = -1, best_d = 0;
    for (int i = 3; i >= 1; --i) {
        const QPoint d = p - pts_[i];
        const int dist = d.x() * d.x() + d.y() * d.y();
        if (dist <= 20 * 20 && (best < 0 || dist < best_d)) best = i, best_d = dist;
    }
    return best;
}

void EnvelopeGraph::drag_handle(int handle, QPoint p) {
    const double t = value_x(p.x()) - start_time();
    const double level = std::clamp(value_y(p.y()), ys_.front().value, ys_.back().value);
    switch (handle) {
    case 1:
        attack_ = std::clamp(t, a_min_, a_max_);
        threshold_ = level;
        break;
    case 2:
        hold_ = std::clamp(t - attack_, 0.0, h_max_);
        threshold_ = level;
        break;
    case 3:
        release_ = std::clamp(t - attack_ - hold_, r_min_, r_max_);
        break;
    default: break;
    }
}

EnvelopeGraph* env_graph_create(QWidget* parent, const ScaleEntry* xs, int nx, const ScaleEntry* ys, int ny) {
    return new EnvelopeGraph(parent, xs, nx, ys, ny);
}
void env_graph_set_compact(EnvelopeGraph* g, bool on) { g->set_compact(on); }
void env_graph_set_threshold(EnvelopeGraph* g, double db) { g->set_threshold(db); }
void env_graph_set_attack(EnvelopeGraph* g, double ms) { g->set_attack(ms); }
void env_graph_set_hold(EnvelopeGraph* g, double ms) { g->set_hold(ms); }
void env_graph_set_release(EnvelopeGraph* g, double ms) { g->set_release(ms); }
double env_graph_threshold(const EnvelopeGraph* g) { return g->threshold(); }
double env_graph_attack(const EnvelopeGraph* g) { return g->attack(); }
double env_graph_hold(const EnvelopeGraph* g) { return g->hold(); }
