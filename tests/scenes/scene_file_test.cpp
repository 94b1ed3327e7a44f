// Scene file: byte layout of the JSON text, scramble table, checksums and
// every import check.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/crc16.h"
#include "scenes/scene_file.h"

namespace {

// A small, recognisable scene: value = 3 * id + 1, a few names.
std::unique_ptr<SceneBuffer> fixture() {
    // Clearing comes first, so that unused names are empty. Sealing comes last, because it
    // computes the checksum over the values and writes it into the entry at PARAM_ID_LAST,
    // replacing the pattern value the loop put there.
    auto b = std::make_unique<SceneBuffer>();
    scene_buffer_clear(*b);
    for (int i = 0; i < PARAM_COUNT; ++i) b->data[i] = static_cast<uint16_t>(3 * i + 1);
    strcpy(b->scene_name, "Live \"A\"");
    strcpy(b->names[0], "Kick");
    strcpy(b->names[59], "\xe4\xb8\xbb\xe5\x94\xb1");  // non-ASCII passes through
    scene_buffer_seal(*b);
    return b;
}

// The number 3 is the scene number written as "num"; the buffer does not supply it.
std::string fixture_json() { return scene_file_json(*fixture(), 3); }

// Changes one member of a valid file (path "a" or "scenes.0.a") and prints it.
std::string mutate(void (*fn)(cJSON* root, cJSON* scene)) {
    // Parses a fresh valid file, lets fn change it and prints it without white space. The callback
    // is a plain function pointer, so lambdas passed here cannot capture anything. The scene
    // handed over is the first in the array and belongs to root.
    cJSON* root = cJSON_Parse(fixture_json().c_str());
    cJSON* scene = cJSON_GetArrayItem(cJSON_GetObjectItem(root, "scenes"), 0);
    fn(root, scene);
    char* p = cJSON_PrintUnformatted(root);
    std::string s(p);
    // The printed text was allocated by cJSON and has to be released through it, after it has been
    // copied into the string.
    cJSON_free(p);
    cJSON_Delete(root);
    return s;
}

// Replaces "data" and its checksum (so that only the data rule can refuse it).
void set_data(cJSON* scene, const std::string& data) {
    // Replacing the member frees the old one, so data must not refer to the old valuestring;
    // callers copy it into a std::string first.
    cJSON_ReplaceItemInObject(scene, "data", cJSON_CreateString(data.c_str()));
    // This checksum covers the characters of the hexadecimal text, not the values they stand for.
    // The checksum record inside the data is a separate one and is not renewed here.
    uint16_t crc = crc16_modbus(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    cJSON_ReplaceItemInObject(scene, "magic", cJSON_CreateNumber(crc));
}

std::string data_of(const std::string& json) {
    cJSON* root = cJSON_Parse(json.c_str());
    // Walks by position and not by name: num, name, text, then data. It therefore works only on
    // files that keep the writer's member order.
    std::string d = cJSON_GetArrayItem(cJSON_GetObjectItem(root, "scenes"), 0)->child->next->next->next->valuestring;
    cJSON_Delete(root);
    return d;
}

// Without an output buffer the scene goes into a scratch one that is dropped, for tests that only
// look at the result.
SceneImportResult parse(const std::string& text, SceneBuffer* out = nullptr) {
    auto b = std::make_unique<SceneBuffer>();
    SceneImportResult r = scene_file_parse(text.c_str(), out ? out : b.get());
    return r;
}

}  // namespace

TEST(SceneFile, ScrambleTableIsFixed) {
    // Every file ever exported depends on these values.
    EXPECT_EQ(kSceneScrambleTable[0], 0x70);
    EXPECT_EQ(kSceneScrambleTable[2], 0x56);
    EXPECT_EQ(kSceneScrambleTable[127], 0x11);
    // The checksum over the whole table pins the entries that are not named above, so changing any
    // single byte fails the test.
    EXPECT_EQ(crc16_modbus(kSceneScrambleTable, SCENE_SCRAMBLE_BYTES), 0x4D35);
}

TEST(SceneFile, ScrambleIsBytewiseXorAndItsOwnInverse) {
    std::string text(300, 'x');
    // The text is longer than the table, so the key has to start again within it.
    for (int i = 0; i < 300; ++i) text[i] = static_cast<char>('A' + i % 26);
    std::string file = text;
    scene_scramble(reinterpret_cast<uint8_t*>(file.data()), file.size());
    ASSERT_EQ(file.size(), 300u);
    // The table has 128 bytes, so byte 130 uses entry 130 - 128 = 2.
    EXPECT_EQ(static_cast<uint8_t>(file[130]), static_cast<uint8_t>(text[130]) ^ kSceneScrambleTable[2]);
    EXPECT_EQ(static_cast<uint8_t>(file[0]), static_cast<uint8_t>(text[0]) ^ 0x70);
    // XOR with the same key twice gives the first text back, so one function both scrambles and
    // restores.
    scene_scramble(reinterpret_cast<uint8_t*>(file.data()), file.size());
    EXPECT_EQ(file, text);
}

TEST(SceneFile, ChecksumOfDataIsLowByteFirstOverEntries0To5740) {
    SceneBuffer b;
    // The expected bytes below are zero after the first two, so the buffer has to start out
    // cleared.
    scene_buffer_clear(b);
    b.data[0] = 0x3412;
    b.data[PARAM_ID_LAST] = 0xBEEF;  // not part of the checksum
    // 0x3412 goes in as 0x12, 0x34. The array has two bytes for each id below PARAM_ID_LAST, so
    // the 0xBEEF in the last entry has no place in it.
    uint8_t bytes[2 * PARAM_ID_LAST] = {0x12, 0x34};
    EXPECT_EQ(scene_data_crc(b), crc16_modbus(bytes, sizeof bytes));
    scene_buffer_seal(b);
    // Sealing replaces the 0xBEEF with the checksum, and since that entry is outside the sum,
    // sealing again would give the same value.
    EXPECT_EQ(b.data[PARAM_ID_LAST], crc16_modbus(bytes, sizeof bytes));
}

TEST(SceneFile, HeaderAndRecordLayoutByteForByte) {
    auto b = fixture();
    std::string j = scene_file_json(*b, 3);
    // 27941 = CRC-16/MODBUS of "0xE0010x27" (computed apart from this code).
    const std::string head = "{\"code\":\"0xE001\",\"type\":\"0x27\",\"magic\":27941,\"scenes\":[{\"num\":3,"
                             "\"name\":\"Live \\\"A\\\"\",\"text\":[\"Kick\",\"\",";
    EXPECT_EQ(j.compare(0, head.size(), head), 0) << j.substr(0, 160);
    // The names in the fixture hold none of these sequences, so searching the whole text finds
    // only white space that the writer put between members.
    EXPECT_EQ(j.find(": "), std::string::npos);
    EXPECT_EQ(j.find(", "), std::string::npos);
    EXPECT_EQ(j.find('\n'), std::string::npos);
    // Joins the end of the names to the start of the data. Each record is four digits of id and
    // four of value, so ids 0, 1 and 2 appear with 1, 4 and 7.
    EXPECT_NE(j.find("\"\xe4\xb8\xbb\xe5\x94\xb1\"],\"data\":\"00000001" "00010004" "00020007"), std::string::npos);
    std::string d = data_of(j);
    // 5742 records of 8 characters, the checksum record included.
    ASSERT_EQ(d.size(), 45936u);
    // Id 256 is 0x0100 and its value 3 * 256 + 1 = 769 is 0x0301. Digits run from high to low
    // here, unlike the byte order used for the checksum of the values.
    EXPECT_EQ(d.substr(8 * 0x100, 8), "01000301");  // id 256, value 769
    char last[9];
    // PARAM_ID_LAST is 5741, or 0x166D. Its record closes the data and carries the checksum that
    // sealing stored, in upper-case digits.
    snprintf(last, sizeof last, "166D%04X", b->data[PARAM_ID_LAST]);
    EXPECT_EQ(d.substr(8 * PARAM_ID_LAST), last);
    char tail[64];
    snprintf(tail, sizeof tail, "\",\"magic\":%u}]}",
             crc16_modbus(reinterpret_cast<const uint8_t*>(d.data()), d.size()));
    // The scene's own magic comes last and is a decimal number over the data text.
    EXPECT_EQ(j.substr(j.size() - strlen(tail)), tail);
}

TEST(SceneFile, RoundTripGivesBackDataNamesAndSceneName) {
    auto b = fixture();
    SceneBuffer back;
    ASSERT_EQ(parse(scene_file_json(*b, 3), &back), SCENE_IMPORT_OK);
    // Covers the whole table, including the checksum entry at its end.
    EXPECT_EQ(memcmp(back.data, b->data, sizeof back.data), 0);
    // Compares the full name fields, so the bytes behind each terminator have to match as well,
    // not only the visible text.
    EXPECT_EQ(memcmp(back.names, b->names, sizeof back.names), 0);
    EXPECT_STREQ(back.scene_name, b->scene_name);
}

// The prefix is optional and the case of the digits is free, but at least one digit is needed, and
// spaces, signs or other characters are refused wherever they stand.
TEST(SceneFile, HexParseIsStrict) {
    struct Case {
        const char* text;
        // The largest value accepted. With a limit of 0xFF, "0x127" is refused and not cut to
        // 0x27, while "0x0027" passes because leading zeros do not change the value.
        uint32_t max;
        bool ok;
        uint32_t value;
    } cases[] = {
        {"0xE001", 0xFFFF, true, 0xE001}, {"0xe001", 0xFFFF, true, 0xE001}, {"E001", 0xFFFF, true, 0xE001},
        {"0x27", 0xFF, true, 0x27},       {"0x127", 0xFF, false, 0},        {"0x1E001", 0xFFFF, false, 0},
        {"0x", 0xFF, false, 0},           {"", 0xFF, false, 0},             {" 0x27", 0xFF, false, 0},
        {"0x27 ", 0xFF, false, 0},        {"0x2G", 0xFF, false, 0},         {"-0x27", 0xFF, false, 0},
        {"0x0027", 0xFF, true, 0x27},
    };
    for (const Case& c : cases) {
        uint32_t v = 0;
        EXPECT_EQ(scene_hex_parse(c.text, c.max, &v), c.ok) << c.text;
        // The value is compared only after success; what a refused text leaves in v is not part of
        // the contract checked here.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(SceneFile, ImportChecks) {
    // Each changed file differs from the valid one in a single respect and has its checksums
    // renewed where needed, so the result can be put down to that one rule.
    struct Case {
        const char* what;
        std::string text;
        SceneImportResult want;
    };
    std::string good = fixture_json();
    // Twelve characters are one and a half records.
    std::string rec12 = data_of(good).substr(0, 12);
    Case cases[] = {
        {"valid", good, SCENE_IMPORT_OK},
        {"trailing bytes ignored", good + "}}garbage", SCENE_IMPORT_OK},
        {"not JSON", "{\"code\":", SCENE_IMPORT_NOT_JSON},
        {"empty", "", SCENE_IMPORT_NOT_JSON},
        {"member names any case", mutate([](cJSON* r, cJSON*) {
             // Adding the member again puts it at the end of the object, so this case also shows
             // that the order of the header members does not matter.
             cJSON* c = cJSON_DetachItemFromObject(r, "code");
             cJSON_AddItemToObject(r, "CODE", c);
         }), SCENE_IMPORT_OK},
        {"no code", mutate([](cJSON* r, cJSON*) { cJSON_DeleteItemFromObject(r, "code"); }), SCENE_IMPORT_FAIL},
        {"no type", mutate([](cJSON* r, cJSON*) { cJSON_DeleteItemFromObject(r, "type"); }), SCENE_IMPORT_FAIL},
        {"no magic", mutate([](cJSON* r, cJSON*) { cJSON_DeleteItemFromObject(r, "magic"); }), SCENE_IMPORT_FAIL},
        {"no scenes", mutate([](cJSON* r, cJSON*) { cJSON_DeleteItemFromObject(r, "scenes"); }), SCENE_IMPORT_FAIL},
        {"other code", mutate([](cJSON* r, cJSON*) {
             // The header magic still belongs to the old code and no longer fits, yet the result
             // is the wrong device: the device is judged before the checksum.
             cJSON_ReplaceItemInObject(r, "code", cJSON_CreateString("0xE002"));
         }), SCENE_IMPORT_WRONG_DEVICE},
        {"code not a string", mutate([](cJSON* r, cJSON*) {
             // 57345 equals 0xE001, so the number is right and only its JSON type is wrong.
             cJSON_ReplaceItemInObject(r, "code", cJSON_CreateNumber(57345));
         }), SCENE_IMPORT_WRONG_DEVICE},
        {"type 0x127", mutate([](cJSON* r, cJSON*) {
             // The low byte of 0x127 is 0x27, so a reader that cut the value to one byte would
             // accept this file.
             cJSON_ReplaceItemInObject(r, "type", cJSON_CreateString("0x127"));
         }), SCENE_IMPORT_WRONG_DEVICE},
        {"lower-case code, its own magic", mutate([](cJSON* r, cJSON*) {
             cJSON_ReplaceItemInObject(r, "code", cJSON_CreateString("0xe001"));
             // The magic is taken over the code and type as they are spelled, so the lower-case
             // spelling has a checksum of its own. The next case keeps the upper-case one and is
             // refused.
             cJSON_ReplaceItemInObject(r, "magic", cJSON_CreateNumber(29991));
         }), SCENE_IMPORT_OK},
        {"lower-case code, upper-case magic", mutate([](cJSON* r, cJSON*) {
             cJSON_ReplaceItemInObject(r, "code", cJSON_CreateString("0xe001"));
         }), SCENE_IMPORT_FAIL},
        {"header longer than 15", mutate([](cJSON* r, cJSON*) {
             cJSON_ReplaceItemInObject(r, "code", cJSON_CreateString("0x00000000E001"));
             // Code and type together have 14 + 4 = 18 characters. The value is still 0xE001 and
             // the magic fits, which leaves the length as the only reason to refuse.
             cJSON_ReplaceItemInObject(r, "magic", cJSON_CreateNumber(scene_header_magic("0x00000000E001", "0x27")));
         }), SCENE_IMPORT_FAIL},
        {"header magic wrong", mutate([](cJSON* r, cJSON*) {
             cJSON_ReplaceItemInObject(r, "magic", cJSON_CreateNumber(27942));
         }), SCENE_IMPORT_FAIL},
        {"header magic a text", mutate([](cJSON* r, cJSON*) {
             // The right digits, but as a string; the magic has to be a JSON number.
             cJSON_ReplaceItemInObject(r, "magic", cJSON_CreateString("27941"));
         }), SCENE_IMPORT_FAIL},
        {"scenes empty", mutate([](cJSON* r, cJSON*) {
             cJSON_ReplaceItemInObject(r, "scenes", cJSON_CreateArray());
         }), SCENE_IMPORT_FAIL},
        {"scenes an object", mutate([](cJSON* r, cJSON*) {
             cJSON_ReplaceItemInObject(r, "scenes", cJSON_CreateObject());
         }), SCENE_IMPORT_FAIL},
        {"scene without name", mutate([](cJSON*, cJSON* s) { cJSON_DeleteItemFromObject(s, "name"); }),
         SCENE_IMPORT_FAIL},
        {"scene without text", mutate([](cJSON*, cJSON* s) { cJSON_DeleteItemFromObject(s, "text"); }),
         SCENE_IMPORT_FAIL},
        {"scene without data", mutate([](cJSON*, cJSON* s) { cJSON_DeleteItemFromObject(s, "data"); }),
         SCENE_IMPORT_FAIL},
        {"scene without magic", mutate([](cJSON*, cJSON* s) { cJSON_DeleteItemFromObject(s, "magic"); }),
         SCENE_IMPORT_FAIL},
        {"data not a string", mutate([](cJSON*, cJSON* s) {
             cJSON_ReplaceItemInObject(s, "data", cJSON_CreateNumber(0));
             cJSON_ReplaceItemInObject(s, "magic", cJSON_CreateNumber(0));
         }), SCENE_IMPORT_FAIL},
        {"data checksum wrong", mutate([](cJSON*, cJSON* s) {
             cJSON_ReplaceItemInObject(s, "magic", cJSON_CreateNumber(1));
         }), SCENE_IMPORT_FAIL},
        {"data of 12 characters", good, SCENE_IMPORT_FAIL},  // filled below
        {"data empty", mutate([](cJSON*, cJSON* s) { set_data(s, ""); }), SCENE_IMPORT_FAIL},
        {"data one record short", mutate([](cJSON*, cJSON* s) {
             std::string d = cJSON_GetObjectItem(s, "data")->valuestring;
             // Leaves 5741 whole records with a fresh checksum, so only the length rule can refuse
             // it.
             set_data(s, d.substr(0, d.size() - 8));
         }), SCENE_IMPORT_FAIL},
        {"data one record long", mutate([](cJSON*, cJSON* s) {
             std::string d = cJSON_GetObjectItem(s, "data")->valuestring;
             // The extra record is well formed and names id 0, so it is the total length of 5743
             // records that is refused.
             set_data(s, d + "00000000");
         }), SCENE_IMPORT_FAIL},
        {"record not hexadecimal", mutate([](cJSON*, cJSON* s) {
             std::string d = cJSON_GetObjectItem(s, "data")->valuestring;
             // Offset 5 within record 100 is the second digit of its value, after the four digits
             // of the id.
             d[8 * 100 + 5] = ' ';
             set_data(s, d);
         }), SCENE_IMPORT_FAIL},
    };
    // The "data of 12 characters" case: a valid checksum over a short text.
    cJSON* root = cJSON_Parse(good.c_str());
    // Built by hand because rec12 is a local value, and the lambdas given to mutate cannot capture
    // it.
    set_data(cJSON_GetArrayItem(cJSON_GetObjectItem(root, "scenes"), 0), rec12);
    char* p = cJSON_PrintUnformatted(root);
    // Assigning to the row's string copies the text, so p can be freed right after the loop.
    for (Case& c : cases)
        if (!strcmp(c.what, "data of 12 characters")) c.text = p;
    cJSON_free(p);
    cJSON_Delete(root);

    for (const Case& c : cases) EXPECT_EQ(parse(c.text), c.want) << c.what;
}

TEST(SceneFile, FailedCheckLeavesTheBufferAlone) {
    SceneBuffer b;
    // Fills every byte with a known pattern, so a partial write by the parser would show. A 16-bit
    // entry then reads as 0x5A5A.
    memset(&b, 0x5A, sizeof b);
    std::string bad = mutate([](cJSON*, cJSON* s) { cJSON_ReplaceItemInObject(s, "magic", cJSON_CreateNumber(1)); });
    EXPECT_EQ(parse(bad, &b), SCENE_IMPORT_FAIL);
    EXPECT_EQ(b.data[0], 0x5A5A);
    EXPECT_EQ(b.scene_name[0], 0x5A);
}

TEST(SceneFile, RecordAboveLastIdIsSkipped) {
    // Record 7 names id 0x1700; the checksum record fits the table with 0 at 7.
    std::string text = mutate([](cJSON*, cJSON* s) {
        auto b = fixture();
        b->data[7] = 0;
        // Entry 7 is set to 0 before sealing, because the importer will find no value for it. With
        // the checksum of the unchanged fixture the file would be refused.
        scene_buffer_seal(*b);
        std::string d = data_of(scene_file_json(*b, 3));
        // Record 7 starts at character 56. Its new id 0x1700 is 5888, above the last id 5741, so
        // the record has nowhere to go.
        d.replace(8 * 7, 8, "1700ABCD");
        set_data(s, d);
    });
    SceneBuffer b;
    ASSERT_EQ(parse(text, &b), SCENE_IMPORT_OK);
    EXPECT_EQ(b.data[7], 0);  // nothing stored for 7
    // Record 8 still lands in its own entry: values are placed by the id in the record, not by
    // counting the records stored.
    EXPECT_EQ(b.data[8], 3 * 8 + 1);
}

// The text checksum and the checksum record guard different things. Turning the id of record 9
// into 0x1700 keeps the format valid, but entry 9 then lacks its 28 and the sum over the values no
// longer fits.
TEST(SceneFile, ChecksumRecordMustMatchTheValues) {
    struct Case {
        const char* what;
        // Works on the data text, where record n starts at 8 * n and offset 7 is the last digit of
        // its value. For id 300, value 901 is 0x0385, so the change turns it into 0x0380.
        void (*change)(std::string& d);
        SceneImportResult want;
    } cases[] = {
        {"untouched", [](std::string&) {}, SCENE_IMPORT_OK},
        {"one value changed", [](std::string& d) { d[8 * 300 + 7] = d[8 * 300 + 7] == '0' ? '1' : '0'; },
         SCENE_IMPORT_FAIL},
        {"checksum record changed", [](std::string& d) { d[8 * PARAM_ID_LAST + 7] ^= 1; }, SCENE_IMPORT_FAIL},
        {"record skipped", [](std::string& d) { d.replace(8 * 9, 4, "1700"); }, SCENE_IMPORT_FAIL},
        {"checksum record skipped", [](std::string& d) { d.replace(8 * PARAM_ID_LAST, 4, "1700"); },
         SCENE_IMPORT_FAIL},
    };
    for (const Case& c : cases) {
        // The lambda below must convert to a plain function pointer and so cannot capture c. A
        // static variable can be used inside it without a capture.
        static void (*change)(std::string&);
        change = c.change;
        // The "data" checksum is made fresh, so only the checksum record can refuse it.
        std::string text = mutate([](cJSON*, cJSON* s) {
            std::string d = cJSON_GetObjectItem(s, "data")->valuestring;
            change(d);
            set_data(s, d);
        });
        EXPECT_EQ(parse(text), c.want) << c.what;
    }
}

TEST(SceneFile, NamesAreCutAndCounted) {
    std::string text = mutate([](cJSON*, cJSON* s) {
        cJSON* t = cJSON_CreateArray();
        // 70 names are more than the 60 the buffer has; the rest are ignored and the import still
        // succeeds.
        for (int i = 0; i < 70; ++i) {
            char n[48];
            // Name 1 has 37 characters, more than a name field holds.
            snprintf(n, sizeof n, i == 1 ? "%02d-0123456789012345678901234567890123" : "n%02d", i);
            // Entry 2 is a number. It becomes an empty name but keeps its place, so the names
            // after it do not move up.
            cJSON_AddItemToArray(t, i == 2 ? cJSON_CreateNumber(5) : cJSON_CreateString(n));
        }
        cJSON_ReplaceItemInObject(s, "text", t);
        cJSON_ReplaceItemInObject(s, "name", cJSON_CreateString("abcdefghijklmnopqrstuvwxyz0123456789"));
    });
    SceneBuffer b;
    ASSERT_EQ(parse(text, &b), SCENE_IMPORT_OK);
    EXPECT_STREQ(b.names[0], "n00");
    // A name field has 32 bytes, so 31 characters and the terminator remain.
    EXPECT_EQ(strlen(b.names[1]), 31u);
    EXPECT_STREQ(b.names[2], "");  // not a string
    EXPECT_STREQ(b.names[59], "n59");
    // The scene name is cut in the same way: 26 letters and 5 digits make 31.
    EXPECT_STREQ(b.scene_name, "abcdefghijklmnopqrstuvwxyz01234");

    std::string three = mutate([](cJSON*, cJSON* s) {
        cJSON* t = cJSON_CreateArray();
        for (const char* n : {"a", "b", "c"}) cJSON_AddItemToArray(t, cJSON_CreateString(n));
        cJSON_ReplaceItemInObject(s, "text", t);
    });
    // Parses into the buffer that still holds the names of the first file. The empty names below
    // show that a short list clears the rest and does not leave the old ones.
    ASSERT_EQ(parse(three, &b), SCENE_IMPORT_OK);
    EXPECT_STREQ(b.names[2], "c");
    EXPECT_STREQ(b.names[3], "");
    EXPECT_STREQ(b.names[59], "");
}

// Names from a file reach the mixer as printable UTF-8: the cut keeps whole
// characters and broken bytes or control characters do not pass.
TEST(SceneFile, NamesFromAFileAreCleanUtf8) {
    std::string text = mutate([](cJSON*, cJSON* s) {
        cJSON* t = cJSON_CreateArray();
        const std::string names[] = {
            std::string(30, 'x') + "\xC3\xA9",  // 32 bytes, the last character across the cut
            "\xED\xA0\x80" "ab",                // a lone surrogate in raw bytes
            "a\x1b[2Kb\nc",
        };
        for (const std::string& n : names) cJSON_AddItemToArray(t, cJSON_CreateString(n.c_str()));
        cJSON_ReplaceItemInObject(s, "text", t);
        cJSON_ReplaceItemInObject(s, "name", cJSON_CreateString("Scene\tOne"));
    });
    SceneBuffer b;
    ASSERT_EQ(parse(text, &b), SCENE_IMPORT_OK);
    // Cutting at 31 bytes would keep only the first half of the two-byte character, so the whole
    // character goes and 30 bytes remain.
    EXPECT_EQ(std::string(b.names[0]), std::string(30, 'x'));
    // Each of the three broken bytes gives its own question mark, and the letters after them stay.
    EXPECT_STREQ(b.names[1], "???ab");
    // Only the escape and the line break are replaced; the printable rest of the sequence stays as
    // plain text.
    EXPECT_STREQ(b.names[2], "a?[2Kb?c");
    EXPECT_STREQ(b.scene_name, "Scene?One");
    // And the file written from a buffer with bad bytes is valid UTF-8 again.
    strcpy(b.names[3], "bad\xC3" "!");
    scene_buffer_seal(b);
    // The buffer was filled directly and not by the importer, so the cleaning seen here has to
    // happen in one of the two steps, and the file has to import without an error.
    const std::string out = scene_file_json(b, 3);
    SceneBuffer back;
    ASSERT_EQ(parse(out, &back), SCENE_IMPORT_OK);
    EXPECT_STREQ(back.names[3], "bad?!");
}

TEST(SceneFile, ImportMessages) {
    uint32_t ms = 0;
    // Success has no message, so callers have to test for a null pointer before showing anything.
    EXPECT_EQ(scene_import_message(SCENE_IMPORT_OK, &ms), nullptr);
    EXPECT_STREQ(scene_import_message(SCENE_IMPORT_NOT_JSON, &ms), "WRONG SCENE FILE!");
    // The second argument receives how long the message is shown, shorter for text that is not
    // JSON than for the two refusals below.
    EXPECT_EQ(ms, 1500u);
    EXPECT_STREQ(scene_import_message(SCENE_IMPORT_FAIL, &ms), "IMPORT FAIL!");
    EXPECT_EQ(ms, 2000u);
    EXPECT_STREQ(scene_import_message(SCENE_IMPORT_WRONG_DEVICE, &ms), "WRONG DEVICE CODE!");
    EXPECT_EQ(ms, 2000u);
}

// The seed files are written by a separate Python writer of the same format
// (fuzz/tools/make_scene_seeds.py): each must get the result its name says.
TEST(SceneFile, SeedFilesOfTheOtherWriter) {
    struct Case {
        const char* file;
        SceneImportResult want;
    } cases[] = {
        {"valid_export", SCENE_IMPORT_OK},        {"lower_case_code", SCENE_IMPORT_OK},
        {"chinese_names", SCENE_IMPORT_OK},       {"record_above_last", SCENE_IMPORT_OK},
        {"wrong_device", SCENE_IMPORT_WRONG_DEVICE}, {"type_0x127", SCENE_IMPORT_WRONG_DEVICE},
        {"crc_record_wrong", SCENE_IMPORT_FAIL},
        {"long_header", SCENE_IMPORT_FAIL},       {"bad_header_magic", SCENE_IMPORT_FAIL},
        {"short_data", SCENE_IMPORT_FAIL},        {"data_magic_wrong", SCENE_IMPORT_FAIL},
        {"no_scenes", SCENE_IMPORT_FAIL},         {"empty_scene", SCENE_IMPORT_FAIL},
        {"not_json", SCENE_IMPORT_NOT_JSON},
    };
    for (const Case& c : cases) {
        std::string path = std::string(QUVAR_SOURCE_DIR) + "/fuzz/corpus/scenefile/" + c.file;
        // Opened in binary mode, because the text is compared byte for byte further down and no
        // line ending may be changed.
        FILE* f = fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr) << path;
        std::string text;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        fclose(f);
        SceneBuffer b;
        EXPECT_EQ(scene_file_parse(text.c_str(), &b), c.want) << c.file;
        // Only this seed is compared in full; for the others the result code is enough.
        if (c.want == SCENE_IMPORT_OK && strcmp(c.file, "valid_export") == 0) {
            // The fixture above would give 301 here, so these values can only come from the seed
            // file.
            EXPECT_EQ(b.data[100], 703);
            EXPECT_STREQ(b.names[33], "CH34");
            EXPECT_STREQ(b.scene_name, "Scene3");
            // The Python writer's text is byte for byte the one this program writes.
            EXPECT_EQ(scene_file_json(b, 3), text);
        }
    }
}
