// Scenes page: before an import writes a scene, an overlay lists what the
// file would change in it (grouped by channel and section) and asks to
// confirm or cancel.
#pragma once
#include <QWidget>
#include <vector>

#include "cli/scene_diff.h"

// Installs the preview's hook (set_scene_hooks_install calls it).
void scene_import_confirm_install();
void scene_import_confirm_show(int scene, const std::vector<SceneDiffEntry>& entries);
// Test access: the overlay (null when closed), its title and text, answering.
QWidget* scene_import_confirm_widget();
QString scene_import_confirm_title();
QString scene_import_confirm_text();
void scene_import_confirm_answer(bool confirm);
