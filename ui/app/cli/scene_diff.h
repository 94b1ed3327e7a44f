// What writing one scene image over another would change: the parameters
// grouped by channel and section, the channel names and the scene name, each
// formatted as the pages format them. Works on SceneBuffer images (5742
// values, 60 names, the scene name), the working copy of the scene transfers.
#pragma once
#include <string>
#include <vector>

#include "protocol/datacenter.h"

enum SceneDiffKind { DIFF_SCENE_NAME = 0, DIFF_NAME = 1, DIFF_VALUE = 2 };

struct SceneDiffEntry {
    int kind;     // SceneDiffKind
    int group;    // ParamPlace group (-1 for the scene name)
    int section;  // ParamSection (-1 for names)
    int index;    // ParamId, name slot or 0
    std::string label;  // "CH3 EQ band 2 gain", "CH3 name", "Scene name"
    std::string from;   // formatted value of the old image
    std::string to;     // formatted value of the new image
    uint16_t raw_from;  // raw words (values only)
    uint16_t raw_to;
};

// Differences from `from` (the scene in the mixer) to `to` (the file), in
// display order: scene name, then per channel group its name and its
// sections in order. Meter words and the checksum word 5741 are left out.
std::vector<SceneDiffEntry> scene_diff(const SceneBuffer& from, const SceneBuffer& to);
// "CH3 EQ band 2 gain: -3.0dB → 1.5dB"
std::string scene_diff_line(const SceneDiffEntry& e);
// All lines, a blank line between channel groups; "no differences" when empty.
std::string scene_diff_text(const std::vector<SceneDiffEntry>& entries);
// Text of a raw value of a parameter inside an image (FX parameters follow
// the image's own FX type).
std::string scene_value_text(const SceneBuffer& image, ParamId id);
