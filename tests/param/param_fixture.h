// Shared fixture of the parameter-model tests: a fresh table, default run
// settings and recording UI hooks.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "core/run_settings.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/ui_hooks.h"

struct HookCall {
    ParamId id;
    uint16_t value;
    int remote;
};

// page is the answer the has_current_page hook gives. It starts true so that incoming
// notifications get through by default.
struct HookLog {
    std::vector<HookCall> changed;
    std::vector<HookCall> global_bar;
    std::vector<HookCall> indicators;
    std::vector<HookCall> panel;
    std::vector<uint16_t> lock;
    bool page = true;
};

// The hook lambdas capture nothing and reach the log through this function, whose static is one
// object shared by all source files that include the header.
inline HookLog& hook_log() {
    static HookLog log;
    return log;
}

class ParamTest : public ::testing::Test {
protected:
    void SetUp() override {
        run_settings_reset();
        param_table_init();
        hook_log() = HookLog{};
        UiHooks& h = ui_hooks();
        // Assigning an empty UiHooks first drops hooks left by an earlier test, including those
        // not reassigned below.
        h = UiHooks{};
        h.has_current_page = [] { return hook_log().page; };
        h.param_changed = [](ParamId id, uint16_t v, int remote) {
            hook_log().changed.push_back({id, v, remote});
        };
        h.global_bar_set_level = [](ParamId id, uint16_t v) { hook_log().global_bar.push_back({id, v, 0}); };
        h.indicators_refresh = [](ParamId id, uint16_t v) { hook_log().indicators.push_back({id, v, 0}); };
        h.panel_fader_value = [](ParamId id, uint16_t v) { hook_log().panel.push_back({id, v, 0}); };
        param_set_lock_watcher(nullptr);
    }
    void TearDown() override {
        ui_hooks() = UiHooks{};
        param_set_lock_watcher(nullptr);
        run_settings_reset();
    }

    // Keeps call order and repeats, so comparing with an exact list also checks order and count.
    static std::vector<ParamId> notified() {
        std::vector<ParamId> ids;
        for (const auto& c : hook_log().changed) ids.push_back(c.id);
        return ids;
    }
    static bool write_marked(ParamId id) { return tracked_test(param_table().write_set, id); }
    static bool read_marked(ParamId id) { return tracked_test(param_table().read_set, id); }
    // Empties changed but not global_bar, indicators or panel, which still hold entries from the
    // arranging calls.
    static void clear_marks() {
        clear_tracking();
        hook_log().changed.clear();
    }
};
