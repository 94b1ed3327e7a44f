#include "scaled_view.h"

#include <QGraphicsProxyWidget>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

// Paints only the region the window system asked for (the stock proxy
// repaints its bounding rectangle). Qt's proxy still unites the surface's
// own dirty rectangles of one frame into one.
class SurfaceProxy : public QGraphicsProxyWidget {
public:
    const QRegion* exposed = nullptr;  // viewport coordinates, during a paint

    void paint(QPainter* p, const QStyleOptionGraphicsItem* o, QWidget* w) override {
        QWidget* s = widget();
        if (!exposed || !s || !s->isVisible()) return QGraphicsProxyWidget::paint(p, o, w);
        const QTransform back = p->worldTransform().inverted();
        QRegion r;
        for (const QRect& vr : *exposed)  // one design pixel of margin against rounding
            r += back.mapRect(QRectF(vr)).toAlignedRect().adjusted(-1, -1, 1, 1);
        r &= s->rect();
        if (r.isEmpty()) return;
        s->render(p, r.boundingRect().topLeft(), r);
    }
};

ScaledView::ScaledView(QWidget* surface, QColor background) : surface_(surface), background_(background) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setBackgroundBrush(background);
    setRenderHint(QPainter::SmoothPixmapTransform, true);
    setOptimizationFlags(QGraphicsView::DontAdjustForAntialiasing);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scene_.setItemIndexMethod(QGraphicsScene::NoIndex);
    setScene(&scene_);
    proxy_ = new SurfaceProxy;
    proxy_->setFlag(QGraphicsItem::ItemUsesExtendedStyleOption, true);
    proxy_->setWidget(surface);
    scene_.addItem(proxy_);
    scene_.setFocusItem(proxy_);
    refit();
}

ScaledView::~ScaledView() {
    scene_.removeItem(proxy_);
    delete proxy_;  // deletes the surface with it
}

void ScaledView::refit() {
    const QSize v = viewport()->size();
    const QSize d = surface_->size();
    fit_ = design_fit(v.width(), v.height(), d.width(), d.height());
    const double s = fit_.scale;
    setTransform(QTransform::fromScale(s, s));
    // The scene rectangle covers the viewport exactly: no scrolling, no
    // centring of Qt's own, the design's origin at (fit.x, fit.y).
    setSceneRect(-fit_.x / s, -fit_.y / s, v.width() / s, v.height() / s);
}

void ScaledView::resizeEvent(QResizeEvent* e) {
    QGraphicsView::resizeEvent(e);
    refit();
}

void ScaledView::paintEvent(QPaintEvent* e) {
    const QRegion r = e->region();
    proxy_->exposed = &r;
    QGraphicsView::paintEvent(e);
    proxy_->exposed = nullptr;
}

// Only the spare strip: the surface paints its own background.
void ScaledView::drawBackground(QPainter* p, const QRectF& rect) {
    if (QRectF(QPointF(0, 0), QSizeF(surface_->size())).contains(rect)) return;
    p->fillRect(rect, background_);
}
