/*
 * Builds the settings menu on a page and keeps its widgets in g_set, which the other functions
 * work on. setting_create replaces g_set and fills it in two halves, the menu column and the title
 * bar with its host; setting_enter needs that done first, as it uses the widgets unchecked. A
 * click on an entry runs setting_select, which marks the entry and puts its page into the host.
 * Encoder turns and changes of parameters and names are handed on to the host.
 */
#include "pages/system/setting.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "core/i18n.h"
#include "core/run_settings.h"
#include "pages/page_util.h"
#include "pages/pages_internal.h"
#include "shell/page.h"
#include "pages/scenes/scenes_pages.h"
#include "pages/system/offline_show.h"
#include "pages/system/show_send.h"
#include "protocol/link.h"
#include "protocol/link_hooks.h"
#include "shell/toast.h"
#include "widgets/button.h"
#include "widgets/widget_style.h"

namespace {

// The position in this table is the entry number used by g_set.entries, g_set.selected and
// setting_select. The factory type has to stay last: kFactoryEntry names its position, and the
// search in setting_enter leaves out the last entry. setting_entry_type(1) gives
// SCENES_TYPE_SET_SCENE, for example.
constexpr int kTypes[SETTING_ENTRIES] = {
    SCENES_TYPE_SET_SYS,       SCENES_TYPE_SET_SCENE, SCENES_TYPE_SET_COPY,    SCENES_TYPE_MUTE_GROUP,
    SCENES_TYPE_PHANTOM_GROUP, SCENES_TYPE_SIGNAL,    SCENES_TYPE_FACTORY_MODE};
constexpr int kFactoryEntry = 6;
constexpr uint16_t kPanelBg = 0x10A3;
constexpr uint16_t kYellow = 0xFFE0;

// Header "Setting": a touch refreshes the panel lamps.
class Header : public PageLabel {
public:
    Header(QWidget* parent, const QString& text, int px) : PageLabel(parent, text, px) {
        setAttribute(Qt::WA_TransparentForMouseEvents, false);  // a label that takes touches
    }

protected:
    void mousePressEvent(QMouseEvent*) override {}
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (!rect().contains(e->position().toPoint())) return;
        if (auto f = link_hooks().led_refresh_all) f();
    }
};

// The widgets belong to the page's widget tree, so the plain pointers hold just as long as root
// does. Code that can run without a page asks exists() first.
struct SettingPage {
    QPointer<QWidget> root;
    Header* header = nullptr;
    Button* entries[SETTING_ENTRIES] = {};
    PageBox* separators[SETTING_ENTRIES] = {};
    int selected = -1;
    PageBox* title_bar = nullptr;
    PageLabel* title = nullptr;
    QWidget* host = nullptr;
    PageBox* show_separator = nullptr;
    Button* save = nullptr;
    Button* save_as = nullptr;
    Button* send = nullptr;
    Button* fetch = nullptr;
};
SettingPage g_set;

// root clears itself when Qt destroys the page, which turns this false before a stale pointer in
// g_set is used.
bool exists() { return !g_set.root.isNull(); }

// Exclusive selection over the entries.
void entry_select(int entry) {
    for (int i = 0; i < SETTING_ENTRIES; ++i) g_set.entries[i]->set_checked(i == entry);
    g_set.selected = entry;
}

// The entry's page in the host; a page type that is not built into this
// program says so instead of leaving the old page under a new title.
void entry_show(int entry) {
    int type = kTypes[entry];
    const char* title = setting_title_of(type);
    g_set.title->set_text(QString::fromUtf8(tr(title)));
    // setting_title_of returns a string, not null, for each type, so its first character can be
    // tested. SYSTEM, SCENE and COPY have no title, and the host then gets the bar's height too.
    g_set.title_bar->setVisible(title[0] != '\0');
    if (!scenes_page_available(type)) {
        toast_show(tr("This page is not available yet!"), kYellow, 1500, nullptr, false);
        return;
    }
    container_show(g_set.host, 0, type, 0);
}

// The entry and action buttons are created without captions; setting_enter calls this on each
// visit, so they take the language in use at that moment.
void refresh_labels() {
    for (int i = 0; i < SETTING_ENTRIES; ++i)
        g_set.entries[i]->set_text(QString::fromUtf8(tr(setting_label_of(kTypes[i]))));
    g_set.save->set_text(QString::fromUtf8(tr("Save")));
    g_set.save_as->set_text(QString::fromUtf8(tr("Save as\u2026")));
    g_set.send->set_text(QString::fromUtf8(tr("Send show to mixer")));
    g_set.fetch->set_text(QString::fromUtf8(tr("Fetch show from mixer")));
}

// Creates all entries and actions whatever the current state, so their pointers in g_set are set
// from here on; setting_enter and setting_refresh_show_entries decide later what is visible.
void build_menu(QWidget* page, QHBoxLayout* row) {
    auto* menu = new PageBox(page, kPanelBg, 255, 8);
    menu->setFixedWidth(240);
    auto* col = new QVBoxLayout(menu);
    col->setContentsMargins(8, 8, 8, 8);
    col->setSpacing(4);
    g_set.header = new Header(menu, QString::fromUtf8(tr("Setting")), 26);
    g_set.header->setFixedHeight(60);
    col->addWidget(g_set.header);
    for (int i = 0; i < SETTING_ENTRIES; ++i) {
        auto* sep = new PageBox(menu, 0x4208, 255, 0);
        sep->setFixedHeight(1);
        col->addWidget(sep);
        auto* e = new Button(menu);
        e->set_font_px(22);
        e->setFixedHeight(60);
        e->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QObject::connect(e, &Button::clicked, e, [i] { setting_select(i); });
        col->addWidget(e);
        g_set.entries[i] = e;
        g_set.separators[i] = sep;
    }
    // An offline show is saved from here; these are actions, not pages.
    g_set.show_separator = new PageBox(menu, 0x4208, 255, 0);
    g_set.show_separator->setFixedHeight(1);
    col->addWidget(g_set.show_separator);
    for (Button** b : {&g_set.save, &g_set.save_as, &g_set.send, &g_set.fetch}) {
        *b = new Button(menu);
        (*b)->set_font_px(22);
        (*b)->setFixedHeight(60);
        (*b)->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        col->addWidget(*b);
    }
    QObject::connect(g_set.save, &Button::clicked, g_set.save, [] { offline_show_save(); });
    QObject::connect(g_set.save_as, &Button::clicked, g_set.save_as, [] { offline_show_save_as_dialog(); });
    // With a mixer: a whole show file to the mixer and back.
    // Longer captions than the page entries: a size smaller to fit the column.
    g_set.send->set_font_px(18);
    g_set.fetch->set_font_px(18);
    QObject::connect(g_set.send, &Button::clicked, g_set.send, [] { show_send_dialog(); });
    QObject::connect(g_set.fetch, &Button::clicked, g_set.fetch, [] { show_fetch_dialog(); });
    col->addStretch(1);
    // Hidden together with the line above it; setting_enter shows both again if
    // run_settings().shift_at_start is set.
    g_set.entries[kFactoryEntry]->hide();
    g_set.separators[kFactoryEntry]->hide();
    row->addWidget(menu);
}

void build_right(QWidget* page, QHBoxLayout* row) {
    auto* right = new QVBoxLayout();
    right->setSpacing(8);
    g_set.title_bar = new PageBox(page, kPanelBg, 255, 8);
    g_set.title_bar->setFixedHeight(56);
    auto* tl = new QHBoxLayout(g_set.title_bar);
    tl->setContentsMargins(20, 0, 20, 0);
    g_set.title = new PageLabel(g_set.title_bar, QStringLiteral("Title"), 24);
    g_set.title->set_align(Qt::AlignLeft | Qt::AlignVCenter);
    tl->addWidget(g_set.title, 1);
    right->addWidget(g_set.title_bar);
    g_set.host = host_container_create(page, kTypes, SETTING_ENTRIES);
    right->addWidget(g_set.host, 1);
    row->addLayout(right, 1);
}

}  // namespace

int setting_entry_type(int entry) { return entry >= 0 && entry < SETTING_ENTRIES ? kTypes[entry] : 0; }

const char* setting_label_of(int type) {
    switch (type) {
        case SCENES_TYPE_SET_SCENE: return "SCENE";
        case SCENES_TYPE_SET_COPY: return "COPY";
        case SCENES_TYPE_MUTE_GROUP: return "MUTE GROUP";
        case SCENES_TYPE_PHANTOM_GROUP: return "PHANTOM GROUP";
        case SCENES_TYPE_SIGNAL: return "SIGNAL";
        case SCENES_TYPE_LAMP: return "LAMP";
        case SCENES_TYPE_SET_SYS: return "SYSTEM";
        case SCENES_TYPE_FACTORY_MODE: return "FACTORY MODE";
        default: return "UNDEF";
    }
}

// The titled types reuse their menu label, so label and title cannot drift apart; others give an
// empty string, on which entry_show hides the bar.
const char* setting_title_of(int type) {
    switch (type) {
        case SCENES_TYPE_MUTE_GROUP:
        case SCENES_TYPE_PHANTOM_GROUP:
        case SCENES_TYPE_SIGNAL:
        case SCENES_TYPE_FACTORY_MODE: return setting_label_of(type);
        default: return "";
    }
}

void setting_create(QWidget* page, int) {
    page_fill(page);
    // Clears the pointers and the selection of an earlier page before the new widgets are filled
    // in.
    g_set = SettingPage{};
    g_set.root = page;
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    build_menu(page, row);
    build_right(page, row);
}

void setting_enter(QWidget*) {
    scenes_forward_enter(g_set.host);
    refresh_labels();
    setting_refresh_show_entries();
    // A selection from the last visit is kept. With nothing selected e is 0; if type 0 has no page
    // but type 1 has, the loop moves e to 1 and stops. With no page at all e stays as it was.
    int e = g_set.selected >= 0 ? g_set.selected : 0;
    // Until every entry's page is built in, opening the menu lands on the
    // first entry that has one; a click on the others says why nothing opens.
    for (int i = 0; i < SETTING_ENTRIES - 1 && !scenes_page_available(kTypes[e]); ++i)
        if (scenes_page_available(kTypes[i])) e = i;
    entry_select(e);
    // Tested here as well, so that merely opening the menu does not raise the toast of entry_show.
    if (scenes_page_available(kTypes[e])) entry_show(e);
    if (run_settings().shift_at_start) {
        g_set.entries[kFactoryEntry]->show();
        g_set.separators[kFactoryEntry]->show();
    }
}

void setting_leave(QWidget*) {
    if (exists()) scenes_forward_leave(g_set.host);
}

// This hook and the four below hand the call to the host's page; without a menu page there is no
// host, hence the check.
void setting_set_argument(QWidget*, int32_t a) {
    if (exists()) container_forward_set_argument(g_set.host, a);
}
void setting_panel_encoder(QWidget*, int enc, int d) {
    if (exists()) container_forward_panel_encoder(g_set.host, enc, d);
}
void setting_param_changed(QWidget*, ParamId id, uint16_t v, int f) {
    if (exists()) container_forward_param_changed(g_set.host, id, v, f);
}
void setting_name_changed(QWidget*, int slot, const char* t) {
    if (exists()) container_forward_name_changed(g_set.host, slot, t);
}
void setting_scene_name_changed(QWidget*, int scene, const char* t) {
    if (exists()) container_forward_scene_name_changed(g_set.host, scene, t);
}

QWidget* setting_entry(int e) { return exists() && e >= 0 && e < SETTING_ENTRIES ? g_set.entries[e] : nullptr; }
QString setting_entry_text(int e) { return exists() ? g_set.entries[e]->text() : QString(); }
QWidget* setting_header() { return exists() ? g_set.header : nullptr; }
QWidget* setting_title_bar() { return exists() ? g_set.title_bar : nullptr; }
QString setting_title_text() { return exists() ? g_set.title->text() : QString(); }
int setting_selected_entry() { return exists() ? g_set.selected : -1; }
int setting_shown_type() { return exists() ? container_current_type(g_set.host) : 0; }
// The click path, also used by setting_open_route. An entry outside 0..SETTING_ENTRIES - 1 is
// ignored and the selection stays.
void setting_select(int e) {
    if (!exists() || e < 0 || e >= SETTING_ENTRIES) return;
    entry_select(e);
    entry_show(e);
}

// Finds the entry whose table type matches and opens it as a click would, so menu and host agree.
bool setting_open_route(int type, int32_t argument) {
    for (int e = 0; e < SETTING_ENTRIES; ++e) {
        if (kTypes[e] != type) continue;
        setting_select(e);
        // setting_select opens the page with argument 0; a second container_show passes the real
        // one.
        if (argument != 0) container_show(g_set.host, 0, type, argument);
        // The host is asked what it shows, so a page that did not open gives false, as does a type
        // with no entry.
        return setting_shown_type() == type;
    }
    return false;
}

QWidget* setting_save_entry() { return exists() ? g_set.save : nullptr; }
QWidget* setting_save_as_entry() { return exists() ? g_set.save_as : nullptr; }

// An open offline show wins over the mixer: with both, on is true and mixer false, so the save
// pair shows and the transfer pair does not. With neither, the line above them goes too.
void setting_refresh_show_entries() {
    if (!exists()) return;
    const bool on = offline_show_active();
    g_set.save->setVisible(on);
    g_set.save_as->setVisible(on);
    const bool mixer = !on && link_state().online;
    g_set.send->setVisible(mixer);
    g_set.fetch->setVisible(mixer);
    g_set.show_separator->setVisible(on || mixer);
}

QWidget* setting_send_show_entry() { return exists() ? g_set.send : nullptr; }
QWidget* setting_fetch_show_entry() { return exists() ? g_set.fetch : nullptr; }
