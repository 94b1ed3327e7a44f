#include "pages/scenes/scenes_pages.h"

#include "pages/scenes/set_scene.h"
#include "pages/system/factory_mode.h"
#include "pages/system/setting.h"
#include "shell/page.h"
#include "shell/page_open.h"

namespace {

const PageOps kSetScene = {
    PAGE_SET_SCENE, "set_scene", set_scene_create, set_scene_leave, set_scene_enter, nullptr, nullptr,
    nullptr, nullptr, set_scene_param_changed, nullptr, set_scene_scene_name_changed,
};
const PageOps kSetting = {
    PAGE_SETTING, "setting", setting_create, setting_leave, setting_enter, setting_set_argument, nullptr,
    setting_panel_encoder, nullptr, setting_param_changed, setting_name_changed, setting_scene_name_changed,
};
const PageOps kFactoryMode = {PAGE_FACTORY_MODE, "factory_mode", factory_mode_create, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

static_assert(SCENES_TYPE_SET_SCENE == PAGE_SET_SCENE && SCENES_TYPE_SET_SYS == PAGE_SET_SYS &&
              SCENES_TYPE_FACTORY_MODE == PAGE_FACTORY_MODE && SCENES_TYPE_SIGNAL == PAGE_SIGNAL &&
              SCENES_TYPE_SET_COPY == PAGE_SET_COPY && SCENES_TYPE_MUTE_GROUP == PAGE_SET_MUTE_GROUP &&
              SCENES_TYPE_PHANTOM_GROUP == PAGE_SET_PHANTOM_GROUP);

}  // namespace

void pages_scenes_settings_register() {
    page_registry_set(&kSetScene);
    page_registry_set(&kSetting);
    page_registry_set(&kFactoryMode);
    page_open_set_route(PAGE_SETTING, setting_open_route);
    set_scene_hooks_install();
}

bool scenes_page_available(int type) {
    const PageOps* ops = page_ops(type);
    return ops && ops->create;
}

void scenes_forward_enter(QWidget* container) {
    PageRef r = container_current(container, 0);
    if (r.ops && r.ops->enter) r.ops->enter(r.page);
}

void scenes_forward_leave(QWidget* container) {
    PageRef r = container_current(container, 0);
    if (r.ops && r.ops->leave) r.ops->leave(r.page);
}
