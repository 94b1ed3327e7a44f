/*
 * Turns a Show into JSON text and back, and reads and writes that text as a file. Writing cleans
 * the names and seals the scenes first, then builds the tree and adds a checksum over the final
 * content, so the text and the checksum describe the same data. Reading is strict: parse_root
 * checks format, version and device, then every count, range and name, and last the checksum. It
 * fills a fresh Show, which reaches the caller only when everything passed.
 */
#include "show/show_file.h"

#include "core/atomic_file.h"

#include <cjson/cJSON.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/crc16.h"
#include "core/utf8_cut.h"
#include "scenes/scene_file.h"

namespace {

// The root owns each node attached to it, so this one deleter frees the whole tree on any early
// return.
struct JsonFree {
    void operator()(cJSON* j) const { cJSON_Delete(j); }
};
using Json = std::unique_ptr<cJSON, JsonFree>;

uint16_t crc16_of_text(const char* s) { return crc16_modbus(reinterpret_cast<const uint8_t*>(s), strlen(s)); }

// Both buffers must hold 8 bytes. The hex digits are upper case and zero-padded, and the reader
// compares the text exactly, so another spelling of the same number is refused.
void device_texts(char* code, char* type) {
    snprintf(code, 8, "0x%04X", DEVICE_CODE);
    snprintf(type, 8, "0x%02X", DEVICE_TYPE);
}

// CRC-32, reflected polynomial 0xEDB88320, as zip and PNG use it.
struct Crc32 {
    uint32_t table[256];
    Crc32() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            // Eight steps, one for each bit of the index; a 1 shifted out mixes in the polynomial.
            // Index 128 is shifted down to 1 in seven steps, and the eighth makes it 0xEDB88320.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
    }
};

// A checksum fed piece by piece: the register starts with all bits set and is inverted at the end,
// and several calls give the same result as one call over the joined bytes.
struct CrcRun {
    uint32_t c = 0xFFFFFFFFu;
    void bytes(const void* p, size_t n) {
        // The table is built once, at the first use, and shared by all runs.
        static const Crc32 t;
        const uint8_t* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) c = t.table[(c ^ b[i]) & 0xFF] ^ (c >> 8);
    }
    void words(const uint16_t* w, int n) {
        for (int i = 0; i < n; ++i) {
            // The low byte goes first whatever the machine's byte order, so 0x1234 is counted as
            // 34 12 and files can move between machines.
            uint8_t le[2] = {static_cast<uint8_t>(w[i]), static_cast<uint8_t>(w[i] >> 8)};
            bytes(le, 2);
        }
    }
    // The text up to its zero, zero-filled to cap bytes: bytes after the
    // zero never count.
    void text(const char* s, size_t cap) {
        // The buffer sets the upper bound for cap. With a cap of 8, "AB" counts as its two letters
        // and six zeros.
        char buf[SHOW_NAME_BYTES] = {};
        size_t n = strnlen(s, cap);
        // A text without a zero inside cap loses its last byte, as a stored name needs room for
        // its end.
        if (n >= cap) n = cap - 1;
        memcpy(buf, s, n);
        bytes(buf, cap);
    }
    uint32_t done() const { return c ^ 0xFFFFFFFFu; }
};

// Error text "where: what" into *error; returns the result for chaining.
ShowReadResult refuse(std::string* error, ShowReadResult r, const std::string& text) {
    // Callers may pass no error string; the result code alone then tells the reason.
    if (error) *error = text;
    return r;
}

// A name exactly as it must be kept: a text, shorter than cap, printable UTF-8.
bool name_ok(const cJSON* e, size_t cap, const std::string& where, std::string* error) {
    if (!cJSON_IsString(e) || !e->valuestring) return refuse(error, SHOW_BAD_CONTENT, where + " is not a text"), false;
    size_t n = strlen(e->valuestring);
    // A length equal to cap is refused as well, since the terminating zero needs the last byte.
    if (n >= cap) {
        refuse(error, SHOW_BAD_CONTENT, where + " is longer than " + std::to_string(cap - 1) + " bytes");
        return false;
    }
    if (!name_text_ok(e->valuestring, n)) {
        refuse(error, SHOW_BAD_CONTENT, where + " holds a control character or is not valid UTF-8");
        return false;
    }
    return true;
}

bool names_read(const cJSON* obj, const char* member, char (*out)[NAME_BYTES], int count, const std::string& where,
                std::string* error) {
    const cJSON* a = cJSON_GetObjectItemCaseSensitive(obj, member);
    // The exact count is checked before the loop, which keeps i inside the caller's array.
    if (!cJSON_IsArray(a) || cJSON_GetArraySize(a) != count) {
        refuse(error, SHOW_BAD_CONTENT,
               where + "'" + member + "' must be an array of " + std::to_string(count) + " texts");
        return false;
    }
    int i = 0;
    for (const cJSON* e = a->child; e; e = e->next, ++i) {
        if (!name_ok(e, NAME_BYTES, where + member + "[" + std::to_string(i) + "]", error)) return false;
        // The whole slot is zeroed first, so the text is terminated and no older bytes remain
        // behind it.
        memset(out[i], 0, NAME_BYTES);
        memcpy(out[i], e->valuestring, strlen(e->valuestring));
    }
    return true;
}

bool mix_read(const cJSON* root, ShowMix* mix, std::string* error) {
    const cJSON* m = cJSON_GetObjectItemCaseSensitive(root, "mix");
    if (!cJSON_IsObject(m)) return refuse(error, SHOW_BAD_CONTENT, "'mix' is missing"), false;
    if (!names_read(m, "names", mix->names, NAME_SLOT_COUNT, "mix: ", error)) return false;
    if (!names_read(m, "scene_names", mix->scene_names, SCENE_COUNT, "mix: ", error)) return false;
    const cJSON* values = cJSON_GetObjectItemCaseSensitive(m, "values");
    if (!cJSON_IsArray(values) || cJSON_GetArraySize(values) != PARAM_COUNT) {
        refuse(error, SHOW_BAD_CONTENT,
               "mix: 'values' must be an array of " + std::to_string(PARAM_COUNT) + " numbers");
        return false;
    }
    int id = 0;
    for (const cJSON* e = values->child; e; e = e->next, ++id) {
        // Anything but a number becomes -1 and fails the range test. That test is written as a
        // negation so that a NaN fails too; 12.5 fails because its floor is 12.
        double d = cJSON_IsNumber(e) ? e->valuedouble : -1;
        if (!(d >= 0 && d <= 65535) || std::floor(d) != d) {
            refuse(error, SHOW_BAD_CONTENT,
                   "mix: values[" + std::to_string(id) + "] is not a whole number 0..65535");
            return false;
        }
        mix->values[id] = static_cast<uint16_t>(d);
    }
    return true;
}

// One scene object in the scene file's layout, stricter than the scene
// file's import: every member present, exactly 60 names, the records in
// their one canonical form.
bool scene_read(const cJSON* s, int n, SceneBuffer* b, std::string* error) {
    // Goes into each message, so that a refusal names the scene.
    const std::string where = "scene " + std::to_string(n) + ": ";
    if (!cJSON_IsObject(s)) return refuse(error, SHOW_BAD_CONTENT, where + "not an object"), false;
    const cJSON* num = cJSON_GetObjectItemCaseSensitive(s, "num");
    // The number has to match the position in the array, so scenes cannot be swapped or left out.
    if (!cJSON_IsNumber(num) || num->valuedouble != n)
        return refuse(error, SHOW_BAD_CONTENT, where + "'num' must be " + std::to_string(n)), false;
    const cJSON* name = cJSON_GetObjectItemCaseSensitive(s, "name");
    if (!name_ok(name, NAME_BYTES, where + "'name'", error)) return false;
    memset(b->scene_name, 0, NAME_BYTES);
    memcpy(b->scene_name, name->valuestring, strlen(name->valuestring));
    if (!names_read(s, "text", b->names, NAME_SLOT_COUNT, where, error)) return false;
    const cJSON* data = cJSON_GetObjectItemCaseSensitive(s, "data");
    const cJSON* magic = cJSON_GetObjectItemCaseSensitive(s, "magic");
    // The length is tested first, so the checksum and the record parser work on a text of the one
    // permitted size.
    if (!cJSON_IsString(data) || !data->valuestring || strlen(data->valuestring) != size_t(SCENE_DATA_CHARS))
        return refuse(error, SHOW_BAD_CONTENT, where + "'data' must be " + std::to_string(SCENE_DATA_CHARS) +
                                                   " characters"), false;
    const char* d = data->valuestring;
    uint16_t crc = crc16_of_text(d);
    // The magic covers the characters of the data text, not the values they stand for.
    if (!cJSON_IsNumber(magic) || magic->valuedouble != crc)
        return refuse(error, SHOW_BAD_CONTENT, where + "'data' does not match its 'magic'"), false;
    // Parsing alone might accept several spellings of a record. Writing the parsed records out
    // again and comparing admits only the spelling this program produces.
    if (!scene_records_parse(d, b) || scene_records_text(*b) != d)
        return refuse(error, SHOW_BAD_CONTENT, where + "'data' is not 5742 records in order"), false;
    // The scene also carries a checksum among its own values, and this must fit the values just
    // read.
    if (b->data[SCENE_CRC_ID] != scene_data_crc(*b))
        return refuse(error, SHOW_BAD_CONTENT, where + "value 5741 is not the checksum of the values"), false;
    return true;
}

// A missing member, one of another type and a different text all give false.
bool text_member(const cJSON* root, const char* member, const char* want) {
    const cJSON* m = cJSON_GetObjectItemCaseSensitive(root, member);
    return cJSON_IsString(m) && m->valuestring && strcmp(m->valuestring, want) == 0;
}

ShowReadResult parse_root(const cJSON* root, Show* show, std::string* error) {
    if (!cJSON_IsObject(root)) return refuse(error, SHOW_NOT_JSON, "not a JSON object");
    // Format, version and device come before the content, so a foreign or newer file is refused
    // for that reason and not for some member that looks wrong.
    if (!text_member(root, "format", SHOW_FORMAT))
        return refuse(error, SHOW_NOT_A_SHOW, "not a quvar32 show file ('format')");
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(root, "version");
    if (!cJSON_IsNumber(v) || v->valuedouble < 1 || std::floor(v->valuedouble) != v->valuedouble)
        return refuse(error, SHOW_BAD_CONTENT, "'version' must be a whole number from 1");
    // A newer version stops here, before its content is judged by the rules of this one.
    if (v->valuedouble > SHOW_VERSION) {
        char text[80];
        // Printed as a floating number because it may be too large for an int; the conversion
        // below happens only once the upper limit is known to hold.
        snprintf(text, sizeof text, "made by a newer quvar32 (show format version %.0f)", v->valuedouble);
        return refuse(error, SHOW_NEWER_VERSION, text);
    }
    const int version = static_cast<int>(v->valuedouble);
    char code[8], type[8];
    device_texts(code, type);
    if (!text_member(root, "code", code) || !text_member(root, "type", type))
        return refuse(error, SHOW_WRONG_DEVICE, "made for another mixer model ('code', 'type')");
    // Version 1 files carry no name. It then stays empty and enters the checksum as zeros.
    if (version >= 2) {
        const cJSON* name = cJSON_GetObjectItemCaseSensitive(root, "name");
        if (!name_ok(name, SHOW_NAME_BYTES, "'name'", error)) return SHOW_BAD_CONTENT;
        // No terminator is copied; the Show must arrive zeroed, as show_new makes it.
        memcpy(show->name, name->valuestring, strlen(name->valuestring));
    }
    if (!mix_read(root, &show->mix, error)) return SHOW_BAD_CONTENT;
    const cJSON* scenes = cJSON_GetObjectItemCaseSensitive(root, "scenes");
    if (!cJSON_IsArray(scenes) || cJSON_GetArraySize(scenes) != SCENE_COUNT)
        return refuse(error, SHOW_BAD_CONTENT,
                      "'scenes' must be an array of " + std::to_string(SCENE_COUNT) + " scenes");
    int n = 1;
    for (const cJSON* s = scenes->child; s; s = s->next, ++n) {
        // The helpers have already put their reason into *error, so only the code is returned.
        if (!scene_read(s, n, &show->scenes[n - 1], error)) return SHOW_BAD_CONTENT;
        // The mixer keeps one name per scene memory: both places must agree.
        if (strcmp(show->scenes[n - 1].scene_name, show->mix.scene_names[n - 1]) != 0)
            return refuse(error, SHOW_BAD_CONTENT, "scene " + std::to_string(n) +
                                                       ": 'name' differs from the mix's scene_names[" +
                                                       std::to_string(n - 1) + "]");
    }
    const cJSON* sum = cJSON_GetObjectItemCaseSensitive(root, "checksum");
    uint32_t want = 0;
    // The checksum is a hex text of up to 32 bits; a text that does not parse gets the same
    // message as a missing one.
    if (!cJSON_IsString(sum) || !scene_hex_parse(sum->valuestring, 0xFFFFFFFFu, &want))
        return refuse(error, SHOW_BAD_CONTENT, "'checksum' is missing");
    // Computed over the parsed content, not the file's characters, so different spacing in the
    // JSON does not matter. It has to come last, when all fields are filled.
    if (want != show_checksum(*show))
        return refuse(error, SHOW_BAD_CHECKSUM, "the content does not match its 'checksum': the file is damaged");
    return SHOW_OK;
}

bool write_fail(std::string* error, const char* path, const char* what) {
    // The reason comes from errno, so call this directly after the failed operation.
    if (error) *error = std::string("cannot ") + what + " '" + path + "': " + strerror(errno);
    return false;
}

}  // namespace

std::unique_ptr<Show> show_new() {
    auto s = std::make_unique<Show>();
    // Clears every byte, padding included. Show is zeroed and copied as raw memory, so it must not
    // get members that own memory, such as a std::string.
    memset(static_cast<void*>(s.get()), 0, sizeof *s);
    return s;
}

// The order of the fields is part of the file format: changing it, or a text's padded length,
// would make existing files fail their check. Names count only up to their zero.
uint32_t show_checksum(const Show& show) {
    CrcRun c;
    c.text(show.name, SHOW_NAME_BYTES);
    c.words(show.mix.values, PARAM_COUNT);
    for (const auto& n : show.mix.names) c.text(n, NAME_BYTES);
    for (const auto& n : show.mix.scene_names) c.text(n, NAME_BYTES);
    for (const SceneBuffer& s : show.scenes) {
        c.words(s.data, PARAM_COUNT);
        for (const auto& n : s.names) c.text(n, NAME_BYTES);
        c.text(s.scene_name, NAME_BYTES);
    }
    return c.done();
}

// Changes its argument: names are cleaned and scenes sealed in place. Callers that still need the
// original pass a copy.
std::string show_to_json(Show& show) {
    char code[8], type[8];
    device_texts(code, type);
    // Names are cleaned on the way out, as the checksum must see what the file holds.
    char clean[SHOW_NAME_BYTES];
    name_copy(clean, sizeof clean, show.name, SHOW_NAME_BYTES);
    // The old text is wiped before the cleaned one is copied back, so a shorter name leaves no
    // remains.
    memset(show.name, 0, sizeof show.name);
    memcpy(show.name, clean, strlen(clean));
    auto clean_name = [](char* n) {
        char c[NAME_BYTES];
        name_copy(c, sizeof c, n, NAME_BYTES);
        memset(n, 0, NAME_BYTES);
        memcpy(n, c, strlen(c));
    };
    for (auto& n : show.mix.names) clean_name(n);
    for (auto& n : show.mix.scene_names) clean_name(n);
    for (SceneBuffer& s : show.scenes) {
        for (auto& n : s.names) clean_name(n);
        clean_name(s.scene_name);
        // Sealing follows the cleaning, when the scene has its final names. The reader refuses a
        // scene whose stored checksum does not fit.
        scene_buffer_seal(s);
    }

    Json root(cJSON_CreateObject());
    cJSON* r = root.get();
    cJSON_AddStringToObject(r, "format", SHOW_FORMAT);
    cJSON_AddNumberToObject(r, "version", SHOW_VERSION);
    cJSON_AddStringToObject(r, "code", code);
    cJSON_AddStringToObject(r, "type", type);
    cJSON_AddStringToObject(r, "name", show.name);
    cJSON* mix = cJSON_AddObjectToObject(r, "mix");
    // Adding hands the new array over to the tree, which frees it with the root.
    cJSON_AddItemToObject(mix, "names", scene_names_json(show.mix.names, NAME_SLOT_COUNT));
    cJSON_AddItemToObject(mix, "scene_names", scene_names_json(show.mix.scene_names, SCENE_COUNT));
    cJSON* values = cJSON_CreateArray();
    for (int id = 0; id < PARAM_COUNT; ++id) cJSON_AddItemToArray(values, cJSON_CreateNumber(show.mix.values[id]));
    cJSON_AddItemToObject(mix, "values", values);
    cJSON* scenes = cJSON_AddArrayToObject(r, "scenes");
    for (int n = 1; n <= SCENE_COUNT; ++n) {
        const SceneBuffer& b = show.scenes[n - 1];
        cJSON* one = cJSON_CreateObject();
        // The scene joins the tree while still empty, so the root owns it from here on; its
        // members are added afterwards.
        cJSON_AddItemToArray(scenes, one);
        cJSON_AddNumberToObject(one, "num", n);
        cJSON_AddStringToObject(one, "name", b.scene_name);
        cJSON_AddItemToObject(one, "text", scene_names_json(b.names, NAME_SLOT_COUNT));
        // The text is made once and used for both data and magic, so the two belong together.
        std::string data = scene_records_text(b);
        cJSON_AddStringToObject(one, "data", data.c_str());
        cJSON_AddNumberToObject(one, "magic", crc16_of_text(data.c_str()));
    }
    char sum[16];
    // Taken after cleaning and sealing, so it covers the same names and values that the tree
    // received.
    snprintf(sum, sizeof sum, "0x%08X", show_checksum(show));
    cJSON_AddStringToObject(r, "checksum", sum);
    char* printed = cJSON_Print(r);
    // An empty result means the text could not be made; show_write_file reports that as being out
    // of memory.
    if (!printed) return {};
    std::string out(printed);
    // The printed text belongs to cJSON's allocator and is returned to it once copied.
    cJSON_free(printed);
    out += "\n";
    return out;
}

ShowReadResult show_from_json(const char* text, size_t len, Show* out, std::string* error) {
    if (!text) return refuse(error, SHOW_NOT_JSON, "not JSON");
    const char* end = nullptr;
    // The last argument allows a text without a closing zero, so len alone bounds the parse; end
    // receives the place where the JSON value stopped.
    Json root(cJSON_ParseWithLengthOpts(text, len, &end, 0));
    // Anything after the object (other than white space) is damage too.
    while (root && end < text + len && (*end == ' ' || *end == '\n' || *end == '\r' || *end == '\t')) ++end;
    // The newline that show_to_json appends has been skipped by now. With "{} x" the position
    // stops at the x, short of the end, and the text is refused.
    if (!root || end != text + len) return refuse(error, SHOW_NOT_JSON, "not JSON (damaged or cut short)");
    auto show = show_new();
    ShowReadResult r = parse_root(root.get(), show.get(), error);
    // A refused text leaves *out as it was, even if half the content had already been parsed.
    if (r == SHOW_OK) memcpy(static_cast<void*>(out), show.get(), sizeof *out);
    return r;
}

ShowReadResult show_read_file(const char* path, Show* out, std::string* error) {
    // Only a regular file is read: a FIFO or a device would block or never
    // end (opened without waiting, then checked).
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return refuse(error, SHOW_NOT_JSON, std::string("cannot open '") + path + "': " + strerror(errno));
    struct stat st {};
    // The open descriptor is examined, not the path, so the file that is checked is the one that
    // is read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return refuse(error, SHOW_NOT_A_SHOW, std::string("'") + path + "' is not a regular file");
    }
    // From here the stream owns the descriptor and fclose closes both; only if fdopen fails must
    // it be closed by hand.
    FILE* f = fdopen(fd, "rb");
    if (!f) {
        close(fd);
        return refuse(error, SHOW_NOT_JSON, std::string("cannot read '") + path + "'");
    }
    std::string bytes;
    char buf[65536];
    size_t n;
    bool too_large = false;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
        // Tested before the block is added, so the text in memory never exceeds the limit; a file
        // of exactly the limit still passes.
        if (bytes.size() + n > SHOW_FILE_MAX_BYTES) {
            too_large = true;
            break;
        }
        bytes.append(buf, n);
    }
    // fread returns 0 both at the end and on an error, so the stream is asked which it was, before
    // it is closed.
    bool failed = ferror(f) != 0;
    fclose(f);
    if (too_large) return refuse(error, SHOW_NOT_A_SHOW, std::string("'") + path + "' is too large for a show file");
    if (failed) return refuse(error, SHOW_NOT_JSON, std::string("cannot read '") + path + "'");
    return show_from_json(bytes.data(), bytes.size(), out, error);
}

bool show_write_atomic(const char* path, const std::string& bytes, std::string* error) {
    if (!file_write_atomic(path, bytes.data(), bytes.size())) return write_fail(error, path, "write");
    return true;
}

bool show_write_file(const char* path, Show& show, std::string* error) {
    std::string text = show_to_json(show);
    // A show that could not be turned into text stops here, so the existing file is not replaced
    // by an empty one.
    if (text.empty()) {
        if (error) *error = "out of memory";
        return false;
    }
    return show_write_atomic(path, text, error);
}

std::string show_name_of_path(const std::string& path) {
    size_t slash = path.rfind('/');
    // Without a slash the whole path is the file name; a path that ends in a slash gives an empty
    // name.
    std::string b = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = b.rfind('.');
    // Only the last ending goes: "gig.v2.show" becomes "gig.v2". A leading dot is no ending, so
    // ".show" stays whole.
    if (dot != std::string::npos && dot > 0) b.resize(dot);
    return b;
}
