#include "scaled_view.h"

#include <QGraphicsProxyWidget>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QStyleOptionGraphicsItem>

// The surface is kept in a cache at the window's real pixel size (text and
// shapes drawn at that size, not a scaled bitmap). Qt unites the surface's
// dirty rectangles of one frame into one rectangle for the view, but hands the
// cache refresh the exact rectangles as the painter's clip: only the widgets
// under them are rendered again (a meter tick renders 14 meters, not the page
// between them); the view then copies the united rectangle from the cache.
class SurfaceProxy : public QGraphicsProxyWidget {
public:
    void paint(QPainter* p, const QStyleOptionGraphicsItem* o, QWidget* w) override {
        QWidget* s = widget();
        if (!s || !s->isVisible()) return QGraphicsProxyWidget::paint(p, o, w);
        QRegion r;
        if (p->hasClipping()) {
            for (const QRect& c : p->clipRegion())  // a design pixel more against the rounding of the mapping
                r += c.adjusted(-1, -1, 1, 1);
        } else {
            r = o->exposedRect.toAlignedRect();
        }
        r &= s->rect();
        if (r.isEmpty()) return;
        s->render(p, r.boundingRect().topLeft(), r);
    }
};

namespace {
const int kDefaultPixmapCacheKb = 10 * 1024;  // Qt's own default, for everything else
}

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
    proxy_->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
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
    // The cache lives in the pixmap cache: it must hold the surface at the
    // window's pixel size, or every frame would render the whole surface.
    const qreal dpr = devicePixelRatioF();
    const int kb = int(d.width() * s * dpr * d.height() * s * dpr * 4 / 1024) + 1;
    if (QPixmapCache::cacheLimit() < kb + kDefaultPixmapCacheKb) QPixmapCache::setCacheLimit(kb + kDefaultPixmapCacheKb);
}

void ScaledView::resizeEvent(QResizeEvent* e) {
    QGraphicsView::resizeEvent(e);
    refit();
}

// Only the spare strip: the surface paints its own background.
void ScaledView::drawBackground(QPainter* p, const QRectF& rect) {
    if (QRectF(QPointF(0, 0), QSizeF(surface_->size())).contains(rect)) return;
    p->fillRect(rect, background_);
}
