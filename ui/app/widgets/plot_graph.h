// Shared part of the dynamics plots: scale tables, square-free plot layout,
// grid and scale labels, the enabled and compact flags.
#pragma once
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <vector>

struct ScaleEntry {
    double value;
    char label[16];
};

class PlotGraph : public QWidget {
    Q_OBJECT
public:
    PlotGraph(QWidget* parent, const char* label_probe);
    void set_compact(bool on);
    void set_enabled_look(bool on);  // dyn_graph_set_enabled / env_graph_set_enabled
    bool enabled_look() const { return enabled_; }
    bool compact() const { return compact_; }
    QRect plot_rect() const { return plot_; }
    // Pixel of a value on an axis, rounded half away from zero.
    int px_x(double v) const;
    int px_y(double v) const;

    QSize sizeHint() const override { return QSize(320, 240); }

protected:
    void resizeEvent(QResizeEvent*) override;
    virtual void recompute() = 0;
    virtual bool square_plot() const { return true; }
    void layout_plot();
    void draw_grid_and_labels(class QPainter& p);

    std::vector<ScaleEntry> xs_, ys_;
    bool enabled_ = true, compact_ = false;
    QRect plot_;
    const char* label_probe_;
    int font_px_ = 12;
};

const ScaleEntry* dyn_default_scale(int* count);
const ScaleEntry* env_default_levels(int* count);
const ScaleEntry* env_default_times(int* count);
