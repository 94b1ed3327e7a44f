// A view showing one fixed-size widget (the design surface) scaled
// uniformly to the view's size, centred, the spare strip in a background
// colour. Qt maps the pointer to the scaled controls and draws text and
// shapes at the real pixel size through the scaled painter.
#pragma once
#include <QColor>
#include <QGraphicsScene>
#include <QGraphicsView>

#include "design_fit.h"

class SurfaceProxy;

class ScaledView : public QGraphicsView {
public:
    // Takes surface (a widget without parent) and shows it at its size.
    ScaledView(QWidget* surface, QColor background);
    ~ScaledView() override;
    QWidget* surface() const { return surface_; }
    const DesignFit& fit() const { return fit_; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void drawBackground(QPainter* p, const QRectF& rect) override;

private:
    void refit();
    QGraphicsScene scene_;
    SurfaceProxy* proxy_ = nullptr;
    QWidget* surface_ = nullptr;
    QColor background_;
    DesignFit fit_;
};
