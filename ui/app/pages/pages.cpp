// Registration of the home page modules, and their door to the shell.
// This is the only page file that includes shell headers next to the page
// modules, which are built from the custom widgets.
#include "pages/pages.h"

#include "pages/edit/copy_tool_ui.h"
#include "pages/pages_internal.h"
#include "pages/pages_shell.h"
#include "param/strips.h"
#include "protocol/link_hooks.h"
#include "shell/device_list.h"
#include "shell/layout.h"
#include "shell/page.h"
#include "shell/shell.h"
#include "shell/text_entry.h"

namespace {

const PageOps kHome = {
    PAGE_HOME, "home", home_create, nullptr, nullptr, home_set_argument, home_panel_key,
    home_panel_encoder, nullptr, home_param_changed, home_name_changed, home_scene_name_changed,
};
const PageOps kBriefCont = {
    PAGE_BRIEF_CONT, "brief_cont", brief_cont_create, nullptr, brief_cont_enter,
    brief_cont_set_argument, brief_cont_panel_key, brief_cont_panel_encoder, nullptr,
    brief_cont_param_changed, brief_cont_name_changed, brief_cont_scene_name_changed,
};
const PageOps kBriefChannel = {
    PAGE_BRIEF_CHANNEL, "brief_channel", brief_channel_create, brief_channel_leave,
    brief_channel_enter, brief_channel_set_argument, brief_channel_panel_key, nullptr, nullptr,
    brief_channel_param_changed, brief_channel_name_changed, nullptr,
};
const PageOps kBriefFader = {
    PAGE_BRIEF_FADER, "brief_fader", brief_fader_create, nullptr, nullptr, brief_fader_set_argument,
    nullptr, nullptr, nullptr, brief_fader_param_changed, brief_fader_name_changed, nullptr,
};

PageRef current_in(QWidget* container) { return container_current(container, 0); }

int shown_type_in(QWidget* container) {
    auto* c = dynamic_cast<HostContainer*>(container);
    if (!c || c->hosts.empty()) return 0;
    return c->hosts[0]->current ? c->hosts[0]->current_type : 0;
}

}  // namespace

void pages_home_register() {
    page_registry_set(&kHome);
    page_registry_set(&kBriefCont);
    page_registry_set(&kBriefChannel);
    page_registry_set(&kBriefFader);
    link_hooks().bank_names_refresh_later = brief_channel_names_later;
    copy_ui_install();
    static bool icon_added = false;  // the shell keeps a few icon slots only
    if (!icon_added) shell_add_link_icon(brief_cont_set_online);
    icon_added = true;
}

QWidget* pages_host_create(QWidget* parent, const int* types, int count) {
    auto* c = new HostContainer(parent);
    obj_style_box(c, SIZE_FULL, SIZE_FULL, 0, 0, 0, 0, 0);
    obj_flex(c, FLEX_COLUMN, FLEX_START, FLEX_START, FLEX_START, 0);
    PageHost* h = page_host_create(c, types, count);
    obj_set_height(h, -1);  // the host fills its container
    container_set_hosts(c, &h, 1);
    return c;
}

void pages_page_fill(QWidget* page) {
    obj_set_width(page, SIZE_FULL);
    obj_set_height(page, -1);
}

void pages_host_show(QWidget* container, int type, int32_t argument) {
    container_show(container, 0, type, argument);
}

int pages_host_current_type(QWidget* container) { return shown_type_in(container); }

void pages_forward_set_argument(QWidget* c, int32_t argument) {
    PageRef r = current_in(c);
    if (r.ops && r.ops->set_argument) r.ops->set_argument(r.page, argument);
}

void pages_forward_panel_key(QWidget* c, uint16_t key) {
    PageRef r = current_in(c);
    if (r.ops && r.ops->panel_key) r.ops->panel_key(r.page, key);
}

void pages_forward_panel_encoder(QWidget* c, int encoder, int delta) {
    PageRef r = current_in(c);
    if (r.ops && r.ops->panel_encoder) r.ops->panel_encoder(r.page, encoder, delta);
}

void pages_forward_param_changed(QWidget* c, ParamId id, uint16_t value, int flag) {
    PageRef r = current_in(c);
    if (r.ops && r.ops->param_changed) r.ops->param_changed(r.page, id, value, flag);
}

void pages_forward_name_changed(QWidget* c, int slot, const char* text) {
    PageRef r = current_in(c);
    if (r.ops && r.ops->name_changed) r.ops->name_changed(r.page, slot, text);
}

void pages_forward_scene_name_changed(QWidget* c, int scene, const char* text) {
    PageRef r = current_in(c);
    if (r.ops && r.ops->scene_name_changed) r.ops->scene_name_changed(r.page, scene, text);
}

void pages_home_navigate(int type, int32_t argument) { home_navigate(type, argument); }

void pages_show_slot(int slot) { show_slot(slot); }

void pages_edit_channel(int block, int instance) {
    static constexpr int kPageOfBlock[] = {0, PAGE_EDIT_INPUT, PAGE_EDIT_EFX, PAGE_EDIT_OUTPUT, PAGE_EDIT_DCA};
    if (block < 1 || block > 4) return;
    navigate(PAGE_HOME, PAGE_NO_ARG);
    PageObj edit = home_navigate(PAGE_EDIT_CONT, slot_of(block, instance));
    if (edit) container_show(container_of(edit), 0, kPageOfBlock[block], instance);
}

int pages_home_shown_type() { return shown_type_in(home_container()); }

int pages_brief_shown_type() {
    if (pages_home_shown_type() != PAGE_BRIEF_CONT) return 0;
    return shown_type_in(brief_cont_container());
}

bool pages_mixing_shown() {
    PageRef root = current_page();
    if (!root.ops || root.ops->type != PAGE_HOME) return false;
    int home = pages_home_shown_type();
    if (home == PAGE_EDIT_CONT) return true;
    int brief = pages_brief_shown_type();
    return brief == PAGE_BRIEF_CHANNEL || brief == PAGE_BRIEF_FADER;
}

void pages_text_entry_open(PagesTextDone done, QWidget* obj, int id, uint16_t flags, void* user_data,
                           const char* initial) {
    text_entry_open(done, nullptr, obj, id, flags, user_data, initial);
}

void pages_add_link_icon(PagesLinkIconFn fn) { shell_add_link_icon(fn); }

void pages_device_list_open() { device_list_open(); }
