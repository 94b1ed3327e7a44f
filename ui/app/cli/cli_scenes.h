// Scene commands of the headless command line: export-scene, import-scene
// and diff-scene, through the same transfer machines and file text as the
// scenes page.
#pragma once

struct CliOptions;

int cli_export_scene(const CliOptions& o);
int cli_import_scene(const CliOptions& o);
int cli_diff_scene(const CliOptions& o);

struct SceneBuffer;
// Scene memory 1..16 of the mixer into *out through the export transfer.
int cli_scene_read(int scene, SceneBuffer* out);
// *in into scene memory 1..16 through the import transfer: the mixer commits
// it only once all of it arrived. CLI_OK once the store was acknowledged.
int cli_scene_write(int scene, const SceneBuffer& in);
