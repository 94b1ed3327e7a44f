// Registration of the home page modules and the questions about which
// mixing page is shown.
#include "pages/pages.h"

#include "pages/edit/copy_tool_ui.h"
#include "pages/pages_internal.h"
#include "param/strips.h"
#include "protocol/link_hooks.h"
#include "shell/page.h"
#include "shell/shell.h"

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

int pages_home_shown_type() { return container_current_type(home_container()); }

int pages_brief_shown_type() {
    if (pages_home_shown_type() != PAGE_BRIEF_CONT) return 0;
    return container_current_type(brief_cont_container());
}

bool pages_mixing_shown() {
    PageRef root = current_page();
    if (!root.ops || root.ops->type != PAGE_HOME) return false;
    int home = pages_home_shown_type();
    if (home == PAGE_EDIT_CONT) return true;
    int brief = pages_brief_shown_type();
    return brief == PAGE_BRIEF_CHANNEL || brief == PAGE_BRIEF_FADER;
}

