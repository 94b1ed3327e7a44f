// Scene commands of the headless command line: export-scene, import-scene
// and diff-scene, through the same transfer machines and file text as the
// scenes page.
#pragma once

struct CliOptions;

int cli_export_scene(const CliOptions& o);
int cli_import_scene(const CliOptions& o);
int cli_diff_scene(const CliOptions& o);
