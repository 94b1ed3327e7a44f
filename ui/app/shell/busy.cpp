/*
 * Builds a hidden dimming layer with a turning arc and a message label, then shows or hides it on
 * request. busy_overlay_build has to run first: it fills the two guarded pointers that the other
 * functions read, and busy_show and busy_hide do nothing while the overlay pointer is null. The
 * arc's timer follows the widget's show and hide events, so it asks for no repaints while hidden.
 */
#include "shell/busy.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>

#include "core/clock.h"
#include "shell/layout.h"
#include "shell/obj.h"
#include "window.h"

namespace {

// Arc of 60 degrees that turns once per second.
class Spinner : public Box {
public:
    explicit Spinner(QWidget* parent) : Box(parent) {
        timer_.setInterval(33);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { update(); });
    }

protected:
    void showEvent(QShowEvent*) override { timer_.start(); }
    void hideEvent(QHideEvent*) override { timer_.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QRectF r = QRectF(rect()).adjusted(6, 6, -6, -6);
        p.setPen(QPen(color_565(0x4208), 10));
        p.drawEllipse(r);
        // The angle comes from the clock, not from counting ticks, so a late tick skips ahead
        // instead of slowing the turn; 250 ms into a second gives 90 degrees.
        int deg = int(clock_ms() % 1000) * 360 / 1000;
        p.setPen(QPen(palette_main(5), 10, Qt::SolidLine, Qt::RoundCap));
        // Qt takes sixteenths of a degree, counter-clockwise when positive, so the minus sign
        // turns the arc clockwise.
        p.drawArc(r, -deg * 16, 60 * 16);
    }

private:
    QTimer timer_;
};

QPointer<Box> g_overlay;
QPointer<Label> g_label;

}  // namespace

QWidget* busy_overlay_build(QWidget* screen) {
    auto* ov = new Box(screen);
    ov->set_floating_full(true);
    ov->style.bg = QColor(0, 0, 0, 178);
    obj_set_clickable(ov, true);  // swallows every touch while shown
    obj_flex(ov, FLEX_COLUMN, FLEX_CENTER, FLEX_CENTER, FLEX_CENTER, 24);
    auto* sp = new Spinner(ov);
    obj_set_width(sp, 100);
    obj_set_height(sp, 100);
    auto* label = new Label(ov);
    label->set_color(QColor(255, 255, 255));
    label->style.bg = color_565(0x4208);
    label->style.radius = 8;
    label->setContentsMargins(12, 12, 12, 12);
    ov->hide();
    g_overlay = ov;
    g_label = label;
    return ov;
}

QWidget* busy_overlay() { return g_overlay; }
Label* busy_label() { return g_label; }

void busy_show(const char* text, uint16_t color) {
    if (!g_overlay) return;
    g_label->set_text(QString::fromUtf8(text ? text : ""));
    g_label->set_color(color_565(color));
    g_overlay->show();
    obj_move_foreground(g_overlay);
}

void busy_hide() {
    if (g_overlay) g_overlay->hide();
}
