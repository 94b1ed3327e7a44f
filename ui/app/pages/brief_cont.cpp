// Bank view: a row of tabs (five banks, FADER, MEDIA, SYSTEM) with the link
// status icon, over a host with the bank page, the overview, the media
// player and the settings.
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "widgets/strip_base.h"
#include "core/i18n.h"
#include "core/run_settings.h"
#include "pages/page_util.h"
#include "pages/pages_internal.h"
#include "param/strips.h"
#include "protocol/link.h"
#include "protocol/link_hooks.h"
#include "shell/undo_ui.h"
#include "widgets/button.h"
#include "widgets/widget_style.h"
#include "panel/panel_lamps.h"
#include "shell/page.h"
#include "shell/device_list.h"
#include "shell/style.h"
#include "pages/system/offline_show.h"
#include "pages/system/setting.h"

namespace {

constexpr int kShowBoxWidth = 300;  // with an offline show: "OFFLINE: name *"
constexpr int kTabTypes[BRIEF_TAB_COUNT - FADER_BANK_COUNT] = {PAGE_BRIEF_FADER, PAGE_PLAYER,
                                                              PAGE_SETTING};

struct BriefCont {
    Button* tabs[BRIEF_TAB_COUNT] = {};
    int selected = -1;
    PageBox* link_box = nullptr;
    PageIcon* link_icon = nullptr;
    ValueLabel* offline_text = nullptr;
    QWidget* container = nullptr;
    bool online = false;
    int live_width = 0;  // the box's width for a real mixer
};
BriefCont g_bc;
int g_current_bank = 0;

// The radio rule of the tab row: exactly one tab checked.
void tab_select(int index) {
    if (index < 0 || index >= BRIEF_TAB_COUNT || !g_bc.tabs[index]) return;
    for (int i = 0; i < BRIEF_TAB_COUNT; ++i) g_bc.tabs[i]->set_checked(i == index);
    g_bc.selected = index;
}

// The current bank is also the control surface's layer, whichever page
// changes it: the panel's keys, motor faders and lamps follow the new bank.
void bank_make_current(int bank) {
    if (bank < 0 || bank >= FADER_BANK_COUNT) return;
    if (bank == g_current_bank && bank == panel_layer()) return;
    g_current_bank = bank;
    panel_set_layer(bank);
    if (auto f = link_hooks().led_refresh_all) f();
    if (auto f = link_hooks().panel_faders_send) f();
}

void tab_clicked(int index) {
    int before = g_bc.selected;
    tab_select(index);
    if (index < FADER_BANK_COUNT) {
        bank_make_current(index);
        container_show(g_bc.container, 0, PAGE_BRIEF_CHANNEL, -1);
        return;
    }
    int type = kTabTypes[index - FADER_BANK_COUNT];
    container_show(g_bc.container, 0, type, 0);
    // A page that is not built into this program shows nothing: keep the
    // tab of the page that stays on screen.
    if (container_current_type(g_bc.container) != type) tab_select(before);
}

void link_icon_show(bool online) {
    g_bc.online = online;
    if (!g_bc.link_icon) return;
    // Offline is unmistakable: the link box turns red and says so, while the
    // mix stays in view.
    if (link_box_show(g_bc.link_box, g_bc.link_icon, g_bc.offline_text, online, kShowBoxWidth - 16))
        g_bc.link_box->setFixedWidth(kShowBoxWidth);
    else if (g_bc.live_width > 0)
        g_bc.link_box->setFixedWidth(g_bc.live_width);
    setting_refresh_show_entries();  // sending a show needs a mixer
}

class LinkBox : public PageBox {
public:
    using PageBox::PageBox;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (!rect().contains(e->position().toPoint())) return;
        show_slot(0);
        device_list_open();
    }
    void mousePressEvent(QMouseEvent*) override {}
};

void build_tabs(QWidget* page, QHBoxLayout* row) {
    for (int i = 0; i < BRIEF_TAB_COUNT; ++i) {
        auto* b = new Button(page);
        static const char* kExtra[] = {"FADER", "MEDIA", "SYSTEM"};
        b->set_text(QString::fromUtf8(i < FADER_BANK_COUNT ? bank_title(i) : tr(kExtra[i - FADER_BANK_COUNT])));
        b->set_font_px(20);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        b->setMinimumWidth(40);
        QObject::connect(b, &Button::clicked, b, [i] { tab_clicked(i); });
        row->addWidget(b, 1);
        g_bc.tabs[i] = b;
    }
    // With the global bar, its pair of undo buttons serves every page.
    if (!run_settings().global_bar_enabled) row->addWidget(undo_buttons_create(page), 0, Qt::AlignVCenter);
    g_bc.link_box = new LinkBox(page, 0x1106, 255, 4);
    auto* lay = new QHBoxLayout(g_bc.link_box);
    lay->setContentsMargins(8, 0, 8, 0);
    lay->addStretch(1);
    g_bc.link_icon = new PageIcon(g_bc.link_box);
    g_bc.link_icon->set_image("res/setting/png_icon_wifi_disconn.png", QColor(Qt::white));  // measured offline
    lay->addWidget(g_bc.link_icon);
    g_bc.offline_text = new ValueLabel(g_bc.link_box, 20);
    g_bc.offline_text->set_boxed(false);
    g_bc.offline_text->set_text(QString::fromUtf8(tr("OFFLINE")));
    lay->addWidget(g_bc.offline_text);
    lay->addStretch(1);
    // The box keeps the width of its offline look in both states, so the
    // tabs never move when the link drops or returns.
    g_bc.live_width = g_bc.link_box->sizeHint().width();
    g_bc.link_box->setFixedWidth(g_bc.live_width);
    row->addWidget(g_bc.link_box);
    link_icon_show(link_state().online != 0);
}

}  // namespace

void brief_cont_create(QWidget* page, int) {
    page_fill(page);
    g_bc = BriefCont{};
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    build_tabs(page, row);
    auto* bar = new QWidget(page);
    bar->setFixedHeight(48);
    bar->setLayout(row);
    col->addWidget(bar);
    static constexpr int kTypes[] = {PAGE_BRIEF_CHANNEL, PAGE_BRIEF_FADER, PAGE_PLAYER,
                                     PAGE_SETTING};
    g_bc.container = host_container_create(page, kTypes, 4);
    QObject::connect(g_bc.container, &QObject::destroyed, [] { g_bc = BriefCont{}; });
    col->addWidget(g_bc.container, 1);
    tab_select(0);
    container_show(g_bc.container, 0, PAGE_BRIEF_CHANNEL, PAGE_NO_ARG);
}

// The channel editor's spectrum refresh would stop here; it has none yet.
void brief_cont_enter(QWidget*) {}

void brief_cont_set_argument(QWidget*, int32_t index) {
    if (index >= BRIEF_TAB_FADER && index < BRIEF_TAB_COUNT) {
        tab_select(index);
        return;
    }
    // A bank number (show_slot passes the slot's bank) becomes the current bank.
    bank_make_current(index);
    if (g_current_bank >= 0 && g_current_bank < FADER_BANK_COUNT) tab_select(g_current_bank);
}

void brief_cont_panel_key(QWidget*, uint16_t k) { container_forward_panel_key(g_bc.container, k); }
void brief_cont_panel_encoder(QWidget*, int e, int d) { container_forward_panel_encoder(g_bc.container, e, d); }
void brief_cont_param_changed(QWidget*, ParamId id, uint16_t v, int f) {
    container_forward_param_changed(g_bc.container, id, v, f);
}
void brief_cont_name_changed(QWidget*, int slot, const char* t) {
    container_forward_name_changed(g_bc.container, slot, t);
}
void brief_cont_scene_name_changed(QWidget*, int scene, const char* t) {
    container_forward_scene_name_changed(g_bc.container, scene, t);
}

void brief_cont_set_online(bool online) { link_icon_show(online); }

int brief_current_bank() { return g_current_bank; }

void brief_set_current_bank(int bank) {
    if (bank < 0 || bank >= FADER_BANK_COUNT) return;
    bank_make_current(bank);
    if (g_bc.selected < FADER_BANK_COUNT) tab_select(bank);
}

Button* brief_cont_tab(int index) { return index >= 0 && index < BRIEF_TAB_COUNT ? g_bc.tabs[index] : nullptr; }
QWidget* brief_cont_container() { return g_bc.container; }
QWidget* brief_cont_link_box() { return g_bc.link_box; }
bool brief_cont_online_icon() { return g_bc.online; }
