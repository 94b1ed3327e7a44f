// FAT12 engine on the built resource volume, and on damaged copies of it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fatvol/fatvol.h"
#include "res/resvol.h"

namespace {

// Reused by the tests that need a file spanning many clusters. The path has no leading slash,
// since source_file appends it after "/resources/" and the same string is handed to fat_open.
const char* kFontPath = "font/wqy_microhei_gb.ttf";

// Returns a private, writable copy, so a test can damage its image without touching the built one
// or the other tests.
std::vector<uint8_t> image_copy() {
    ResVolImage img = resvol_image();
    return std::vector<uint8_t>(img.data, img.data + img.size);
}

// A missing host file gives an empty vector, not an error. Callers then see it as a size or
// content mismatch. On a case-sensitive host, rel must match the spelling of the file on disk.
std::vector<uint8_t> source_file(const std::string& rel) {
    std::ifstream in(std::string(QUVAR_SOURCE_DIR) + "/resources/" + rel, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// FAT stores multi-byte fields low byte first: bytes 0x55, 0xAA give 0xAA55. Building the value
// from bytes also avoids unaligned 16-bit reads.
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Writes a FAT12 entry into both FAT copies of an image.
void set_fat_entry(std::vector<uint8_t>* img, const FatVolume& vol, uint32_t cluster, uint32_t value) {
    // The second FAT follows the first directly. With one reserved sector and 8 sectors per FAT,
    // the copies start at sectors 1 and 9.
    for (uint32_t f = 0; f < vol.fat_count; ++f) {
        uint8_t* fat = img->data() + size_t(vol.fat_start + f * vol.sectors_per_fat) * FAT_SECTOR_SIZE;
        // Entries are 12 bits wide, so two of them share three bytes. Clusters 4 and 5 start at
        // offsets 6 and 7, and both use byte 7.
        uint32_t off = cluster + cluster / 2;
        // An odd entry has its low 4 bits in the upper half of the first byte, an even one its
        // high 4 bits in the lower half of the second. The masks keep the neighbour's half.
        // Writing 0xF00 to cluster 5 clears the upper half of byte 7 and sets byte 8 to 0xF0.
        if (cluster & 1) {
            fat[off] = uint8_t((fat[off] & 0x0F) | ((value << 4) & 0xF0));
            fat[off + 1] = uint8_t(value >> 4);
        } else {
            fat[off] = uint8_t(value);
            fat[off + 1] = uint8_t((fat[off + 1] & 0xF0) | ((value >> 8) & 0x0F));
        }
    }
}

// Names keep the order in which fat_readdir returns them, so a caller comparing with a vector
// checks the order as well as the names.
std::vector<std::string> list_dir(FatVolume* vol, const char* path) {
    std::vector<std::string> names;
    FatDir dir;
    EXPECT_EQ(fat_opendir(vol, &dir, path), FAT_OK) << path;
    FatEntry e;
    while (fat_readdir(&dir, &e) == 1) names.push_back(e.name);
    fat_closedir(&dir);
    return names;
}

// Each test gets its own image and a fresh mount. If the mount fails, the assertion in SetUp keeps
// the test body from running.
class FatEngine : public ::testing::Test {
protected:
    void SetUp() override {
        image_ = image_copy();
        ASSERT_EQ(fat_mount_memory(&vol_, image_.data(), image_.size()), FAT_OK);
    }
    // The mounted volume reads from this buffer, so later edits to it are visible to the engine.
    // Don't resize it while vol_ is in use.
    std::vector<uint8_t> image_;
    FatVolume vol_{};
};

// Checks the raw bytes without going through fat_mount_memory, so a parsing mistake in the engine
// can't hide a wrongly built image.
TEST(FatBootSector, RawFieldsMatchTheGeometry) {
    ResVolImage img = resvol_image();
    // 5119 sectors of 512 bytes. The assertion stops the test before any offset is read from an
    // image of the wrong size.
    ASSERT_EQ(img.size, 2620928u);
    const uint8_t* b = img.data;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 3), 8), "MSDOS5.0");
    struct Field { const char* name; int offset; int width; uint32_t value; };
    const Field fields[] = {
        {"bytes per sector", 11, 2, 512}, {"sectors per cluster", 13, 1, 2},
        {"reserved sectors", 14, 2, 1},   {"number of FATs", 16, 1, 2},
        {"root entries", 17, 2, 512},     {"total sectors (16 bit)", 19, 2, 5119},
        {"media", 21, 1, 0xF8},           {"sectors per FAT", 22, 2, 8},
        {"signature", 510, 2, 0xAA55},
    };
    for (const Field& f : fields) {
        uint32_t v = f.width == 1 ? b[f.offset] : le16(b + f.offset);
        EXPECT_EQ(v, f.value) << f.name;
    }
    // The text fields are padded with spaces and have no terminator, so the length must be given
    // explicitly.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 54), 8), "FAT12   ");
    // No label: "NO NAME" is what FAT tools write (and fsck.fat accepts) for a blank one.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 43), 11), "NO NAME    ");
}

TEST_F(FatEngine, MountReadsTheBootSector) {
    EXPECT_STREQ(vol_.oem_name, "MSDOS5.0");
    EXPECT_EQ(vol_.bytes_per_sector, 512);
    EXPECT_EQ(vol_.sectors_per_cluster, 2);
    EXPECT_EQ(vol_.reserved_sectors, 1);
    EXPECT_EQ(vol_.fat_count, 2);
    EXPECT_EQ(vol_.root_entries, 512);
    EXPECT_EQ(vol_.total_sectors, 5119u);
    EXPECT_EQ(vol_.media, 0xF8);
    EXPECT_EQ(vol_.sectors_per_fat, 8);
    EXPECT_STREQ(vol_.fs_type, "FAT12   ");
    // One reserved sector plus two FATs of 8 sectors: 1 + 2 * 8 = 17.
    EXPECT_EQ(vol_.root_start, 17u);
    // The root directory has 512 entries of 32 bytes, which is 32 sectors, so data begins at 17 +
    // 32 = 49.
    EXPECT_EQ(vol_.data_start, 49u);
    // (5119 - 49) / 2 = 2535 clusters, which is within the FAT12 limit of 4084.
    EXPECT_EQ(vol_.cluster_count, 2535u);
}

TEST_F(FatEngine, ListsDirectoriesWithLongNames) {
    // An empty path means the root directory.
    EXPECT_EQ(list_dir(&vol_, ""), (std::vector<std::string>{"RES", "FONT"}));
    EXPECT_EQ(list_dir(&vol_, "res"),
              (std::vector<std::string>{"ASSETS", "COMMON", "MEDIA", "SETTING", "png_icon_back.png", "png_pc_conn.png"}));
    EXPECT_EQ(list_dir(&vol_, "res/assets/arrow"),
              (std::vector<std::string>{"img_arrow_down.png", "img_arrow_up.png"}));
    // The main font, then the directory of the fallback font.
    EXPECT_EQ(list_dir(&vol_, "font"), (std::vector<std::string>{"wqy_microhei_gb.ttf", "EXTRA"}));
    EXPECT_EQ(list_dir(&vol_, "font/extra"), (std::vector<std::string>{"symbols.ttf"}));
    // A 1024-byte cluster holds 32 directory slots. A 20-character name such as
    // img_disc_tonearm.png takes three: two long-name pieces of up to 13 characters and the 8.3
    // entry. Listing this directory therefore has to follow its cluster chain.
    std::vector<std::string> media = list_dir(&vol_, "RES/MEDIA");
    EXPECT_EQ(media.size(), 19u);  // spans several directory clusters
    EXPECT_EQ(std::set<std::string>(media.begin(), media.end()).count("img_disc_tonearm.png"), 1u);
}

TEST_F(FatEngine, DirectoryEntriesCarryAttributesAndSizes) {
    FatDir dir;
    ASSERT_EQ(fat_opendir(&vol_, &dir, "res/common"), FAT_OK);
    FatEntry e;
    bool seen_back = false;
    while (fat_readdir(&dir, &e) == 1) {
        // Also fails if fat_readdir reports the "." or ".." entry of a subdirectory, as both carry
        // the directory attribute.
        EXPECT_FALSE(e.attr & FAT_ATTR_DIRECTORY) << e.name;
        EXPECT_EQ(e.size, source_file(std::string("res/common/") + e.name).size()) << e.name;
        if (std::strcmp(e.name, "IMG_BACK.PNG") == 0) {
            seen_back = true;
            EXPECT_STREQ(e.short_name, "IMG_BACK.PNG");  // 8.3 name only, no long entries
        }
    }
    EXPECT_TRUE(seen_back);
    // Reading again after the end must return 0 again, neither restarting the listing nor failing.
    // Only closing the directory makes the next read invalid.
    EXPECT_EQ(fat_readdir(&dir, &e), 0);  // stays at the end
    EXPECT_EQ(fat_closedir(&dir), FAT_OK);
    EXPECT_EQ(fat_readdir(&dir, &e), FAT_ERR_INVALID);
}

TEST_F(FatEngine, LooksUpNamesIgnoringCase) {
    struct Case { const char* path; int expect; };
    // The accepted forms cover mixed case, a leading or doubled slash, backslashes and "." parts.
    // The refused ones include a name cut short, a name with an extra letter and a file used as a
    // directory, so matching must compare whole path parts.
    const Case cases[] = {
        {"res/common/img_back.png", FAT_OK},
        {"RES/COMMON/IMG_BACK.PNG", FAT_OK},
        {"Res/Media/IMG_DISC_BODY.PNG", FAT_OK},
        {"/res//media/img_disc_body.png", FAT_OK},
        {"res\\setting\\png_icon_ok.png", FAT_OK},
        {"./res/./common/img_close.png", FAT_OK},
        {"FONT/WQY_MICROHEI_GB.TTF", FAT_OK},
        {"res/common/img_back.pn", FAT_ERR_NOT_FOUND},
        {"res/common/img_back.png/x", FAT_ERR_NOT_FOUND},
        {"res/commonx/img_back.png", FAT_ERR_NOT_FOUND},
        {"nosuch", FAT_ERR_NOT_FOUND},
        {"res/common", FAT_ERR_DENIED},  // a directory is not a file
    };
    for (const Case& c : cases) {
        FatFile f;
        EXPECT_EQ(fat_open(&vol_, &f, c.path), c.expect) << c.path;
        if (c.expect == FAT_OK) fat_close(&f);
    }
    FatDir dir;
    EXPECT_EQ(fat_opendir(&vol_, &dir, "res/common/img_back.png"), FAT_ERR_DENIED);
}

TEST_F(FatEngine, LooksUpTheShortAliasOfALongName) {
    FatDir dir;
    ASSERT_EQ(fat_opendir(&vol_, &dir, "res/common"), FAT_OK);
    FatEntry e;
    // The alias is taken from the listing rather than written out here, so the test doesn't depend
    // on how the image builder numbers short names.
    std::string alias;
    while (fat_readdir(&dir, &e) == 1) {
        if (std::strcmp(e.name, "img_slider_normal.png") == 0) alias = e.short_name;
    }
    // Stays empty if the long name was never listed. Without this check the lookup below would be
    // for the directory itself.
    ASSERT_FALSE(alias.empty());
    EXPECT_NE(alias, "img_slider_normal.png");
    FatEntry by_alias, by_name;
    ASSERT_EQ(fat_stat(&vol_, ("res/common/" + alias).c_str(), &by_alias), FAT_OK);
    ASSERT_EQ(fat_stat(&vol_, "res/common/img_slider_normal.png", &by_name), FAT_OK);
    // An equal first cluster shows that both names lead to the same file.
    EXPECT_EQ(by_alias.first_cluster, by_name.first_cluster);
}

TEST_F(FatEngine, ReadsWholeFilesEqualToTheirSources) {
    const char* files[] = {"res/common/IMG_BACK.PNG", "res/media/img_disc_body.png", kFontPath};
    for (const char* rel : files) {
        FatFile f;
        ASSERT_EQ(fat_open(&vol_, &f, rel), FAT_OK) << rel;
        std::vector<uint8_t> want = source_file(rel);
        ASSERT_EQ(fat_size(&f), want.size()) << rel;
        // The buffer is 16 bytes larger than the file, so the read must stop at the file size and
        // not run on into the unused rest of the last cluster.
        std::vector<uint8_t> got(want.size() + 16);
        uint32_t n = 0;
        ASSERT_EQ(fat_read(&f, got.data(), uint32_t(got.size()), &n), FAT_OK);
        ASSERT_EQ(n, want.size());
        got.resize(n);
        EXPECT_TRUE(got == want) << rel;
        EXPECT_EQ(fat_close(&f), FAT_OK);
        // A closed handle must be recognised as such, so the second close reports an error.
        EXPECT_EQ(fat_close(&f), FAT_ERR_INVALID);
    }
}

TEST_F(FatEngine, SeekAndReadEdgeCases) {
    std::vector<uint8_t> src = source_file(kFontPath);
    const uint32_t size = uint32_t(src.size());
    FatFile f;
    ASSERT_EQ(fat_open(&vol_, &f, kFontPath), FAT_OK);
    struct Case { const char* what; uint32_t seek; uint32_t len; uint32_t expect_pos; uint32_t expect_n; };
    // Sectors are 512 bytes and clusters 1024. Reading 4 bytes at 510 covers 510 to 513 and
    // crosses a sector; 5000 bytes at 1023 end at 6022 and touch six clusters. "backwards again"
    // goes from 3072 to 7, which the forward-only links of a FAT chain can't reach from the
    // current cluster. A seek past the end is clamped to the file size.
    const Case cases[] = {
        {"zero bytes", 100, 0, 100, 0},
        {"inside one sector", 3, 10, 3, 10},
        {"across a sector", 510, 4, 510, 4},
        {"across a cluster", 1020, 10, 1020, 10},
        {"several clusters from an odd offset", 1023, 5000, 1023, 5000},
        {"exactly one cluster", 2048, 1024, 2048, 1024},
        {"backwards again", 7, 3000, 7, 3000},
        {"tail", size - 3, 10, size - 3, 3},
        {"at the end", size, 10, size, 0},
        {"past the end", size + 5000, 10, size, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(fat_seek(&f, c.seek), FAT_OK) << c.what;
        EXPECT_EQ(fat_tell(&f), c.expect_pos) << c.what;
        // The extra byte keeps the buffer non-empty, so the zero-length case still passes a real
        // pointer.
        std::vector<uint8_t> buf(c.len + 1);
        // Starts at a value no case expects, so the check below fails if fat_read leaves the count
        // unset when it reads nothing.
        uint32_t n = 99;
        ASSERT_EQ(fat_read(&f, buf.data(), c.len, &n), FAT_OK) << c.what;
        EXPECT_EQ(n, c.expect_n) << c.what;
        EXPECT_EQ(fat_tell(&f), c.expect_pos + c.expect_n) << c.what;
        EXPECT_EQ(std::memcmp(buf.data(), src.data() + c.expect_pos, n), 0) << c.what;
    }
    fat_close(&f);
}

TEST_F(FatEngine, SequentialSmallReadsMatchTheSource) {
    std::vector<uint8_t> src = source_file("res/media/img_bluetooth.png");
    FatFile f;
    ASSERT_EQ(fat_open(&vol_, &f, "res/media/img_bluetooth.png"), FAT_OK);
    std::vector<uint8_t> got;
    // 333 doesn't divide 512, so the reads drift across sector borders: the second covers bytes
    // 333 to 665. A count of 0 marks the end of the file and ends the loop.
    uint8_t buf[333];
    uint32_t n = 0;
    do {
        ASSERT_EQ(fat_read(&f, buf, sizeof buf, &n), FAT_OK);
        got.insert(got.end(), buf, buf + n);
    } while (n > 0);
    EXPECT_TRUE(got == src);
}

TEST_F(FatEngine, RejectsClustersOutsideTheVolume) {
    uint32_t next = 0;
    // Data clusters are numbered from 2, so 0 and 1 are never valid. The last valid number is
    // cluster_count + 1, here 2536, and the next one must be refused.
    EXPECT_EQ(fat_next_cluster(&vol_, 0, &next), FAT_ERR_CORRUPT);
    EXPECT_EQ(fat_next_cluster(&vol_, 1, &next), FAT_ERR_CORRUPT);
    EXPECT_EQ(fat_next_cluster(&vol_, vol_.cluster_count + 2, &next), FAT_ERR_CORRUPT);
    EXPECT_EQ(fat_next_cluster(&vol_, 2, &next), FAT_OK);
}

TEST_F(FatEngine, LoopingFileChainIsRefused) {
    FatEntry e;
    ASSERT_EQ(fat_stat(&vol_, kFontPath, &e), FAT_OK);
    // third cluster of the font points back to its first
    uint32_t c1 = 0, c2 = 0;
    ASSERT_EQ(fat_next_cluster(&vol_, e.first_cluster, &c1), FAT_OK);
    ASSERT_EQ(fat_next_cluster(&vol_, c1, &c2), FAT_OK);
    // The chain now runs first, c1, c2, first, and never reaches an end mark. Both links have to
    // be looked up before this write.
    set_fat_entry(&image_, vol_, c2, e.first_cluster);
    // set_fat_entry changes the image behind the engine's back. Mounting again makes it start from
    // the changed bytes.
    ASSERT_EQ(fat_mount_memory(&vol_, image_.data(), image_.size()), FAT_OK);
    FatFile f;
    // The loop must be caught by fat_open itself, before any data is read.
    EXPECT_EQ(fat_open(&vol_, &f, kFontPath), FAT_ERR_CORRUPT);
    // a file whose chain is a single self-loop
    ASSERT_EQ(fat_stat(&vol_, "res/common/img_close.png", &e), FAT_OK);
    set_fat_entry(&image_, vol_, e.first_cluster, e.first_cluster);
    // Drops the cached sector without a new mount. Otherwise the engine could still see the FAT as
    // it was before the edit.
    vol_.cache_valid = false;
    EXPECT_EQ(fat_open(&vol_, &f, "res/common/img_close.png"), FAT_ERR_CORRUPT);
}

TEST_F(FatEngine, ShortOrBrokenChainsAreRefused) {
    struct Case { const char* what; uint32_t value; };
    // Each value replaces the link of the font's first cluster. 0xFFF is a valid end mark, but it
    // leaves one cluster for a file that needs more. 0xF00 is cluster 3840, above the last valid
    // number 2536.
    const Case cases[] = {{"ends early", 0xFFF}, {"free cluster", 0}, {"reserved value", 1}, {"bad cluster mark", 0xFF7}, {"beyond the volume", 0xF00}};
    for (const Case& c : cases) {
        // A fresh image for each case, so that damage doesn't add up.
        std::vector<uint8_t> img = image_copy();
        FatVolume vol{};
        ASSERT_EQ(fat_mount_memory(&vol, img.data(), img.size()), FAT_OK);
        FatEntry e;
        ASSERT_EQ(fat_stat(&vol, kFontPath, &e), FAT_OK);
        set_fat_entry(&img, vol, e.first_cluster, c.value);
        ASSERT_EQ(fat_mount_memory(&vol, img.data(), img.size()), FAT_OK);
        FatFile f;
        EXPECT_EQ(fat_open(&vol, &f, kFontPath), FAT_ERR_CORRUPT) << c.what;
    }
}

TEST_F(FatEngine, LoopingDirectoryChainIsRefused) {
    FatEntry e;
    ASSERT_EQ(fat_stat(&vol_, "res/media", &e), FAT_OK);
    uint32_t last = e.first_cluster, next = 0, clusters = 1;
    // Values from 0xFF8 up mark the end of a chain, so last ends up as the final cluster of the
    // directory.
    while (fat_next_cluster(&vol_, last, &next) == FAT_OK && next < 0xFF8) {
        last = next;
        ++clusters;
    }
    // Makes sure the loop built below spans more than one cluster.
    ASSERT_GT(clusters, 1u);
    set_fat_entry(&image_, vol_, last, e.first_cluster);
    ASSERT_EQ(fat_mount_memory(&vol_, image_.data(), image_.size()), FAT_OK);
    FatDir dir;
    EXPECT_EQ(fat_opendir(&vol_, &dir, "res/media"), FAT_ERR_CORRUPT);
    FatFile f;
    // The file's own chain is intact, but the path lookup has to pass through the looping
    // directory.
    EXPECT_EQ(fat_open(&vol_, &f, "res/media/img_optical.png"), FAT_ERR_CORRUPT);
    EXPECT_EQ(fat_open(&vol_, &f, "res/common/img_close.png"), FAT_OK);  // the rest still works
}

TEST_F(FatEngine, BrokenLongNameFallsBackToTheShortName) {
    // spoil the short-name checksum in the long-name pieces of a file in RES
    FatEntry res;
    ASSERT_EQ(fat_stat(&vol_, "res", &res), FAT_OK);
    // Cluster 2 is the first in the data area and each cluster has 2 sectors. Cluster 2 is thus at
    // sector 49, byte 25088, and cluster 3 at sector 51.
    uint8_t* dir = image_.data() + size_t(vol_.data_start + (res.first_cluster - 2) * 2) * FAT_SECTOR_SIZE;
    int spoiled = 0;
    std::string alias;
    // 32 slots of 32 bytes are one cluster, so only the first cluster of the directory is
    // searched.
    for (int i = 0; i < 32; ++i) {
        uint8_t* e = dir + i * 32;
        // Long-name pieces are stored last piece first, directly before their 8.3 entry. Bit 0x40
        // marks that last piece, so a match here is the start of a group.
        if (e[11] == FAT_ATTR_LONG_NAME && (e[0] & 0x40)) {
            uint8_t* sfn = e;
            while (sfn[11] == FAT_ATTR_LONG_NAME) sfn += 32;
            // Only the first matching group is spoiled. Byte 13 of each piece holds the checksum
            // of the 8.3 name.
            if (std::memcmp(sfn, "PNG_IC", 6) == 0 && spoiled == 0) {
                // the pieces still agree with each other, but not with the 8.3 entry
                for (uint8_t* piece = e; piece < sfn; piece += 32) piece[13] ^= 0x5A;
                spoiled = 1;
                char name[13] = {};
                // The 8.3 base name is 8 bytes padded with spaces. The padding is removed and the
                // extension added with a dot, so a base of PNG_IC~1 would give PNG_IC~1.PNG.
                std::memcpy(name, sfn, 8);
                alias = std::string(name, strnlen(name, 8));
                while (!alias.empty() && alias.back() == ' ') alias.pop_back();
                alias += ".PNG";
            }
        }
    }
    // Fails if no group was found, since the checks below would then prove nothing.
    ASSERT_EQ(spoiled, 1);
    ASSERT_EQ(fat_mount_memory(&vol_, image_.data(), image_.size()), FAT_OK);
    std::vector<std::string> names = list_dir(&vol_, "res");
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).count(alias), 1u);
    FatEntry e;
    EXPECT_EQ(fat_stat(&vol_, ("res/" + alias).c_str(), &e), FAT_OK);
}

TEST(FatDamaged, TruncatedImagesFailWithoutReadingPastTheEnd) {
    std::vector<uint8_t> full = image_copy();
    // Too short for a boot sector.
    {
        std::vector<uint8_t> img(full.begin(), full.begin() + 100);
        FatVolume vol{};
        EXPECT_EQ(fat_mount_memory(&vol, img.data(), img.size()), FAT_ERR_DISK);
    }
    // FATs and root directory present, data mostly cut off.
    {
        // 64 KB are 128 sectors: the 49 before the data area and 79 of data. Opening succeeds
        // because it needs only the directories and the FATs; the read fails once it reaches a
        // missing sector.
        std::vector<uint8_t> img(full.begin(), full.begin() + 64 * 1024);
        FatVolume vol{};
        ASSERT_EQ(fat_mount_memory(&vol, img.data(), img.size()), FAT_OK);
        FatFile f;
        ASSERT_EQ(fat_open(&vol, &f, kFontPath), FAT_OK);
        std::vector<uint8_t> buf(fat_size(&f));
        uint32_t n = 0;
        EXPECT_EQ(fat_read(&f, buf.data(), uint32_t(buf.size()), &n), FAT_ERR_DISK);
        EXPECT_LT(n, buf.size());
    }
    // Cut inside the root directory: listing reports a disk error.
    {
        // The root directory starts at sector 17, so only its first sector is left, and no data
        // cluster. Mounting still works, as it doesn't require the whole volume to be present.
        std::vector<uint8_t> img(full.begin(), full.begin() + 18 * 512);
        FatVolume vol{};
        ASSERT_EQ(fat_mount_memory(&vol, img.data(), img.size()), FAT_OK);
        FatFile f;
        EXPECT_NE(fat_open(&vol, &f, "res/common/img_close.png"), FAT_OK);
    }
}

TEST(FatDamaged, BadBootSectorsAreNotMounted) {
    struct Case { const char* what; int offset; int width; uint32_t value; };
    // Each row spoils one boot sector field of a good image. A total of 40 sectors ends before the
    // data area starts at 49, and 3 sectors per cluster is not a power of two.
    const Case cases[] = {
        {"signature", 510, 2, 0x0000},       {"jump", 0, 1, 0x00},
        {"sector size 1024", 11, 2, 1024},   {"no sectors per cluster", 13, 1, 0},
        {"3 sectors per cluster", 13, 1, 3}, {"no reserved sectors", 14, 2, 0},
        {"no FATs", 16, 1, 0},               {"no root entries", 17, 2, 0},
        {"no FAT sectors", 22, 2, 0},        {"FAT too small", 22, 2, 1},
        {"layout past the end", 19, 2, 40},  {"too many clusters for FAT12", 13, 1, 1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> img = image_copy();
        if (std::strcmp(c.what, "too many clusters for FAT12") == 0) {
            // A 16-bit count of zero makes the 32-bit count at offset 32 apply. With one sector
            // per cluster, 70000 - 49 = 69951 clusters, far above the FAT12 limit.
            img[19] = 0; img[20] = 0;  // 32-bit total sector count instead
            uint32_t big = 70000;
            std::memcpy(img.data() + 32, &big, 4);
        }
        // Stored low byte first: 1024 is written as 0x00, 0x04.
        img[c.offset] = uint8_t(c.value);
        if (c.width == 2) img[c.offset + 1] = uint8_t(c.value >> 8);
        FatVolume vol{};
        EXPECT_EQ(fat_mount_memory(&vol, img.data(), img.size()), FAT_ERR_NO_FS) << c.what;
        FatFile f;
        // After a failed mount the volume must refuse use, even though the image still contains
        // the font.
        EXPECT_EQ(fat_open(&vol, &f, kFontPath), FAT_ERR_INVALID) << c.what;
    }
}

// Walks every directory and reads every file, counting what was seen. The
// budget keeps a scrambled tree (directories pointing at each other) small.
struct Walk {
    int entries = 0;
    // Errors are expected on damaged images. Only bad_result means the engine broke its own rules.
    int errors = 0;
    // Shared by the whole recursion through the Walk pointer, and reduced by each directory read,
    // including the one that finds the end.
    int budget = 5000;
    bool bad_result = false;
};

void walk(FatVolume* vol, const std::string& path, int depth, Walk* w) {
    if (depth > 8 || w->budget <= 0) return;
    FatDir dir;
    if (fat_opendir(vol, &dir, path.c_str()) != FAT_OK) { ++w->errors; return; }
    FatEntry e;
    int rc = 0;
    // Subdirectories are collected first and entered after this directory is closed, so the
    // recursion never holds more than one directory open.
    std::vector<std::string> subdirs;
    while (w->budget-- > 0 && (rc = fat_readdir(&dir, &e)) == 1) {
        ++w->entries;
        // A name must be non-empty and have its terminator within FAT_NAME_MAX bytes.
        if (strnlen(e.name, FAT_NAME_MAX) >= size_t(FAT_NAME_MAX) || e.name[0] == '\0') w->bad_result = true;
        std::string child = path + "/" + e.name;
        if (e.attr & FAT_ATTR_DIRECTORY) { subdirs.push_back(child); continue; }
        FatFile f;
        if (fat_open(vol, &f, child.c_str()) != FAT_OK) { ++w->errors; continue; }
        // Static, so that the recursion doesn't put 4 KB on the stack at each level. Its content
        // is never looked at, only the byte counts.
        static uint8_t buf[4096];
        uint32_t n = 0;
        uint32_t total = 0;
        while (fat_read(&f, buf, sizeof buf, &n) == FAT_OK && n > 0) total += n;
        // A read error just ends the loop and isn't counted, but a file must never deliver more
        // bytes than its stated size.
        if (total > fat_size(&f)) w->bad_result = true;
        fat_close(&f);
    }
    // 1 remains in rc when the budget runs out in the middle of a directory, 0 means a normal end,
    // and error codes may go down to -6.
    if (rc < -6 || rc > 1) w->bad_result = true;
    if (rc < 0) ++w->errors;
    fat_closedir(&dir);
    for (const std::string& s : subdirs) walk(vol, s, depth + 1, w);
}

TEST(FatDamaged, ScrambledMetadataIsWalkedSafely) {
    std::vector<uint8_t> clean = image_copy();
    FatVolume probe{};
    ASSERT_EQ(fat_mount_memory(&probe, clean.data(), clean.size()), FAT_OK);
    Walk clean_walk;
    walk(&probe, "", 0, &clean_walk);
    // The undamaged volume must give no errors, which also shows that the walk itself works before
    // it is used on scrambled images.
    EXPECT_EQ(clean_walk.errors, 0);
    EXPECT_EQ(clean_walk.entries, 8 + 52 + 2);  // directories, icons, main and fallback font

    // A fixed seed makes each run damage the same bytes, so a failing round can be repeated.
    uint32_t seed = 12345;
    auto rnd = [&seed]() { seed = seed * 1103515245u + 12345u; return (seed >> 16) & 0x7FFF; };
    for (int round = 0; round < 40; ++round) {
        std::vector<uint8_t> img = clean;
        // Flip bytes in the FATs, the root directory and the first data clusters.
        size_t meta_end = size_t(probe.data_start + 40) * FAT_SECTOR_SIZE;
        // rnd() gives at most 32767, and the factor 7 lets positions reach the whole range of
        // 45056 bytes. Adding 512 leaves the boot sector intact, which is why the mount below must
        // succeed.
        for (int i = 0; i < 200; ++i) img[512 + rnd() * 7 % (meta_end - 512)] = uint8_t(rnd());
        FatVolume vol{};
        ASSERT_EQ(fat_mount_memory(&vol, img.data(), img.size()), FAT_OK);
        Walk w;
        walk(&vol, "", 0, &w);
        EXPECT_FALSE(w.bad_result) << "round " << round;
    }
}

}  // namespace
