// Ram disk and the stdio-like adapter over drive "0:".
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "file_adapter.h"
#include "res/resvol.h"

namespace {

// The expected content of hundred.bin. The byte at position p is the digit p % 10, so a read from
// a wrong position shows up in the comparison.
const char* kHundred = "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789";

std::vector<uint8_t> read_host_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The small test volume: FONT/{notes.txt, README, dir.ttf/, Face.TTF}, DATA/hundred.bin.
class SmallVolume : public ::testing::Test {
protected:
    // vol_mount takes no volume handle: the mounted volume is shared state, so each test mounts
    // its own image first. image_ is a member so that the bytes last as long as the test body.
    void SetUp() override {
        image_ = read_host_file(QUVAR_RES_TEST_IMAGE);
        // read_host_file returns an empty vector when the file can't be opened, so a missing test
        // image is reported here and not as a mount error.
        ASSERT_FALSE(image_.empty());
        ASSERT_EQ(vol_mount(image_.data(), image_.size()), FAT_OK);
    }
    std::vector<uint8_t> image_;
};

class BuiltVolume : public ::testing::Test {
protected:
    void SetUp() override {
        ResVolImage img = resvol_image();
        ASSERT_EQ(vol_mount(img.data, img.size), FAT_OK);
    }
};

TEST(RamDisk, ServesOnlyDriveZeroInsideTheImage) {
    std::vector<uint8_t> image(8 * FAT_SECTOR_SIZE);
    // Sector k is filled with k + 1, so the content shows which sector was read: sectors 6 and 7
    // hold 7 and 8.
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i / FAT_SECTOR_SIZE + 1);
    ramdisk_attach(image.data(), image.size(), false);
    EXPECT_EQ(ramdisk_initialize(1), RAMDISK_STA_NOINIT);
    ASSERT_EQ(ramdisk_initialize(0), RAMDISK_STA_READY);

    uint8_t buf[2 * FAT_SECTOR_SIZE];
    struct Case { const char* what; uint8_t drive; uint32_t sector; uint32_t count; int expect; };
    // The image has sectors 0 to 7. In the huge case, sector + count wraps to 0 in 32 bits, so a
    // bounds check on that sum alone would let it through.
    const Case cases[] = {
        {"first sector", 0, 0, 1, RAMDISK_OK},
        {"last two sectors", 0, 6, 2, RAMDISK_OK},
        {"one past the end", 0, 8, 1, RAMDISK_PARAM_ERROR},
        {"straddling the end", 0, 7, 2, RAMDISK_PARAM_ERROR},
        {"huge sector number", 0, 0xFFFFFFFFu, 1, RAMDISK_PARAM_ERROR},
        {"other drive", 1, 0, 1, RAMDISK_PARAM_ERROR},
    };
    for (const Case& c : cases) EXPECT_EQ(ramdisk_read(c.drive, buf, c.sector, c.count), c.expect) << c.what;
    ASSERT_EQ(ramdisk_read(0, buf, 6, 2), RAMDISK_OK);
    EXPECT_EQ(buf[0], 7);
    EXPECT_EQ(buf[FAT_SECTOR_SIZE], 8);

    // The compiled-in image is read-only memory: writes are refused.
    EXPECT_EQ(ramdisk_write(0, buf, 0, 1), RAMDISK_WRITE_PROTECTED);
    // The range error wins over write protection: a sector outside the image is reported as such
    // even on a read-only disk.
    EXPECT_EQ(ramdisk_write(0, buf, 8, 1), RAMDISK_PARAM_ERROR);
}

TEST(RamDisk, WritesChangeAWritableImageOnly) {
    std::vector<uint8_t> image(4 * FAT_SECTOR_SIZE, 0);
    ramdisk_attach(image.data(), image.size(), true);
    ASSERT_EQ(ramdisk_initialize(0), RAMDISK_STA_READY);
    std::vector<uint8_t> data(FAT_SECTOR_SIZE, 0xAB);
    EXPECT_EQ(ramdisk_write(0, data.data(), 2, 1), RAMDISK_OK);
    // Sector 2 covers bytes 1024 to 1535. Its first and last byte must change, and byte 1536 must
    // not.
    EXPECT_EQ(image[2 * FAT_SECTOR_SIZE], 0xAB);
    EXPECT_EQ(image[3 * FAT_SECTOR_SIZE - 1], 0xAB);
    EXPECT_EQ(image[3 * FAT_SECTOR_SIZE], 0);
    EXPECT_EQ(ramdisk_write(0, data.data(), 4, 1), RAMDISK_PARAM_ERROR);
    EXPECT_EQ(ramdisk_write(1, data.data(), 0, 1), RAMDISK_PARAM_ERROR);
}

TEST(RamDisk, ControlCommands) {
    // These commands only need the size of the image, so zeroed memory without a file system is
    // enough.
    std::vector<uint8_t> image(5119 * FAT_SECTOR_SIZE);
    ramdisk_attach(image.data(), image.size(), false);
    ASSERT_EQ(ramdisk_initialize(0), RAMDISK_STA_READY);
    uint32_t count = 0, block = 0;
    // The sector size is returned through a 16-bit variable, the two counts through 32-bit ones.
    // The buffer is passed without a type, so each command needs the matching width.
    uint16_t sector_size = 0;
    EXPECT_EQ(ramdisk_control(0, RAMDISK_CTRL_SYNC, nullptr), RAMDISK_OK);
    EXPECT_EQ(ramdisk_control(0, RAMDISK_GET_SECTOR_COUNT, &count), RAMDISK_OK);
    EXPECT_EQ(count, 5119u);
    EXPECT_EQ(ramdisk_control(0, RAMDISK_GET_SECTOR_SIZE, &sector_size), RAMDISK_OK);
    EXPECT_EQ(sector_size, 512);
    EXPECT_EQ(ramdisk_control(0, RAMDISK_GET_BLOCK_SIZE, &block), RAMDISK_OK);
    EXPECT_EQ(block, 1u);
    EXPECT_EQ(ramdisk_control(0, 99, &block), RAMDISK_PARAM_ERROR);
    EXPECT_EQ(ramdisk_control(1, RAMDISK_CTRL_SYNC, nullptr), RAMDISK_PARAM_ERROR);
}

TEST_F(SmallVolume, OpenModes) {
    struct Case { const char* path; const char* mode; bool opens; };
    const Case cases[] = {
        {"0:data/hundred.bin", "r", true},
        {"0:DATA/HUNDRED.BIN", "rb", true},
        {"data/hundred.bin", "r", true},   // no drive prefix: current drive
        {"1:data/hundred.bin", "r", true}, // any "<x>:" prefix is dropped
        {"0:data/hundred.bin", "x", false},
        {"0:data/hundred.bin", "", false},
        {"0:data/hundred.bin", "R", false},
        {"0:data/hundred.bin", "w", false},   // read-only engine
        {"0:data/hundred.bin", "a", false},
        {"0:data/hundred.bin", "r+", false},
        {"0:data/hundred.bin", "rb+", false},
        {"0:data/missing.bin", "r", false},
        {"0:data", "r", false},
        {"0:", "r", false},
    };
    for (const Case& c : cases) {
        VolFile* f = vol_fopen(c.path, c.mode);
        EXPECT_EQ(f != nullptr, c.opens) << c.path << " mode '" << c.mode << "'";
        if (f != nullptr) {
            // Each row that opens names hundred.bin, so the size is 100 throughout.
            EXPECT_EQ(vol_fsize(f), 100);
            EXPECT_EQ(vol_fclose(f), FAT_OK);
        }
    }
}

TEST_F(SmallVolume, SeekFromEachOrigin) {
    VolFile* f = vol_fopen("0:data/hundred.bin", "rb");
    ASSERT_NE(f, nullptr);
    struct Case { long offset; int whence; long expect; };
    // The rows share one handle, so each starts where the last one ended: 10, then 10 + 5 = 15,
    // then 100 - 4 = 96, then 96 - 20 = 76. A target past the end is clamped to 100. A target
    // below zero, such as 30 - 31, or an unknown origin leaves the position as it was.
    const Case cases[] = {
        {10, 0, 10},  {5, 1, 15},    {-4, 2, 96},  {-20, 1, 76}, {0, 2, 100},
        {10, 2, 100}, {500, 0, 100}, {0, 0, 0},    {-5, 0, 0},   {30, 0, 30},
        {-31, 1, 30}, {7, 3, 30},    {7, -1, 30},
    };
    for (const Case& c : cases) {
        // Unlike fseek, which returns 0 on success, vol_fseek returns the resulting position.
        EXPECT_EQ(vol_fseek(f, c.offset, c.whence), c.expect) << c.offset << " whence " << c.whence;
        EXPECT_EQ(vol_ftell(f), c.expect);
    }
    vol_fclose(f);
}

TEST_F(SmallVolume, ReadCountsWholeItems) {
    VolFile* f = vol_fopen("0:data/hundred.bin", "rb");
    ASSERT_NE(f, nullptr);
    struct Case { long seek; size_t size; size_t count; size_t items; long pos_after; };
    // At 95 only 5 bytes are left, so items of 3 give one whole item, yet the position moves to
    // 100 because the partial item is consumed too. A zero size or count reads nothing and doesn't
    // move.
    const Case cases[] = {
        {0, 1, 100, 100, 100}, {0, 10, 3, 3, 30},  {95, 3, 10, 1, 100}, {98, 4, 1, 0, 100},
        {100, 1, 5, 0, 100},   {50, 0, 10, 0, 50}, {50, 10, 0, 0, 50},
    };
    for (const Case& c : cases) {
        vol_fseek(f, c.seek, 0);
        char buf[128] = {};
        EXPECT_EQ(vol_fread(buf, c.size, c.count, f), c.items) << "seek " << c.seek << " size " << c.size;
        EXPECT_EQ(vol_ftell(f), c.pos_after);
        // Taken from the position and not from items * size, so the bytes of a partial item are
        // compared as well.
        size_t bytes = size_t(c.pos_after - c.seek);
        EXPECT_EQ(std::memcmp(buf, kHundred + c.seek, bytes), 0);
    }
    EXPECT_EQ(vol_fread(nullptr, 1, 1, f), 0u);
    EXPECT_EQ(vol_fread(nullptr, 1, 1, nullptr), 0u);
    vol_fclose(f);
}

TEST_F(SmallVolume, FindExtensionSkipsTextAndDirectories) {
    struct Case { const char* dir; const char* ext; const char* expect; };
    // The result keeps the directory as the caller spelled it, adds a slash only if there is none,
    // and ends with the name as stored. Extensions match in any case. FONT also holds the
    // directory dir.ttf, which must be skipped.
    const Case cases[] = {
        {"0:font", ".ttf", "0:font/Face.TTF"},
        {"0:font/", ".TTF", "0:font/Face.TTF"},
        {"0:FONT", ".txt", "0:FONT/notes.txt"},
        {"font", ".ttf", "font/Face.TTF"},
        {"0:font", ".otf", ""},
        {"0:font", "ttf", ""},   // the extension includes its dot
        {"0:font", "", ""},
        {"0:nosuch", ".ttf", ""},
        {"0:data/hundred.bin", ".bin", ""},  // not a directory
    };
    for (const Case& c : cases) {
        char out[64];
        // Filled with non-zero bytes, so an empty result passes only if vol_find_ext writes the
        // terminator itself.
        std::memset(out, 'x', sizeof out);
        int n = vol_find_ext(c.dir, c.ext, out, sizeof out);
        EXPECT_STREQ(out, c.expect) << c.dir << " " << c.ext;
        EXPECT_EQ(n, int(std::strlen(c.expect))) << c.dir << " " << c.ext;
    }
}

TEST_F(SmallVolume, FindExtensionNeedsRoomForTheWholePath) {
    char out[16];
    // The path has 15 characters and needs 16 bytes with its terminator. With 15 bytes the result
    // is an empty string and 0, not a shortened path.
    EXPECT_EQ(vol_find_ext("0:font", ".ttf", out, sizeof out), 15);  // "0:font/Face.TTF"
    EXPECT_STREQ(out, "0:font/Face.TTF");
    char small[15];
    EXPECT_EQ(vol_find_ext("0:font", ".ttf", small, sizeof small), 0);
    EXPECT_STREQ(small, "");
}

TEST_F(BuiltVolume, FontIsFoundAndReadable) {
    char path[128];
    int n = vol_find_ext("0:font", ".ttf", path, sizeof path);
    EXPECT_STREQ(path, "0:font/wqy_microhei_gb.ttf");
    EXPECT_EQ(n, int(std::strlen(path)));
    VolFile* f = vol_fopen(path, "rb");
    ASSERT_NE(f, nullptr);
    uint8_t head[4];
    EXPECT_EQ(vol_fread(head, 4, 1, f), 1u);
    EXPECT_EQ(head[0], 0x00);  // TrueType version 1.0
    EXPECT_EQ(head[1], 0x01);
    // The returned position must be four bytes before the end, which also shows that seeking from
    // the end works on a file of many clusters.
    EXPECT_EQ(vol_fseek(f, -4, 2), vol_fsize(f) - 4);
    vol_fclose(f);
}

TEST(VolumeMount, BadImagesLeaveNoVolume) {
    // 4096 bytes are enough to read a boot sector, so the failure is "no file system". The empty
    // image further down can't even supply that sector and gives a disk error.
    std::vector<uint8_t> junk(4096, 0xEE);
    EXPECT_EQ(vol_mount(junk.data(), junk.size()), FAT_ERR_NO_FS);
    EXPECT_EQ(vol_volume(), nullptr);
    EXPECT_EQ(vol_fopen("0:font/x.ttf", "r"), nullptr);
    // Pre-filled, so the check shows that the buffer is cleared even when no volume is mounted.
    char out[32] = "unchanged";
    EXPECT_EQ(vol_find_ext("0:font", ".ttf", out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(vol_mount(nullptr, 0), FAT_ERR_DISK);
    // A good image must still mount after the failures, so no error state may stick.
    ResVolImage img = resvol_image();
    EXPECT_EQ(vol_mount(img.data, img.size), FAT_OK);
    EXPECT_NE(vol_volume(), nullptr);
}

}  // namespace
