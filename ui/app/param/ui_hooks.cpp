#include "param/ui_hooks.h"

#include "core/run_settings.h"
#include "param/change_stream.h"
#include "param/param_desc.h"
#include "param/param_table.h"

namespace {

bool is_fader(ParamId id) { return param_kind(id) == KIND_FADER; }

// The pages and the panel hear the change stream through their hooks: the
// lamps follow every value, the motor faders what this program and other
// clients move, the pages what is marked for them.
void hooks_hear(const Change& c, void*) {
    const UiHooks& h = ui_hooks();
    switch (c.kind) {
    case CHANGE_VALUE: {
        if (h.indicators_refresh) h.indicators_refresh(c.id, c.value);
        const bool mixer = c.origin.source == SOURCE_MIXER;
        if (run_settings().take_over_panel && h.panel_fader_value && (mixer ? c.remote : is_fader(c.id)))
            h.panel_fader_value(c.id, c.value);
        if (!c.page || c.quiet) return;
        if (h.param_changed) h.param_changed(c.id, c.value, mixer && c.remote ? 1 : 0);
        if (h.global_bar_set_level && is_fader(c.id)) h.global_bar_set_level(c.id, c.value);
        return;
    }
    case CHANGE_NAME:
        if (c.page && h.name_changed) h.name_changed(c.index, name_get(c.index));
        return;
    case CHANGE_SCENE_NAME:
        if (c.page && h.scene_name_changed) h.scene_name_changed(c.index, scene_name_get(c.index));
        return;
    default: return;
    }
}

}  // namespace

UiHooks& ui_hooks() {
    static UiHooks hooks;
    static const int listening = change_listen(hooks_hear, nullptr);
    (void)listening;
    return hooks;
}
