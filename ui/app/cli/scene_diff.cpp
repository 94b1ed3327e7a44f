/*
 * Compares two scene images and turns each difference into an entry that carries its label, both
 * formatted texts and, for values, the raw words. The entries are sorted once at the end, and the
 * text report relies on that order to part the groups with blank lines. Entries own their texts,
 * so the images may be released once the list exists.
 */
#include "cli/scene_diff.h"

#include <algorithm>
#include <cstring>

#include "display/param_names.h"
#include "core/utf8_cut.h"
#include "display/fx_types.h"
#include "display/value_format.h"
#include "param/param_desc.h"
#include "param/param_table.h"

namespace {

// Names come from files and from the mixer: escaped for the terminal.
std::string quoted(const char* text) { return "\"" + term_escape(text, strnlen(text, NAME_BYTES)) + "\""; }

// Name slot s belongs to strip slot s (0..59).
int name_group(int slot) { return slot; }

}  // namespace

std::string scene_value_text(const SceneBuffer& image, ParamId id) {
    const int kind = param_kind(id);
    const uint16_t raw = image.data[id];
    // The text of these two kinds depends on the effect type stored in the same image, so the two
    // sides of one difference may be formatted under different types. An id past the table falls
    // back to type 0.
    if (kind == 25 || kind == 26) {
        ParamId type_id = param_id_of(BLOCK_FX, param_instance(id), 229);
        int type = type_id <= PARAM_ID_LAST ? image.data[type_id] : 0;
        return format_one_line(kind == 25 ? format_fx_param1(type, raw) : format_fx_param2(type, raw));
    }
    return format_value_line(kind, raw);
}

std::vector<SceneDiffEntry> scene_diff(const SceneBuffer& from, const SceneBuffer& to) {
    std::vector<SceneDiffEntry> out;
    if (strncmp(from.scene_name, to.scene_name, NAME_BYTES) != 0) {
        out.push_back({DIFF_SCENE_NAME, -1, -1, 0, "Scene name", quoted(from.scene_name), quoted(to.scene_name), 0, 0});
    }
    for (int s = 0; s < NAME_SLOT_COUNT; ++s) {
        // The comparison ends at the terminator, so leftover bytes behind a name do not count as a
        // difference.
        if (strncmp(from.names[s], to.names[s], NAME_BYTES) == 0) continue;
        std::string label = std::string(place_group_name(name_group(s))) + " name";
        out.push_back({DIFF_NAME, name_group(s), -1, s, label, quoted(from.names[s]), quoted(to.names[s]), 0, 0});
    }
    for (int i = 0; i < PARAM_ID_LAST; ++i) {  // 5741 is the checksum
        ParamId id = static_cast<ParamId>(i);
        if (from.data[id] == to.data[id] || param_is_meter_word(id)) continue;
        ParamPlace p = param_place(id);
        out.push_back({DIFF_VALUE, p.group, p.section, id, param_label(id), scene_value_text(from, id),
                       scene_value_text(to, id), from.data[id], to.data[id]});
    }
    // Group -1 puts the scene name first, and section -1 puts a channel's name before its values;
    // the index settles the order within a section.
    std::stable_sort(out.begin(), out.end(), [](const SceneDiffEntry& a, const SceneDiffEntry& b) {
        if (a.group != b.group) return a.group < b.group;
        if (a.section != b.section) return a.section < b.section;
        return a.index < b.index;
    });
    return out;
}

std::string scene_diff_line(const SceneDiffEntry& e) {
    // A value whose text does not change (a flag bit, an unused bit) still differs in its raw word.
    std::string line = e.label + ": " + e.from + " \xE2\x86\x92 " + e.to;
    if (e.kind == DIFF_VALUE && e.from == e.to) line += " (raw " + std::to_string(e.raw_from) + " \xE2\x86\x92 " + std::to_string(e.raw_to) + ")";
    return line;
}

std::string scene_diff_text(const std::vector<SceneDiffEntry>& entries) {
    if (entries.empty()) return "no differences\n";
    std::string out;
    // Groups start at -1, so -2 means nothing printed yet and keeps a blank line off the top.
    // Groups -1, 2, 2, 5 get one before the first 2 and one before the 5.
    int group = -2;
    for (const SceneDiffEntry& e : entries) {
        if (group != -2 && e.group != group) out += "\n";
        group = e.group;
        out += scene_diff_line(e);
        out += "\n";
    }
    return out;
}
