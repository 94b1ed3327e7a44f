#include "pages/edit/copy_tool_ui.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>

#include "display/value_format.h"
#include "pages/page_util.h"
#include "param/channel_copy.h"
#include "protocol/link_hooks.h"
#include "shell/toast.h"
#include "widgets/widget_style.h"
#include "window.h"

namespace {

constexpr int kTickMs = 100;
constexpr uint16_t kBadgeOutline = 0xFFE0;
const QColor kBadgeGreen(0x00, 0xFC, 0x00);

QPointer<PageBox> g_badge;
QPointer<QTimer> g_tick;

void toast(const char* text, uint16_t color, uint32_t ms, bool modal) {
    toast_show(text, color, ms, nullptr, modal);
}

void badge_create(int block, int instance) {
    QWidget* top = layer_top();
    if (!top) return;
    auto* box = new PageBox(top, 0x0000, 204, 6);
    box->set_border(kBadgeOutline, 255, 2);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(10, 6, 12, 6);
    row->setSpacing(8);
    auto* icon = new PageIcon(box);
    icon->set_image("res/setting/png_icon_copy.png", kBadgeGreen);
    row->addWidget(icon);
    auto* name = new PageLabel(box, QString::fromUtf8(short_name(block, instance)), 20);
    name->set_color(kBadgeGreen);
    row->addWidget(name);
    box->adjustSize();
    // Top right, clear of the editor's header row.
    box->move(top->width() - box->width() - 16, 72);
    layer_top_add(box);
    g_badge = box;
}

void badge_show(bool shown) {
    if (!g_badge) return;
    g_badge->setVisible(shown);
    if (shown) obj_move_foreground(g_badge);
}

void badge_delete() {
    if (g_badge) g_badge->deleteLater();
    g_badge = nullptr;
}

}  // namespace

void copy_ui_install() {
    CopyHooks& h = copy_hooks();
    h.toast = toast;
    h.badge_create = badge_create;
    h.badge_show = badge_show;
    h.badge_delete = badge_delete;
    link_hooks().channel_copy_busy_clear = copy_busy_clear;
    if (g_tick) return;
    auto* t = new QTimer();
    t->setInterval(kTickMs);
    QObject::connect(t, &QTimer::timeout, t, [] { copy_tick(); });
    t->start();
    g_tick = t;
}

QWidget* copy_ui_badge() { return g_badge; }
