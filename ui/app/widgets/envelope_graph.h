// Gate envelope over time: attack up to the threshold level, hold, release.
#pragma once
#include <QPoint>

#include "widgets/plot_graph.h"

class EnvelopeGraph : public PlotGraph {
    Q_OBJECT
public:
    EnvelopeGraph(QWidget* parent, const ScaleEntry* xs, int nx, const ScaleEntry* ys, int ny);
    void set_threshold(double db) { threshold_ = db; recompute(); update(); }
    void set_attack(double ms) { attack_ = ms; recompute(); update(); }
    void set_hold(double ms) { hold_ = ms; recompute(); update(); }
    void set_release(double ms) { release_ = ms; recompute(); update(); }
    double threshold() const { return threshold_; }
    double attack() const { return attack_; }
    double hold() const { return hold_; }
    double release() const { return release_; }
    QPoint point(int i) const { return pts_[i]; }  // start, attack, hold, release
    // Ranges a drag keeps to. The attack point moves the attack time and the
    // threshold, the hold point the hold time and the threshold, the release
    // point the release time.
    void set_drag_limits(double attack_min, double attack_max, double hold_max, double release_min,
                         double release_max);

protected:
    void paintEvent(QPaintEvent*) override;
    void recompute() override;
    bool square_plot() const override { return false; }
    int hit_handle(QPoint p) const override;
    void drag_handle(int handle, QPoint p) override;

private:
    double start_time() const;
    double threshold_ = -40, attack_ = 80, hold_ = 1000, release_ = 1500;
    double a_min_ = 0, a_max_ = 5000, h_max_ = 5000, r_min_ = 0, r_max_ = 5000;
    QPoint pts_[4];
};

EnvelopeGraph* env_graph_create(QWidget* parent, const ScaleEntry* xs, int nx, const ScaleEntry* ys, int ny);
void env_graph_set_compact(EnvelopeGraph* g, bool on);
inline void env_graph_set_enabled(PlotGraph* g, bool on) { g->set_enabled_look(on); }
void env_graph_set_threshold(EnvelopeGraph* g, double db);
void env_graph_set_attack(EnvelopeGraph* g, double ms);
void env_graph_set_hold(EnvelopeGraph* g, double ms);
void env_graph_set_release(EnvelopeGraph* g, double ms);
double env_graph_threshold(const EnvelopeGraph* g);
double env_graph_attack(const EnvelopeGraph* g);
double env_graph_hold(const EnvelopeGraph* g);
