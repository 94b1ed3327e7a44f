/*
 * Turns a page name and a number into the chain of navigation steps that leads to that page.
 * page_spec_parse splits the text, page_open_check refuses a name whose own page, or a settings
 * page on the way to it, has no create hook, and page_open_by_name picks the route by type. Pages
 * below the settings page are opened from the outside in, each step working on the page that the
 * previous one made current. Edit pages go through edit_channel, and the result is then read back
 * from the hosts.
 */
#include "shell/page_open.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "param/strips.h"
#include "shell/page.h"

namespace {

constexpr int kBriefTabFader = 5, kBriefTabMedia = 6, kBriefTabSystem = 7;

// Indexed by the type of the parent page, not of the page to open; a null entry selects the plain
// container_show in open_inside.
PageOpenRoute g_routes[PAGE_TYPE_SLOTS] = {};

// Opens a page inside `via` the way the user does there; without a route,
// the page is shown in via's first host.
bool open_inside(PageObj via, int via_type, int type, int32_t argument) {
    // A null via means that the step before failed, so the chain ends here. via_type is used as an
    // index without a check: callers pass PAGE_SETTING (15) or PAGE_SET_SYS (29), both below
    // PAGE_TYPE_SLOTS.
    if (!via) return false;
    if (PageOpenRoute r = g_routes[via_type]) return r(type, argument);
    return container_show(container_of(via), 0, type, argument) != nullptr;
}

// Which sub-view of the system page shows a page (-1: none).
int set_sys_host(int type) {
    // Callers here use only the sign: 0 or more means that the system page is one more step
    // between the settings page and the target.
    switch (type) {
    case PAGE_NETWORK: return 0;
    case PAGE_SET_RECORD: return 1;
    case PAGE_SET_PHONES: return 2;
    case PAGE_PHONE_MIXES: return 3;
    default: return -1;
    }
}

bool is_setting_child(int type) {
    switch (type) {
    case PAGE_SET_SYS: case PAGE_SET_SCENE: case PAGE_SET_COPY: case PAGE_SET_MUTE_GROUP:
    case PAGE_SET_PHANTOM_GROUP: case PAGE_SIGNAL: case PAGE_FACTORY_MODE: return true;
    default: return false;
    }
}

int current_type_in(PageObj page, int host) {
    PageRef r = container_current(container_of(page), host);
    return r.ops ? r.ops->type : 0;
}

// Starting from home makes the route the same whatever was open before. The tab number travels as
// the argument of the brief container, whose first host then shows the page.
PageObj brief_tab(int tab, int type, int32_t argument) {
    navigate(PAGE_HOME, PAGE_NO_ARG);
    PageObj brief = home_navigate(PAGE_BRIEF_CONT, tab);
    return brief ? container_show(container_of(brief), 0, type, argument) : nullptr;
}

// Opens the editor on a channel that exists (a slot with that block).
bool edit_instance(int block, int32_t instance) {
    // The slot is converted back to a block and instance and compared with the request, so an
    // instance whose slot belongs to another strip is refused instead of opening the wrong
    // channel.
    StripRef r{};
    if (instance < 0 || instance > 255 || !slot_block(slot_of(block, instance), &r)) return false;
    if (r.block != block || r.instance != instance) return false;
    edit_channel(block, instance);
    return true;
}

}  // namespace

void page_open_set_route(int via_type, PageOpenRoute route) {
    if (via_type >= 0 && via_type < PAGE_TYPE_SLOTS) g_routes[via_type] = route;
}

bool page_spec_parse(const char* text, std::string* name, int32_t* argument) {
    if (!text || !text[0] || text[0] == ':') return false;
    // The first colon splits the text, so "a:b:1" leaves "b:1" as the number and is rejected. The
    // outputs may already be written when the result is false.
    const char* colon = strchr(text, ':');
    *name = colon ? std::string(text, size_t(colon - text)) : std::string(text);
    *argument = 0;
    if (!colon) return true;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    const long v = strtol(colon + 1, &end, 10);
    // INT32_MIN is excluded because it is PAGE_NO_ARG; the lowest accepted argument is one above
    // it. "NAME:" with nothing after the colon fails too.
    if (colon[1] == '\0' || *end != '\0' || errno || v < INT32_MIN + 1 || v > INT32_MAX) return false;
    *argument = int32_t(v);
    return true;
}

int page_type_of_name(const char* name) {
    if (!name) return 0;
    for (int t = 0; t < PAGE_TYPE_SLOTS; ++t) {
        const PageOps* ops = page_ops(t);
        if (ops && ops->name && strcmp(ops->name, name) == 0) return t;
    }
    return 0;
}

const char* page_open_check(const char* name) {
    const int type = page_type_of_name(name);
    if (!type) return "unknown page name";
    // Not null: the name was just found in this slot's record.
    const PageOps* ops = page_ops(type);
    if (!ops->create) return "this page is not built into this program yet";
    // A settings page is reached through "setting", which must exist too.
    if ((is_setting_child(type) || set_sys_host(type) >= 0) && !(page_ops(PAGE_SETTING) && page_ops(PAGE_SETTING)->create))
        return "the settings page that leads to it is not built into this program yet";
    if (set_sys_host(type) >= 0 && !(page_ops(PAGE_SET_SYS) && page_ops(PAGE_SET_SYS)->create))
        return "the system page that leads to it is not built into this program yet";
    return nullptr;
}

bool page_open_by_name(const char* name, int32_t argument) {
    if (page_open_check(name)) return false;
    const int type = page_type_of_name(name);
    switch (type) {
    case PAGE_HOME: return navigate(PAGE_HOME, PAGE_NO_ARG) != nullptr;
    case PAGE_BRIEF_CONT: {
        // The argument is a bank; its first strip shows it.
        StripRef r{};
        if (!bank_entry(argument, 0, &r)) return false;
        show_slot(slot_of(r.block, r.instance));
        return true;
    }
    case PAGE_BRIEF_CHANNEL: show_slot(argument); return true;
    case PAGE_BRIEF_FADER: return brief_tab(kBriefTabFader, type, 0) != nullptr;
    case PAGE_PLAYER: return brief_tab(kBriefTabMedia, type, argument) != nullptr;  // the source kind
    case PAGE_SETTING: return brief_tab(kBriefTabSystem, type, 0) != nullptr;
    case PAGE_EDIT_CONT: {
        StripRef r{};
        if (!slot_block(argument, &r) || r.block == BLOCK_NONE) return false;
        edit_channel(r.block, r.instance);
        return current_page().ops != nullptr;
    }
    // The edit cases leave the switch with break, not return, to reach the shared check at the
    // end.
    case PAGE_EDIT_INPUT: if (!edit_instance(BLOCK_INPUT, argument)) return false; break;
    case PAGE_EDIT_EFX: if (!edit_instance(BLOCK_FX, argument)) return false; break;
    case PAGE_EDIT_OUTPUT: if (!edit_instance(BLOCK_BUS, argument)) return false; break;
    case PAGE_EDIT_DCA: if (!edit_instance(BLOCK_DCA, argument)) return false; break;
    // Example: PAGE_NETWORK opens tab 7 with the settings page, then PAGE_SET_SYS inside it, then
    // the network page inside that. PAGE_SET_SYS itself gets -1 from set_sys_host and needs only
    // the first two steps.
    default: {
        PageObj setting = brief_tab(kBriefTabSystem, PAGE_SETTING, 0);
        if (!setting) return false;
        if (set_sys_host(type) < 0) return open_inside(setting, PAGE_SETTING, type, argument);
        // The system page's NETWORK, RECORD, PHONES and PHONE MIXES menu entries.
        if (!open_inside(setting, PAGE_SETTING, PAGE_SET_SYS, 0)) return false;
        return open_inside(container_current(container_of(setting), 0).page, PAGE_SET_SYS, type, argument);
    }
    }
    // An edit page: the channel editor shows it for that instance.
    PageObj home = navigate(PAGE_HOME, PAGE_NO_ARG);
    // Both levels must match: home's first host shows the channel editor, and the editor's first
    // host shows the requested type.
    if (!home || current_type_in(home, 0) != PAGE_EDIT_CONT) return false;
    PageRef edit = container_current(container_of(home), 0);
    return current_type_in(edit.page, 0) == type;
}
