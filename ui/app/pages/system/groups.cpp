// Mute-group and phantom-group pages: pick a group, switch it, and choose
// its members; a linked pair always joins or leaves together.
#include <QPointer>
#include <QTimer>
#include <vector>

#include "display/value_format.h"
#include "pages/system/sys_ui.h"
#include "pages/system/system_pages.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/strips.h"
#include "shell/page.h"

namespace {

constexpr uint8_t kMuteSwitch = 244;
constexpr uint8_t kPhantomSwitch = 249;
constexpr int kMemberW = 110, kMemberPx = 16;
constexpr int kLeftW = 260, kLeftPad = 16;  // the group column and its panel's padding

struct Member {
    uint8_t block, instance;
    SysButton* toggle;
};

// State of one group page. The same code serves both pages, with the mute flag choosing tables,
// labels and member list. The two instances are globals that outlive their widgets, so page is the
// test for whether the button pointers may be used.
struct GroupPage {
    bool mute = true;  // false: phantom
    int groups = 0;
    QPointer<QWidget> page{};
    SysButton* group_buttons[6] = {};
    SysButton* switches[6] = {};
    std::vector<Member> members{};
    SysButton* all_on = nullptr;
    SysButton* all_off = nullptr;
    // Zero-based group, or -1 for none, in which case member clicks and the two foot buttons do
    // nothing.
    int selected = 0;  // persists while the program runs
    QPointer<QTimer> timer{};
};
GroupPage g_mute{true, 6};
GroupPage g_phantom{false, 4};


// The strip is turned into a slot number first; both membership tables are addressed by group and
// slot.
bool member_of(const GroupPage& p, int group, const Member& m) {
    int slot = slot_of(m.block, m.instance);
    return p.mute ? mute_member(group, slot) : phantom_member(group, slot);
}

void set_member(const GroupPage& p, int group, int block, int instance, bool on) {
    int slot = slot_of(block, instance);
    if (p.mute) set_mute_member(group, slot, on);
    else set_phantom_member(group, slot, on);
}

ParamId switch_id(const GroupPage& p, int g) {
    return param_id_of(p.mute ? BLOCK_MUTE_GROUP : BLOCK_PHANTOM_GROUP, g, p.mute ? kMuteSwitch : kPhantomSwitch);
}

void show_switch(GroupPage& p, int g, bool on) {
    p.switches[g]->set_checked(on);
    // A phantom group's switch says its state: "ON" on an unlit button
    // would read as power on.
    if (!p.mute) p.switches[g]->set_text(sys_tr(on ? "ON" : "OFF"));
}

// Brings the buttons in line with the parameter table, which holds the truth; the check marks are
// only a view of it. Without a page it returns early and leaves the selection as it is.
void refresh(GroupPage& p) {
    if (!p.page) return;
    // An index the page does not have, such as 5 on the phantom page with its four groups, becomes
    // "none": no group button and no member is lit.
    if (p.selected < 0 || p.selected >= p.groups) p.selected = -1;
    for (int g = 0; g < p.groups; ++g) {
        p.group_buttons[g]->set_checked(g == p.selected);
        show_switch(p, g, param_get(switch_id(p, g)) != 0);
    }
    for (Member& m : p.members) {
        m.toggle->set_checked(p.selected >= 0 && member_of(p, p.selected, m));
        // A linked pair is one entry that names both halves.
        m.toggle->set_text(sys_strip_name(m.block, m.instance, kMemberPx, kMemberW - 8));
        // The second half of a linked pair is only hidden. Its entry stays in members, so it can
        // return when the link is undone and all_clicked still reaches it.
        m.toggle->setVisible(!sys_hidden_second(m.block, m.instance));
    }
}

// Gathers a burst of changes into one redraw. A running timer is not restarted, so the redraw is
// due 50 ms after the first change even if more keep coming.
void refresh_later(GroupPage& p) {
    if (p.timer && !p.timer->isActive()) p.timer->start();
}

void member_clicked(GroupPage& p, size_t index) {
    if (p.selected < 0) return;
    Member& m = p.members[index];
    // The new state is the opposite of what the button shows, so the button has to agree with the
    // table before the click; refresh sees to that.
    bool on = !m.toggle->is_checked();
    m.toggle->set_checked(on);
    set_member(p, p.selected, m.block, m.instance, on);
    // The mute page also sets the partner of the first of a linked pair.
    if (p.mute && (m.block == BLOCK_INPUT || m.block == BLOCK_BUS) && !(m.instance & 1) && link_of(m.block, m.instance))
        set_member(p, p.selected, m.block, m.instance + 1, on);
    // Redraws at once instead of through the timer, so the partner's toggle follows in the same
    // click.
    refresh(p);
}

// Changes the membership of the selected group, not its switch. Hidden second halves are in the
// list too, so linked pairs need no extra step here.
void all_clicked(GroupPage& p, bool on) {
    if (p.selected < 0) return;
    for (Member& m : p.members) {
        set_member(p, p.selected, m.block, m.instance, on);
        m.toggle->set_checked(on);
    }
}

// Fills the given GroupPage with widgets for a new page. It sets no check marks from the table;
// the enter hook does that through refresh.
void build(GroupPage& p, QWidget* page) {
    page_fill(page);
    p.page = page;
    // Entries left from an earlier page hold pointers to its buttons, and the indexes captured
    // below must start at 0 again.
    p.members.clear();
    obj_flex(page, FLEX_ROW, FLEX_START, FLEX_START, FLEX_START, 12);
    Box* left = sys_panel(page, kLeftW, SIZE_CONTENT, FLEX_COLUMN, 10);
    for (int g = 0; g < p.groups; ++g) {
        Box* row = sys_box(left, SIZE_FULL, SIZE_CONTENT, FLEX_ROW, FLEX_SPACE_BETWEEN, FLEX_CENTER, 8);
        QByteArray n = QByteArray::number(g + 1);
        p.group_buttons[g] = sys_button(row, n.constData(), 90, 56, 24);
        p.switches[g] = sys_button(row, p.mute ? "MUTE" : "ON", 120, 56);
        p.switches[g]->set_variant(p.mute ? SYS_VARIANT_DEFAULT : SYS_VARIANT_GREEN);
        // The click handlers keep this address after build has returned, which works because both
        // GroupPage objects are globals.
        GroupPage* pp = &p;
        sys_on_click(p.group_buttons[g], [pp, g] {
            pp->selected = g;
            refresh(*pp);
        });
        // Acts on the switch's own group g, whichever group is selected for editing. The button is
        // updated first, then the parameter is written.
        sys_on_click(p.switches[g], [pp, g] {
            bool on = !pp->switches[g]->is_checked();
            show_switch(*pp, g, on);
            param_set(switch_id(*pp, g), on ? 1 : 0);
        });
    }
    Box* foot = sys_box(left, SIZE_FULL, SIZE_CONTENT, FLEX_ROW, FLEX_SPACE_BETWEEN, FLEX_CENTER, 8);
    // Two buttons side by side inside the panel's padding.
    constexpr int kFootW = (kLeftW - 2 * kLeftPad - 2 - 8) / 2;
    // kFootW comes to 109: 260 less 32 for the two paddings, less 2 and less 8 leaves 218, and
    // half of that goes to each button.
    p.all_on = sys_button(foot, p.mute ? "ALL MUTED" : "ALL ON", kFootW, 52, 16);
    p.all_off = sys_button(foot, p.mute ? "UNMUTE" : "ALL OFF", kFootW, 52, 16);
    GroupPage* pp = &p;
    sys_on_click(p.all_on, [pp] { all_clicked(*pp, true); });
    sys_on_click(p.all_off, [pp] { all_clicked(*pp, false); });

    Box* grid = sys_box(page, -1, SIZE_CONTENT, FLEX_ROW_WRAP, FLEX_START, FLEX_START, 6);
    auto add = [&](int block, int instance) {
        SysButton* b = sys_button(grid, channel_name(block, instance), kMemberW, 52, kMemberPx);
        b->set_variant(SYS_VARIANT_DEFAULT);
        // The handler keeps an index, not a pointer to the Member: the vector grows while the grid
        // is built and may move its elements.
        size_t index = p.members.size();
        p.members.push_back({static_cast<uint8_t>(block), static_cast<uint8_t>(instance), b});
        sys_on_click(b, [pp, index] { member_clicked(*pp, index); });
    };
    // Both pages list the first 32 inputs. The mute page adds input 32, four FX strips, 14 buses
    // and buses 16 and 17, which makes 53 members against 32.
    for (int i = 0; i < 32; ++i) add(BLOCK_INPUT, i);
    if (p.mute) {
        add(BLOCK_INPUT, 32);
        for (int i = 0; i < 4; ++i) add(BLOCK_FX, i);
        for (int i = 0; i < 14; ++i) add(BLOCK_BUS, i);
        add(BLOCK_BUS, 16);
        add(BLOCK_BUS, 17);
    }
    for (int g = 0; g < p.groups; ++g)
        p.group_buttons[g]->set_variant(SYS_VARIANT_DEFAULT);
    // Owned by the page, so a redraw still waiting is dropped when the page is deleted.
    p.timer = new QTimer(page);
    p.timer->setSingleShot(true);
    p.timer->setInterval(50);
    QObject::connect(p.timer, &QTimer::timeout, [pp] { refresh(*pp); });
    // After this, refresh returns at once and a member lookup finds nothing, instead of touching
    // deleted buttons.
    QObject::connect(page, &QObject::destroyed, [pp] {
        pp->page = nullptr;
        pp->members.clear();
    });
}

void mute_create(QWidget* page, int) { build(g_mute, page); }
void mute_enter(QWidget*) { refresh(g_mute); }
// A link change matters to both pages, because it decides which member entries are hidden and
// which names they show.
bool links(ParamId id) { return id == ID_INPUT_LINKS || id == ID_BUS_LINKS; }
void mute_param_changed(QWidget*, ParamId id, uint16_t, int) {
    if (param_block(id) == BLOCK_MUTE_GROUP || links(id)) refresh_later(g_mute);
}
void mute_name_changed(QWidget*, int, const char*) { refresh_later(g_mute); }
void phantom_create(QWidget* page, int) { build(g_phantom, page); }
void phantom_enter(QWidget*) { refresh(g_phantom); }
void phantom_param_changed(QWidget*, ParamId id, uint16_t, int) {
    if (param_block(id) == BLOCK_PHANTOM_GROUP || links(id)) refresh_later(g_phantom);
}
void phantom_name_changed(QWidget*, int, const char*) { refresh_later(g_phantom); }

const PageOps kMute = {PAGE_SET_MUTE_GROUP, "set_mute_group", mute_create, nullptr, mute_enter, nullptr, nullptr,
                       nullptr, nullptr, mute_param_changed, mute_name_changed, nullptr};
const PageOps kPhantom = {PAGE_SET_PHANTOM_GROUP, "set_phantom_group", phantom_create, nullptr, phantom_enter,
                          nullptr, nullptr, nullptr, nullptr, phantom_param_changed, phantom_name_changed, nullptr};

// Returns null for a strip the page does not list, and for any strip once the page is gone, as the
// list is then empty.
SysButton* member_toggle(GroupPage& p, int block, int instance) {
    for (Member& m : p.members)
        if (m.block == block && m.instance == instance) return m.toggle;
    return nullptr;
}

}  // namespace

const PageOps* mute_group_ops() { return &kMute; }
const PageOps* phantom_group_ops() { return &kPhantom; }

SysButton* mute_group_button(int g) { return g >= 0 && g < 6 ? g_mute.group_buttons[g] : nullptr; }
SysButton* mute_group_switch(int g) { return g >= 0 && g < 6 ? g_mute.switches[g] : nullptr; }
SysButton* mute_member_toggle(int block, int instance) { return member_toggle(g_mute, block, instance); }
SysButton* mute_all_button(bool all_muted) { return all_muted ? g_mute.all_on : g_mute.all_off; }
void mute_group_refresh_now() { refresh(g_mute); }
bool mute_group_refresh_pending() { return g_mute.timer && g_mute.timer->isActive(); }
SysButton* phantom_group_button(int g) { return g >= 0 && g < 4 ? g_phantom.group_buttons[g] : nullptr; }
SysButton* phantom_group_switch(int g) { return g >= 0 && g < 4 ? g_phantom.switches[g] : nullptr; }
SysButton* phantom_member_toggle(int instance) { return member_toggle(g_phantom, BLOCK_INPUT, instance); }
SysButton* phantom_all_button(bool all_on) { return all_on ? g_phantom.all_on : g_phantom.all_off; }
void phantom_group_refresh_now() { refresh(g_phantom); }
// The index is stored unchecked; refresh turns one out of range into "none". While no page exists
// the value simply waits for the next refresh that finds one.
void group_pages_select(bool mute, int group) {
    GroupPage& p = mute ? g_mute : g_phantom;
    p.selected = group;
    refresh(p);
}
