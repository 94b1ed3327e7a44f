/*
 * Keeps a table of page types and shows their pages in nested hosts. A host creates a page when it
 * is first shown, hides it on a switch and keeps it for the next time. A page may hold a container
 * with a host of its own, so navigation works down level by level, finding each next container
 * with container_of. Panel input and parameter changes enter at the root's current page, which can
 * hand them down with the container_forward functions. page_registry_init has to run before
 * page_registry_set, as it resets the whole table.
 */
#include "shell/page.h"

#include "param/strips.h"
#include "param/ui_hooks.h"
#include "protocol/link_hooks.h"
#include "shell/layout.h"

namespace {

// names holds the entries built from kPageTypes; table is what lookups use and points either into
// names or at an entry given to page_registry_set.
struct Registry {
    PageOps names[PAGE_TYPE_SLOTS] = {};
    const PageOps* table[PAGE_TYPE_SLOTS] = {};
};
Registry g_reg;
HostContainer* g_root = nullptr;
int g_last_bank = 0;
TransientCloser g_closers[4] = {};

// Each type is used as an index without a check, so it must stay below PAGE_TYPE_SLOTS. Numbers
// left out, such as 10 to 13, have no table entry until one is registered.
constexpr struct {
    int type;
    const char* name;
} kPageTypes[] = {
    {1, "home"}, {2, "brief_cont"}, {3, "brief_channel"}, {4, "brief_fader"},
    {5, "edit_cont"}, {6, "edit_input"}, {7, "edit_efx"}, {8, "edit_output"},
    {9, "edit_dca"}, {14, "player"}, {15, "setting"}, {16, "set_scene"},
    {17, "set_copy"}, {19, "set_mute_group"}, {20, "set_phantom_group"},
    {21, "set_record"}, {22, "set_phones"}, {24, "network"}, {25, "signal"},
    {29, "set_sys"}, {31, "factory_mode"},
};

PageHost* as_host(QWidget* w) { return dynamic_cast<PageHost*>(w); }

void close_transients() {
    for (auto fn : g_closers)
        if (fn) fn();
}

PageObj make_page_object(PageHost* host) {
    auto* page = new Box(host);
    obj_style_box(page, SIZE_FULL, SIZE_FULL, 0, 0, 0, 0, 0);
    return page;
}

}  // namespace

void page_registry_init() {
    for (auto& s : g_reg.table) s = nullptr;
    for (auto& t : kPageTypes) {
        PageOps& ops = g_reg.names[t.type];
        ops = PageOps{};
        ops.type = t.type;
        ops.name = t.name;
        g_reg.table[t.type] = &ops;
    }
}

// Stores the pointer, not a copy, so ops must live as long as the table uses it. It replaces the
// earlier entry of that type; null or an out-of-range type is ignored.
void page_registry_set(const PageOps* ops) {
    if (ops && ops->type >= 0 && ops->type < PAGE_TYPE_SLOTS) g_reg.table[ops->type] = ops;
}

const PageOps* page_ops(int type) {
    return type >= 0 && type < PAGE_TYPE_SLOTS ? g_reg.table[type] : nullptr;
}

PageHost::PageHost(QWidget* parent) : Box(parent) {}

PageHost* page_host_create(QWidget* parent, const int* types, int count) {
    auto* host = new PageHost(parent);
    obj_style_box(host, SIZE_FULL, SIZE_FULL, 0, 0, 0, 0, 0);
    obj_flex(host, FLEX_COLUMN, FLEX_START, FLEX_START, FLEX_START, 0);
    // Only the types are noted here; the null page is filled in by the first page_host_show.
    for (int i = 0; i < count; ++i) host->entries.push_back({nullptr, types[i]});
    return host;
}

namespace {
// The panel's page and channel lamps follow what is shown.
void panel_lamps_follow() {
    if (auto f = link_hooks().led_refresh_all) f();
}
}  // namespace

void page_host_show(QWidget* w, int type, int32_t argument) {
    PageHost* host = as_host(w);
    if (!host) return;
    PageHost::Entry* e = nullptr;
    // If a type is listed twice, the last entry wins.
    for (auto& en : host->entries)
        if (en.type == type) e = &en;
    if (!e) return;
    const PageOps* ops = page_ops(type);
    // A type without a create function cannot be shown; the current page and open transients stay
    // as they are.
    if (!ops || !ops->create) return;
    close_transients();
    if (!e->page) {
        e->page = make_page_object(host);
        // Stays hidden while it is filled and until the old page has left, so that two pages do
        // not share the host's column.
        e->page->hide();
        ops->create(e->page, type);
    }
    // Showing the current page again runs neither leave nor enter; only a new argument is passed
    // on.
    if (e->page == host->current) {
        if (argument != PAGE_NO_ARG && ops->set_argument) {
            ops->set_argument(e->page, argument);
            panel_lamps_follow();
        }
        return;
    }
    if (host->current) {
        const PageOps* old = page_ops(host->current_type);
        // leave runs while the old page is still the current one and not yet hidden.
        if (old && old->leave) old->leave(host->current);
        host->current->hide();
    }
    e->page->show();
    // Set before enter and set_argument, so a page that asks for the current page from there
    // already finds itself.
    host->current = e->page;
    host->current_type = type;
    if (ops->enter) ops->enter(e->page);
    // Comes after enter, so the argument can override what enter has set up.
    if (argument != PAGE_NO_ARG && ops->set_argument) ops->set_argument(e->page, argument);
    panel_lamps_follow();
}

PageRef page_host_current(QWidget* w) {
    PageHost* host = as_host(w);
    if (!host || !host->current) return {};
    return {page_ops(host->current_type), host->current};
}

void container_set_hosts(QWidget* container, PageHost* const* hosts, int count) {
    auto* c = dynamic_cast<HostContainer*>(container);
    if (!c) return;
    c->hosts.assign(hosts, hosts + count);
}

// Returns what the host shows afterwards. If the type could not be shown, that is still the
// previous page, or null when there was none.
PageObj container_show(QWidget* container, int index, int type, int32_t argument) {
    auto* c = dynamic_cast<HostContainer*>(container);
    if (!c || index < 0 || index >= int(c->hosts.size())) return nullptr;
    page_host_show(c->hosts[index], type, argument);
    return c->hosts[index]->current;
}

PageRef container_current(QWidget* container, int index) {
    auto* c = dynamic_cast<HostContainer*>(container);
    if (!c || index < 0 || index >= int(c->hosts.size())) return {};
    return page_host_current(c->hosts[index]);
}

// Accepts the container itself or looks through the page's direct children; a container nested
// deeper is not found.
HostContainer* container_of(PageObj page) {
    if (!page) return nullptr;
    if (auto* c = dynamic_cast<HostContainer*>(page)) return c;
    for (QObject* ch : page->children())
        if (auto* c = dynamic_cast<HostContainer*>(ch)) return c;
    return nullptr;
}

HostContainer* host_container_create(QWidget* parent, const int* types, int count) {
    auto* c = new HostContainer(parent);
    obj_style_box(c, SIZE_FULL, SIZE_FULL, 0, 0, 0, 0, 0);
    obj_flex(c, FLEX_COLUMN, FLEX_START, FLEX_START, FLEX_START, 0);
    PageHost* h = page_host_create(c, types, count);
    obj_set_height(h, -1);  // the host fills its container
    container_set_hosts(c, &h, 1);
    return c;
}

// 0 stands for nothing shown; no entry of kPageTypes uses it.
int container_current_type(QWidget* container) {
    auto* c = dynamic_cast<HostContainer*>(container);
    if (!c || c->hosts.empty() || !c->hosts[0]->current) return 0;
    return c->hosts[0]->current_type;
}

// In the size encoding of layout.h, -1 means grow with weight 1, so the page takes the height its
// siblings leave over.
void page_fill(PageObj page) {
    obj_set_width(page, SIZE_FULL);
    obj_set_height(page, -1);
}

// Like the other forwarders, reaches only the page shown in the container's first host, and drops
// the call if that page has no such function.
void container_forward_set_argument(QWidget* c, int32_t argument) {
    PageRef r = container_current(c, 0);
    if (r.ops && r.ops->set_argument) r.ops->set_argument(r.page, argument);
}

void container_forward_panel_key(QWidget* c, uint16_t key) {
    PageRef r = container_current(c, 0);
    if (r.ops && r.ops->panel_key) r.ops->panel_key(r.page, key);
}

void container_forward_panel_encoder(QWidget* c, int encoder, int delta) {
    PageRef r = container_current(c, 0);
    if (r.ops && r.ops->panel_encoder) r.ops->panel_encoder(r.page, encoder, delta);
}

void container_forward_param_changed(QWidget* c, ParamId id, uint16_t value, int flag) {
    PageRef r = container_current(c, 0);
    if (r.ops && r.ops->param_changed) r.ops->param_changed(r.page, id, value, flag);
}

void container_forward_name_changed(QWidget* c, int slot, const char* text) {
    PageRef r = container_current(c, 0);
    if (r.ops && r.ops->name_changed) r.ops->name_changed(r.page, slot, text);
}

void container_forward_scene_name_changed(QWidget* c, int scene, const char* text) {
    PageRef r = container_current(c, 0);
    if (r.ops && r.ops->scene_name_changed) r.ops->scene_name_changed(r.page, scene, text);
}

void root_container_set(HostContainer* root) { g_root = root; }
HostContainer* root_container() { return g_root; }

PageObj navigate(int type, int32_t argument) { return container_show(g_root, 0, type, argument); }

PageRef current_page() { return container_current(g_root, 0); }

// Finds the home page even while another root page is shown. Before home has been created the
// result is null, so callers here navigate to it first.
PageObj home_navigate(int type, int32_t argument) {
    if (!g_root || g_root->hosts.empty()) return nullptr;
    PageObj home = nullptr;
    for (auto& en : g_root->hosts[0]->entries)
        if (en.type == PAGE_HOME) home = en.page;
    return container_show(container_of(home), 0, type, argument);
}

void show_slot(int slot) {
    int bank = slot >= 0 ? slot_bank(slot) : -1;
    // A negative slot, or one without a bank, falls back to the bank shown last, which is 0 at the
    // start.
    if (bank < 0) bank = g_last_bank;
    g_last_bank = bank;
    // The levels are shown from the outside in, as each page must exist before its container can
    // be looked up.
    navigate(PAGE_HOME, PAGE_NO_ARG);
    PageObj brief = home_navigate(PAGE_BRIEF_CONT, bank);
    container_show(container_of(brief), 0, PAGE_BRIEF_CHANNEL, slot);
}

void edit_channel(int block, int instance) {
    // Indexed by block, so the order must match the block numbers: index 2 gives PAGE_EDIT_EFX.
    static constexpr int kPageOfBlock[] = {0, PAGE_EDIT_INPUT, PAGE_EDIT_EFX, PAGE_EDIT_OUTPUT, PAGE_EDIT_DCA};
    if (block < BLOCK_INPUT || block > BLOCK_DCA || instance < 0) return;
    navigate(PAGE_HOME, PAGE_NO_ARG);
    // The outer page gets the slot number, the inner one the instance within its block.
    PageObj edit = home_navigate(PAGE_EDIT_CONT, slot_of(block, instance));
    if (edit) container_show(container_of(edit), 0, kPageOfBlock[block], instance);
}

int last_bank() { return g_last_bank; }

// A second call with the same index replaces the closer, and null removes it.
void page_set_transient_closer(int index, TransientCloser fn) {
    if (index >= 0 && index < 4) g_closers[index] = fn;
}

void page_panel_encoder(int encoder, int delta) {
    PageRef r = current_page();
    if (r.ops && r.ops->panel_encoder) r.ops->panel_encoder(r.page, encoder, delta);
}

void page_panel_key(uint16_t code) {
    PageRef r = current_page();
    if (r.ops && r.ops->panel_key) r.ops->panel_key(r.page, code);
}

// The hooks look up the current page at each call, so one installation keeps working across
// navigation. A root page that is not shown hears nothing of changes made meanwhile.
void page_hooks_install() {
    UiHooks& h = ui_hooks();
    h.has_current_page = [] { return current_page().page != nullptr; };
    h.param_changed = [](ParamId id, uint16_t value, int flag) {
        PageRef r = current_page();
        if (r.ops && r.ops->param_changed) r.ops->param_changed(r.page, id, value, flag);
    };
    h.name_changed = [](int slot, const char* name) {
        PageRef r = current_page();
        if (r.ops && r.ops->name_changed) r.ops->name_changed(r.page, slot, name);
    };
    h.scene_name_changed = [](int scene, const char* name) {
        PageRef r = current_page();
        if (r.ops && r.ops->scene_name_changed) r.ops->scene_name_changed(r.page, scene, name);
    };
}
