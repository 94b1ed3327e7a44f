#include "panel/panel_host.h"

#include "param/param_table.h"

namespace {

PanelHost g_host;

PanelChannel valid_or_none(PanelChannel c) {
    if (c.block < 1 || c.block > 4 || c.instance < 0) return PanelChannel{};
    return c;
}

}  // namespace

PanelHost& panel_host() { return g_host; }
void panel_host_reset() { g_host = PanelHost{}; }

bool panel_has_page() { return g_host.has_page && g_host.has_page(); }

bool panel_locked() {
    // The lock screen sets the table flag and the mixer reports its lock
    // state; the host may know earlier.
    return param_writes_locked() || (g_host.locked && g_host.locked());
}

PanelChannel panel_edited_channel() {
    return g_host.edited_channel ? valid_or_none(g_host.edited_channel()) : PanelChannel{};
}

PanelChannel panel_selected_strip() {
    return g_host.selected_strip ? valid_or_none(g_host.selected_strip()) : PanelChannel{};
}
