#include "window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>

#include "core/run_settings.h"
#include "input.h"

namespace {

// The main window; its client area is the active screen.
class MainWindow : public QWidget {
public:
    MainWindow() {
        setWindowTitle(QStringLiteral("window"));
        setAttribute(Qt::WA_OpaquePaintEvent, true);
        setMouseTracking(false);
        setFocusPolicy(Qt::StrongFocus);
    }
    FirstFrameFn first_frame = nullptr;
    bool painted = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Root background 0x1209 as RGB565.
        p.fillRect(rect(), QColor(0x10, 0x40, 0x4A));
        if (!painted) {
            painted = true;
            if (first_frame) first_frame();
        }
    }
    void closeEvent(QCloseEvent* e) override;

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

MainWindow* g_window = nullptr;
CloseRequestFn g_close_request = nullptr;

}  // namespace

void MainWindow::closeEvent(QCloseEvent* e) {
    if (g_close_request && !g_close_request()) {
        e->ignore();
        return;
    }
    run_settings().quit_requested = 1;
    e->accept();
}

void driver_on_close_request(CloseRequestFn fn) { g_close_request = fn; }

bool driver_screen_fits(int width, int height) {
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return false;
    QSize sz = s->size();
    return sz.width() >= width && sz.height() >= height;
}

QIcon driver_icon() {
    QIcon builtin;
    for (int size : {48, 128, 256})
        builtin.addFile(QStringLiteral(":/icons/quvar32-%1.png").arg(size), QSize(size, size));
    return QIcon::fromTheme(QStringLiteral("quvar32"), builtin);
}

bool driver_init(bool maximised, int width, int height) {
    if (g_window) return true;
    if (!QGuiApplication::instance()) return false;
    // Desktops match the window to quvar32.desktop (its name and icon).
    QGuiApplication::setDesktopFileName(QStringLiteral("quvar32"));
    QGuiApplication::setWindowIcon(driver_icon());
    g_window = new MainWindow;
    g_window->setWindowIcon(QGuiApplication::windowIcon());
    g_window->resize(width, height);
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        QRect g = s->availableGeometry();
        g_window->move(g.center() - QPoint(width / 2, height / 2));
    }
    if (maximised) g_window->showMaximized();
    else g_window->show();
    return true;
}

void driver_shutdown() {
    delete g_window;
    g_window = nullptr;
}

QWidget* driver_window() { return g_window; }

void driver_set_title(const char* title) {
    if (g_window) g_window->setWindowTitle(QString::fromUtf8(title));
}

QWidget* screen_active() { return g_window; }
QWidget* layer_top() { return g_window; }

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
    if (g_window) g_window->first_frame = fn;
}
