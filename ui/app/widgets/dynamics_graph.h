// Static curve of a compressor or gate: unity slope shifted by the make-up
// gain up to the threshold, then slope 1/ratio. Handles "T" and "R".
#pragma once
#include <QPoint>

#include "widgets/plot_graph.h"

class DynamicsGraph : public PlotGraph {
    Q_OBJECT
public:
    DynamicsGraph(QWidget* parent, const ScaleEntry* xs, int nx, const ScaleEntry* ys, int ny);
    void set_threshold(double db);
    void set_ratio(double r);
    void set_makeup(double db);
    double threshold() const { return threshold_; }
    double ratio() const { return ratio_; }
    double makeup() const { return makeup_; }
    // The three curve points in pixels: left end, threshold, ratio point.
    QPoint point(int i) const { return pts_[i]; }
    // Area a handle covers ("T" = 1, "R" = 2), its outline included.
    QRect handle_rect(int i) const;
    // Where handle i (1 T, 2 R) is drawn and taken: its point, but R steps
    // aside when it would cover T (threshold at the top of the range, where
    // the ratio has nothing to act on).
    QPoint handle_at(int i) const;
    // Output level of the static curve at an input level, in dB.
    double output_db(double in_db) const;
    // Ranges a drag keeps to: "T" moves the threshold along the input axis,
    // "R" sets the ratio from the output level at the right end.
    void set_drag_limits(double threshold_min, double threshold_max, double ratio_min, double ratio_max);

protected:
    void paintEvent(QPaintEvent*) override;
    void recompute() override;
    int hit_handle(QPoint p) const override;
    void drag_handle(int handle, QPoint p) override;
    int handle_reach() const override;

private:
    double threshold_ = -20, ratio_ = 2, makeup_ = 0;
    double t_min_ = -80, t_max_ = 0, r_min_ = 1, r_max_ = 100;
    QPoint pts_[3];
};

DynamicsGraph* dyn_graph_create(QWidget* parent, const ScaleEntry* xs, int nx, const ScaleEntry* ys, int ny);
void dyn_graph_set_compact(DynamicsGraph* g, bool on);
void dyn_graph_set_enabled(PlotGraph* g, bool on);
void dyn_graph_set_threshold(DynamicsGraph* g, double v);
void dyn_graph_set_ratio(DynamicsGraph* g, double v);
void dyn_graph_set_makeup(DynamicsGraph* g, double v);
double dyn_graph_threshold(const DynamicsGraph* g);
double dyn_graph_ratio(const DynamicsGraph* g);
