#include "window.h"

#include <QCloseEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QStyleOptionGraphicsItem>
#include <QTimer>
#include <QWheelEvent>
#include <string>

#include "core/run_settings.h"
#include "input.h"

namespace {

// Root background 0x1209 as RGB565; also the spare strip beside the design.
const QColor kBackground(0x10, 0x40, 0x4A);

// The design surface: every page, overlay and popup is laid out on it at
// 1280 x 800 design pixels, whatever the window's size.
class Surface : public QWidget {
public:
    Surface() {
        setAttribute(Qt::WA_OpaquePaintEvent, true);
        setMouseTracking(false);
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(DISPLAY_WIDTH, DISPLAY_HEIGHT);
    }
    FirstFrameFn first_frame = nullptr;
    bool painted = false;

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        p.fillRect(e->rect(), kBackground);
        if (!painted) {
            painted = true;
            if (first_frame) first_frame();
        }
    }
    void keyPressEvent(QKeyEvent* e) override { input_key(e->key(), true); }
    void keyReleaseEvent(QKeyEvent* e) override { input_key(e->key(), false); }
    void wheelEvent(QWheelEvent* e) override {
        input_wheel(e->angleDelta().y());
        e->accept();
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::MiddleButton) input_encoder().pressed = true;
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::MiddleButton) input_encoder().pressed = false;
    }
};

// Paints only the region the window system asked for: the stock proxy
// repaints the bounding rectangle of it (all 14 strips for 14 meters).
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

// The program's window: shows the design surface scaled uniformly to its
// size. Qt maps the pointer to the scaled controls and draws text and
// shapes at the real pixel size through the scaled painter.
class Frame : public QGraphicsView {
public:
    Frame() {
        setWindowTitle(QStringLiteral("window"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setBackgroundBrush(kBackground);
        setRenderHint(QPainter::SmoothPixmapTransform, true);
        setOptimizationFlags(QGraphicsView::DontAdjustForAntialiasing);
        setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setMinimumSize(DRIVER_MIN_WIDTH, DRIVER_MIN_HEIGHT);
        scene_.setItemIndexMethod(QGraphicsScene::NoIndex);
        setScene(&scene_);
        surface = new Surface;
        proxy_ = new SurfaceProxy;
        proxy_->setFlag(QGraphicsItem::ItemUsesExtendedStyleOption, true);
        proxy_->setWidget(surface);
        scene_.addItem(proxy_);
        scene_.setFocusItem(proxy_);
        refit();
    }
    ~Frame() override {
        scene_.removeItem(proxy_);
        delete proxy_;  // deletes the surface with it
    }

    Surface* surface = nullptr;
    DesignFit fit;
    std::string geometry_file;  // where size and position are remembered; empty: not

    void refit() {
        const QSize v = viewport()->size();
        fit = design_fit(v.width(), v.height(), DISPLAY_WIDTH, DISPLAY_HEIGHT);
        const double s = fit.scale;
        setTransform(QTransform::fromScale(s, s));
        // The scene rectangle covers the viewport exactly: no scrolling, no
        // centring of Qt's own, the design's origin at (fit.x, fit.y).
        setSceneRect(-fit.x / s, -fit.y / s, v.width() / s, v.height() / s);
    }

    void save_geometry() {
        if (geometry_file.empty()) return;
        QSettings ini(QString::fromStdString(geometry_file), QSettings::IniFormat);
        ini.setValue(QStringLiteral("window/geometry"), saveGeometry());
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QGraphicsView::resizeEvent(e);
        refit();
    }
    void paintEvent(QPaintEvent* e) override {
        const QRegion r = e->region();
        proxy_->exposed = &r;
        QGraphicsView::paintEvent(e);
        proxy_->exposed = nullptr;
    }
    // Only the spare strip: the surface paints its own background.
    void drawBackground(QPainter* p, const QRectF& rect) override {
        const QRectF design(0, 0, DISPLAY_WIDTH, DISPLAY_HEIGHT);
        if (design.contains(rect)) return;
        p->fillRect(rect, kBackground);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_F11 && !e->isAutoRepeat()) {
            driver_set_fullscreen(!isFullScreen());
            return;
        }
        QGraphicsView::keyPressEvent(e);
    }
    void closeEvent(QCloseEvent* e) override {
        save_geometry();
        run_settings().quit_requested = 1;
        e->accept();
    }

private:
    QGraphicsScene scene_;
    SurfaceProxy* proxy_ = nullptr;
};

Frame* g_frame = nullptr;

QScreen* screen_for_window() {
    if (g_frame && g_frame->screen()) return g_frame->screen();
    return QGuiApplication::primaryScreen();
}

// The largest window of the design's aspect in the screen's available area.
QRect fitted_geometry(QScreen* s) {
    const QRect a = s ? s->availableGeometry() : QRect(0, 0, DISPLAY_WIDTH, DISPLAY_HEIGHT);
    const FitSize z = design_window_size(a.width(), a.height(), DISPLAY_WIDTH, DISPLAY_HEIGHT, DRIVER_MIN_WIDTH,
                                         DRIVER_MIN_HEIGHT);
    QRect g(0, 0, z.w, z.h);
    g.moveCenter(a.center());
    return g;
}

// A window manager adds its frame after the window is shown: shrink the
// window until the whole frame lies in the available area.
void keep_frame_on_screen() {
    if (!g_frame || g_frame->isFullScreen() || g_frame->isMaximized()) return;
    QScreen* s = screen_for_window();
    if (!s) return;
    const QRect a = s->availableGeometry();
    const QRect fg = g_frame->frameGeometry(), g = g_frame->geometry();
    if (a.contains(fg)) return;
    const int extra_w = fg.width() - g.width(), extra_h = fg.height() - g.height();
    const FitSize z = design_window_size(a.width() - extra_w, a.height() - extra_h, DISPLAY_WIDTH, DISPLAY_HEIGHT,
                                         DRIVER_MIN_WIDTH, DRIVER_MIN_HEIGHT);
    g_frame->resize(z.w, z.h);
    g_frame->move(a.left() + (a.width() - z.w - extra_w) / 2, a.top() + (a.height() - z.h - extra_h) / 2);
}

bool restore_geometry(Frame* f) {
    if (f->geometry_file.empty()) return false;
    QSettings ini(QString::fromStdString(f->geometry_file), QSettings::IniFormat);
    const QByteArray saved = ini.value(QStringLiteral("window/geometry")).toByteArray();
    if (saved.isEmpty() || !f->restoreGeometry(saved)) return false;
    // Restored on a screen that has since shrunk or gone: start fitted.
    for (QScreen* s : QGuiApplication::screens())
        if (s->availableGeometry().contains(f->geometry())) return true;
    return false;
}

}  // namespace

bool driver_screen_fits(int width, int height) {
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return false;
    QSize sz = s->size();
    return sz.width() >= width && sz.height() >= height;
}

bool driver_init(bool maximised, int width, int height) {
    if (g_frame) return true;
    if (!QGuiApplication::instance()) return false;
    g_frame = new Frame;
    g_frame->resize(width, height);
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        QRect g = s->availableGeometry();
        g_frame->move(g.center() - QPoint(width / 2, height / 2));
    }
    if (maximised) g_frame->showMaximized();
    else g_frame->show();
    return true;
}

bool driver_open(const WindowOptions& o) {
    if (g_frame) return true;
    if (!QGuiApplication::instance()) return false;
    g_frame = new Frame;
    if (o.geometry_file) g_frame->geometry_file = o.geometry_file;
    if (!restore_geometry(g_frame)) g_frame->setGeometry(fitted_geometry(QGuiApplication::primaryScreen()));
    if (o.fullscreen) g_frame->showFullScreen();
    else g_frame->show();
    QTimer::singleShot(300, g_frame, keep_frame_on_screen);
    return true;
}

void driver_shutdown() {
    if (g_frame) g_frame->save_geometry();
    delete g_frame;
    g_frame = nullptr;
}

QWidget* driver_window() { return g_frame ? g_frame->surface : nullptr; }
QWidget* driver_frame() { return g_frame; }

DesignFit driver_fit() { return g_frame ? g_frame->fit : DesignFit{}; }

void driver_set_fullscreen(bool on) {
    if (!g_frame || on == g_frame->isFullScreen()) return;
    if (on) g_frame->showFullScreen();
    else g_frame->showNormal();
}

void driver_set_title(const char* title) {
    if (g_frame) g_frame->setWindowTitle(QString::fromUtf8(title));
}

QWidget* screen_active() { return driver_window(); }
QWidget* layer_top() { return driver_window(); }

void layer_top_add(QWidget* obj) {
    if (obj) obj->setProperty("quvar_top_layer", true);
}

void obj_move_foreground(QWidget* obj) {
    if (!obj) return;
    obj->raise();
    QWidget* p = obj->parentWidget();
    if (!p || obj->property("quvar_top_layer").toBool()) return;
    const QObjectList kids = p->children();  // raise() reorders the list
    for (QObject* c : kids) {
        auto* w = qobject_cast<QWidget*>(c);
        if (w && w->property("quvar_top_layer").toBool()) w->raise();
    }
}

void driver_on_first_frame(FirstFrameFn fn) {
    if (g_frame) g_frame->surface->first_frame = fn;
}
