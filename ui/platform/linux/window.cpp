/*
 * Keeps one top-level window, held in g_frame, and the 1280 x 800 surface that it shows scaled.
 * driver_open() or driver_init() creates both, and needs the application object to exist first.
 * Keys, wheel and middle button that reach the surface are passed to the input module, while F11
 * is taken by the window before that. Closing the window only asks the run loop to quit through
 * run_settings(); driver_shutdown() deletes the window. The top layer is no widget of its own but
 * a property on children, which obj_move_foreground() uses to keep their order.
 */
#include "window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QWheelEvent>
#include <string>

#include "core/run_settings.h"
#include "input.h"
#include "scaled_host.h"

namespace {

// Root background 0x1209 as RGB565; also the spare strip beside the design.
const QColor kBackground(0x10, 0x40, 0x4A);

// The design surface: every page, overlay and popup is laid out on it at
// 1280 x 800 design pixels, whatever the window's size.
class Surface : public QWidget {
public:
    Surface() {
        // Qt does not clear the area before an opaque widget paints, so paintEvent() must fill the
        // whole dirty rectangle or old pixels would stay.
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
        // The flag is set before the call, so a repaint started from the callback cannot report a
        // second time. It is also set when no callback is there: one registered after the first
        // paint is never called.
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

// The program's window: the design surface scaled to its size.
class Frame : public ScaledHost {
public:
    Frame() : ScaledHost(new Surface, kBackground) {
        setWindowTitle(QStringLiteral("window"));
        setMinimumSize(DRIVER_MIN_WIDTH, DRIVER_MIN_HEIGHT);
        set_key_hook(&Frame::window_key);
    }
    // The cast holds because the constructor hands a Surface to ScaledHost.
    Surface* design() const { return static_cast<Surface*>(surface()); }
    std::string geometry_file;  // where size and position are remembered; empty: not

    void save_geometry() {
        if (!geometry_file.empty()) driver_save_geometry(geometry_file.c_str());
    }

protected:
    // F11 switches full screen; a held key's repeats are ignored.
    static bool window_key(ScaledHost* host, int key, bool repeat) {
        if (key != Qt::Key_F11) return false;
        if (!repeat) driver_set_fullscreen(!host->isFullScreen());
        return true;
    }
    void closeEvent(QCloseEvent* e) override;
};

Frame* g_frame = nullptr;
CloseRequestFn g_close_request = nullptr;

// The handler is asked before anything changes, so a refusal leaves geometry file and quit flag
// untouched.
void Frame::closeEvent(QCloseEvent* e) {
    if (g_close_request && !g_close_request()) {
        e->ignore();
        return;
    }
    save_geometry();
    run_settings().quit_requested = 1;
    e->accept();
}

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
    // What the window manager added around the client area. With 1920 x 1040 available and a frame
    // adding 10 x 40, the client area must fit 1910 x 1000, which at 1280:800 gives 1600 x 1000.
    const int extra_w = fg.width() - g.width(), extra_h = fg.height() - g.height();
    const FitSize z = design_window_size(a.width() - extra_w, a.height() - extra_h, DISPLAY_WIDTH, DISPLAY_HEIGHT,
                                         DRIVER_MIN_WIDTH, DRIVER_MIN_HEIGHT);
    g_frame->resize(z.w, z.h);
    // move() places the frame's corner, not the client area's, so the extras count in the
    // centring: in that example x is (1920 - 1600 - 10) / 2 = 155 and y is 0.
    g_frame->move(a.left() + (a.width() - z.w - extra_w) / 2, a.top() + (a.height() - z.h - extra_h) / 2);
}

// f must already be g_frame, since driver_restore_geometry() works on the global.
bool restore_geometry(Frame* f) {
    return !f->geometry_file.empty() && driver_restore_geometry(f->geometry_file.c_str());
}

}  // namespace

void driver_on_close_request(CloseRequestFn fn) { g_close_request = fn; }

bool driver_screen_fits(int width, int height) {
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return false;
    // The whole screen, including the space panels take, unlike the available area used to place
    // the window.
    QSize sz = s->size();
    return sz.width() >= width && sz.height() >= height;
}

QIcon driver_icon() {
    QIcon builtin;
    for (int size : {48, 128, 256})
        builtin.addFile(QStringLiteral(":/icons/quvar32-%1.png").arg(size), QSize(size, size));
    return QIcon::fromTheme(QStringLiteral("quvar32"), builtin);
}

namespace {

// Desktops match the window to quvar32.desktop (its name and icon).
void name_and_icon(QWidget* w) {
    QGuiApplication::setDesktopFileName(QStringLiteral("quvar32"));
    QGuiApplication::setWindowIcon(driver_icon());
    w->setWindowIcon(QGuiApplication::windowIcon());
}

}  // namespace

// When a window exists already, the arguments are ignored and the result is true. No geometry file
// is set here, so size and position are not saved on closing.
bool driver_init(bool maximised, int width, int height) {
    if (g_frame) return true;
    if (!QGuiApplication::instance()) return false;
    g_frame = new Frame;
    name_and_icon(g_frame);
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
    name_and_icon(g_frame);
    // Copied into a string, so the caller's pointer need not outlive the call; it must be set
    // before restore_geometry() reads it.
    if (o.geometry_file) g_frame->geometry_file = o.geometry_file;
    if (!restore_geometry(g_frame)) g_frame->setGeometry(fitted_geometry(QGuiApplication::primaryScreen()));
    if (o.fullscreen) g_frame->showFullScreen();
    else g_frame->show();
    // Passing g_frame as the context drops the timer if the window is deleted first.
    QTimer::singleShot(300, g_frame, keep_frame_on_screen);
    return true;
}

void driver_shutdown() {
    // Saving needs g_frame, so it comes before the delete; the null afterwards lets a later
    // driver_open() build a new window.
    if (g_frame) g_frame->save_geometry();
    delete g_frame;
    g_frame = nullptr;
}

QWidget* driver_window() { return g_frame ? g_frame->surface() : nullptr; }
QWidget* driver_frame() { return g_frame; }

DesignFit driver_fit() { return g_frame ? g_frame->fit() : DesignFit{}; }

void driver_save_geometry(const char* file) {
    if (!g_frame || !file) return;
    QSettings ini(QString::fromUtf8(file), QSettings::IniFormat);
    ini.setValue(QStringLiteral("window/geometry"), g_frame->saveGeometry());
}

// On false the window may already have taken the saved geometry, so the caller must set its own.
// The client area has to lie wholly in one screen's available area: a window spanning two screens
// is refused.
bool driver_restore_geometry(const char* file) {
    if (!g_frame || !file) return false;
    QSettings ini(QString::fromUtf8(file), QSettings::IniFormat);
    const QByteArray saved = ini.value(QStringLiteral("window/geometry")).toByteArray();
    if (saved.isEmpty() || !g_frame->restoreGeometry(saved)) return false;
    // Restored on a screen that has since shrunk or gone: start fitted.
    for (QScreen* s : QGuiApplication::screens())
        if (s->availableGeometry().contains(g_frame->geometry())) return true;
    return false;
}

void driver_set_fullscreen(bool on) {
    if (!g_frame || on == g_frame->isFullScreen()) return;
    // A window that was maximised before full screen comes back at its normal size, as
    // showNormal() drops both states.
    if (on) g_frame->showFullScreen();
    else g_frame->showNormal();
}

void driver_set_title(const char* title) {
    if (g_frame) g_frame->setWindowTitle(QString::fromUtf8(title));
}

QWidget* screen_active() { return driver_window(); }
QWidget* layer_top() { return driver_window(); }

// Only marks the object; its parent and stacking order stay as they are until
// obj_move_foreground() runs.
void layer_top_add(QWidget* obj) {
    if (obj) obj->setProperty("quvar_top_layer", true);
}

// Raises obj, then each marked sibling in its old order. With page, A, B from back to front and A,
// B marked, raising page gives A, B, page; raising A and then B restores page, A, B. A marked obj
// goes above the other marked ones too.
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

// Call it after the window is created, as it does nothing without one, and before the event loop
// paints it.
void driver_on_first_frame(FirstFrameFn fn) {
    if (g_frame) g_frame->design()->first_frame = fn;
}
