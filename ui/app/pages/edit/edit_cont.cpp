/*
 * Runs the frame of the channel editor: a header with close box, link state, channel name, arrows
 * and bank tabs, a container with the sub-page for the channel's type, and a bottom area. All
 * state sits in one g_ec, so there is one such page at a time; edit_cont_create fills it and the
 * page's destruction empties it. Tabs and arrows pick a slot and pass its channel to edit_channel,
 * while open_slot, reached through edit_cont_set_argument, does the actual switch. Parameter, name
 * and panel events are forwarded to the sub-page, after the frame has updated its own bars or
 * header.
 */
#include "pages/edit/edit_cont.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "core/i18n.h"
#include "display/value_format.h"
#include "pages/page_util.h"
#include "pages/pages_internal.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "panel/panel_lamps.h"
#include "param/strips.h"
#include "protocol/link.h"
#include "protocol/link_hooks.h"
#include "shell/layout.h"
#include "shell/page.h"
#include "shell/radio_group.h"
#include "shell/res_image.h"
#include "widgets/channel_selector.h"
#include "widgets/strip_base.h"
#include "widgets/title_bars.h"
#include "widgets/widget_style.h"

namespace {

constexpr int kShowTextRoom = 280;  // "OFFLINE: name *" of an offline show
constexpr int kSlotLeft = 54, kSlotRight = 55;
constexpr int kHeaderHeight = 60;

// Inputs, DIGI, FX returns, AUX buses, DCAs, then LEFT and RIGHT.
struct NavList {
    // Must hold 61 entries: 33 + 18 + 8 from the loops and 2 for LEFT and RIGHT. The constructor
    // does not check the bound.
    int nav[EDIT_NAV_COUNT];
    int count = 0;
    NavList() {
        // The ranges leave out slots 33, 52 and 53, so the arrows pass over them.
        for (int s = 0; s <= 32; ++s) nav[count++] = s;
        for (int s = 34; s <= 51; ++s) nav[count++] = s;
        for (int s = 56; s <= 63; ++s) nav[count++] = s;
        nav[count++] = kSlotLeft;
        nav[count++] = kSlotRight;
    }
};
const NavList kNav;

// -1 means that the slot has no bar on any tab.
struct TabPos {
    int tab = -1, bar = -1;
};

struct EditCont {
    QWidget* page = nullptr;
    Box* close = nullptr;
    PageBox* link_box = nullptr;
    PageIcon* link_icon = nullptr;
    ValueLabel* offline_text = nullptr;
    Box* label_box = nullptr;
    PageLabel* caption = nullptr;
    PageLabel* name = nullptr;
    ChannelSelector* selector = nullptr;
    Box* tabs[EDIT_CONT_TABS] = {};
    TitleBars* bars[EDIT_CONT_TABS] = {};
    // The slot last opened under each tab, -1 for none. Each -1 is spelled out: if EDIT_CONT_TABS
    // grew, the further entries would start at 0, which is a valid slot.
    int tab_slot[EDIT_CONT_TABS] = {-1, -1, -1, -1, -1, -1};
    RadioGroup* radio = nullptr;
    QWidget* container = nullptr;
    QWidget* bottom = nullptr;
    int slot = -1;
    bool online = false;
    TabPos pos[STRIP_SLOT_COUNT];
};
EditCont g_ec;
// Kept outside g_ec, so a handler once set survives the page being destroyed and built again.
void (*g_label_handler)() = nullptr;

// 0 stands for a block without an editor page.
int page_of_block(int block) {
    switch (block) {
    case BLOCK_INPUT: return PAGE_EDIT_INPUT;
    case BLOCK_FX: return PAGE_EDIT_EFX;
    case BLOCK_BUS: return PAGE_EDIT_OUTPUT;
    case BLOCK_DCA: return PAGE_EDIT_DCA;
    default: return 0;
    }
}

// Returns the untranslated text; open_slot passes it through tr.
const char* caption_of_block(int block) {
    switch (block) {
    case BLOCK_INPUT: return "INPUT";
    case BLOCK_FX: return "EFFECT";
    case BLOCK_BUS: return "OUTPUT";
    default: return "DCA";
    }
}

// LEFT and RIGHT are tested first because they belong to the MAIN tab, whatever slot_bank would
// give for them.
int tab_of_slot(int slot) {
    if (slot == kSlotLeft || slot == kSlotRight) return EDIT_CONT_MAIN_TAB;
    return slot_bank(slot);
}

void link_icon_show(bool online) {
    // Stored before the test for the icon, so edit_cont_online is right even while no page exists.
    g_ec.online = online;
    if (!g_ec.link_icon) return;
    // The link box reads the same as on the bank page, an offline show too.
    link_box_show(g_ec.link_box, g_ec.link_icon, g_ec.offline_text, online, kShowTextRoom);
}

// Where each slot's level bar is: its bank tab and position, or MAIN.
void positions_build() {
    for (auto& p : g_ec.pos) p = TabPos{};
    for (int b = 0; b < FADER_BANK_COUNT; ++b) {
        StripRef r{};
        // k also counts blank places, so the bar number equals the channel's place in the bank.
        for (int k = 0; bank_entry(b, k, &r); ++k) {
            const int s = slot_of(r.block, r.instance);
            if (r.block != BLOCK_NONE && s >= 0 && s < STRIP_SLOT_COUNT) g_ec.pos[s] = {b, k};
        }
    }
    // Set after the banks, so LEFT and RIGHT end up on MAIN even if a bank lists them too.
    g_ec.pos[kSlotLeft] = {EDIT_CONT_MAIN_TAB, 0};
    g_ec.pos[kSlotRight] = {EDIT_CONT_MAIN_TAB, 1};
}

// The host shows no page for a channel type whose page is not built: the
// page of the previous channel must not stay on screen.
void host_clear() {
    auto* c = dynamic_cast<HostContainer*>(g_ec.container);
    if (!c || c->hosts.empty() || !c->hosts[0]->current) return;
    PageHost* h = c->hosts[0];
    const PageOps* old = page_ops(h->current_type);
    // The old page's leave runs while it is still the current one; only then is it hidden and
    // forgotten.
    if (old && old->leave) old->leave(h->current);
    h->current->hide();
    h->current = nullptr;
    h->current_type = 0;
}

void open_slot(int slot) {
    StripRef r{};
    // Checks everything before the first change, so a bad slot leaves the open channel untouched.
    if (slot < 0 || slot >= STRIP_SLOT_COUNT || !slot_block(slot, &r) || r.block == BLOCK_NONE) return;
    if (!g_ec.page) return;
    bridge_move_to(g_ec.bottom);
    g_ec.slot = slot;
    g_ec.caption->set_text(QString::fromUtf8(::tr(caption_of_block(r.block))));
    const int type = page_of_block(r.block);
    container_show(g_ec.container, 0, type, r.instance);
    // A different type after container_show means the wanted page was not shown, and the old one
    // has to go.
    if (container_current_type(g_ec.container) != type) host_clear();
    edit_cont_header_refresh();
    const int tab = tab_of_slot(slot);
    if (tab >= 0) {
        radio_group_select(g_ec.radio, g_ec.tabs[tab]);
        // Counts as new when either the shown bank or the panel's layer differs from the tab. MAIN
        // is no fader bank and never changes them; in that case, and when both already match, only
        // the lamps are refreshed.
        const bool new_bank = tab < FADER_BANK_COUNT && (tab != brief_current_bank() || tab != panel_layer());
        if (new_bank) brief_set_current_bank(tab);  // the panel's layer follows
        else if (auto f = link_hooks().led_refresh_all) f();
        // Lets a later click on this tab return to the same channel.
        g_ec.tab_slot[tab] = slot;
    }
}

void open_channel_of_slot(int slot) {
    StripRef r{};
    if (slot_block(slot, &r) && r.block != BLOCK_NONE) edit_channel(r.block, r.instance);
}

// Goes to the channel last open under the tab. On the first visit that is LEFT for MAIN, or the
// bank's first place; if this gives no slot, nothing happens.
void tab_clicked(RadioGroup*, QWidget* obj) {
    for (int i = 0; i < EDIT_CONT_TABS; ++i) {
        if (g_ec.tabs[i] != obj) continue;
        int slot = g_ec.tab_slot[i];
        StripRef r{};
        if (slot < 0) slot = i == EDIT_CONT_MAIN_TAB ? kSlotLeft : (bank_entry(i, 0, &r) ? slot_of(r.block, r.instance) : -1);
        if (slot >= 0) open_channel_of_slot(slot);
    }
}

// A Box that calls a plain function when clicked.
class ClickBox : public Box {
public:
    ClickBox(QWidget* parent, void (*fn)()) : Box(parent), fn_(fn) {
        obj_add_click(this, CLICK_CLICKED, [this](QWidget*) { fn_(); });
    }

private:
    void (*fn_)();
};

// Closes by showing the slot that was being edited.
void close_clicked() { show_slot(g_ec.slot); }
// The label box shows the input page's channel panel; other channel types
// have no such panel.
void label_clicked() {
    if (container_current_type(g_ec.container) != PAGE_EDIT_INPUT) return;
    if (g_label_handler) g_label_handler();
}

void build_header(QVBoxLayout* col) {
    auto* header = new QWidget(g_ec.page);
    header->setFixedHeight(kHeaderHeight);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    g_ec.close = new ClickBox(header, close_clicked);
    obj_style_box(g_ec.close, 60, SIZE_FULL, 0, 255, 0x1106, 4, 0);
    auto* close_lay = new QHBoxLayout(g_ec.close);
    close_lay->setContentsMargins(0, 0, 0, 0);
    auto* close_icon = new PageIcon(g_ec.close);
    close_icon->set_image("res/common/img_close.png", QColor());
    // Lets touches through to the box below, which is the one that handles the click.
    close_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    close_lay->addWidget(close_icon, 0, Qt::AlignCenter);
    g_ec.close->setFixedWidth(60);
    row->addWidget(g_ec.close);

    // As wide as the icon online; offline it grows to hold "OFFLINE".
    auto* link_box = new PageBox(header, 0x1106, 255, 4);
    link_box->setMinimumWidth(56);
    link_box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* link_lay = new QHBoxLayout(link_box);
    link_lay->setContentsMargins(12, 0, 12, 0);
    link_lay->setSpacing(6);
    g_ec.link_box = link_box;
    g_ec.link_icon = new PageIcon(link_box);
    link_lay->addWidget(g_ec.link_icon);
    g_ec.offline_text = new ValueLabel(link_box, 20);
    g_ec.offline_text->set_boxed(false);
    g_ec.offline_text->set_text(QString::fromUtf8(::tr("OFFLINE")));
    link_lay->addWidget(g_ec.offline_text);
    row->addWidget(link_box);

    g_ec.label_box = new ClickBox(header, label_clicked);
    obj_style_box(g_ec.label_box, 150, SIZE_FULL, 0, 255, 0x2945, 4, 0);
    g_ec.label_box->setFixedWidth(150);
    auto* label_lay = new QVBoxLayout(g_ec.label_box);
    label_lay->setContentsMargins(6, 2, 6, 2);
    label_lay->setSpacing(0);
    g_ec.caption = new PageLabel(g_ec.label_box, QString::fromUtf8(::tr("INPUT")), 14);
    g_ec.caption->set_color(rgb565(0xFFE0));
    g_ec.name = new PageLabel(g_ec.label_box, QStringLiteral("IN1"), 20);
    // As with the close icon, the labels must not take the touch meant for their box.
    for (auto* l : {g_ec.caption, g_ec.name}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    label_lay->addWidget(g_ec.caption);
    label_lay->addWidget(g_ec.name);
    row->addWidget(g_ec.label_box);

    g_ec.selector = new ChannelSelector(header);
    g_ec.selector->setFixedWidth(150);
    g_ec.selector->set_font_px(16);
    QObject::connect(g_ec.selector, &ChannelSelector::arrowClicked, g_ec.selector, [](int which) {
        // A nonzero which is the forward arrow, 0 the backward one.
        open_channel_of_slot(edit_nav_step(g_ec.slot, which ? 1 : -1));
    });
    row->addWidget(g_ec.selector);

    for (int i = 0; i < EDIT_CONT_TABS; ++i) {
        auto* tab = new Box(header);
        obj_style_box(tab, SIZE_FULL, SIZE_FULL, 2, 255, 0x2104, 4, 1);
        tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        tab->setMinimumWidth(60);
        tab->style.border = color_565(0x4208);
        // Copied once the normal style is complete, so the checked tab differs only in the two
        // colors set next.
        tab->checked_style = tab->style;
        tab->checked_style.bg = color_565(0x2ACF);
        tab->checked_style.border = color_565(0x4D3A);
        tab->has_checked_style = true;
        auto* lay = new QVBoxLayout(tab);
        lay->setContentsMargins(2, 2, 2, 2);
        auto* bars = new TitleBars(tab);
        bars->setAttribute(Qt::WA_TransparentForMouseEvents);
        const FaderBank* b = i < FADER_BANK_COUNT ? bank_get(i) : nullptr;
        bars->set_title(i < FADER_BANK_COUNT ? QString::fromUtf8(bank_title(i)) : QString::fromUtf8(::tr("MAIN")));
        // One bar per place in the bank; MAIN has two, for LEFT and RIGHT, matching
        // positions_build.
        bars->set_count(b ? b->count : 2);
        // The bars stay at zero until edit_cont_enter has every fader reported.
        for (int k = 0; k < bars->count(); ++k) bars->set_value(k, 0);
        lay->addWidget(bars);
        // A bank tab gets twice the stretch of MAIN, which has only two bars.
        row->addWidget(tab, i == EDIT_CONT_MAIN_TAB ? 1 : 2);
        g_ec.tabs[i] = tab;
        g_ec.bars[i] = bars;
    }
    QWidget* objs[EDIT_CONT_TABS];
    for (int i = 0; i < EDIT_CONT_TABS; ++i) objs[i] = g_ec.tabs[i];
    // The group is deleted by hand, in edit_cont_create and when the page is destroyed.
    g_ec.radio = radio_group_create(objs, EDIT_CONT_TABS);
    radio_group_set_handler(g_ec.radio, tab_clicked);
    col->addWidget(header);
}

void bar_update(ParamId id) {
    const int block = param_block(id), instance = param_instance(id);
    // Lets only channel faders through: other parameters may share the level kind 15, so the id is
    // compared as well.
    if (param_kind(id) != 15 || id != param_id_of(block, instance, PARAM_FADER)) return;
    // Buses above 17, which is RIGHT, have no bar.
    if (block == BLOCK_BUS && instance > 17) return;
    const int slot = slot_of(block, instance);
    if (slot < 0 || slot >= STRIP_SLOT_COUNT) return;
    const TabPos p = g_ec.pos[slot];
    if (p.tab >= 0) g_ec.bars[p.tab]->set_value(p.bar, param_position(id));
}

}  // namespace

int edit_nav_step(int slot, int dir) {
    int at = -1;
    for (int i = 0; i < kNav.count; ++i)
        if (kNav.nav[i] == slot) at = i;
    // A slot outside the list leads to slot 0, the first input.
    if (at < 0) return 0;
    // A step back adds count - 1, so the remainder never sees a negative number: from index 0, (0
    // + 60) % 61 = 60, which is RIGHT. A step forward from slot 32 gives slot 34.
    return kNav.nav[(at + (dir < 0 ? kNav.count - 1 : 1)) % kNav.count];
}

void edit_cont_create(QWidget* page, int) {
    page_fill(page);
    // Before the reset, which would lose the only pointer to the old group.
    if (g_ec.radio) radio_group_delete(g_ec.radio);
    g_ec = EditCont{};
    g_ec.page = page;
    // After the reset, since the positions are part of g_ec.
    positions_build();
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    build_header(col);
    static constexpr int kTypes[] = {PAGE_EDIT_INPUT, PAGE_EDIT_OUTPUT, PAGE_EDIT_EFX, PAGE_EDIT_DCA};
    g_ec.container = host_container_create(page, kTypes, 4);
    col->addWidget(g_ec.container, 1);
    g_ec.bottom = new QWidget(page);
    g_ec.bottom->setFixedHeight(180);
    auto* bl = new QVBoxLayout(g_ec.bottom);
    bl->setContentsMargins(0, 0, 0, 0);
    col->addWidget(g_ec.bottom);
    // Needs the link box that build_header creates.
    link_icon_show(link_state().online != 0);
    // Empties the state, so that later calls meet null pointers and not deleted widgets.
    QObject::connect(page, &QObject::destroyed, [] {
        if (g_ec.radio) radio_group_delete(g_ec.radio);
        g_ec = EditCont{};
    });
}

void edit_cont_enter(QWidget*) {
    link_icon_show(link_state().online != 0);
    // Has the fader of every channel reported again, which brings the bars of all tabs up to date.
    for (int s = 0; s < STRIP_SLOT_COUNT; ++s) {
        StripRef r{};
        if (slot_block(s, &r) && r.block != BLOCK_NONE) param_notify(param_id_of(r.block, r.instance, PARAM_FADER));
    }
}

// The sub-page stops its meter and spectrum timers with the container.
void edit_cont_leave(QWidget*) {
    // There may be no current sub-page, for instance after host_clear, so ops is tested first.
    PageRef r = container_current(g_ec.container, 0);
    if (r.ops && r.ops->leave) r.ops->leave(r.page);
}

void edit_cont_set_argument(QWidget*, int32_t slot) { open_slot(slot); }

void edit_cont_panel_key(QWidget*, uint16_t k) { container_forward_panel_key(g_ec.container, k); }
void edit_cont_panel_encoder(QWidget*, int e, int d) { container_forward_panel_encoder(g_ec.container, e, d); }

// The bars cover all channels, not just the open one, so bar_update sees every change before the
// sub-page does.
void edit_cont_param_changed(QWidget*, ParamId id, uint16_t v, int f) {
    if (!g_ec.page) return;
    bar_update(id);
    container_forward_param_changed(g_ec.container, id, v, f);
}

void edit_cont_name_changed(QWidget*, int slot, const char* t) {
    // The header shows only the open channel, but the sub-page is told of every rename.
    if (slot == g_ec.slot) edit_cont_header_refresh();
    container_forward_name_changed(g_ec.container, slot, t);
}

void edit_cont_set_online(bool online) { link_icon_show(online); }

// Fills both the name label and the selector between the arrows. Without a page or a channel the
// old text stays.
void edit_cont_header_refresh() {
    StripRef r{};
    if (!g_ec.page || !slot_block(g_ec.slot, &r) || r.block == BLOCK_NONE) return;
    const QString name = QString::fromUtf8(channel_name(r.block, r.instance));
    g_ec.name->set_text(name);
    g_ec.selector->set_name(name);
}

int edit_cont_slot() { return g_ec.slot; }
// Null switches the label box off again.
void edit_cont_set_label_handler(void (*fn)()) { g_label_handler = fn; }

QWidget* edit_cont_tab(int i) { return i >= 0 && i < EDIT_CONT_TABS ? g_ec.tabs[i] : nullptr; }
TitleBars* edit_cont_tab_bars(int i) { return i >= 0 && i < EDIT_CONT_TABS ? g_ec.bars[i] : nullptr; }
// Compares the group's selected object with the tabs; -1 if none of them matches.
int edit_cont_tab_selected() {
    QWidget* s = radio_group_selected(g_ec.radio);
    for (int i = 0; i < EDIT_CONT_TABS; ++i)
        if (g_ec.tabs[i] == s) return i;
    return -1;
}
// -1 stands both for a bad index and for a tab under which no channel has been opened.
int edit_cont_tab_slot(int i) { return i >= 0 && i < EDIT_CONT_TABS ? g_ec.tab_slot[i] : -1; }
ChannelSelector* edit_cont_selector() { return g_ec.selector; }
// Empty while the page does not exist.
QString edit_cont_caption() { return g_ec.caption ? g_ec.caption->text() : QString(); }
QString edit_cont_name() { return g_ec.name ? g_ec.name->text() : QString(); }
QWidget* edit_cont_close() { return g_ec.close; }
QWidget* edit_cont_label_box() { return g_ec.label_box; }
QWidget* edit_cont_bottom() { return g_ec.bottom; }
QWidget* edit_cont_container() { return g_ec.container; }
bool edit_cont_online() { return g_ec.online; }
QWidget* edit_cont_link_box() { return g_ec.link_box; }
QWidget* edit_cont_offline_text() { return g_ec.offline_text; }
