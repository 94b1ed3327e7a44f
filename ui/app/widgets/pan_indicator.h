// Pan position as a lit part of a track image between the centre and the value.
#pragma once
#include <QImage>
#include <QWidget>

class PanIndicator : public QWidget {
    Q_OBJECT
public:
    explicit PanIndicator(QWidget* parent = nullptr);

    void set_value(int v);  // clamped to -100..100
    int value() const { return value_; }
    void set_marker_width(int w);
    // The shared track picture (an alpha shape, recoloured when drawn).
    static const QImage& track_image();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // The track at the width it is drawn (narrower than the picture on a
    // narrow strip), so that both ends of the range stay visible.
    const QImage& track_at(int width, bool lit);

    int min_ = -100, max_ = 100, value_ = 0, marker_width_ = 0;
    int scaled_width_ = -1;
    QImage unlit_scaled_, lit_scaled_;
};

PanIndicator* pan_create(QWidget* parent);
void pan_set_value(PanIndicator* p, int v);
