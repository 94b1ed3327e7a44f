#include "pages/edit/copy_tool_ui.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>

#include "display/value_format.h"
#include "pages/edit/edit_frame.h"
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

// The badge sits on the COPY button of the editor on screen, which it
// turns into "copy from <source>": it hides nothing else (a place of its own
// covered a send tile's title or a page's close button), and touches go
// through to the button. No editor on screen: no COPY button, no badge.
void badge_place() {
    if (!g_badge) return;
    QWidget* copy = edit_copy_button_shown();
    QWidget* top = g_badge->parentWidget();
    if (!copy || !top) {
        g_badge->hide();
        return;
    }
    g_badge->setGeometry(QRect(copy->mapTo(top, QPoint(0, 0)), copy->size()));
    if (!g_badge->isVisible()) g_badge->show();
    obj_move_foreground(g_badge);
}

void badge_create(int block, int instance) {
    QWidget* top = layer_top();
    if (!top) return;
    auto* box = new PageBox(top, 0x0000, 255, 6);  // opaque: the COPY caption goes under it
    box->set_border(kBadgeOutline, 255, 2);
    box->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(6, 2, 8, 2);
    row->setSpacing(6);
    row->addStretch(1);
    auto* icon = new PageIcon(box);
    icon->set_image("res/setting/png_icon_copy.png", kBadgeGreen);
    row->addWidget(icon);
    auto* name = new PageLabel(box, QString::fromUtf8(short_name(block, instance)), 20);
    name->set_color(kBadgeGreen);
    row->addWidget(name);
    row->addStretch(1);
    layer_top_add(box);
    g_badge = box;
    badge_place();
}

// The blink: the outline flashes, while the badge itself stays, so that the
// armed copy shows all the time.
void badge_show(bool bright) {
    if (!g_badge) return;
    g_badge->set_border(kBadgeOutline, bright ? 255 : 64, 2);
    g_badge->update();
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
    QObject::connect(t, &QTimer::timeout, t, [] {
        copy_tick();
        badge_place();  // follows the editor as it is shown and hidden
    });
    t->start();
    g_tick = t;
}

QWidget* copy_ui_badge() { return g_badge; }
