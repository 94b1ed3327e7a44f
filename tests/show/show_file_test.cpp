// The show file: round trip, the older version, every kind of damage refused
// with its reason and nothing written, and the atomic write.
#include "show/show_file.h"

#include <cjson/cJSON.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/crc16.h"
#include "scenes/scene_file.h"

namespace {

// Used by scene_data to count a scene's 'magic' anew over the text of its records, not over the
// values they stand for.
uint16_t crc16_modbus_text(const std::string& s) {
    return crc16_modbus(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

std::unique_ptr<Show> sample() {
    auto s = show_new();
    snprintf(s->name, sizeof s->name, "Club night \xE2\x80\x93 %s", "main room");
    // The product is cut to 16 bits: id 9 gives 71271, stored as 5735. The factor is odd, so no
    // two ids share a value, and a swapped or shifted value shows up in the comparison.
    for (int id = 0; id < PARAM_COUNT; ++id) s->mix.values[id] = static_cast<uint16_t>(id * 7919u);
    // The quotes have to be escaped in JSON and name 59 lies outside ASCII, so the round trip
    // tries both.
    snprintf(s->mix.names[0], NAME_BYTES, "Kick \"in\"");
    snprintf(s->mix.names[59], NAME_BYTES, "\xE4\xB8\xBB\xE5\x94\xB1");
    for (int n = 0; n < SCENE_COUNT; ++n) {
        SceneBuffer& b = s->scenes[n];
        // The second term sets the scenes apart: value 0 is 0 in the first scene and 1954 in the
        // third. Without it a mix-up of scenes could pass.
        for (int id = 0; id < PARAM_COUNT; ++id) b.data[id] = static_cast<uint16_t>(id * 31u + n * 977u);
        snprintf(b.names[n], NAME_BYTES, "Vox %d", n);
        snprintf(b.scene_name, NAME_BYTES, "Song %d", n + 1);
        // The mix keeps its own list of scene names. It must match the name inside each scene,
        // because the reader refuses a file where the two differ.
        memcpy(s->mix.scene_names[n], b.scene_name, NAME_BYTES);
    }
    return s;
}

std::string sample_text() {
    auto s = sample();
    return show_to_json(*s);
}

TEST(ShowFile, RoundTripKeepsEverything) {
    auto s = sample();
    // This call also brings *s itself into its written form. sample() leaves the scenes unsealed,
    // yet the memcmp below finds s equal to the sealed show that was read back.
    std::string text = show_to_json(*s);
    auto back = show_new();
    std::string err;
    ASSERT_EQ(show_from_json(text.data(), text.size(), back.get(), &err), SHOW_OK) << err;
    // Compares the whole struct, so the bytes behind the end of each name count too and must come
    // back the same.
    EXPECT_EQ(memcmp(s.get(), back.get(), sizeof *s), 0);
    EXPECT_STREQ(back->mix.names[0], "Kick \"in\"");
    EXPECT_STREQ(back->scenes[15].scene_name, "Song 16");
    // Scenes are sealed as the scene file and the mixer want them.
    for (const SceneBuffer& b : back->scenes) EXPECT_EQ(b.data[SCENE_CRC_ID], scene_data_crc(b));
    // Writing what was read gives the same bytes.
    EXPECT_EQ(show_to_json(*back), text);
}

TEST(ShowFile, NamesAreCleanedBeforeTheyAreWritten) {
    auto s = sample();
    // Holds a control byte and ends in the first half of a two-byte character. The control byte
    // becomes a question mark and the cut-off character is dropped, so the reader, which refuses
    // such names, accepts the text.
    snprintf(s->mix.names[3], NAME_BYTES, "a\x1b[2Jb\xC3");
    std::string text = show_to_json(*s);
    auto back = show_new();
    std::string err;
    ASSERT_EQ(show_from_json(text.data(), text.size(), back.get(), &err), SHOW_OK) << err;
    EXPECT_STREQ(back->mix.names[3], "a?[2Jb");
}

// Edits a valid show text with cJSON.
std::string edited(const std::function<void(cJSON*)>& edit) {
    std::string base = sample_text();
    cJSON* root = cJSON_Parse(base.c_str());
    // The edit does not renew the checksum. A change that passes all content checks therefore ends
    // as SHOW_BAD_CHECKSUM, which the last cases of the table rely on.
    edit(root);
    char* t = cJSON_PrintUnformatted(root);
    std::string out = t;
    cJSON_free(t);
    cJSON_Delete(root);
    return out;
}

cJSON* member(cJSON* o, const char* m) { return cJSON_GetObjectItemCaseSensitive(o, m); }
cJSON* mix(cJSON* r) { return member(r, "mix"); }
// Scenes are numbered from 1 as in the file's 'num', while cJSON counts array items from 0.
cJSON* scene(cJSON* r, int n) { return cJSON_GetArrayItem(member(r, "scenes"), n - 1); }
// The tree takes over v and frees the item it replaces, so deleting the root later frees both
// trees' worth of items. A pointer into the old item is dead after this call.
void set(cJSON* o, const char* m, cJSON* v) { cJSON_ReplaceItemInObjectCaseSensitive(o, m, v); }
void set_at(cJSON* a, int i, cJSON* v) { cJSON_ReplaceItemInArray(a, i, v); }

// The scene's records changed and its magic made to match again.
void scene_data(cJSON* r, int n, const std::function<void(std::string&)>& edit) {
    // Copied into a string of its own, since replacing 'data' below frees the text that
    // valuestring points to.
    std::string d = member(scene(r, n), "data")->valuestring;
    edit(d);
    set(scene(r, n), "data", cJSON_CreateString(d.c_str()));
    set(scene(r, n), "magic", cJSON_CreateNumber(crc16_modbus_text(d)));
}

// reason_part is looked for inside the error text. It tells apart the many cases that share
// SHOW_BAD_CONTENT, so a file refused for a different reason than intended fails the test.
struct BadCase {
    const char* what;
    std::string text;
    ShowReadResult result;
    const char* reason_part;
};

TEST(ShowFile, DamagedOrForeignFilesAreRefusedWithAReason) {
    const std::string good = sample_text();
    const BadCase cases[] = {
        {"empty", "", SHOW_NOT_JSON, "not JSON"},
        {"cut short", good.substr(0, good.size() / 2), SHOW_NOT_JSON, "not JSON"},
        {"garbage after", good + "x", SHOW_NOT_JSON, "not JSON"},
        {"an array", "[1,2]", SHOW_NOT_JSON, "object"},
        {"a scene file", scene_file_json(sample()->scenes[0], 1), SHOW_NOT_A_SHOW, "format"},
        {"other format", edited([](cJSON* r) { set(r, "format", cJSON_CreateString("quvar32-dump")); }),
         SHOW_NOT_A_SHOW, "format"},
        {"newer version", edited([](cJSON* r) { set(r, "version", cJSON_CreateNumber(SHOW_VERSION + 1)); }),
         SHOW_NEWER_VERSION, "newer"},
        {"version 0", edited([](cJSON* r) { set(r, "version", cJSON_CreateNumber(0)); }), SHOW_BAD_CONTENT, "version"},
        {"version text", edited([](cJSON* r) { set(r, "version", cJSON_CreateString("2")); }), SHOW_BAD_CONTENT,
         "version"},
        {"other code", edited([](cJSON* r) { set(r, "code", cJSON_CreateString("0xE002")); }), SHOW_WRONG_DEVICE,
         "another mixer"},
        {"other type", edited([](cJSON* r) { set(r, "type", cJSON_CreateString("0x28")); }), SHOW_WRONG_DEVICE,
         "another mixer"},
        {"no mix", edited([](cJSON* r) { cJSON_DeleteItemFromObject(r, "mix"); }), SHOW_BAD_CONTENT, "'mix'"},
        {"5741 values", edited([](cJSON* r) { cJSON_DeleteItemFromArray(member(mix(r), "values"), 5741); }),
         SHOW_BAD_CONTENT, "5742 numbers"},
        {"value above 65535", edited([](cJSON* r) { set_at(member(mix(r), "values"), 7, cJSON_CreateNumber(65536)); }),
         SHOW_BAD_CONTENT, "values[7]"},
        {"negative value", edited([](cJSON* r) { set_at(member(mix(r), "values"), 8, cJSON_CreateNumber(-1)); }),
         SHOW_BAD_CONTENT, "values[8]"},
        {"fraction", edited([](cJSON* r) { set_at(member(mix(r), "values"), 9, cJSON_CreateNumber(1.5)); }),
         SHOW_BAD_CONTENT, "values[9]"},
        {"value as text", edited([](cJSON* r) { set_at(member(mix(r), "values"), 10, cJSON_CreateString("3")); }),
         SHOW_BAD_CONTENT, "values[10]"},
        {"59 names", edited([](cJSON* r) { cJSON_DeleteItemFromArray(member(mix(r), "names"), 0); }),
         SHOW_BAD_CONTENT, "array of 60"},
        {"name not UTF-8", edited([](cJSON* r) { set_at(member(mix(r), "names"), 4, cJSON_CreateString("a\xC3(")); }),
         SHOW_BAD_CONTENT, "names[4] holds"},
        {"name with a line break",
         edited([](cJSON* r) { set_at(member(mix(r), "names"), 5, cJSON_CreateString("a\nb")); }), SHOW_BAD_CONTENT,
         "names[5] holds"},
        {"name of 32 bytes",
         edited([](cJSON* r) { set_at(member(mix(r), "names"), 6, cJSON_CreateString(std::string(32, 'x').c_str())); }),
         SHOW_BAD_CONTENT, "names[6] is longer"},
        {"show name not UTF-8", edited([](cJSON* r) { set(r, "name", cJSON_CreateString("\xFF")); }),
         SHOW_BAD_CONTENT, "'name' holds"},
        {"15 scenes", edited([](cJSON* r) { cJSON_DeleteItemFromArray(member(r, "scenes"), 15); }), SHOW_BAD_CONTENT,
         "16 scenes"},
        {"scene number", edited([](cJSON* r) { set(scene(r, 3), "num", cJSON_CreateNumber(4)); }), SHOW_BAD_CONTENT,
         "scene 3: 'num'"},
        {"scene text name not UTF-8",
         edited([](cJSON* r) { set_at(member(scene(r, 2), "text"), 1, cJSON_CreateString("\xED\xA0\x80")); }),
         SHOW_BAD_CONTENT, "scene 2: text[1]"},
        {"scene record damaged",
         edited([](cJSON* r) {
             std::string d = member(scene(r, 4), "data")->valuestring;
             // Picks a digit that is sure to differ from the one there. The 'magic' is left as it
             // was, so it no longer matches the changed text.
             d[100] = d[100] == '0' ? '1' : '0';
             set(scene(r, 4), "data", cJSON_CreateString(d.c_str()));
         }),
         SHOW_BAD_CONTENT, "scene 4: 'data' does not match"},
        {"scene data short", edited([](cJSON* r) { scene_data(r, 5, [](std::string& d) { d.resize(d.size() - 8); }); }),
         SHOW_BAD_CONTENT, "scene 5: 'data' must be"},
        {"scene records out of order",
         edited([](cJSON* r) {
             // Swaps the first two records of eight characters each. scene_data renews the
             // 'magic', so the reader gets past that check and has to notice the order itself.
             scene_data(r, 6, [](std::string& d) { std::swap_ranges(d.begin(), d.begin() + 8, d.begin() + 8); });
         }),
         SHOW_BAD_CONTENT, "scene 6: 'data' is not"},
        {"scene value checksum wrong",
         edited([](cJSON* r) {
             // Records are eight characters long, so index 8 * 20 + 7 = 167 is the last digit of
             // record 20. With the 'magic' renewed, only the checksum stored among the values, as
             // value 5741, can show the change.
             scene_data(r, 7, [](std::string& d) { d[8 * 20 + 7] = d[8 * 20 + 7] == '0' ? '1' : '0'; });
         }),
         SHOW_BAD_CONTENT, "scene 7: value 5741"},
        {"scene name differs from the list",
         edited([](cJSON* r) { set(scene(r, 8), "name", cJSON_CreateString("Other")); }), SHOW_BAD_CONTENT,
         "scene 8: 'name' differs"},
        {"value changed", edited([](cJSON* r) { set_at(member(mix(r), "values"), 11, cJSON_CreateNumber(12)); }),
         SHOW_BAD_CHECKSUM, "damaged"},
        {"name changed", edited([](cJSON* r) { set_at(member(mix(r), "names"), 0, cJSON_CreateString("Kick")); }),
         SHOW_BAD_CHECKSUM, "damaged"},
        {"show name changed", edited([](cJSON* r) { set(r, "name", cJSON_CreateString("Other")); }),
         SHOW_BAD_CHECKSUM, "damaged"},
        {"no checksum", edited([](cJSON* r) { cJSON_DeleteItemFromObject(r, "checksum"); }), SHOW_BAD_CONTENT,
         "'checksum'"},
    };
    for (const BadCase& c : cases) {
        auto out = show_new();
        // Fills the show with a known byte first. After a refusal each byte is compared with it,
        // so even a partly filled show is noticed, not just a wrong result code.
        memset(static_cast<void*>(out.get()), 0xA5, sizeof *out);
        std::string err;
        EXPECT_EQ(show_from_json(c.text.data(), c.text.size(), out.get(), &err), c.result) << c.what << ": " << err;
        EXPECT_NE(err.find(c.reason_part), std::string::npos) << c.what << ": " << err;
        // Nothing of a refused file reaches the show.
        const uint8_t* p = reinterpret_cast<const uint8_t*>(out.get());
        size_t changed = 0;
        for (size_t i = 0; i < sizeof *out; ++i) changed += p[i] != 0xA5;
        EXPECT_EQ(changed, 0u) << c.what;
    }
}

// A text of format version 1: no show name; the checksum counts an empty one.
TEST(ShowFile, VersionOneIsRead) {
    auto s = sample();
    // Written out before the name is cleared and the checksum taken: this call seals the scenes in
    // s, and the checksum must count them as they stand in the text.
    std::string v2 = show_to_json(*s);
    memset(s->name, 0, sizeof s->name);
    const uint32_t sum = show_checksum(*s);
    cJSON* root = cJSON_Parse(v2.c_str());
    cJSON_DeleteItemFromObject(root, "name");
    set(root, "version", cJSON_CreateNumber(1));
    char hex[16];
    // The checksum is stored as text, 0x and eight digits with leading zeros: ten characters and
    // the end mark, which fit into 16 bytes.
    snprintf(hex, sizeof hex, "0x%08X", sum);
    set(root, "checksum", cJSON_CreateString(hex));
    // Printed with line breaks and indents, so the reader must also accept a text laid out by
    // cJSON.
    char* t = cJSON_Print(root);
    std::string v1 = t;
    cJSON_free(t);
    cJSON_Delete(root);
    auto back = show_new();
    std::string err;
    ASSERT_EQ(show_from_json(v1.data(), v1.size(), back.get(), &err), SHOW_OK) << err;
    EXPECT_STREQ(back->name, "");
    EXPECT_EQ(memcmp(&back->mix, &s->mix, sizeof s->mix), 0);
    EXPECT_EQ(memcmp(back->scenes, s->scenes, sizeof s->scenes), 0);
}

// The checksum covers every part of the content.
TEST(ShowFile, ChecksumSeesEveryPart) {
    auto s = sample();
    // Called for what it does to s, not for the text: the scenes are sealed before the base
    // checksum is taken.
    show_to_json(*s);
    const uint32_t base = show_checksum(*s);
    // One edit for each part of the show. Several touch the last item of an array, such as name 59
    // or scene 15, where a loop that stops too early would miss it.
    const std::function<void(Show&)> edits[] = {
        [](Show& x) { x.name[0] ^= 1; },
        [](Show& x) { x.mix.values[PARAM_COUNT - 1] ^= 0x100; },
        [](Show& x) { x.mix.names[59][0] ^= 1; },
        [](Show& x) { x.mix.scene_names[15][0] ^= 1; },
        [](Show& x) { x.scenes[15].data[0] ^= 1; },
        [](Show& x) { x.scenes[9].names[30][0] = 'Q'; },
        [](Show& x) { x.scenes[0].scene_name[0] ^= 1; },
    };
    int i = 0;
    for (const auto& e : edits) {
        // Each edit works on a fresh copy, so one change can neither cancel nor cover up another.
        auto c = show_new();
        memcpy(static_cast<void*>(c.get()), s.get(), sizeof *s);
        e(*c);
        EXPECT_NE(show_checksum(*c), base) << "edit " << i++;
    }
}

struct TempDir {
    std::string path;
    TempDir() {
        // mkdtemp writes the chosen name over the six X characters, so the template must be an
        // array that can be changed and not a string constant.
        char t[] = "/tmp/quvar_showXXXXXX";
        path = mkdtemp(t);
    }
    ~TempDir() { std::string c = "rm -rf '" + path + "'"; (void)!system(c.c_str()); }
    // Leaves out names that begin with a dot, which takes the entries for the folder itself and
    // its parent out of the count.
    int entries() const {
        int n = 0;
        DIR* d = opendir(path.c_str());
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
        return n;
    }
};

TEST(ShowFile, WrittenFileReadsBackAndLeavesNoTemporaryFile) {
    TempDir dir;
    std::string path = dir.path + "/a.show";
    auto s = sample();
    std::string err;
    ASSERT_TRUE(show_write_file(path.c_str(), *s, &err)) << err;
    // A changed name makes the second file differ from the first, so reading "Snare" back means
    // the old file was really replaced.
    snprintf(s->mix.names[1], NAME_BYTES, "Snare");
    ASSERT_TRUE(show_write_file(path.c_str(), *s, &err)) << err;  // replaces the file
    EXPECT_EQ(dir.entries(), 1);
    auto back = show_new();
    ASSERT_EQ(show_read_file(path.c_str(), back.get(), &err), SHOW_OK) << err;
    EXPECT_STREQ(back->mix.names[1], "Snare");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask keeps the permission bits only. A file that kept the private 0600 that mkstemp
    // gives a temporary file would fail here.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// A write that cannot finish (the rename onto a folder fails) leaves no
// temporary file and reports why.
TEST(ShowFile, FailedWriteLeavesNothingBehind) {
    TempDir dir;
    std::string path = dir.path + "/a.show";
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    auto s = sample();
    std::string err;
    EXPECT_FALSE(show_write_file(path.c_str(), *s, &err));
    EXPECT_NE(err.find("cannot write"), std::string::npos) << err;
    // The one entry is the folder made above, which the failed write must leave in place.
    EXPECT_EQ(dir.entries(), 1);
    // Here the folder for the file is missing altogether, so the write cannot even begin; it must
    // report that and must not create the folders.
    EXPECT_FALSE(show_write_file((dir.path + "/no/such/folder.show").c_str(), *s, &err));
    EXPECT_EQ(dir.entries(), 1);
}

TEST(ShowFile, MissingOrOversizedFileIsRefused) {
    TempDir dir;
    auto out = show_new();
    std::string err;
    // A missing file has to come back as a result with a reason, like a damaged one.
    EXPECT_NE(show_read_file((dir.path + "/none.show").c_str(), out.get(), &err), SHOW_OK);
    EXPECT_NE(err.find("cannot open"), std::string::npos) << err;
    std::string big = dir.path + "/big.show";
    FILE* f = fopen(big.c_str(), "wb");
    std::string chunk(1 << 20, ' ');
    // Five pieces of 1 MiB make 5242880 bytes. The content is only spaces, so the expected "too
    // large" with SHOW_NOT_A_SHOW shows that the size was judged before the text was parsed, which
    // would give SHOW_NOT_JSON.
    for (int i = 0; i < 5; ++i) fwrite(chunk.data(), 1, chunk.size(), f);
    fclose(f);
    EXPECT_EQ(show_read_file(big.c_str(), out.get(), &err), SHOW_NOT_A_SHOW);
    EXPECT_NE(err.find("too large"), std::string::npos) << err;
}

}  // namespace
