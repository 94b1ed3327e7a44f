/*
 * Shows a panel on which the user picks a mixer from a network scan, types its address or takes a
 * recent one, then connects or leaves without one. Opening sets the link's peer to 0 and schedules
 * a scan; the scan fills the list, and a clicked entry or a typed address becomes the current
 * choice. Connecting reads that choice, hands it to the link and closes the panel. The panel's
 * state sits in one global struct whose overlay pointer tells whether the panel is open, and
 * closing replaces it with an empty one.
 */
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
#include "shell/recent_mixers.h"
#include "shell/text_entry.h"
#include "window.h"

namespace {

// The guarded pointers turn null when Qt deletes the widgets, so the functions below can test them
// instead of tracking lifetimes.
struct DeviceList {
    QPointer<Box> overlay;
    QPointer<Box> list;
    std::vector<QPointer<Box>> buttons;
    QPointer<Box> new_show, open_show;
    // A mixer's address typed by hand (discovery does not cross subnets),
    // and the addresses connected to last.
    QPointer<Label> address;
    QPointer<Label> note;
    std::string typed;
    std::vector<QPointer<Box>> recent;
};
DeviceList g_dl;
// Kept outside DeviceList so that resetting g_dl on close does not drop the installed hooks.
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

// Adapts the refresh to the LaterCall signature. If the panel closes before the delay ends,
// device_list_refresh finds the overlay null and returns.
void scan_later(void*, intptr_t) { device_list_refresh(); }

const QColor kTextColor(255, 255, 255);
const QColor kHintColor = color_565(0x8410);
const QColor kErrorColor(0xFF, 0x6E, 0x6E);

// A null text clears the note. Other text goes through tr here, so callers pass it untranslated.
void show_note(const char* text, bool error) {
    if (!g_dl.note) return;
    g_dl.note->set_text(text ? QString::fromUtf8(tr(text)) : QString());
    g_dl.note->set_color(error ? kErrorColor : kHintColor);
}

// The field shows the typed address, or a grey hint while it is empty.
void show_typed() {
    if (!g_dl.address) return;
    const bool empty = g_dl.typed.empty();
    g_dl.address->set_text(empty ? QString::fromUtf8(tr("Type an address")) : QString::fromStdString(g_dl.typed));
    g_dl.address->set_color(empty ? kHintColor : kTextColor);
}

void uncheck_list() {
    for (auto& b : g_dl.buttons)
        if (b) b->set_checked(false);
}

// Only the clicked button stays checked. Clearing the typed address keeps the two sources
// exclusive; device_list_set_address does the reverse and unchecks the list when it gets a
// non-empty address.
void on_item_clicked(QWidget* obj) {
    for (auto& b : g_dl.buttons)
        if (b) b->set_checked(b == obj);
    // A mixer from the list replaces what was typed.
    g_dl.typed.clear();
    show_typed();
    show_note(nullptr, false);
}

void address_done(QWidget*, int, uint8_t, void*, const char* text) { device_list_set_address(text); }

void address_clicked(QWidget* obj) {
    text_entry_open(address_done, nullptr, obj, 0, TEXT_ENTRY_EMPTY_OK, nullptr, g_dl.typed.c_str());
}

// The mixer Connect would take: the entry checked in the list, else the
// typed address when it is one. False (and a note when something was typed)
// when there is none.
bool chosen_address(uint32_t* addr) {
    // The result is later stored straight into s_addr, so it has to be in network byte order.
    for (auto& b : g_dl.buttons) {
        if (b && b->checked()) {
            *addr = b->property("quvar_addr").toUInt();
            return true;
        }
    }
    // An empty field is no error, so Connect does nothing and says nothing; the note is kept for
    // text that cannot be used as an address.
    if (g_dl.typed.empty()) return false;
    if (discovery_unicast_address(g_dl.typed.c_str(), addr)) return true;
    show_note("Not a mixer address (for example 192.168.1.20)", true);
    return false;
}

void build_address_rows(QWidget* panel) {
    auto* row = new Box(panel);
    obj_style_box(row, SIZE_FULL, SIZE_CONTENT, 0, 0, 0, 0, 0);
    obj_flex(row, FLEX_ROW, FLEX_START, FLEX_CENTER, FLEX_CENTER, 8);
    auto* caption = new Label(row, QString::fromUtf8(tr("Address:")));
    caption->set_color(kTextColor);
    caption->set_font_px(16);
    auto* field = new Label(row);
    obj_style_box(field, 220, 36, 6, 255, 0x10A2, 4, 1);
    field->style.border = color_565(0x6B4D);
    field->set_align(Qt::AlignVCenter | Qt::AlignLeft);
    field->set_font_px(18);
    obj_add_click(field, CLICK_CLICKED, address_clicked);
    g_dl.address = field;
    show_typed();

    std::vector<std::string> recent = recent_mixers_load();
    if (!recent.empty()) {
        auto* rrow = new Box(panel);
        obj_style_box(rrow, SIZE_FULL, SIZE_CONTENT, 0, 0, 0, 0, 0);
        obj_flex(rrow, FLEX_ROW_WRAP, FLEX_START, FLEX_CENTER, FLEX_CENTER, 6);
        auto* rcap = new Label(rrow, QString::fromUtf8(tr("Recent:")));
        rcap->set_color(kHintColor);
        rcap->set_font_px(16);
        rcap->set_align(Qt::AlignVCenter | Qt::AlignLeft);
        obj_set_height(rcap, 30);  // the chips' height: the caption sits on their line
        for (const std::string& a : recent) {
            auto* b = new Label(rrow, QString::fromStdString(a));
            obj_style_box(b, SIZE_CONTENT, 30, 6, 255, 0x3186, 4, 0);
            b->set_color(kTextColor);
            b->set_font_px(16);
            // The lambda captures nothing, so the chip carries its address as a property. A click
            // only fills the field; connecting still takes the Connect button.
            b->setProperty("quvar_recent", QString::fromStdString(a));
            obj_add_click(b, CLICK_CLICKED, [](QWidget* o) {
                device_list_set_address(o->property("quvar_recent").toString().toUtf8().constData());
            });
            g_dl.recent.push_back(b);
        }
    }
    auto* note = new Label(panel);
    note->set_font_px(16);
    note->set_align(Qt::AlignVCenter | Qt::AlignLeft);
    obj_style_box(note, SIZE_FULL, SIZE_CONTENT, 0, 0, 0, 0, 0);
    g_dl.note = note;
}

}  // namespace

// The link is dropped even when the panel is already up; in that case the existing overlay is only
// raised, without a rebuild or a new scan.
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
    // obj_flex ran on the panel before this plain Qt widget existed, so it is attached by hand,
    // and doing it here puts it between the heading and the address rows.
    obj_attach(scroll);
    obj_set_width(scroll, SIZE_FULL);
    obj_set_height(scroll, 200);
    // Created without a parent because setWidget below makes the scroll area its owner.
    auto* list = new Box;
    obj_style_box(list, SIZE_FULL, SIZE_CONTENT, 0, 0, 0, 0, 0);
    obj_flex(list, FLEX_COLUMN, FLEX_START, FLEX_START, FLEX_START, 4);
    scroll->setWidget(list);
    list->setAutoFillBackground(false);  // setWidget turns it on

    build_address_rows(panel);

    auto* foot = new Box(panel);
    obj_style_box(foot, SIZE_FULL, SIZE_CONTENT, 0, 0, 0, 0, 0);
    obj_flex(foot, FLEX_ROW, FLEX_SPACE_EVENLY, FLEX_CENTER, FLEX_CENTER, 8);
    Box* connect = make_button(foot, "Connect", 80, 40);
    Box* demo = make_button(foot, "Demo", 80, 40);
    obj_add_click(connect, CLICK_CLICKED, [](QWidget*) { device_list_connect(); });
    obj_add_click(demo, CLICK_CLICKED, [](QWidget*) { device_list_demo(); });

    // The section needs both hooks at build time. The click handlers test them again because
    // device_list_offline_hooks hands out a reference through which they can change later.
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
    // Deferring the scan lets control return to the event loop, so the panel can be painted before
    // discovery starts.
    call_later(scan_later, nullptr, 0, 100);
}

bool device_list_is_open() { return !g_dl.overlay.isNull(); }
QWidget* device_list_overlay() { return g_dl.overlay; }

void device_list_refresh() {
    if (!g_dl.overlay) return;
    // Removes the previous scan's entries while the new one runs. The null pointer goes with a
    // count of 0, for which the loop in device_list_fill reads no entry.
    device_list_fill(nullptr, 0);
    std::vector<DeviceEntry> entries(DISCOVERY_MAX_ENTRIES);
    int n = discover_devices(entries.data(), DISCOVERY_MAX_ENTRIES);
    if (!g_dl.overlay) return;  // closed while the scan ran
    device_list_fill(entries.data(), n);
}

// Deletes the old buttons first, and with them any checked entry; a typed address survives. A
// count of 0 or less leaves the list empty.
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
        // The checked look is a copy of the normal one at this point, so later changes to b->style
        // would not reach it.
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

QWidget* device_list_address_field() { return g_dl.address; }
QString device_list_address_text() { return QString::fromStdString(g_dl.typed); }
QString device_list_note() { return g_dl.note ? g_dl.note->text() : QString(); }
int device_list_recent_count() { return int(g_dl.recent.size()); }
QWidget* device_list_recent_button(int index) {
    return index >= 0 && index < device_list_recent_count() ? g_dl.recent[size_t(index)].data() : nullptr;
}

// Blank or null text empties the field but leaves a checked list entry alone; other text becomes
// the choice and unchecks the list. Whether it is an address is not tested until Connect.
void device_list_set_address(const char* text) {
    if (!g_dl.overlay) return;
    std::string t = text ? text : "";
    // Spaces around a pasted address are not part of it.
    const size_t b = t.find_first_not_of(" \t"), e = t.find_last_not_of(" \t");
    t = b == std::string::npos ? "" : t.substr(b, e - b + 1);
    if (t.size() > 15) t.resize(15);  // the longest dotted address
    g_dl.typed = t;
    show_typed();
    show_note(nullptr, false);
    if (!t.empty()) uncheck_list();
}

void device_list_connect() {
    uint32_t addr = 0;
    // Tested before leave_show, so the user is not asked about an unsaved show when there is no
    // address to connect to.
    if (!chosen_address(&addr)) return;
    // An open show is closed first (asking when it is unsaved); then the
    // connect runs again with nothing open.
    if (g_offline.leave_show) {
        g_offline.leave_show(device_list_connect_chosen);
        return;
    }
    device_list_connect_chosen();
}

// May run well after device_list_connect, once the user has answered, so the overlay and the
// choice are checked afresh instead of being carried over.
void device_list_connect_chosen() {
    uint32_t addr = 0;
    if (!g_dl.overlay || !chosen_address(&addr)) return;
    char dotted[INET_ADDRSTRLEN] = "";
    in_addr a{};
    a.s_addr = addr;
    inet_ntop(AF_INET, &a, dotted, sizeof dotted);
    // Failing to save the address is only logged; the connection goes ahead.
    if (!recent_mixers_add(dotted)) log_printf("cannot write %s\n", recent_mixers_path());
    link_set_peer(addr);
    resync_all();
    // Uses deleteLater because this can run inside the click handler of a button that the overlay
    // owns. The overlay exists until the event loop deletes it, so g_dl is reset by hand to make
    // device_list_is_open return false at once.
    g_dl.overlay->deleteLater();
    g_dl.overlay->hide();
    g_dl = DeviceList{};
}

// Closes the panel without setting a peer itself. The resume_show hook runs last, when the list
// already counts as closed.
void device_list_demo() {
    if (!g_dl.overlay) return;
    g_dl.overlay->deleteLater();
    g_dl.overlay->hide();
    g_dl = DeviceList{};
    if (g_offline.resume_show) g_offline.resume_show();
}
