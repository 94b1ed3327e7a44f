// The dump file: round trip, and every kind of bad input refused with a reason.
#include "cli/dump_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cjson/cJSON.h>
#include <cstring>
#include <memory>
#include <string>

#include "core/utf8_cut.h"

namespace {

// Builds the mixer image that the dump tests write to JSON, damage where needed and read back. The
// factor 7919 is odd, so the products cut to 16 bits do not repeat within 65536 identifiers, and a
// shifted or swapped value shows up; identifier 9 gives 71271 - 65536 = 5735. Clearing the image
// first leaves the unused names empty and terminated. The quotes in the first name need escaping
// in JSON.
std::unique_ptr<MixerImage> sample() {
    auto m = std::make_unique<MixerImage>();
    memset(m.get(), 0, sizeof *m);
    for (int id = 0; id < PARAM_COUNT; ++id) m->values[id] = static_cast<uint16_t>(id * 7919u);
    snprintf(m->names[0], NAME_BYTES, "Kick \"in\"");
    snprintf(m->names[59], NAME_BYTES, "\xE4\xB8\xBB\xE5\x94\xB1");  // UTF-8 passes through
    snprintf(m->scene_names[15], NAME_BYTES, "Encore");
    return m;
}

TEST(DumpFile, RoundTrip) {
    auto m = sample();
    std::string text = dump_to_json(*m);
    auto back = std::make_unique<MixerImage>();
    std::string err;
    // ASSERT stops on a refusal, since comparing an image that was not read would only add noise.
    ASSERT_TRUE(dump_from_json(text.c_str(), back.get(), &err)) << err;
    EXPECT_EQ(memcmp(m->values, back->values, sizeof m->values), 0);
    EXPECT_STREQ(back->names[0], "Kick \"in\"");
    EXPECT_STREQ(back->names[59], m->names[59]);
    EXPECT_STREQ(back->scene_names[15], "Encore");
}

// Edits one member of a valid dump with cJSON.
std::string edited(void (*edit)(cJSON* root)) {
    // Starting from a dump that is otherwise valid means a refusal can only come from the edited
    // member. The edit is a plain function pointer, so the lambdas passed in cannot capture
    // anything.
    auto m = sample();
    cJSON* root = cJSON_Parse(dump_to_json(*m).c_str());
    edit(root);
    char* t = cJSON_PrintUnformatted(root);
    // The printed text is a separate allocation that the caller must free, so it is copied before
    // cJSON_free. Items put in by the edit belong to the tree and go with cJSON_Delete.
    std::string out = t;
    cJSON_free(t);
    cJSON_Delete(root);
    return out;
}

// text owns its bytes because edited() returns a temporary; a plain pointer would dangle once the
// table is built.
struct BadCase {
    const char* what;
    std::string text;
    const char* reason_part;
};

TEST(DumpFile, BadInputIsRefusedWithAReason) {
    const BadCase cases[] = {
        {"empty", "", "not JSON"},
        {"truncated", dump_to_json(*sample()).substr(0, 500), "not JSON"},
        {"array", "[1,2]", "not a JSON object"},
        {"format", edited([](cJSON* r) { cJSON_ReplaceItemInObject(r, "format", cJSON_CreateString("x")); }),
         "format"},
        {"version", edited([](cJSON* r) { cJSON_ReplaceItemInObject(r, "version", cJSON_CreateNumber(2)); }),
         "version"},
        {"code", edited([](cJSON* r) { cJSON_ReplaceItemInObject(r, "code", cJSON_CreateString("0xE002")); }),
         "another device"},
        {"short values", edited([](cJSON* r) { cJSON_DeleteItemFromArray(cJSON_GetObjectItem(r, "values"), 0); }),
         "5742"},
        {"negative", edited([](cJSON* r) {
             // Cast to 16 bits without a range check, -1 would turn into 65535.
             cJSON_ReplaceItemInArray(cJSON_GetObjectItem(r, "values"), 12, cJSON_CreateNumber(-1));
         }),
         "values[12]"},
        {"too big", edited([](cJSON* r) {
             // 65536 is one above the largest 16-bit value and would wrap to 0. Index 5741 is the
             // last of the 5742 values, so the check must reach the end of the array.
             cJSON_ReplaceItemInArray(cJSON_GetObjectItem(r, "values"), 5741, cJSON_CreateNumber(65536));
         }),
         "values[5741]"},
        {"fraction", edited([](cJSON* r) {
             cJSON_ReplaceItemInArray(cJSON_GetObjectItem(r, "values"), 3, cJSON_CreateNumber(1.5));
         }),
         "values[3]"},
        {"text value", edited([](cJSON* r) {
             cJSON_ReplaceItemInArray(cJSON_GetObjectItem(r, "values"), 3, cJSON_CreateString("7"));
         }),
         "values[3]"},
        {"long name", edited([](cJSON* r) {
             // The text is 32 bytes long, one more than the 31 that fit in front of the
             // terminator.
             cJSON_ReplaceItemInArray(cJSON_GetObjectItem(r, "names"), 4,
                                      cJSON_CreateString("0123456789012345678901234567890X"));
         }),
         "names[4]"},
        {"name count", edited([](cJSON* r) { cJSON_DeleteItemFromArray(cJSON_GetObjectItem(r, "names"), 0); }),
         "'names'"},
        {"line break in a name", edited([](cJSON* r) {
             // cJSON writes the line break as an escape, so the JSON stays valid and the refusal
             // has to come from the name check.
             cJSON_ReplaceItemInArray(cJSON_GetObjectItem(r, "names"), 5, cJSON_CreateString("Kick\nSnare"));
         }),
         "names[5]"},
        {"tab in a scene name", edited([](cJSON* r) {
             cJSON_ReplaceItemInArray(cJSON_GetObjectItem(r, "scene_names"), 2, cJSON_CreateString("a\tb"));
         }),
         "scene_names[2]"},
        {"escape in a name", edited([](cJSON* r) {
             cJSON_ReplaceItemInArray(cJSON_GetObjectItem(r, "names"), 7, cJSON_CreateString("\x1b[2J"));
         }),
         "names[7]"},
        {"broken UTF-8 in a name", edited([](cJSON* r) {
             // 0xC3 opens a two-byte character whose second byte is missing.
             cJSON_ReplaceItemInArray(cJSON_GetObjectItem(r, "names"), 8, cJSON_CreateString("ab\xC3"));
         }),
         "names[8]"},
        {"scene name type", edited([](cJSON* r) {
             cJSON_ReplaceItemInArray(cJSON_GetObjectItem(r, "scene_names"), 0, cJSON_CreateNumber(1));
         }),
         "scene_names[0]"},
    };
    for (const BadCase& c : cases) {
        auto out = std::make_unique<MixerImage>();
        std::string err;
        EXPECT_FALSE(dump_from_json(c.text.c_str(), out.get(), &err)) << c.what;
        EXPECT_NE(err.find(c.reason_part), std::string::npos) << c.what << ": " << err;
    }
}

// Whatever bytes the mixer sent in a name, the dump is valid UTF-8 that a
// strict reader takes, and it reads back.
TEST(DumpFile, BadBytesInANameStillGiveValidUtf8) {
    auto m = sample();
    memcpy(m->names[1], "ab\xC3", 4);
    // The literal is split because the hex escape would otherwise take the b as another digit.
    memcpy(m->names[3], "a\x85" "b", 4);
    // These three bytes encode a surrogate, which UTF-8 forbids; each of them comes back as its
    // own question mark.
    memcpy(m->names[2], "\xED\xA0\x80x", 5);
    memset(m->scene_names[0], 'y', NAME_BYTES);  // not even terminated
    const std::string text = dump_to_json(*m);
    size_t i = 0;
    while (i < text.size()) {
        const int n = utf8_char_len(text.data() + i, text.size() - i);
        // ASSERT also keeps the loop finite: with a length of 0, i would never move on.
        ASSERT_GT(n, 0) << "byte " << i;
        i += size_t(n);
    }
    auto back = std::make_unique<MixerImage>();
    std::string err;
    ASSERT_TRUE(dump_from_json(text.c_str(), back.get(), &err)) << err;
    EXPECT_STREQ(back->names[1], "ab");  // a character cut off at the end is dropped
    EXPECT_STREQ(back->names[2], "???x");
    EXPECT_STREQ(back->names[3], "a?b");
    // The writer must stop at the end of the unterminated field, and the reader keeps 31 bytes so
    // that a terminator fits.
    EXPECT_EQ(std::string(back->scene_names[0]), std::string(31, 'y'));
}

TEST(DumpFile, AtomicWriteReplacesOnlyWithACompleteFile) {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/dumpXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/d.json";
    std::string err, text;
    ASSERT_TRUE(file_write_atomic(path.c_str(), "first", &err)) << err;
    ASSERT_TRUE(file_read_all(path.c_str(), &text, &err, 100));
    EXPECT_EQ(text, "first");
    // A folder that does not exist: nothing written, a reason given.
    std::string bad = std::string(dir) + "/missing/d.json";
    EXPECT_FALSE(file_write_atomic(bad.c_str(), "x", &err));
    EXPECT_NE(err.find("cannot write"), std::string::npos);
    // The file holds 5 bytes, which passed under the limit of 100 but exceeds 3.
    EXPECT_FALSE(file_read_all(path.c_str(), &text, &err, 3));  // larger than allowed
    EXPECT_NE(err.find("too large"), std::string::npos);
    struct stat st;
    // Must run before the cleanup below, which expects the folder to hold nothing but d.json:
    // rmdir removes only an empty folder.
    EXPECT_NE(stat((path + ".part").c_str(), &st), 0);  // no leftovers
    unlink(path.c_str());
    rmdir(dir);
}

}  // namespace
