/*
 * Turns a scene buffer into the JSON text of a scene file and back, and refuses a text that does
 * not hold together. Writing lays the values out as hex records and adds one checksum over the
 * header texts and one over the records. Reading checks the header, then the checksum of the
 * record text, then the checksum kept among the values themselves. It works in a temporary buffer
 * that is copied to the caller only after the last check. Scrambling is a separate step on the
 * bytes: neither the writer nor the parser does it.
 */
#include "scenes/scene_file.h"

#include <cjson/cJSON.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/crc16.h"
#include "core/utf8_cut.h"

// Chosen once for this program; files are exchangeable only between programs
// that hold the same table.
const uint8_t kSceneScrambleTable[SCENE_SCRAMBLE_BYTES] = {
    0x70, 0x60, 0x56, 0xC1, 0x25, 0x62, 0x3F, 0xE4, 0xDF, 0xCA, 0x11, 0x2F, 0xC2, 0xE0, 0xBB, 0x52,
    0x49, 0x81, 0xFD, 0x3B, 0xAC, 0x42, 0x89, 0xC0, 0x3D, 0x19, 0x7A, 0x66, 0x1D, 0x17, 0xB4, 0x3A,
    0xC5, 0x2F, 0xF2, 0x2F, 0x3D, 0x76, 0xB9, 0xA3, 0xA3, 0x3A, 0xA5, 0x20, 0x12, 0xBF, 0xD0, 0x84,
    0xEE, 0xEB, 0x32, 0x10, 0xE9, 0xA4, 0x5A, 0xD3, 0xAE, 0x29, 0xD0, 0xFC, 0xF2, 0xD0, 0x24, 0x4E,
    0x96, 0x76, 0xA0, 0xB4, 0xAF, 0xA1, 0x1A, 0x55, 0x36, 0xDB, 0x68, 0x05, 0xF2, 0xD1, 0x72, 0x21,
    0x9B, 0x30, 0x75, 0x6A, 0xFE, 0xAD, 0x3D, 0x5C, 0x26, 0x98, 0x6A, 0x7D, 0xB7, 0x04, 0x68, 0x30,
    0x78, 0x80, 0x60, 0xCC, 0x7B, 0xF7, 0x6F, 0x91, 0x29, 0x39, 0xB1, 0xAA, 0x99, 0x8C, 0x07, 0xE9,
    0xC6, 0x01, 0x68, 0xFE, 0x25, 0x50, 0xAC, 0x2A, 0x07, 0x79, 0x9F, 0x33, 0x9E, 0xD5, 0x2F, 0x11,
};

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Deletes the whole tree when the owner goes out of scope, so early returns need no cleanup; child
// pointers borrowed from the tree end with it.
struct JsonFree {
    void operator()(cJSON* j) const { cJSON_Delete(j); }
};
using Json = std::unique_ptr<cJSON, JsonFree>;

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Four hex digits, nothing skipped.
bool hex4(const char* p, uint16_t* out) {
    uint16_t v = 0;
    for (int i = 0; i < 4; ++i) {
        int d = hex_digit(p[i]);
        if (d < 0) return false;
        v = static_cast<uint16_t>((v << 4) | d);
    }
    *out = v;
    return true;
}

// Fills from the last digit back and writes no terminator: 0x1A2B puts B at p[3], then 2, A and 1.
void put_hex4(char* p, uint16_t v) {
    for (int i = 3; i >= 0; --i) {
        p[i] = kHex[v & 15];
        v >>= 4;
    }
}

// Names from a file or for one: printable UTF-8, cut at a character.
// Names from a file or for one: printable UTF-8, cut at a character. A
// name of the buffer is read at most to the end of its array.
void copy_name(char* dst, const char* src, size_t max = SCENE_FILE_MAX_BYTES) { name_copy(dst, NAME_BYTES, src, max); }

// The string has its full length from the start and record id begins at 8 * id: value 0x00FF of id
// 10 stands at offset 80 as "000A00FF".
std::string data_text_of(const SceneBuffer& b) {
    std::string s(SCENE_DATA_CHARS, '0');
    for (int id = 0; id < PARAM_COUNT; ++id) {
        char* p = s.data() + SCENE_RECORD_CHARS * id;
        put_hex4(p, static_cast<uint16_t>(id));
        put_hex4(p + 4, b.data[id]);
    }
    return s;
}

uint16_t text_crc(const char* s, size_t n) { return crc16_modbus(reinterpret_cast<const uint8_t*>(s), n); }

// A JSON number that is exactly the checksum (a text or a fraction is not).
bool magic_matches(const cJSON* magic, uint16_t crc) {
    // Compares the double, because cJSON's integer field would cut 4660.5 down to 4660 and let it
    // match.
    return cJSON_IsNumber(magic) && magic->valuedouble == static_cast<double>(crc);
}

const char* string_or_empty(const cJSON* j) {
    return cJSON_IsString(j) && j->valuestring ? j->valuestring : "";
}

// A missing key counts as a damaged file, an unreadable or different code or type as the wrong
// device. The device is compared before the checksum, so a file from another device gets its own
// message.
SceneImportResult check_header(const cJSON* root) {
    const cJSON* code = cJSON_GetObjectItem(root, "code");
    const cJSON* type = cJSON_GetObjectItem(root, "type");
    const cJSON* magic = cJSON_GetObjectItem(root, "magic");
    const cJSON* scenes = cJSON_GetObjectItem(root, "scenes");
    if (!code || !type || !magic || !scenes) return SCENE_IMPORT_FAIL;
    const char* c = string_or_empty(code);
    const char* t = string_or_empty(type);
    uint32_t cv = 0;
    uint32_t tv = 0;
    if (!scene_hex_parse(c, 0xFFFF, &cv) || !scene_hex_parse(t, 0xFF, &tv) || cv != DEVICE_CODE ||
        tv != DEVICE_TYPE)
        return SCENE_IMPORT_WRONG_DEVICE;
    // The exporter's texts take 6 + 4 = 10 characters; extra leading zeros are accepted up to 15
    // in total, and the checksum is taken over the text as spelled.
    if (strlen(c) + strlen(t) > SCENE_HEADER_TEXT_MAX) return SCENE_IMPORT_FAIL;
    if (!magic_matches(magic, scene_header_magic(c, t))) return SCENE_IMPORT_FAIL;
    return SCENE_IMPORT_OK;
}

// The records must be the whole table: a short or malformed "data" would
// leave most of the scene at zero in the mixer.
bool records_read(const char* data, SceneBuffer* b) {
    // The exact length keeps the eight-character steps below inside the text.
    if (strlen(data) != static_cast<size_t>(SCENE_DATA_CHARS)) return false;
    for (int k = 0; k < PARAM_COUNT; ++k) {
        const char* p = data + SCENE_RECORD_CHARS * k;
        uint16_t id = 0;
        uint16_t v = 0;
        // A bad digit leaves the earlier records already stored in b, so b is not usable after
        // false.
        if (!hex4(p, &id) || !hex4(p + 4, &v)) return false;
        // The id in the record picks the entry, not its position. An id past the table is skipped
        // and a repeated id overwrites, so some other entry keeps its old content;
        // scene_file_parse relies on the inner checksum to notice that.
        if (id <= PARAM_ID_LAST) b->data[id] = v;
    }
    return true;
}

// Missing names are no error. An entry that is not a string leaves its slot unchanged but still
// counts, so the names after it keep their positions; entries beyond the last slot are ignored.
void read_names(const cJSON* scene, SceneBuffer* b) {
    const cJSON* name = cJSON_GetObjectItem(scene, "name");
    if (cJSON_IsString(name) && name->valuestring) copy_name(b->scene_name, name->valuestring);
    const cJSON* text = cJSON_GetObjectItem(scene, "text");
    if (!cJSON_IsArray(text)) return;
    int i = 0;
    for (const cJSON* e = text->child; e && i < NAME_SLOT_COUNT; e = e->next, ++i) {
        if (cJSON_IsString(e) && e->valuestring) copy_name(b->names[i], e->valuestring);
    }
}

}  // namespace

std::string scene_records_text(const SceneBuffer& b) { return data_text_of(b); }
bool scene_records_parse(const char* data, SceneBuffer* b) { return data && records_read(data, b); }

void scene_scramble(uint8_t* bytes, size_t n) {
    // The table index starts at 0 on each call, so a file split into pieces comes out right only
    // if the pieces begin at multiples of 128.
    for (size_t i = 0; i < n; ++i) bytes[i] ^= kSceneScrambleTable[i % SCENE_SCRAMBLE_BYTES];
}

// Bytes are split by shifting, so the result does not depend on the CPU: 0x1234 goes in as 34 12.
// The checksum entry itself stays out of the sum, or sealing would change its own input.
uint16_t scene_data_crc(const SceneBuffer& b) {
    uint8_t bytes[2 * PARAM_ID_LAST];
    for (int i = 0; i < PARAM_ID_LAST; ++i) {
        bytes[2 * i] = static_cast<uint8_t>(b.data[i]);
        bytes[2 * i + 1] = static_cast<uint8_t>(b.data[i] >> 8);
    }
    return crc16_modbus(bytes, sizeof bytes);
}

// Any later change to the values needs a new seal.
void scene_buffer_seal(SceneBuffer& b) { b.data[SCENE_CRC_ID] = scene_data_crc(b); }

void scene_buffer_clear(SceneBuffer& b) { memset(static_cast<void*>(&b), 0, sizeof b); }

uint16_t scene_header_magic(const char* code, const char* type) {
    std::string s = std::string(code) + type;
    return text_crc(s.data(), s.size());
}

// The limit is tested after each digit, so with the limits used here v cannot overflow. With max
// 0xFF, "0x127" runs through 1 and 18 to 295 and is refused. *out is untouched on false.
bool scene_hex_parse(const char* text, uint32_t max, uint32_t* out) {
    if (!text) return false;
    const char* p = text;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
    // Refuses an empty text and a bare "0x", which would otherwise pass as 0.
    if (!*p) return false;
    uint32_t v = 0;
    for (; *p; ++p) {
        int d = hex_digit(*p);
        if (d < 0) return false;
        v = v * 16 + static_cast<uint32_t>(d);
        if (v > max) return false;
    }
    *out = v;
    return true;
}

// The caller owns the returned array until it attaches it to a tree; null when the array cannot be
// created.
cJSON* scene_names_json(const char (*texts)[NAME_BYTES], int count) {
    cJSON* a = cJSON_CreateArray();
    char name[NAME_BYTES];
    for (int i = 0; a && i < count; ++i) {
        name_copy(name, sizeof name, texts[i], NAME_BYTES);
        cJSON_AddItemToArray(a, cJSON_CreateString(name));
    }
    return a;
}

std::string scene_file_json(const SceneBuffer& b, int scene) {
    char code[8];
    char type[8];
    snprintf(code, sizeof code, "0x%04X", DEVICE_CODE);
    snprintf(type, sizeof type, "0x%02X", DEVICE_TYPE);
    std::string data = data_text_of(b);

    Json root(cJSON_CreateObject());
    if (!root) return {};
    cJSON_AddStringToObject(root.get(), "code", code);
    cJSON_AddStringToObject(root.get(), "type", type);
    cJSON_AddNumberToObject(root.get(), "magic", scene_header_magic(code, type));
    cJSON* scenes = cJSON_AddArrayToObject(root.get(), "scenes");
    cJSON* one = cJSON_CreateObject();
    if (!scenes || !one) {
        // Until it is added to scenes, this object belongs to no tree and root would not free it;
        // cJSON_Delete accepts null.
        cJSON_Delete(one);
        return {};
    }
    cJSON_AddItemToArray(scenes, one);
    char name[NAME_BYTES];
    cJSON_AddNumberToObject(one, "num", scene);
    copy_name(name, b.scene_name, NAME_BYTES);
    cJSON_AddStringToObject(one, "name", name);
    cJSON_AddItemToObject(one, "text", scene_names_json(b.names, NAME_SLOT_COUNT));
    cJSON_AddStringToObject(one, "data", data.c_str());
    // Covers the hex characters of the table, while the sealed entry inside it covers the values;
    // the parser demands both.
    cJSON_AddNumberToObject(one, "magic", text_crc(data.data(), data.size()));

    char* printed = cJSON_PrintUnformatted(root.get());
    if (!printed) return {};
    std::string out(printed);
    cJSON_free(printed);
    return out;
}

SceneImportResult scene_file_parse(const char* text, SceneBuffer* out) {
    if (!text) return SCENE_IMPORT_NOT_JSON;
    const char* end = nullptr;
    Json root(cJSON_ParseWithOpts(text, &end, 0));  // anything after the value is ignored
    if (!root) return SCENE_IMPORT_NOT_JSON;
    SceneImportResult r = check_header(root.get());
    if (r != SCENE_IMPORT_OK) return r;

    const cJSON* scenes = cJSON_GetObjectItem(root.get(), "scenes");
    // Only the first scene of the array is read; an empty array has no child and fails below.
    const cJSON* scene = cJSON_IsArray(scenes) ? scenes->child : nullptr;
    if (!scene) return SCENE_IMPORT_FAIL;
    const cJSON* data = cJSON_GetObjectItem(scene, "data");
    const cJSON* magic = cJSON_GetObjectItem(scene, "magic");
    if (!cJSON_GetObjectItem(scene, "name") || !cJSON_GetObjectItem(scene, "text") || !data || !magic)
        return SCENE_IMPORT_FAIL;
    if (!cJSON_IsString(data) || !data->valuestring) return SCENE_IMPORT_FAIL;
    const char* d = data->valuestring;
    if (!magic_matches(magic, text_crc(d, strlen(d)))) return SCENE_IMPORT_FAIL;

    auto b = std::make_unique<SceneBuffer>();
    scene_buffer_clear(*b);
    read_names(scene, b.get());
    // The checksum record must match the values read: a damaged or partly
    // skipped table is not written into the mixer.
    if (!records_read(d, b.get()) || b->data[SCENE_CRC_ID] != scene_data_crc(*b)) return SCENE_IMPORT_FAIL;
    memcpy(static_cast<void*>(out), b.get(), sizeof *out);
    return SCENE_IMPORT_OK;
}

const char* scene_import_message(SceneImportResult r, uint32_t* duration_ms) {
    // Also the duration reported for SCENE_IMPORT_OK, where the text stays null; only the text
    // that is not JSON shortens it.
    uint32_t ms = 2000;
    const char* text = nullptr;
    switch (r) {
        case SCENE_IMPORT_OK: break;
        case SCENE_IMPORT_NOT_JSON: text = "WRONG SCENE FILE!", ms = 1500; break;
        case SCENE_IMPORT_FAIL: text = "IMPORT FAIL!"; break;
        case SCENE_IMPORT_WRONG_DEVICE: text = "WRONG DEVICE CODE!"; break;
    }
    if (duration_ms) *duration_ms = ms;
    return text;
}
