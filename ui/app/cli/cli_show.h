// Show commands of the headless command line: show-pull, show-push and
// show-diff move a whole show (the mix and the 16 scene memories) between
// the mixer and a show file.
#pragma once
#include <string>
#include <vector>

#include "cli/scene_diff.h"

struct CliOptions;
struct Show;
struct ShowMix;

int cli_show_pull(const CliOptions& o);
int cli_show_push(const CliOptions& o);
int cli_show_diff(const CliOptions& o);

// The mix as the link's table mirrors it (status words at zero), for the
// command line and the window alike.
void show_mix_from_table(ShowMix* m);

// What pushing `to` over `from` changes: the mix (values other than the
// status words, names) and each scene memory.
struct ShowDiff {
    std::vector<SceneDiffEntry> mix;
    std::vector<SceneDiffEntry> scenes[SCENE_COUNT];
    bool empty() const;
    int scenes_differing() const;
};
ShowDiff show_diff(const Show& from, const Show& to);
// The report: the mix and each differing scene grouped by channel and
// section, with counts, then a summary line. file names the show.
std::string show_diff_text(const ShowDiff& d, const Show& from, const std::string& file);
