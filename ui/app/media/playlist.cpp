/*
 * Keeps the disk's folders and files in memory and moves them to and from a JSON file. Files found
 * one at a time enter through playlist_collect, while playlist_parse rebuilds the same structure
 * from text; both use playlist_add_folder and playlist_add_file, so names are cleaned and cut
 * alike. playlist_save writes the text of playlist_to_json, and playlist_load hands the file's
 * text to playlist_parse. The reference playlist_add_folder returns points into the folder vector,
 * so it must not be used after another folder is added.
 */
#include "media/playlist.h"

#include <cjson/cJSON.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/clock.h"
#include "core/log.h"
#include "media/media_status.h"
#include "media/media_text.h"

namespace {

// Valid UTF-8 of at most max bytes.
void set_name(char* dst, size_t max, const char* src) {
    char clean[512];
    // Cleaning comes before cutting because media_copy_cut finds character boundaries only in
    // valid UTF-8. dst must hold max + 1 bytes.
    media_utf8_clean(reinterpret_cast<const uint8_t*>(src), static_cast<int>(strnlen(src, 511)), clean,
                     sizeof clean);
    media_copy_cut(dst, max, clean);
}

// "c" of a file: an unsigned decimal that fits 32 bits.
bool parse_id(const char* s, uint32_t* out) {
    // Null is accepted so that the result of string_member can be passed in unchecked.
    if (!s || !*s) return false;
    uint64_t v = 0;
    for (const char* p = s; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + static_cast<uint64_t>(*p - '0');
        // Testing after each digit keeps v far from 64-bit overflow, however long the text:
        // 4294967295 passes and 4294967296 is refused.
        if (v > 0xFFFFFFFFull) return false;
    }
    *out = static_cast<uint32_t>(v);
    return true;
}

// The text belongs to the JSON tree and is gone after cJSON_Delete, so callers copy it.
const char* string_member(const cJSON* obj, const char* name) {
    const cJSON* m = cJSON_GetObjectItemCaseSensitive(obj, name);
    return cJSON_IsString(m) ? m->valuestring : nullptr;
}

}  // namespace

PlaylistFolder& playlist_add_folder(Playlist& list, const char* name) {
    list.folders.emplace_back();
    PlaylistFolder& f = list.folders.back();
    set_name(f.name, PLAYLIST_FOLDER_NAME_MAX, name ? name : "");
    return f;
}

void playlist_add_file(PlaylistFolder& folder, uint32_t id, const char* name) {
    PlaylistFile file{};
    file.id = id;
    set_name(file.name, PLAYLIST_FILE_NAME_MAX, name ? name : "");
    folder.files.push_back(file);
}

void playlist_collect(Playlist& list, const char* folder_name, uint32_t id, const char* name, bool first,
                      const char* parent_name) {
    // An empty list opens a folder even when first is false; otherwise back() below would have
    // nothing to refer to.
    if (first || list.folders.empty()) {
        PlaylistFolder& f = playlist_add_folder(list, folder_name);
        if (parent_name) set_name(f.parent, PLAYLIST_FOLDER_NAME_MAX, parent_name);
    }
    playlist_add_file(list.folders.back(), id, name);
}

// Two folders named "Disc 1" under "A" and "B" show as "A/Disc 1" and "B/Disc 1". An index out of
// range gives an empty string.
std::string playlist_folder_label(const Playlist& list, size_t index) {
    if (index >= list.folders.size()) return std::string();
    const PlaylistFolder& f = list.folders[index];
    if (f.parent[0] == '\0') return f.name;
    for (size_t i = 0; i < list.folders.size(); ++i) {
        if (i != index && strcmp(list.folders[i].name, f.name) == 0) return std::string(f.parent) + "/" + f.name;
    }
    return f.name;
}

int playlist_file_count(const Playlist& list) {
    int n = 0;
    for (const auto& f : list.folders) n += static_cast<int>(f.files.size());
    return n;
}

std::string playlist_to_json(const Playlist& list) {
    cJSON* root = cJSON_CreateObject();
    cJSON* folders = cJSON_AddArrayToObject(root, "folders");
    for (const auto& f : list.folders) {
        cJSON* fo = cJSON_CreateObject();
        // playlist_parse demands this member as a string but ignores its value.
        cJSON_AddStringToObject(fo, "c", "0");
        cJSON_AddStringToObject(fo, "n", f.name);
        if (f.parent[0]) cJSON_AddStringToObject(fo, "p", f.parent);
        cJSON* files = cJSON_AddArrayToObject(fo, "files");
        for (const auto& file : f.files) {
            cJSON* fi = cJSON_CreateObject();
            char id[16];
            // Ids are stored as decimal strings, the form parse_id reads back.
            snprintf(id, sizeof id, "%u", file.id);
            cJSON_AddStringToObject(fi, "c", id);
            cJSON_AddStringToObject(fi, "n", file.name);
            cJSON_AddItemToArray(files, fi);
        }
        cJSON_AddItemToArray(folders, fo);
    }
    char* text = cJSON_PrintUnformatted(root);
    // Printing returns null when it runs out of memory; the result is then an empty string.
    std::string out = text ? text : "";
    cJSON_free(text);
    cJSON_Delete(root);
    return out;
}

int playlist_parse(Playlist& list, const char* text, size_t n) {
    // Emptied before parsing, so broken text leaves an empty list rather than the old one.
    list.folders.clear();
    cJSON* root = cJSON_ParseWithLength(text, n);
    if (!root) return 0;
    const cJSON* folders = cJSON_GetObjectItemCaseSensitive(root, "folders");
    if (cJSON_IsArray(folders)) {
        const cJSON* fo;
        cJSON_ArrayForEach(fo, folders) {
            const char* name = string_member(fo, "n");
            const cJSON* files = cJSON_GetObjectItemCaseSensitive(fo, "files");
            // A folder without "c", "n" or a files array is skipped with all its files, whereas a
            // bad file entry below is skipped alone.
            if (!string_member(fo, "c") || !name || !cJSON_IsArray(files)) continue;
            PlaylistFolder& folder = playlist_add_folder(list, name);
            if (const char* parent = string_member(fo, "p")) set_name(folder.parent, PLAYLIST_FOLDER_NAME_MAX, parent);
            const cJSON* fi;
            cJSON_ArrayForEach(fi, files) {
                const char* fname = string_member(fi, "n");
                uint32_t id = 0;
                if (!fname || !parse_id(string_member(fi, "c"), &id)) continue;
                playlist_add_file(folder, id, fname);
            }
        }
    }
    cJSON_Delete(root);
    return playlist_file_count(list);
}

int playlist_save(const Playlist& list, const char* path) {
    log_line("saving play list...");
    std::string text = playlist_to_json(list);
    std::string tmp = std::string(path) + ".tmp";
    FILE* f = fopen(tmp.c_str(), "wb");
    bool ok = f != nullptr;
    if (ok) {
        ok = fwrite(text.data(), 1, text.size(), f) == text.size();
        ok = fflush(f) == 0 && ok;
        // The data is forced to disk before the rename, so that the final name does not come to
        // stand for unwritten content.
        ok = fsync(fileno(f)) == 0 && ok;
        // The call stands before "&& ok" so that the file is closed even after an earlier step
        // failed.
        ok = fclose(f) == 0 && ok;
    }
    if (ok) ok = rename(tmp.c_str(), path) == 0;
    if (!ok) {
        // Saved first, since unlink may overwrite errno.
        int err = errno;
        if (f) unlink(tmp.c_str());
        media_log(1, "[ERROR] save play list fail: %s\n", strerror(err));
        return -1;
    }
    log_line("save play list finish!");
    return 0;
}

int playlist_load(Playlist& list, const char* path) {
    list.folders.clear();
    FILE* f = fopen(path, "rb");
    // A file that cannot be opened is not logged; it simply yields an empty list.
    if (!f) return 0;
    uint32_t start = clock_ms();
    // Stays -1 when seeking fails, so a failure and an empty file both skip the parsing.
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    rewind(f);
    log_printf("play list file size: %d\n", static_cast<int>(size));
    int count = 0;
    if (size >= 1) {
        std::string text(static_cast<size_t>(size), '\0');
        size_t got = fread(text.data(), 1, text.size(), f);
        log_line("parsing play list file...");
        // Passes the bytes actually read, so a short read does not feed the zero filling to the
        // parser.
        count = playlist_parse(list, text.data(), got);
        log_printf("parse play list file finished!  elapsed time: %ums\n", clock_ms() - start);
    }
    fclose(f);
    return count;
}

namespace {
std::string g_playlist_path = PLAYLIST_FILE;
}

// The pointer is good only until the next playlist_set_path.
const char* playlist_path() { return g_playlist_path.c_str(); }
void playlist_set_path(const char* path) { g_playlist_path = path ? path : PLAYLIST_FILE; }
