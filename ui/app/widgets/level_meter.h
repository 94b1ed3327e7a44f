// Segmented level meter: a lit and an unlit picture rendered once per size,
// blitted above and below the level line on every repaint.
#pragma once
#include <QImage>
#include <QWidget>

class LevelMeter : public QWidget {
    Q_OBJECT
public:
    explicit LevelMeter(QWidget* parent = nullptr);

    void set_range(int min, int max);  // ignored when min >= max
    void set_value(int v);             // clamped; repaints only on change
    int value() const { return value_; }
    int min() const { return min_; }
    int max() const { return max_; }
    int yellow_from() const { return yellow_from_; }
    int red_from() const { return red_from_; }
    // Frame of the brief channel page: 1-pixel black border, round ends.
    void set_frame(int border_opa, int radius);

    const QImage& lit_picture() const { return lit_; }
    const QImage& unlit_picture() const { return unlit_; }
    int level_line() const;      // y of the level line from the top
    int repaint_requests() const { return repaint_requests_; }

    QSize sizeHint() const override { return QSize(8, 100); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void render_pictures();
    void render_framed();
    int line_of(int value) const;

    int min_ = 0, max_ = 120, value_ = 0, yellow_from_ = 70, red_from_ = 110;
    QImage lit_, unlit_;
    // The same pictures with the rounded frame and border baked in: a repaint
    // is two blits of the rows that changed.
    QImage lit_framed_, unlit_framed_;
    bool framed_dirty_ = true;
    int border_opa_ = 0, radius_ = 0;
    int repaint_requests_ = 0;
};

LevelMeter* meter_create(QWidget* parent);
void meter_set_range(LevelMeter* m, int min, int max);
void meter_set_value(LevelMeter* m, int v);
int meter_value(const LevelMeter* m);
