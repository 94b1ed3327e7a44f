/*
 * Checks the default values of selected parameter ids and the preset file that is made from them.
 * defaults_build() fills an array with one 16-bit word per id, preset_block_build() packs that
 * array into a block, and preset_file_ensure() keeps a file of identical blocks in the temporary
 * directory, writing it when it is absent or differs. The file tests point TMPDIR at a directory
 * of their own and put the old value back afterwards, because the path follows that variable at
 * the time of the call.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/crc16.h"
#include "param/defaults.h"
#include "param_fixture.h"

namespace {

std::vector<uint16_t> built_defaults() {
    // The filler is no expected default, so an id that defaults_build() leaves unwritten fails
    // even where the expected value is 0.
    std::vector<uint16_t> d(PARAM_COUNT, 0xEEEE);
    defaults_build(d.data());
    return d;
}

// Inputs are 72 words apart from 63 on, so in(0, 49) is id 112 and in(7, 12) is 63 + 504 + 12 =
// 579.
ParamId in(int i, int p) { return param_id_of(BLOCK_INPUT, i, p); }
ParamId bus(int i, int p) { return param_id_of(BLOCK_BUS, i, p); }
ParamId fx(int i, int p) { return param_id_of(BLOCK_FX, i, p); }

}  // namespace

struct DefaultCase {
    const char* what;
    ParamId id;
    // The raw table word, not the displayed number: 32964 is 0x80C4, which is bit 15 plus 196
    // tenths, or 19.6 Hz.
    uint16_t value;
};

class DefaultValueTest : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(DefaultValueTest, Value) {
    // Built by the first row that runs and shared by the rest; the rows only read it.
    static const std::vector<uint16_t> d = built_defaults();
    const DefaultCase c = GetParam();
    EXPECT_EQ(d[c.id], c.value) << c.what << " (id " << c.id << ")";
}

// Level words hold tenths of a dB above -120, so 1200 is 0 dB and 0 is the bottom. The four
// sections from 5096 on are 161 words each: one head word and 32 records of five words. Record n
// starts at head + 1 + 5 * (n - 1), so word 2 of record 10 in section 1 is 5096 + 1 + 45 + 1 =
// 5143. The "plain" records are those from 17 on, the first at 5096 + 81.
INSTANTIATE_TEST_SUITE_P(
    Rows, DefaultValueTest,
    ::testing::Values(
        DefaultCase{"input 0 hp freq", in(0, 49), 32964}, DefaultCase{"input 33 hp freq", in(33, 49), 32964},
        DefaultCase{"input fader", in(7, 12), 0}, DefaultCase{"input send 13", in(7, 13), 0},
        DefaultCase{"input send 26", in(7, 26), 0}, DefaultCase{"input send 27", in(7, 27), 1200},
        DefaultCase{"input send 30", in(7, 30), 1200}, DefaultCase{"input main L", in(7, 31), 0},
        DefaultCase{"input main R", in(7, 32), 0}, DefaultCase{"input send 33", in(7, 33), 0},
        DefaultCase{"input 41", in(7, 41), 100}, DefaultCase{"input 42", in(7, 42), 5000},
        DefaultCase{"input pan", in(7, 11), 100}, DefaultCase{"input gain", in(7, 3), 80},
        DefaultCase{"input 45", in(7, 45), 1200}, DefaultCase{"input band 1 freq", in(7, 53), 33568},
        DefaultCase{"input band 4 freq", in(7, 65), 12000}, DefaultCase{"input 4 (no row)", in(7, 4), 0},
        DefaultCase{"digital 32.30", in(32, 30), 0}, DefaultCase{"digital 32.29", in(32, 29), 1200},
        DefaultCase{"digital 33.29", in(33, 29), 0}, DefaultCase{"digital 33.30", in(33, 30), 1200},
        DefaultCase{"aux fader", bus(0, 72), 0}, DefaultCase{"aux 13 fader", bus(13, 72), 0},
        DefaultCase{"bus 14 fader", bus(14, 72), 1200}, DefaultCase{"LEFT fader", 4600, 1200},
        DefaultCase{"RIGHT fader", 4709, 1200}, DefaultCase{"LEFT main L", 4612, 1200},
        DefaultCase{"LEFT main R", 4613, 0}, DefaultCase{"RIGHT main L", 4721, 0},
        DefaultCase{"RIGHT main R", 4722, 1200}, DefaultCase{"aux main L", bus(3, 84), 0},
        DefaultCase{"bus 80", bus(3, 80), 100}, DefaultCase{"bus 90", bus(17, 90), 32964},
        DefaultCase{"bus band 2 freq", bus(3, 98), 150}, DefaultCase{"bus 86 (no row)", bus(3, 86), 0},
        DefaultCase{"fx fader", fx(2, PARAM_FADER), 0}, DefaultCase{"fx on", fx(2, PARAM_ON), 1},
        DefaultCase{"fx send 196", fx(2, 196), 0}, DefaultCase{"fx send 197", fx(2, 197), 1200},
        DefaultCase{"fx main", fx(2, 201), 0}, DefaultCase{"fx 206", fx(2, 206), 32964},
        DefaultCase{"fx band 5 freq", fx(0, 226), 20000}, DefaultCase{"fx 0 type", fx(0, 229), 1},
        DefaultCase{"fx 1 type", fx(1, 229), 17}, DefaultCase{"fx 2 type", fx(2, 229), 1},
        DefaultCase{"fx 3 type", fx(3, 229), 17}, DefaultCase{"fx 231", fx(3, 231), 78},
        DefaultCase{"fx type count", 5064, 1}, DefaultCase{"fx type count 3", 5067, 1},
        DefaultCase{"dca fader", param_id_of(BLOCK_DCA, 5, PARAM_FADER), 0},
        DefaultCase{"map 1 first", 2533, 1}, DefaultCase{"map 1 last", 2564, 32},
        DefaultCase{"map 2 first", 2565, 1}, DefaultCase{"map 2 last", 2596, 32}, DefaultCase{"2597", 2597, 50},
        DefaultCase{"2660", 2660, 50}, DefaultCase{"2661", 2661, 1}, DefaultCase{"2692", 2692, 1},
        DefaultCase{"4818", 4818, 100}, DefaultCase{"4819", 4819, 1200}, DefaultCase{"4910", 4910, 0},
        DefaultCase{"4937", 4937, 0}, DefaultCase{"section 1 head", 5096, 0},
        DefaultCase{"section 1 record 1", 5097, 1}, DefaultCase{"section 1 record 1 w3", 5099, 78},
        DefaultCase{"section 1 record 3 w2", 5096 + 1 + 10 + 1, 8},
        DefaultCase{"section 1 record 10 w2 (A)", 5096 + 1 + 45 + 1, 30},
        DefaultCase{"section 2 record 10 w2 (B)", 5257 + 1 + 45 + 1, 70},
        DefaultCase{"section 2 record 16 w2 (B)", 5257 + 1 + 75 + 1, 30},
        DefaultCase{"section 3 record 16 w2 (A)", 5418 + 1 + 75 + 1, 35},
        DefaultCase{"section 4 record 13 w2 (B)", 5579 + 1 + 60 + 1, 35},
        DefaultCase{"section 1 plain record", 5096 + 81, 1}, DefaultCase{"section 1 plain w3", 5096 + 83, 78},
        DefaultCase{"section 1 last", 5256, 0}, DefaultCase{"section 4 plain last w3", 5739 - 2, 78},
        DefaultCase{"5740", 5740, 0}, DefaultCase{"5741", 5741, 0}, DefaultCase{"global 0", 0, 0}));

TEST(DefaultsTest, EveryRecordWordFourAndFiveIsZero) {
    const std::vector<uint16_t> d = built_defaults();
    for (int s : {5096, 5257, 5418, 5579})
        for (int r = 0; r < 32; ++r) {
            // Words are counted from 1 in the test's name, so the fourth and fifth are at offsets
            // 3 and 4.
            EXPECT_EQ(d[s + 1 + 5 * r + 3], 0);
            EXPECT_EQ(d[s + 1 + 5 * r + 4], 0);
            if (r < 16) {
                // Only the first 16 records count upwards: in section 1, r = 9 reads id 5142 and
                // expects 10. Record 17 holds 1 again, as the "plain record" row shows.
                EXPECT_EQ(d[s + 1 + 5 * r], r + 1);  // type position
            }
        }
}

TEST(DefaultsTest, TableStartsWithDefaults) {
    param_table_init();
    const std::vector<uint16_t> d = built_defaults();
    // ASSERT stops at the first wrong id instead of printing thousands of failures.
    for (int id = 0; id < PARAM_COUNT; ++id) ASSERT_EQ(param_default(id), d[id]);
}

// ---- preset.bin ----

class PresetFileTest : public ::testing::Test {
protected:
    // Gives each test an empty directory and prepares the block that every part of a current file
    // must equal.
    void SetUp() override {
        const char* old = std::getenv("TMPDIR");
        // Remembers whether the variable existed, since an unset TMPDIR and an empty one have to
        // be restored differently.
        had_tmpdir_ = old != nullptr;
        // Copied before setenv(), which may invalidate the pointer that getenv() returned.
        if (old) old_tmpdir_ = old;
        char tmpl[] = "/tmp/quvar_preset_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        setenv("TMPDIR", dir_.c_str(), 1);
        path_ = dir_ + "/preset.bin";
        expected_block_.resize(PRESET_BLOCK_BYTES);
        const std::vector<uint16_t> d = built_defaults();
        preset_block_build(d.data(), expected_block_.data());
    }
    // rmdir() removes only an empty directory, so a test that creates files besides preset.bin has
    // to delete them itself.
    void TearDown() override {
        ::unlink(path_.c_str());
        ::rmdir(dir_.c_str());
        if (had_tmpdir_) setenv("TMPDIR", old_tmpdir_.c_str(), 1);
        else unsetenv("TMPDIR");
    }

    std::vector<uint8_t> read_file() const {
        std::ifstream f(path_, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
    }
    void write_raw(const std::vector<uint8_t>& bytes) const {
        std::ofstream f(path_, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Back-dates the file so that any rewrite shows in its modification time.
    void backdate() const {
        // Access time first, then modification time; was_rewritten() looks for the same 1000000
        // seconds.
        struct timespec times[2] = {{1000000, 0}, {1000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
    }
    bool was_rewritten() const {
        struct stat st {};
        // A file that has vanished counts as changed.
        if (::stat(path_.c_str(), &st) != 0) return true;
        return st.st_mtim.tv_sec != 1000000;
    }
    bool holds_current_defaults() const {
        const std::vector<uint8_t> bytes = read_file();
        // The size is checked first so that the comparisons below cannot read past the end of a
        // short file.
        if (bytes.size() != static_cast<size_t>(PRESET_FILE_BYTES)) return false;
        for (int k = 0; k < PRESET_BLOCK_COUNT; ++k)
            if (std::memcmp(bytes.data() + k * PRESET_BLOCK_BYTES, expected_block_.data(), PRESET_BLOCK_BYTES) != 0)
                return false;
        return true;
    }

    std::string dir_;
    std::string path_;
    std::string old_tmpdir_;
    bool had_tmpdir_ = false;
    std::vector<uint8_t> expected_block_;
};

TEST_F(PresetFileTest, MissingFileIsCreatedWithCrcPerBlock) {
    ASSERT_EQ(preset_file_ensure("preset.bin"), 0);
    const std::vector<uint8_t> bytes = read_file();
    // 12 blocks of 16384 bytes.
    ASSERT_EQ(bytes.size(), 196608u);
    const std::vector<uint16_t> d = built_defaults();
    for (int k = 0; k < PRESET_BLOCK_COUNT; ++k) {
        const uint8_t* b = bytes.data() + k * PRESET_BLOCK_BYTES;
        // The CRC covers all of the block but its own two bytes, padding included, and is stored
        // low byte first.
        const uint16_t crc = crc16_modbus(b, 16382);
        EXPECT_EQ(b[16382], crc & 0xFF) << "block " << k;
        EXPECT_EQ(b[16383], crc >> 8) << "block " << k;
        // The words end at 2 * 5742 = 11484; from there to the CRC the block is zero.
        for (int off = 11484; off < 16382; ++off) ASSERT_EQ(b[off], 0) << "block " << k << " offset " << off;
        // A sample that includes both ends of the table, 0 and 5741.
        for (int id : {0, 75, 112, 2533, 4600, 5739, 5741}) {
            EXPECT_EQ(b[2 * id], d[id] & 0xFF);
            EXPECT_EQ(b[2 * id + 1], d[id] >> 8);
        }
    }
    // Little-endian: input 0's high-pass frequency 32964 = 0x80C4.
    EXPECT_EQ(bytes[2 * 112], 0xC4);
    EXPECT_EQ(bytes[2 * 112 + 1], 0x80);
    EXPECT_TRUE(holds_current_defaults());
}

TEST_F(PresetFileTest, CurrentFileIsLeftAlone) {
    ASSERT_EQ(preset_file_ensure("preset.bin"), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path_.c_str(), &before), 0);
    backdate();
    ASSERT_EQ(preset_file_ensure("preset.bin"), 0);
    struct stat after {};
    ASSERT_EQ(::stat(path_.c_str(), &after), 0);
    EXPECT_FALSE(was_rewritten());
    // A file replaced by a new one would have another inode, even if its time had been copied
    // over.
    EXPECT_EQ(before.st_ino, after.st_ino);
}

// One way to spoil a current file: flip a bit, change the length, or both.
struct DamageCase {
    const char* what;
    long offset;   // byte to flip, or -1
    long resize;   // new size, or -1
};

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class PresetDamageTest : public PresetFileTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(PresetDamageTest, DifferentFileIsRewritten) {
    const DamageCase c = GetParam();
    ASSERT_EQ(preset_file_ensure("preset.bin"), 0);
    std::vector<uint8_t> bytes = read_file();
    if (c.offset >= 0) bytes[c.offset] ^= 0x01;
    // 0 is a real size here and empties the file, which is why -1 stands for "leave as is".
    // Growing adds zero bytes.
    if (c.resize >= 0) bytes.resize(c.resize, 0);
    write_raw(bytes);
    backdate();
    ASSERT_EQ(preset_file_ensure("preset.bin"), 0);
    EXPECT_TRUE(was_rewritten()) << c.what;
    EXPECT_TRUE(holds_current_defaults()) << c.what;
}

// The flips leave the stored CRC as it was. 12000 lies in the padding between 11484 and 16382, and
// the CRC case hits the very last byte of the file. The short case ends exactly on a block
// boundary, so every block still present is intact and only the length gives it away.
INSTANTIATE_TEST_SUITE_P(Damage, PresetDamageTest,
                         ::testing::Values(DamageCase{"byte in block 7", 7L * 16384 + 5000, -1},
                                           DamageCase{"CRC of block 11", 11L * 16384 + 16383, -1},
                                           DamageCase{"padding of block 0", 12000, -1},
                                           DamageCase{"one byte too long", -1, 196609},
                                           DamageCase{"one block short", -1, 196608 - 16384},
                                           DamageCase{"empty", -1, 0}));

TEST_F(PresetFileTest, NonRegularFilesAreReplacedWithoutBlockingOrFollowing) {
    // A FIFO under the name would block a plain open for ever.
    ASSERT_EQ(::mkfifo(path_.c_str(), 0644), 0);
    // If the FIFO were opened for reading in the plain way, the test would hang here rather than
    // fail.
    ASSERT_EQ(preset_file_ensure("preset.bin"), 0);
    EXPECT_TRUE(holds_current_defaults());
    // A link to another file is replaced, not followed: its target is untouched.
    const std::string target = dir_ + "/victim";
    FILE* f = ::fopen(target.c_str(), "w");
    ASSERT_NE(f, nullptr);
    ::fputs("keep", f);
    ::fclose(f);
    ::unlink(path_.c_str());
    ASSERT_EQ(::symlink(target.c_str(), path_.c_str()), 0);
    ASSERT_EQ(preset_file_ensure("preset.bin"), 0);
    struct stat st {};
    // lstat() looks at the name itself; stat() would report the target's type if the link were
    // still there.
    ASSERT_EQ(::lstat(path_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_TRUE(holds_current_defaults());
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The four bytes of "keep" written above.
    EXPECT_EQ(st.st_size, 4);
    ::unlink(target.c_str());
}

TEST_F(PresetFileTest, UnwritableDirectoryFailsQuietly) {
    // The parent directory does not exist, so the file cannot be created. TearDown() still cleans
    // up, as it uses the stored paths and not TMPDIR.
    setenv("TMPDIR", (dir_ + "/missing").c_str(), 1);
    EXPECT_EQ(preset_file_ensure("preset.bin"), -1);
}

TEST_F(PresetFileTest, PathIsTempDirectoryAndName) {
    char out[300];
    // With or without a trailing slash on the directory, exactly one separates it from the name.
    setenv("TMPDIR", "/var/x/", 1);
    ASSERT_EQ(preset_file_path("preset.bin", out, sizeof out), 0);
    EXPECT_STREQ(out, "/var/x/preset.bin");
    setenv("TMPDIR", "/var/x", 1);
    ASSERT_EQ(preset_file_path("preset.bin", out, sizeof out), 0);
    EXPECT_STREQ(out, "/var/x/preset.bin");
    unsetenv("TMPDIR");
    ASSERT_EQ(preset_file_path("preset.bin", out, sizeof out), 0);
    EXPECT_STREQ(out, "/tmp/preset.bin");
    // The directory has 256 characters, and with "/preset.bin" and the terminator the path needs
    // 268 bytes. That would fit in out, so the refusal comes from a limit on the directory itself
    // and not from the buffer size.
    setenv("TMPDIR", ("/" + std::string(255, 'd')).c_str(), 1);
    EXPECT_EQ(preset_file_path("preset.bin", out, sizeof out), -1);
    EXPECT_EQ(preset_file_ensure("preset.bin"), -1);
}
