/*
 * Shows short messages with one container and label, built on the top layer at the first toast and
 * reused afterwards. Showing stores the start time and duration and makes sure a 100 ms timer
 * runs; each tick compares the clock and, once the time is up, hides the container and deletes the
 * timer. Hiding early does the same at once, so the widgets outlive the message and only the timer
 * comes and goes.
 */
#include "shell/toast.h"

#include <QPointer>
#include <QTimer>

#include "core/clock.h"
#include "shell/layout.h"
#include "shell/obj.h"
#include "window.h"

namespace {

struct ToastState {
    // These pointers turn null when Qt deletes the objects, so a lost container makes the next
    // toast_show build a new one.
    QPointer<Box> layer;
    QPointer<Label> label;
    QPointer<QTimer> timer;
    uint32_t start_ms = 0;
    uint32_t duration_ms = 0;
};
ToastState g_toast;

void toast_build() {
    QWidget* top = layer_top();
    auto* layer = new Box(top);
    layer->set_floating_full(true);
    layer_top_add(layer);
    obj_flex(layer, FLEX_COLUMN, FLEX_CENTER, FLEX_CENTER, FLEX_CENTER, 0);
    auto* label = new Label(layer);
    label->setContentsMargins(48, 16, 48, 16);
    label->style.bg = color_565(0x2104);
    label->style.border = QColor(255, 255, 255);
    label->style.border_width = 1;
    label->style.radius = 12;
    obj_set_width(label, SIZE_CONTENT);
    obj_set_height(label, SIZE_CONTENT);
    layer->hide();
    g_toast.layer = layer;
    g_toast.label = label;
}

}  // namespace

QWidget* toast_show(const char* text, uint16_t color, uint32_t duration_ms, const QFont* font, bool modal) {
    if (!g_toast.layer) toast_build();
    if (!g_toast.layer) return nullptr;
    Label* label = g_toast.label;
    if (font) label->setFont(*font);
    else label->set_font_px(16);
    label->set_color(color_565(color));
    label->set_text(QString::fromUtf8(text ? text : ""));
    g_toast.duration_ms = duration_ms;
    g_toast.start_ms = clock_ms();
    // A toast shown over another replaces its text and restarts the time, but keeps the running
    // timer.
    if (!g_toast.timer) {
        auto* t = new QTimer(g_toast.layer);
        t->setInterval(100);
        QObject::connect(t, &QTimer::timeout, t, [] { toast_tick(); });
        t->start();
        g_toast.timer = t;
    }
    g_toast.layer->show();
    obj_move_foreground(g_toast.layer);
    obj_set_clickable(g_toast.layer, modal);
    return g_toast.layer;
}

void toast_tick() {
    if (!g_toast.layer || !g_toast.timer) return;
    // With a start of 1000 and a duration of 2500 the toast goes at the first tick from 3500 on,
    // so up to about 100 ms late.
    if (clock_ms() - g_toast.start_ms < g_toast.duration_ms) return;
    g_toast.layer->hide();
    delete g_toast.timer.data();
}

void toast_hide() {
    if (g_toast.layer) g_toast.layer->hide();
    delete g_toast.timer.data();
}

bool toast_visible() { return g_toast.layer && !g_toast.layer->isHidden(); }
QWidget* toast_label() { return g_toast.label; }
bool toast_timer_running() { return !g_toast.timer.isNull(); }
