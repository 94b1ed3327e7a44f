#include "widgets/envelope_graph.h"

#include <QPainter>

#include "widgets/widget_style.h"

EnvelopeGraph::EnvelopeGraph(QWidget* parent, const ScaleEntry* xs, int nx, const ScaleEntry* ys, int ny)
    : PlotGraph(parent, "8888") {
    int n = 0;
    if (!xs || nx < 2) xs = env_default_times(&n), nx = n;
    if (!ys || ny < 2) ys = env_default_levels(&n), ny = n;
    xs_.assign(xs, xs + nx);
    ys_.assign(ys, ys + ny);
    layout_plot();
}

void EnvelopeGraph::recompute() {
    const double bottom = ys_.front().value;
    const double t0 = xs_.front().value;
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
    const QColor line = enabled_ ? QColor(Qt::white) : palette_main(PALETTE_GREY);
    QPolygon poly;
    for (const QPoint& pt : pts_) poly << pt;
    QPolygon area = poly;
    area << QPoint(pts_[3].x(), pts_[0].y());
    p.setPen(Qt::NoPen);
    p.setBrush(enabled_ ? QColor(0xFF, 0x98, 0x00, 60) : QColor(0x9E, 0x9E, 0x9E, 40));
    p.drawPolygon(area);
    p.setPen(QPen(line, 2));
    p.drawPolyline(poly);
    p.setBrush(enabled_ ? palette_main(PALETTE_ORANGE) : palette_main(PALETTE_GREY));
    p.setPen(Qt::NoPen);
    for (int i = 1; i < 4; ++i) p.drawEllipse(pts_[i], 4, 4);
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
