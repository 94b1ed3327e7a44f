/*
 * Turns a mixer image into JSON text and back, and moves whole files between disk and memory.
 * Writer and reader take the format name, version and device texts from the same constants and
 * helper, so the reader accepts what the writer marks. The reader checks those marks before it
 * touches the image, then fills scene names, names and values in that order and stops at the first
 * fault with one reason. The file functions know nothing of the format; a caller joins them with
 * the JSON pair.
 */
#include "cli/dump_file.h"

#include <cjson/cJSON.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "core/utf8_cut.h"
#include "protocol/datacenter.h"
#include "scenes/scene_file.h"

namespace {

constexpr const char* kFormat = "quvar32-dump";
constexpr int kVersion = 1;

// Both buffers must hold 8 bytes: "0x", four digits and the terminator take 7.
void device_texts(char* code, char* type) {
    snprintf(code, 8, "0x%04X", DEVICE_CODE);
    snprintf(type, 8, "0x%02X", DEVICE_TYPE);
}

// The result is false in every case, so a caller can report and return in one statement. fmt must
// hold exactly one %s; with an index it receives the element, such as names[3], otherwise the bare
// member name.
bool fail(std::string* error, const char* fmt, const char* what, int index = -1) {
    char buf[160];
    if (index >= 0) {
        char name[64];
        snprintf(name, sizeof name, "%s[%d]", what, index);
        snprintf(buf, sizeof buf, fmt, name);
    } else {
        snprintf(buf, sizeof buf, fmt, what);
    }
    if (error) *error = buf;
    return false;
}

// Elements are copied as they pass, so a fault at element 5 leaves 0 to 4 already overwritten in
// out.
bool read_names(const cJSON* root, const char* member, char (*out)[NAME_BYTES], int count,
                std::string* error) {
    const cJSON* a = cJSON_GetObjectItemCaseSensitive(root, member);
    if (!cJSON_IsArray(a) || cJSON_GetArraySize(a) != count) {
        // The doubled percent sign survives this first formatting: a count of 16 gives "'%s' must
        // be an array of 16 texts", and fail() then puts the member name in.
        char fmt[80];
        snprintf(fmt, sizeof fmt, "'%%s' must be an array of %d texts", count);
        return fail(error, fmt, member);
    }
    int i = 0;
    for (const cJSON* e = a->child; e; e = e->next, ++i) {
        if (!cJSON_IsString(e)) return fail(error, "%s is not a text", member, i);
        size_t n = strlen(e->valuestring);
        // Counted in bytes, not characters, as the last byte of a slot is kept for the terminator;
        // a two-byte UTF-8 letter uses up two.
        if (n >= NAME_BYTES) return fail(error, "%s is longer than 31 bytes", member, i);
        if (!name_text_ok(e->valuestring, n))
            return fail(error, "%s holds a control character (line break, tab, escape) or is not UTF-8", member, i);
        memcpy(out[i], e->valuestring, n + 1);
    }
    return true;
}

// A missing member or one that is not a text counts as a mismatch, since cJSON_IsString is false
// for null too.
bool text_member(const cJSON* root, const char* member, const char* want) {
    const cJSON* m = cJSON_GetObjectItemCaseSensitive(root, member);
    return cJSON_IsString(m) && strcmp(m->valuestring, want) == 0;
}

}  // namespace

std::string dump_to_json(const MixerImage& image) {
    char code[8], type[8];
    device_texts(code, type);
    cJSON* root = cJSON_CreateObject();
    cJSON_AddStringToObject(root, "format", kFormat);
    cJSON_AddNumberToObject(root, "version", kVersion);
    cJSON_AddStringToObject(root, "code", code);
    cJSON_AddStringToObject(root, "type", type);
    cJSON_AddItemToObject(root, "scene_names", scene_names_json(image.scene_names, SCENE_COUNT));
    cJSON_AddItemToObject(root, "names", scene_names_json(image.names, NAME_SLOT_COUNT));
    cJSON* values = cJSON_CreateArray();
    // The position in the array is the ParamId; no ids are written, so the order must stay as it
    // is.
    for (int id = 0; id < PARAM_COUNT; ++id) cJSON_AddItemToArray(values, cJSON_CreateNumber(image.values[id]));
    cJSON_AddItemToObject(root, "values", values);
    char* text = cJSON_Print(root);
    std::string out = text ? text : "";
    out += "\n";
    cJSON_free(text);
    cJSON_Delete(root);
    return out;
}

bool dump_from_json(const char* text, MixerImage* out, std::string* error) {
    cJSON* root = cJSON_Parse(text ? text : "");
    if (!root) return fail(error, "%s", "not JSON");
    bool ok = false;
    char code[8], type[8];
    device_texts(code, type);
    // Runs once; each break leads to the single cJSON_Delete below, with ok still false unless the
    // values were reached and passed.
    do {
        if (!cJSON_IsObject(root)) { fail(error, "%s", "not a JSON object"); break; }
        if (!text_member(root, "format", kFormat)) { fail(error, "%s", "not a quvar32 dump ('format')"); break; }
        const cJSON* v = cJSON_GetObjectItemCaseSensitive(root, "version");
        if (!cJSON_IsNumber(v) || v->valuedouble != kVersion) { fail(error, "%s", "unknown 'version'"); break; }
        if (!text_member(root, "code", code) || !text_member(root, "type", type)) {
            fail(error, "%s", "dump of another device model ('code', 'type')");
            break;
        }
        if (!read_names(root, "scene_names", out->scene_names, SCENE_COUNT, error)) break;
        if (!read_names(root, "names", out->names, NAME_SLOT_COUNT, error)) break;
        const cJSON* values = cJSON_GetObjectItemCaseSensitive(root, "values");
        // The exact count also keeps id within out->values in the loop below.
        if (!cJSON_IsArray(values) || cJSON_GetArraySize(values) != PARAM_COUNT) {
            fail(error, "%s", "'values' must be an array of 5742 numbers");
            break;
        }
        int id = 0;
        bool values_ok = true;
        for (const cJSON* e = values->child; e; e = e->next, ++id) {
            double d = e->valuedouble;
            // Checked before the cast, because converting a double outside the range of uint16_t
            // is undefined. 65535 passes; 65536, -1 and 12.5 are refused.
            if (!cJSON_IsNumber(e) || d < 0 || d > 65535 || std::floor(d) != d) {
                values_ok = fail(error, "%s is not a whole number 0..65535", "values", id);
                break;
            }
            out->values[id] = static_cast<uint16_t>(d);
        }
        ok = values_ok;
    } while (false);
    cJSON_Delete(root);
    return ok;
}

bool file_read_all(const char* path, std::string* text, std::string* error, size_t max_bytes) {
    FILE* f = fopen(path, "rb");
    if (!f) {
        if (error) *error = std::string("cannot open '") + path + "': " + strerror(errno);
        return false;
    }
    text->clear();
    char buf[65536];
    size_t n;
    bool ok = true;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
        // Tested before appending, so the text never grows past the limit: with max_bytes 100000,
        // a first block of 65536 is kept and a second of 40000 is refused.
        if (text->size() + n > max_bytes) {
            if (error) *error = std::string("'") + path + "' is too large";
            ok = false;
            break;
        }
        text->append(buf, n);
    }
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
    if (ok && ferror(f)) {
        if (error) *error = std::string("cannot read '") + path + "'";
        ok = false;
    }
    fclose(f);
    return ok;
}

bool file_write_atomic(const char* path, const std::string& bytes, std::string* error) {
    std::string tmp = std::string(path) + ".part";
    FILE* f = fopen(tmp.c_str(), "wb");
    if (!f) {
        if (error) *error = std::string("cannot write '") + path + "': " + strerror(errno);
        return false;
    }
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The call stands before "&& ok" so that it runs even after a failed write; in the next line
    // the same order makes sure the file is closed. Buffered bytes may fail only here, so the
    // rename waits for both results.
    ok = fflush(f) == 0 && ok;
    ok = fclose(f) == 0 && ok;
    if (ok && rename(tmp.c_str(), path) != 0) ok = false;
    if (!ok) {
        // The reason is put together before unlink, which may change errno itself.
        if (error) *error = std::string("cannot write '") + path + "': " + strerror(errno);
        unlink(tmp.c_str());
    }
    return ok;
}
