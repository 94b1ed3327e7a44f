#include "scaled_host.h"

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWindow>
#include <cmath>

namespace {

// An event handed on for the window system: it keeps the original's mark
// as the window system's (Qt passes such events on to parents; its own
// synthetic wheel events it does not).
template <class E>
class Forwarded : public E {
public:
    using E::E;
    void mark_as(const QEvent& from) {
        const bool accepted = this->isAccepted();
        QEvent::operator=(from);  // the base's flags only: type and origin
        this->setAccepted(accepted);
    }
};

// Delivered as sendEvent would, but keeping the window system's mark.
bool deliver(QWindow* to, QEvent* e) { return QCoreApplication::instance()->notify(to, e); }

}  // namespace

ScaledHost::ScaledHost(QWidget* surface, QColor background) : surface_(surface), background_(background) {
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    surface_->setAttribute(Qt::WA_DontShowOnScreen, true);
    surface_->setProperty("quvar_scaled_host", QVariant::fromValue<QWidget*>(this));
    qApp->installEventFilter(this);
    refit();
}

ScaledHost::~ScaledHost() {
    qApp->removeEventFilter(this);
    delete surface_;
}

void ScaledHost::refit() {
    fit_ = design_fit(width(), height(), surface_->width(), surface_->height());
    // For the tests' pointer helpers, which know no platform code.
    setProperty("quvar_fit_x", fit_.x);
    setProperty("quvar_fit_y", fit_.y);
    setProperty("quvar_fit_scale", fit_.scale);
}

void ScaledHost::resizeEvent(QResizeEvent* e) {
    const bool was = one_to_one();
    QWidget::resizeEvent(e);
    refit();
    // The surface's own store was not kept while scaled: painted again whole.
    if (one_to_one() && !was) surface_->update();
    update();
}

void ScaledHost::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!surface_->isVisible()) surface_->show();
}

QRect ScaledHost::window_rect(const QRectF& d) const {
    const double s = fit_.scale;
    const double x0 = std::floor(fit_.x + d.left() * s), y0 = std::floor(fit_.y + d.top() * s);
    const double x1 = std::ceil(fit_.x + (d.left() + d.width()) * s);
    const double y1 = std::ceil(fit_.y + (d.top() + d.height()) * s);
    return QRect(int(x0), int(y0), int(x1 - x0), int(y1 - y0));
}

void ScaledHost::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    const QRect design_area = window_rect(QRectF(surface_->rect())).adjusted(1, 1, -1, -1);
    for (const QRect& r : e->region() - QRegion(design_area)) p.fillRect(r, background_);
    const QRegion shown = e->region() & design_area.adjusted(-1, -1, 1, 1);
    if (shown.isEmpty()) return;
    // The design pixels under the dirty window pixels, a pixel more against
    // the rounding of the mapping.
    const double s = fit_.scale;
    if (one_to_one()) {
        // At the design's own size the surface's store holds exactly what
        // is to be shown: copied, not painted again.
        const QImage* img = surface_store();
        if (img) {
            const qreal dpr = img->devicePixelRatio();
            for (const QRect& r : shown) {
                const QRectF d(r.x() - fit_.x, r.y() - fit_.y, r.width(), r.height());
                p.drawImage(QRectF(r), *img, QRectF(d.x() * dpr, d.y() * dpr, d.width() * dpr, d.height() * dpr));
            }
            return;
        }
    }
    QRegion design;
    for (const QRect& r : shown) {
        const QRectF d((r.x() - fit_.x) / s, (r.y() - fit_.y) / s, r.width() / s, r.height() / s);
        design += d.toAlignedRect().adjusted(-1, -1, 1, 1);
    }
    design &= surface_->rect();
    if (design.isEmpty()) return;
    p.translate(fit_.x, fit_.y);
    p.scale(s, s);
    p.setRenderHint(QPainter::SmoothPixmapTransform, s != 1);
    rendering_ = true;
    surface_->render(&p, design.boundingRect().topLeft(), design, QWidget::DrawChildren);
    rendering_ = false;
}

// A paint of one of the surface's widgets: the window repaints that region.
// While the surface updates its own store (never shown), the widget's paint
// is skipped there: this window paints it instead, scaled.
bool ScaledHost::surface_paint(QWidget* w, QEvent* e) {
    if (rendering_ || w->window() != surface_) return false;
    const QRegion r = static_cast<QPaintEvent*>(e)->region().translated(w->mapTo(surface_, QPoint(0, 0)));
    if (syncing_) {
        pending_ += r;  // shown once the surface's update is done
        return !one_to_one();
    }
    show_dirty(r);
    return false;
}

void ScaledHost::show_dirty(const QRegion& design) {
    if (one_to_one()) {
        update(design.translated(int(fit_.x), int(fit_.y)));
        return;
    }
    QRegion shown;
    for (const QRect& d : design) shown += window_rect(QRectF(d));
    update(shown);
}

bool ScaledHost::one_to_one() const {
    return fit_.scale == 1 && fit_.x == std::floor(fit_.x) && fit_.y == std::floor(fit_.y) && surface_store() &&
           surface_store()->devicePixelRatio() == devicePixelRatioF();
}

const QImage* ScaledHost::surface_store() const {
    QBackingStore* bs = surface_->backingStore();
    if (!bs || !bs->paintDevice() || bs->paintDevice()->devType() != QInternal::Image) return nullptr;
    return static_cast<const QImage*>(bs->paintDevice());
}

bool ScaledHost::eventFilter(QObject* o, QEvent* e) {
    switch (e->type()) {
    case QEvent::Paint:
        if (o->isWidgetType()) return surface_paint(static_cast<QWidget*>(o), e);
        return false;
    case QEvent::UpdateRequest:
        if (o == surface_ || (o == surface_->windowHandle() && o)) {
            syncing_ = true;
            o->event(e);
            syncing_ = false;
            show_dirty(pending_);
            pending_ = QRegion();
            return true;
        }
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Taken at the window, before any widget: the window's own widget
        // never grabs the mouse.
        if (o && o == windowHandle()) return forward(e);
        return false;
    default:
        return false;
    }
}

bool ScaledHost::forward(QEvent* e) {
    QWindow* to = surface_->windowHandle();
    if (!to) return false;
    const auto design = [this](QPointF p) {
        const FitPoint d = window_to_design(fit_, {p.x(), p.y()});
        return QPointF(d.x, d.y);
    };
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* k = static_cast<QKeyEvent*>(e);
        if (e->type() == QEvent::KeyPress && key_hook_ && key_hook_(this, k->key(), k->isAutoRepeat())) return true;
        Forwarded<QKeyEvent> c(k->type(), k->key(), k->modifiers(), k->nativeScanCode(), k->nativeVirtualKey(),
                               k->nativeModifiers(), k->text(), k->isAutoRepeat(), k->count(), k->device());
        c.mark_as(*k);
        c.setTimestamp(k->timestamp());
        deliver(to, &c);
        e->setAccepted(c.isAccepted());
        return true;
    }
    case QEvent::Wheel: {
        auto* w = static_cast<QWheelEvent*>(e);
        const QPointF p = design(w->position());
        Forwarded<QWheelEvent> c(p, w->globalPosition(), w->pixelDelta(), w->angleDelta(), w->buttons(),
                                 w->modifiers(), w->phase(), w->inverted(), w->source(), w->pointingDevice());
        c.mark_as(*w);
        c.setTimestamp(w->timestamp());
        deliver(to, &c);
        e->setAccepted(c.isAccepted());
        return true;
    }
    default: {
        auto* m = static_cast<QMouseEvent*>(e);
        const QPointF p = design(m->position());
        Forwarded<QMouseEvent> c(m->type(), p, p, m->globalPosition(), m->button(), m->buttons(), m->modifiers(),
                                 m->pointingDevice());
        c.mark_as(*m);
        c.setTimestamp(m->timestamp());
        deliver(to, &c);
        e->setAccepted(c.isAccepted());
        return true;
    }
    }
}
