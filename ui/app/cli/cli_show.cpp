#include "cli/cli_show.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

#include "cli/cli_args.h"
#include "cli/cli_scenes.h"
#include "cli/cli_session.h"
#include "display/param_names.h"
#include "core/utf8_cut.h"
#include "param/param_table.h"
#include "show/show_file.h"

namespace {

// Messages carry file names and names from files and the mixer: escaped.
int bad_file(const std::string& text) {
    fprintf(stderr, "bad file: %s\n", term_escape(text).c_str());
    return CLI_BAD_FILE;
}

int read_show(const std::string& path, Show* out) {
    std::string err;
    if (show_read_file(path.c_str(), out, &err) != SHOW_OK) return bad_file(path + ": " + err);
    return CLI_OK;
}

void copy_name(char* dst, const char* src) {
    memset(dst, 0, NAME_BYTES);
    name_copy(dst, NAME_BYTES, src, NAME_BYTES);
}

// The mixer's whole show: the mix, then each scene memory. The scene names
// of the mix are those the scene memories were read with.
int pull_mixer(Show* s) {
    if (int r = session_read_all()) return r;
    show_mix_from_table(&s->mix);
    for (int n = 1; n <= SCENE_COUNT; ++n) {
        if (int r = cli_scene_read(n, &s->scenes[n - 1])) return r;
        memcpy(s->mix.scene_names[n - 1], s->scenes[n - 1].scene_name, NAME_BYTES);
    }
    return CLI_OK;
}

// A scene buffer view of the mix, so that scene_diff groups it the same way.
std::unique_ptr<SceneBuffer> mix_image(const ShowMix& m) {
    auto b = std::make_unique<SceneBuffer>();
    memset(static_cast<void*>(b.get()), 0, sizeof *b);
    memcpy(b->data, m.values, sizeof b->data);
    memcpy(b->names, m.names, sizeof b->names);
    return b;
}

bool confirmed() {
    fprintf(stderr, "Send these changes to the mixer? [y/N] ");
    fflush(stderr);
    char line[16] = "";
    if (!fgets(line, sizeof line, stdin)) return false;
    return line[0] == 'y' || line[0] == 'Y';
}

std::string scene_list(const std::vector<int>& scenes) {
    std::string out;
    for (int n : scenes) out += (out.empty() ? "" : ", ") + std::to_string(n);
    return out;
}

// The entries of a diff that belong to the mix (names, scene names and
// the mix's values).
std::vector<SceneDiffEntry> mix_only(std::vector<SceneDiffEntry> all) {
    std::vector<SceneDiffEntry> out;
    for (SceneDiffEntry& e : all)
        if (e.kind != DIFF_VALUE || param_is_mix_word(static_cast<ParamId>(e.index))) out.push_back(std::move(e));
    return out;
}

std::string changes(size_t n) { return std::to_string(n) + (n == 1 ? " change" : " changes"); }

}  // namespace

// The status words (meters, the current scene, trims, the lock) are not
// part of a show: kept at zero, never compared, never written. The screen's
// words (the selected channel) are kept as they are, but neither compared
// nor written either (show_diff).
void show_mix_from_table(ShowMix* m) {
    for (int id = 0; id < PARAM_COUNT; ++id) {
        ParamId p = static_cast<ParamId>(id);
        m->values[id] = param_is_status_word(p) ? 0 : param_get(p);
    }
    for (int s = 0; s < NAME_SLOT_COUNT; ++s) copy_name(m->names[s], name_get(s));
    for (int n = 0; n < SCENE_COUNT; ++n) copy_name(m->scene_names[n], scene_name_get(n + 1));
}

bool ShowDiff::empty() const { return mix.empty() && scenes_differing() == 0; }

int ShowDiff::scenes_differing() const {
    int n = 0;
    for (const auto& s : scenes) n += !s.empty();
    return n;
}

ShowDiff show_diff(const Show& from, const Show& to) {
    ShowDiff d;
    auto a = mix_image(from.mix);
    auto b = mix_image(to.mix);
    d.mix = mix_only(scene_diff(*a, *b));
    // The last word is a setting in the mix (only scenes keep a checksum there).
    const ParamId last = PARAM_ID_LAST;
    if (from.mix.values[last] != to.mix.values[last] && param_is_mix_word(last)) {
        ParamPlace p = param_place(last);
        d.mix.push_back({DIFF_VALUE, p.group, p.section, last, param_label(last), scene_value_text(*a, last),
                         scene_value_text(*b, last), a->data[last], b->data[last]});
    }
    for (int n = 0; n < SCENE_COUNT; ++n) d.scenes[n] = mix_only(scene_diff(from.scenes[n], to.scenes[n]));
    return d;
}

std::string show_diff_text(const ShowDiff& d, const Show& from, const std::string& file) {
    const std::string arrow = " \xE2\x86\x90 ";
    const std::string src = term_escape(file);
    std::string out = "Mix" + arrow + src + ": " + (d.mix.empty() ? "no differences\n" : changes(d.mix.size()) + "\n");
    if (!d.mix.empty()) out += scene_diff_text(d.mix);
    std::vector<int> same;
    for (int n = 1; n <= SCENE_COUNT; ++n) {
        const auto& e = d.scenes[n - 1];
        if (e.empty()) {
            same.push_back(n);
            continue;
        }
        const char* name = from.scenes[n - 1].scene_name;
        out += "\nScene " + std::to_string(n) + " \"" + term_escape(name, strnlen(name, NAME_BYTES)) + "\"" + arrow +
               src + ": " + changes(e.size()) + "\n" + scene_diff_text(e);
    }
    if (!same.empty()) out += "\nScenes without differences: " + scene_list(same) + "\n";
    out += "\nTotal: " + changes(d.mix.size()) + " in the mix, " + std::to_string(d.scenes_differing()) + " of " +
           std::to_string(SCENE_COUNT) + " scenes differ\n";
    return out;
}

int cli_show_pull(const CliOptions& o) {
    const std::string& path = o.args[0];
    auto show = show_new();
    // The name of the show the file holds is kept; a new file is named after itself.
    auto old = show_new();
    std::string err;
    if (show_read_file(path.c_str(), old.get(), &err) == SHOW_OK) memcpy(show->name, old->name, sizeof show->name);
    if (!show->name[0]) name_copy(show->name, sizeof show->name, show_name_of_path(path).c_str(), path.size());
    // Nothing is asked of the mixer when the file cannot be written.
    std::string probe = path + ".probe";
    FILE* f = fopen(probe.c_str(), "wb");
    if (!f) return bad_file("cannot write '" + path + "': " + strerror(errno));
    fclose(f);
    unlink(probe.c_str());
    if (int r = session_open(o)) return r;
    if (int r = pull_mixer(show.get())) return r;
    if (!show_write_file(path.c_str(), *show, &err)) return bad_file(err);
    return CLI_OK;
}

// Reads the file (a damaged or foreign one is refused before the mixer is
// contacted), then the mixer, and prints what pushing would change.
static int diff_with_mixer(const CliOptions& o, Show* file, Show* mixer, ShowDiff* d) {
    if (int r = read_show(o.args[0], file)) return r;
    if (int r = session_open(o)) return r;
    if (int r = pull_mixer(mixer)) return r;
    *d = show_diff(*mixer, *file);
    fputs(show_diff_text(*d, *mixer, o.args[0]).c_str(), stdout);
    fflush(stdout);
    return CLI_OK;
}

int cli_show_diff(const CliOptions& o) {
    auto file = show_new(), mixer = show_new();
    ShowDiff d;
    if (int r = diff_with_mixer(o, file.get(), mixer.get(), &d)) return r;
    return d.empty() ? CLI_OK : CLI_DIFFERENT;
}

int cli_show_push(const CliOptions& o) {
    auto file = show_new(), mixer = show_new();
    ShowDiff d;
    if (int r = diff_with_mixer(o, file.get(), mixer.get(), &d)) return r;
    if (d.empty()) {
        fprintf(stderr, "the mixer already holds this show; nothing written\n");
        return CLI_OK;
    }
    if (!o.yes && !confirmed()) {
        fprintf(stderr, "cancelled; nothing written\n");
        return CLI_CANCELLED;
    }

    // The mix: only the differing values and names. Scene names travel with
    // their scene memory.
    std::vector<ParamId> ids;
    std::vector<uint16_t> values;
    std::vector<int> slots;
    std::vector<std::string> names;
    for (const SceneDiffEntry& e : d.mix) {
        if (e.kind == DIFF_VALUE) ids.push_back(static_cast<ParamId>(e.index)), values.push_back(e.raw_to);
        if (e.kind == DIFF_NAME) slots.push_back(e.index), names.push_back(file->mix.names[e.index]);
    }
    int r_values = ids.empty() ? CLI_OK : session_write(ids, values, false);
    int r_names = slots.empty() ? CLI_OK : session_write_names(slots, names, {}, {});
    SessionVerifyBad bad;
    if (r_values != CLI_OK || r_names != CLI_OK) session_verify(ids, values, slots, names, &bad);

    // Each differing scene memory in one import: committed by the mixer only
    // once all of it arrived, so a failed one keeps its earlier content.
    std::vector<int> sent, not_sent;
    bool link_lost = false;
    for (int n = 1; n <= SCENE_COUNT; ++n) {
        if (d.scenes[n - 1].empty()) continue;
        if (link_lost || cli_scene_write(n, file->scenes[n - 1]) != CLI_OK) {
            not_sent.push_back(n);
            // A mixer that no longer answers gets no further attempts.
            if (!link_lost && session_read({1}) != CLI_OK) link_lost = true;
            continue;
        }
        sent.push_back(n);
    }

    const size_t values_sent = ids.size() - bad.ids.size();
    const size_t names_sent = slots.size() - bad.name_slots.size();
    fprintf(stderr, "sent: %zu values, %zu names, %zu scenes\n", values_sent, names_sent, sent.size());
    if (bad.ids.empty() && bad.name_slots.empty() && not_sent.empty()) return CLI_OK;
    fprintf(stderr, "not sent (the mixer keeps its own):\n");
    for (ParamId id : bad.ids) fprintf(stderr, "  mix: %s\n", param_label(id));
    for (int s : bad.name_slots) fprintf(stderr, "  mix: %s name\n", place_group_name(s));
    for (int n : not_sent) fprintf(stderr, "  scene %d (all of it: a scene is stored whole or not at all)\n", n);
    return link_lost || r_values == CLI_TIMED_OUT || r_names == CLI_TIMED_OUT ? CLI_TIMED_OUT : CLI_REFUSED;
}
