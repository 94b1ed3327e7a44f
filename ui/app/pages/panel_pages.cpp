// The mixer's panel as the pages see it: what the panel logic asks of the
// user interface (which page and channel are shown, the popups, the scene
// keys) and the navigation its keys trigger.
#include "pages/panel_pages.h"

#include "pages/edit/edit_cont.h"
#include "pages/edit/edit_dca.h"
#include "pages/edit/edit_efx.h"
#include "pages/edit/edit_input.h"
#include "pages/edit/edit_output.h"
#include "pages/pages_internal.h"
#include "pages/scenes/set_scene.h"
#include "pages/system/system_pages.h"
#include "panel/panel.h"
#include "param/strips.h"
#include "shell/page.h"
#include "shell/page_open.h"

namespace {

bool brief_shows(int type) { return pages_brief_shown_type() == type; }

PanelChannel edited_channel() {
    if (pages_home_shown_type() != PAGE_EDIT_CONT) return {};
    switch (container_current_type(edit_cont_container())) {
        case PAGE_EDIT_INPUT: return {BLOCK_INPUT, edit_input_current_instance()};
        case PAGE_EDIT_EFX: return {BLOCK_FX, edit_efx_current_instance()};
        case PAGE_EDIT_OUTPUT: return {BLOCK_BUS, edit_output_current_instance()};
        case PAGE_EDIT_DCA: return {BLOCK_DCA, edit_dca_current()};
        default: return {};
    }
}

PanelChannel selected_strip() {
    PanelChannel c;
    if (!brief_channel_selected(&c.block, &c.instance)) return {};
    return c;
}

// The home page on a bank, as its tab shows it.
void show_home(int bank) {
    StripRef r{};
    if (!bank_entry(bank, 0, &r)) return;
    navigate(PAGE_HOME, PAGE_NO_ARG);
    PageObj brief = home_navigate(PAGE_BRIEF_CONT, bank);
    if (brief) container_show(container_of(brief), 0, PAGE_BRIEF_CHANNEL, -1);
}

bool jump(int block, int instance, int number) {
    edit_channel(block, instance);
    if (edited_channel().block != block) return false;
    switch (block) {
        case BLOCK_INPUT: return edit_input_jump(number);
        case BLOCK_FX: return edit_efx_jump(number);
        case BLOCK_BUS: return edit_output_jump(number);
        default: return false;
    }
}

}  // namespace

void panel_pages_install() {
    panel_reset();
    panel_install();
    PanelHost& h = panel_host();
    h.has_page = [] { return current_page().ops != nullptr; };
    h.settings_shown = [] { return brief_shows(PAGE_SETTING); };
    h.player_shown = [] { return brief_shows(PAGE_PLAYER); };
    h.edited_channel = edited_channel;
    h.selected_strip = selected_strip;
    h.locked = lock_screen_locked;
    h.phones_pinned = phones_popup_pinned;
    h.phones_pin = phones_popup_pin;
    h.phones_show = phones_popup_show;
    h.phones_hide = phones_popup_hide;
    h.scene_key_locked = set_scene_key_lock_state;
    h.scene_key_call = scene_key_call;
    h.scene_key_save = scene_key_save;
    h.show_home = show_home;
    h.show_slot = show_slot;
    h.open_edit = edit_channel;
    h.jump = jump;
    h.open_lock_screen = [](bool forced, bool lock) { open_lock_screen(lock, forced); };
    h.open_player = [](int source) { page_open_by_name("player", source); };
    h.open_settings = [] { page_open_by_name("setting", PAGE_NO_ARG); };
    h.page_key = page_panel_key;
    h.page_encoder = page_panel_encoder;
}
