// Shared part of the dynamics plots: scale tables, square-free plot layout,
// grid and scale labels, the enabled and compact flags.
#pragma once
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <cstdint>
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
    // Colour of the curve and the handles while enabled (RGB565); default orange.
    void set_indicator(uint16_t c);
    // Rounded background behind the plot; none by default.
    void set_background(uint16_t c, int radius);
    // Handles follow the pointer and every move emits valueChanged.
    void set_draggable(bool on) { draggable_ = on; }
    bool draggable() const { return draggable_; }
    int dragged_handle() const { return drag_; }
    // Value of a pixel on an axis (inverse of px_x / px_y).
    double value_x(int px) const;
    double value_y(int py) const;
    void set_enabled_look(bool on);  // dyn_graph_set_enabled / env_graph_set_enabled
    // A logarithmic x axis (values above zero: times, frequencies).
    void set_log_x(bool on) {
        log_x_ = on;
        layout_plot();
    }
    bool enabled_look() const { return enabled_; }
    bool compact() const { return compact_; }
    QRect plot_rect() const { return plot_; }
    // Pixel of a value on an axis, rounded half away from zero.
    int px_x(double v) const;
    int px_y(double v) const;

    QSize sizeHint() const override { return QSize(320, 240); }

signals:
    void valueChanged();

protected:
    void mousePressEvent(class QMouseEvent* e) override;
    void mouseMoveEvent(class QMouseEvent* e) override;
    void mouseReleaseEvent(class QMouseEvent* e) override;
    // Handle under a point (-1: none) and the drag of a handle to a point.
    virtual int hit_handle(QPoint p) const { return -1; }
    virtual void drag_handle(int handle, QPoint p) {}
    QColor indicator_color() const;
    void draw_background(class QPainter& p);
    void resizeEvent(QResizeEvent*) override;
    virtual void recompute() = 0;
    virtual bool square_plot() const { return true; }
    // How far a handle drawn on a plot point reaches beyond it (pen included):
    // the plot keeps at least that much room to the widget's edges.
    virtual int handle_reach() const { return 0; }
    void layout_plot();
    void draw_grid_and_labels(class QPainter& p);

    std::vector<ScaleEntry> xs_, ys_;
    bool enabled_ = true, compact_ = false;
    QRect plot_;
    const char* label_probe_;
    int font_px_ = 12;
    int indicator_ = -1;  // -1: the orange palette colour
    int background_ = -1, bg_radius_ = 0;
    bool draggable_ = false;
    bool log_x_ = false;
    int drag_ = -1;
};

const ScaleEntry* dyn_default_scale(int* count);
const ScaleEntry* env_default_levels(int* count);
const ScaleEntry* env_default_times(int* count);
