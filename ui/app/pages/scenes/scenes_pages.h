// Registration of the scenes page, the settings menu and the factory menu,
// and the few shell services their page files use (those files are built
// from the custom widgets and include no shell object headers).
#pragma once
#include <QWidget>

// Page types of the settings menu's entries.
inline constexpr int SCENES_TYPE_SET_SCENE = 16;
inline constexpr int SCENES_TYPE_SET_COPY = 17;
inline constexpr int SCENES_TYPE_MUTE_GROUP = 19;
inline constexpr int SCENES_TYPE_PHANTOM_GROUP = 20;
inline constexpr int SCENES_TYPE_SIGNAL = 25;
inline constexpr int SCENES_TYPE_LAMP = 26;
inline constexpr int SCENES_TYPE_SET_SYS = 29;
inline constexpr int SCENES_TYPE_FACTORY_MODE = 31;

void pages_scenes_settings_register();

// Whether a page type can be shown (its module registered a create hook).
bool scenes_page_available(int type);
// enter and leave of the page shown in a container's host.
void scenes_forward_enter(QWidget* container);
void scenes_forward_leave(QWidget* container);
