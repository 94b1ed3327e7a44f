/*
 * Runs one headless command from its arguments to its exit code. cli_main parses, prepares the
 * parameter tables and picks the command's function, whose CliExit value becomes the result. The
 * commands here that use the mixer check their operands or file first, then open the session, read
 * values into the parameter table and work from param_get. Results go to stdout, while errors and
 * the restore summary go to stderr, so the output can be piped.
 */
#include "cli/cli_main.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/cli_args.h"
#include "cli/cli_scenes.h"
#include "cli/cli_session.h"
#include "cli/cli_show.h"
#include "cli/dump_file.h"
#include "display/param_names.h"
#include "core/utf8_cut.h"
#include "param/id_names.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/strips.h"

namespace {

// 8 MiB, the largest file a restore agrees to read.
constexpr size_t kMaxFileBytes = 8u << 20;

// Returns the exit code so that callers can report and leave in one statement. The text may quote
// an argument as typed, hence term_escape.
int usage_error(const std::string& text) {
    fprintf(stderr, "quvar32: %s\n%s", term_escape(text).c_str(), "try 'quvar32 --headless --help'\n");
    return CLI_USAGE;
}

// Regular files only, so a directory of that name does not count; stat follows symbolic links.
bool file_exists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// The firmware's identifier names, when its header is at hand: the given
// file, or where the window looks for it.
int load_id_names(const CliOptions& o) {
    // A file the user named must yield at least one name, otherwise the run ends with
    // CLI_BAD_FILE.
    if (!o.id_names.empty()) {
        id_names_load(o.id_names.c_str());
        if (id_names_count() == 0) {
            fprintf(stderr, "bad file: '%s' holds no identifier names\n", term_escape(o.id_names).c_str());
            return CLI_BAD_FILE;
        }
        return CLI_OK;
    }
    // These places are optional and relative to the working directory. The first file found ends
    // the search, and finding none is no error.
    for (const char* path : {"id_32ch.h", "../../app/protocol/id_32ch.h"}) {
        if (file_exists(path)) {
            id_names_load(path);
            break;
        }
    }
    return CLI_OK;
}

// Appends the ids in argument order, repeats included, and stops at the first unknown name.
int resolve_ids(const std::vector<std::string>& names, std::vector<ParamId>* ids) {
    for (const std::string& n : names) {
        int id = param_lookup(n.c_str());
        if (id < 0) return usage_error("unknown parameter '" + n + "'");
        ids->push_back(static_cast<ParamId>(id));
    }
    return CLI_OK;
}

// Whether path can be written, before the mixer is asked for anything.
bool writable(const char* path, std::string* error) {
    // Probes with a neighbouring name, because opening path itself with "wb" would empty a file
    // that is already there.
    std::string probe = std::string(path) + ".part";
    FILE* f = fopen(probe.c_str(), "wb");
    if (!f) {
        *error = std::string("cannot write '") + path + "': " + strerror(errno);
        return false;
    }
    fclose(f);
    unlink(probe.c_str());
    return true;
}

// Needs no session: the list comes from the program's own tables.
int cmd_names(const CliOptions& o) {
    std::string filter = o.args.empty() ? "" : o.args[0];
    // Only the filter is lowered; the keys are compared as param_key gives them. The cast matters
    // because tolower is undefined for negative char values.
    for (char& c : filter) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    for (int id = 0; id < PARAM_COUNT; ++id) {
        std::string key = param_key(static_cast<ParamId>(id));
        if (!filter.empty() && key.find(filter) == std::string::npos) continue;
        std::string label = param_label(static_cast<ParamId>(id));
        printf("%d\t%s\t%s\n", id, key.c_str(), label.c_str());
    }
    return CLI_OK;
}

int cmd_get(const CliOptions& o) {
    std::vector<ParamId> ids;
    // Names are resolved before the session opens, so a typing error costs no connection. Values
    // are printed only if the whole read succeeded.
    if (int r = resolve_ids(o.args, &ids)) return r;
    if (int r = session_open(o)) return r;
    int r = session_read(ids);
    if (r == CLI_OK) {
        for (ParamId id : ids) printf("%s\n", session_value_line(id).c_str());
    }
    return r;
}

// Keeps the text instead of a parsed word, since a level's final word depends on flag bits known
// only after the read.
struct Assignment {
    ParamId id;
    std::string text;
};

int cmd_set(const CliOptions& o) {
    std::vector<Assignment> as;
    for (const std::string& a : o.args) {
        size_t eq = a.find('=');
        // Splits at the first equals sign: "ch1.pan=-30" gives the name "ch1.pan" and the text
        // "-30". Position 0 would mean an empty name.
        if (eq == std::string::npos || eq == 0) return usage_error("'" + a + "' is not NAME=VALUE");
        int id = param_lookup(a.substr(0, eq).c_str());
        if (id < 0) return usage_error("unknown parameter '" + a.substr(0, eq) + "'");
        std::string err;
        uint16_t v = 0;
        // A trial parse with 0 as the current word, which finds bad text before connecting. The
        // result v is dropped.
        if (!cli_value_parse(static_cast<ParamId>(id), a.c_str() + eq + 1, 0, &v, &err))
            return usage_error(err);
        as.push_back({static_cast<ParamId>(id), a.substr(eq + 1)});
    }
    if (int r = session_open(o)) return r;
    std::vector<ParamId> ids;
    for (const Assignment& a : as) ids.push_back(a.id);
    // Current values first (level words keep their flag bits), and the
    // words the link and group rules of param_set look at.
    std::vector<ParamId> reads = ids;
    for (ParamId id = 5012; id <= 5063; ++id) reads.push_back(id);  // groups, links, send modes
    if (int r = session_read(reads)) return r;
    std::vector<uint16_t> values;
    for (const Assignment& a : as) {
        uint16_t v = 0;
        // Parses again with the word just read, so a level keeps its flags. It cannot fail, as the
        // same text passed above and current has no part in acceptance. values[i] must stay paired
        // with ids[i].
        cli_value_parse(a.id, a.text.c_str(), param_get(a.id), &v, nullptr);
        values.push_back(v);
    }
    int r = session_write(ids, values, true);
    // Printed whatever r is, so after a failed write the lines still show what the table holds.
    for (ParamId id : ids) printf("%s\n", session_value_line(id).c_str());
    return r;
}

int cmd_watch(const CliOptions& o) {
    if (int r = session_open(o)) return r;
    return session_watch(o.count, o.duration_ms);
}

void image_from_table(MixerImage* image) {
    for (int id = 0; id < PARAM_COUNT; ++id) image->values[id] = param_get(static_cast<ParamId>(id));
    for (int s = 0; s < NAME_SLOT_COUNT; ++s) name_copy(image->names[s], NAME_BYTES, name_get(s), NAME_BYTES);
    // Scenes are numbered from 1 in scene_name_get but from 0 in the image, so scene 1 goes to
    // index 0.
    for (int n = 0; n < SCENE_COUNT; ++n)
        name_copy(image->scene_names[n], NAME_BYTES, scene_name_get(n + 1), NAME_BYTES);
}

int cmd_dump(const CliOptions& o) {
    const char* path = o.args[0].c_str();
    std::string err;
    if (!writable(path, &err)) {
        fprintf(stderr, "bad file: %s\n", term_escape(err).c_str());
        return CLI_BAD_FILE;
    }
    if (int r = session_open(o)) return r;
    if (int r = session_read_all()) return r;
    // Static, to keep an image of all parameters and names off the stack.
    static MixerImage image;
    image_from_table(&image);
    if (!file_write_atomic(path, dump_to_json(image), &err)) {
        fprintf(stderr, "bad file: %s\n", term_escape(err).c_str());
        return CLI_BAD_FILE;
    }
    return CLI_OK;
}

// Words a restore leaves alone: everything that is not part of the mix.
bool restore_skips(ParamId id) { return !param_is_mix_word(id); }

int cmd_restore(const CliOptions& o) {
    const char* path = o.args[0].c_str();
    std::string text, err;
    static MixerImage image;
    // The file is read and parsed before the session opens, so a bad one ends the command without
    // contacting the mixer.
    if (!file_read_all(path, &text, &err, kMaxFileBytes) || !dump_from_json(text.c_str(), &image, &err)) {
        fprintf(stderr, "bad file: %s: %s\n", term_escape(o.args[0]).c_str(), term_escape(err).c_str());
        return CLI_BAD_FILE;
    }
    if (int r = session_open(o)) return r;
    // The complete present state is needed, as the loops below collect only what differs from it.
    if (int r = session_read_all()) return r;
    std::vector<ParamId> ids;
    std::vector<uint16_t> values;
    for (int i = 0; i < PARAM_COUNT; ++i) {
        ParamId id = static_cast<ParamId>(i);
        if (restore_skips(id) || param_get(id) == image.values[id]) continue;
        ids.push_back(id);
        values.push_back(image.values[id]);
    }
    std::vector<int> slots, scenes;
    std::vector<std::string> names, scene_names;
    for (int s = 0; s < NAME_SLOT_COUNT; ++s) {
        if (strcmp(name_get(s), image.names[s]) == 0) continue;
        slots.push_back(s);
        names.push_back(image.names[s]);
    }
    for (int n = 1; n <= SCENE_COUNT; ++n) {
        if (strcmp(scene_name_get(n), image.scene_names[n - 1]) == 0) continue;
        scenes.push_back(n);
        scene_names.push_back(image.scene_names[n - 1]);
    }
    // Values go first, and names follow only if they succeeded. An empty list skips its call, so
    // restoring an identical state writes nothing.
    int r = ids.empty() ? CLI_OK : session_write(ids, values, false);
    if (r == CLI_OK && (!slots.empty() || !scenes.empty()))
        r = session_write_names(slots, names, scenes, scene_names);
    // Counts the differences that were sent, not the contents of the file.
    if (r == CLI_OK)
        fprintf(stderr, "restored %zu values, %zu names, %zu scene names\n", ids.size(), slots.size(),
                scenes.size());
    return r;
}

}  // namespace

namespace {
// Null until cli_set_serve is called; serve then answers "not available" with CLI_USAGE.
CliServe g_serve = nullptr;
}  // namespace

void cli_set_serve(CliServe serve) { g_serve = serve; }

int cli_main(int argc, char** argv) {
    // Looked for before cli_parse, so both work without a command or beside arguments that would
    // be refused. The first of the two wins.
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--help")) return fputs(cli_usage(), stdout), CLI_OK;
        if (!strcmp(argv[i], "--version")) return printf("quvar32 %s\n", cli_version()), CLI_OK;
    }
    CliOptions o;
    std::string err;
    if (cli_parse(argc, argv, &o, &err) != CLI_OK) return usage_error(err);
    param_desc_init();
    strips_init();
    if (int r = load_id_names(o)) return r;
    // Remains the result if a command passes cli_parse but has no branch below.
    int r = CLI_USAGE;
    if (o.command == "names") r = cmd_names(o);
    else if (o.command == "get") r = cmd_get(o);
    else if (o.command == "set") r = cmd_set(o);
    else if (o.command == "watch") r = cmd_watch(o);
    else if (o.command == "dump") r = cmd_dump(o);
    else if (o.command == "restore") r = cmd_restore(o);
    else if (o.command == "export-scene") r = cli_export_scene(o);
    else if (o.command == "import-scene") r = cli_import_scene(o);
    else if (o.command == "diff-scene") r = cli_diff_scene(o);
    else if (o.command == "serve") r = g_serve ? g_serve(o) : (fputs("serve: not available\n", stderr), CLI_USAGE);
    else if (o.command == "show-pull") r = cli_show_pull(o);
    else if (o.command == "show-push") r = cli_show_push(o);
    else if (o.command == "show-diff") r = cli_show_diff(o);
    // Each command passes here, even names or one that failed before opening a session, so
    // session_close must accept being called without one.
    session_close();
    return r;
}
