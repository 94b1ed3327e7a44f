#include "shell/device_list.h"

#include <QPointer>
#include <QScrollArea>
#include <arpa/inet.h>
#include <cstring>
#include <vector>

#include "core/i18n.h"
#include "core/log.h"
#include "param/param_table.h"
#include "protocol/link.h"
#include "shell/call_later.h"
#include "shell/layout.h"
#include "shell/obj.h"
#include "window.h"

namespace {

struct DeviceList {
    QPointer<Box> overlay;
    QPointer<Box> list;
    std::vector<QPointer<Box>> buttons;
    QPointer<Box> new_show, open_show;
};
DeviceList g_dl;
DeviceListOfflineHooks g_offline;

Box* make_button(QWidget* parent, const char* text, int w, int h) {
    auto* b = new Box(parent);
    obj_style_box(b, w, h, 0, 255, 0x3186, 6, 0);
    obj_flex(b, FLEX_ROW, FLEX_CENTER, FLEX_CENTER, FLEX_CENTER, 0);
    auto* l = new Label(b, QString::fromUtf8(tr(text)));
    l->set_color(QColor(255, 255, 255));
    l->set_font_px(16);
    return b;
}

void scan_later(void*, intptr_t) { device_list_refresh(); }

void on_item_clicked(QWidget* obj) {
    for (auto& b : g_dl.buttons)
        if (b) b->set_checked(b == obj);
}

}  // namespace

void device_list_open() {
    link_set_peer(0);
    link_state().online = 0;
    clear_tracking();
    if (g_dl.overlay) {
        obj_move_foreground(g_dl.overlay);
        return;
    }
    auto* ov = new Box(screen_active());
    ov->set_floating_full(true);
    ov->style.bg = QColor(0, 0, 0, 204);
    obj_set_clickable(ov, true);
    obj_flex(ov, FLEX_COLUMN, FLEX_CENTER, FLEX_CENTER, FLEX_CENTER, 0);

    auto* panel = new Box(ov);
    obj_style_box(panel, 420, SIZE_CONTENT, 16, 255, 0x2104, 10, 1);
    panel->style.border = color_565(0x4208);
    obj_set_clickable(panel, true);
    obj_flex(panel, FLEX_COLUMN, FLEX_START, FLEX_CENTER, FLEX_START, 12);

    auto* head = new Box(panel);
    obj_style_box(head, SIZE_FULL, SIZE_CONTENT, 0, 0, 0, 0, 0);
    obj_flex(head, FLEX_ROW, FLEX_SPACE_BETWEEN, FLEX_CENTER, FLEX_CENTER, 8);
    auto* title = new Label(head, QString::fromUtf8(tr("Device List:")));
    title->set_color(QColor(255, 255, 255));
    Box* refresh = make_button(head, "Refresh", 64, 32);
    obj_add_click(refresh, CLICK_CLICKED, [](QWidget*) { device_list_refresh(); });

    // The list is 200 pixels high and scrolls when more mixers answer than fit.
    auto* scroll = new QScrollArea(panel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    obj_attach(scroll);
    obj_set_width(scroll, SIZE_FULL);
    obj_set_height(scroll, 200);
    auto* list = new Box;
    obj_style_box(list, SIZE_FULL, SIZE_CONTENT, 0, 0, 0, 0, 0);
    obj_flex(list, FLEX_COLUMN, FLEX_START, FLEX_START, FLEX_START, 4);
    scroll->setWidget(list);
    list->setAutoFillBackground(false);  // setWidget turns it on

    auto* foot = new Box(panel);
    obj_style_box(foot, SIZE_FULL, SIZE_CONTENT, 0, 0, 0, 0, 0);
    obj_flex(foot, FLEX_ROW, FLEX_SPACE_EVENLY, FLEX_CENTER, FLEX_CENTER, 8);
    Box* connect = make_button(foot, "Connect", 80, 40);
    Box* demo = make_button(foot, "Demo", 80, 40);
    obj_add_click(connect, CLICK_CLICKED, [](QWidget*) { device_list_connect(); });
    obj_add_click(demo, CLICK_CLICKED, [](QWidget*) { device_list_demo(); });

    if (g_offline.new_show && g_offline.open_show) {
        auto* sep = new Box(panel);
        obj_style_box(sep, SIZE_FULL, 1, 0, 255, 0x4208, 0, 0);
        auto* off = new Box(panel);
        obj_style_box(off, SIZE_FULL, SIZE_CONTENT, 0, 0, 0, 0, 0);
        obj_flex(off, FLEX_ROW, FLEX_SPACE_BETWEEN, FLEX_CENTER, FLEX_CENTER, 8);
        auto* caption = new Label(off, QString::fromUtf8(tr("Offline")));
        caption->set_color(QColor(255, 255, 255));
        Box* new_show = make_button(off, "New show", 120, 40);
        Box* open_show = make_button(off, "Open show\u2026", 140, 40);
        obj_add_click(new_show, CLICK_CLICKED, [](QWidget*) {
            if (g_offline.new_show) g_offline.new_show();
        });
        obj_add_click(open_show, CLICK_CLICKED, [](QWidget*) {
            if (g_offline.open_show) g_offline.open_show();
        });
        g_dl.new_show = new_show;
        g_dl.open_show = open_show;
    }

    g_dl.overlay = ov;
    g_dl.list = list;
    g_dl.buttons.clear();
    ov->show();
    obj_move_foreground(ov);
    call_later(scan_later, nullptr, 0, 100);
}

bool device_list_is_open() { return !g_dl.overlay.isNull(); }
QWidget* device_list_overlay() { return g_dl.overlay; }

void device_list_refresh() {
    if (!g_dl.overlay) return;
    device_list_fill(nullptr, 0);
    std::vector<DeviceEntry> entries(DISCOVERY_MAX_ENTRIES);
    int n = discover_devices(entries.data(), DISCOVERY_MAX_ENTRIES);
    if (!g_dl.overlay) return;  // closed while the scan ran
    device_list_fill(entries.data(), n);
}

void device_list_fill(const DeviceEntry* entries, int count) {
    if (!g_dl.list) return;
    for (auto& b : g_dl.buttons) delete b.data();
    g_dl.buttons.clear();
    for (int i = 0; i < count; ++i) {
        const DeviceEntry& e = entries[i];
        char name[NAME_BYTES];
        snprintf(name, sizeof name, "%s", strcmp(e.name, "unnamed") == 0 ? "QUVAR32" : e.name);
        char dotted[INET_ADDRSTRLEN] = "";
        in_addr a{};
        a.s_addr = e.addr;
        inet_ntop(AF_INET, &a, dotted, sizeof dotted);

        auto* b = new Box(g_dl.list);
        obj_style_box(b, SIZE_FULL, 44, 8, 255, 0x3186, 4, 0);
        b->checked_style = b->style;
        b->checked_style.bg = color_565(0x0580);
        b->has_checked_style = true;
        b->setProperty("quvar_addr", uint(e.addr));
        obj_flex(b, FLEX_ROW, FLEX_START, FLEX_CENTER, FLEX_CENTER, 8);
        auto* l1 = new Label(b, QString::fromUtf8(name));
        l1->set_color(QColor(255, 255, 255));
        auto* l2 = new Label(b);
        if (name[0]) {
            l2->set_text(QStringLiteral("(%1)").arg(QString::fromLatin1(dotted)));
            l2->set_color(color_565(0x8410));
            l2->set_font_px(16);
        } else {
            l2->set_text(QString::fromLatin1(dotted));
            l2->set_color(QColor(255, 255, 255));
        }
        obj_add_click(b, CLICK_CLICKED, on_item_clicked);
        // Shown now: the list is already on screen, and a mixer that answered
        // can be touched at once.
        b->show();
        g_dl.buttons.push_back(b);
    }
}

int device_list_count() { return int(g_dl.buttons.size()); }

QWidget* device_list_button(int index) {
    return index >= 0 && index < device_list_count() ? g_dl.buttons[index].data() : nullptr;
}

QString device_list_button_text(int index) {
    QWidget* b = device_list_button(index);
    if (!b) return QString();
    QStringList parts;
    for (QObject* c : b->children())
        if (auto* l = dynamic_cast<Label*>(c)) parts << l->text();
    return parts.join(' ');
}

DeviceListOfflineHooks& device_list_offline_hooks() { return g_offline; }
QWidget* device_list_new_show_button() { return g_dl.new_show; }
QWidget* device_list_open_show_button() { return g_dl.open_show; }

void device_list_connect() {
    // An open show is closed first (asking when it is unsaved); then the
    // connect runs again with nothing open.
    if (g_offline.leave_show) {
        bool chosen = false;
        for (auto& b : g_dl.buttons) chosen = chosen || (b && b->checked());
        if (!chosen) return;
        g_offline.leave_show(device_list_connect_chosen);
        return;
    }
    device_list_connect_chosen();
}

void device_list_connect_chosen() {
    for (auto& b : g_dl.buttons) {
        if (!b || !b->checked()) continue;
        link_set_peer(b->property("quvar_addr").toUInt());
        resync_all();
        g_dl.overlay->deleteLater();
        g_dl.overlay->hide();
        g_dl = DeviceList{};
        return;
    }
}

void device_list_demo() {
    if (!g_dl.overlay) return;
    g_dl.overlay->deleteLater();
    g_dl.overlay->hide();
    g_dl = DeviceList{};
    if (g_offline.resume_show) g_offline.resume_show();
}
