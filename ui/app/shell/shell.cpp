/*
 * Composes the root of the interface and connects the model's and the link's hooks to it.
 * shell_build makes a root column with an optional global bar and one page host, then shows slot
 * 0. Link state arrives through the hook set in shell_hooks_install and is passed by
 * shell_set_link_icons to the bar and to the registered functions.
 */
#include "shell/shell.h"

#include "core/i18n.h"
#include "core/run_settings.h"
#include "param/param_desc.h"
#include "param/ui_hooks.h"
#include "protocol/link_hooks.h"
#include "shell/busy.h"
#include "shell/device_list.h"
#include "shell/global_bar.h"
#include "shell/layout.h"
#include "shell/lockout.h"
#include "shell/page.h"
#include "shell/text_entry.h"
#include "shell/toast.h"
#include "shell/undo_ui.h"
#include "window.h"

namespace {
LinkIconFn g_link_icons[4] = {};
}

void shell_build() {
    QWidget* screen = screen_active();
    if (!screen) return;
    auto* root = new HostContainer(screen);
    root->set_floating_full(true);
    obj_style_box(root, SIZE_FULL, SIZE_FULL, 4, 255, COLOR_ROOT_BG, 0, 0);
    obj_flex(root, FLEX_COLUMN, FLEX_START, FLEX_START, FLEX_START, 0);
    root->setFont(font_px(20));
    root->show();
    root_container_set(root);
    busy_overlay_build(screen);
    // Created before the page host so that it comes first in the root's column.
    if (run_settings().global_bar_enabled) global_bar_create(root);
    const int home[] = {PAGE_HOME};
    PageHost* host = page_host_create(root, home, 1);
    obj_set_height(host, -1);
    container_set_hosts(root, &host, 1);
    page_set_transient_closer(0, text_entry_cancel);
    undo_ui_install();
    show_slot(0);
}

void shell_add_link_icon(LinkIconFn fn) {
    // Takes the first free of four places; with all of them taken the call does nothing. A
    // function added twice is called twice.
    for (auto& f : g_link_icons)
        if (!f) {
            f = fn;
            return;
        }
}

void shell_set_link_icons(bool online) {
    // The bar is optional, so the registered functions are called whether or not it exists.
    if (QWidget* bar = global_bar()) global_bar_set_online(bar, online);
    for (auto f : g_link_icons)
        if (f) f(online);
}

void shell_hooks_install() {
    page_hooks_install();
    ui_hooks().global_bar_set_level = [](ParamId id, uint16_t value) {
        QWidget* bar = global_bar();
        // Parameters of other kinds are ignored; for kind 15 only the LEVEL_MASK bits enter the
        // conversion.
        if (!bar || param_kind(id) != 15) return;
        global_bar_set_level(bar, param_block(id), param_instance(id),
                             float(raw_to_display(15, value & LEVEL_MASK)));
    };
    LinkHooks& lh = link_hooks();
    lh.lockout_show = lockout_show;  // the link translates the text
    lh.toast_show = [](const char* text, uint16_t color, uint32_t ms, bool modal, int font_px_size) {
        // A size of zero or less selects 16 pixels. The font is a local, so its address is valid
        // only during the call.
        QFont f = font_px(font_px_size > 0 ? font_px_size : 16);
        toast_show(text, color, ms, &f, modal);
    };
    lh.set_link_icons = shell_set_link_icons;
    lh.device_list_is_open = device_list_is_open;
    lh.tr = tr;
}
