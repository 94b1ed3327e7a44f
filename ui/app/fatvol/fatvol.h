// Small read-only FAT12 engine for the resource volume.
//
// Reads a volume through a sector-read callback (the ram disk of the file
// adapter, or an image in memory). Every read is bounds-checked by the block
// device and every cluster-chain walk is bounded by the volume's cluster count,
// so a damaged image gives errors, never reads outside it or endless loops.
#pragma once
#include <cstddef>
#include <cstdint>

enum FatResult : int {
    FAT_OK = 0,
    FAT_ERR_DISK = -1,       // the block device failed (e.g. sector outside the image)
    FAT_ERR_NO_FS = -2,      // no FAT12 volume
    FAT_ERR_NOT_FOUND = -3,  // no such file or directory
    FAT_ERR_DENIED = -4,     // write access, or a file opened as directory and vice versa
    FAT_ERR_INVALID = -5,    // bad argument or object not open
    FAT_ERR_CORRUPT = -6,    // broken cluster chain or directory
};

constexpr uint32_t FAT_SECTOR_SIZE = 512;
constexpr int FAT_NAME_MAX = 768;  // 255 UCS-2 units as UTF-8, with terminator

enum FatAttr : uint8_t {
    FAT_ATTR_READ_ONLY = 0x01,
    FAT_ATTR_HIDDEN = 0x02,
    FAT_ATTR_SYSTEM = 0x04,
    FAT_ATTR_VOLUME_ID = 0x08,
    FAT_ATTR_DIRECTORY = 0x10,
    FAT_ATTR_ARCHIVE = 0x20,
    FAT_ATTR_LONG_NAME = 0x0F,
};

// Block device: read `count` sectors from `sector` into buf; 0 on success.
struct FatDisk {
    int (*read)(void* ctx, uint8_t* buf, uint32_t sector, uint32_t count);
    void* ctx;
};

struct FatVolume {
    FatDisk disk;
    bool mounted;
    // boot sector fields
    char oem_name[9];
    uint16_t bytes_per_sector;
    uint8_t sectors_per_cluster;
    uint16_t reserved_sectors;
    uint8_t fat_count;
    uint16_t root_entries;
    uint32_t total_sectors;
    uint8_t media;
    uint16_t sectors_per_fat;
    char label[12];
    char fs_type[9];
    // layout derived from them
    uint32_t fat_start;
    uint32_t root_start;
    uint32_t root_sectors;
    uint32_t data_start;
    uint32_t cluster_count;  // data clusters are numbered 2 .. cluster_count + 1
    // image for fat_mount_memory
    const uint8_t* mem_image;
    size_t mem_size;
    // one-sector cache for FAT, directory and partial data reads
    bool cache_valid;
    uint32_t cache_sector;
    uint8_t cache[FAT_SECTOR_SIZE];
};

struct FatEntry {
    char name[FAT_NAME_MAX];  // long name (UTF-8), else the 8.3 name
    char short_name[13];      // "NAME.EXT"
    uint8_t attr;
    uint32_t first_cluster;
    uint32_t size;
};

struct FatDir {
    FatVolume* vol;
    bool open;
    uint32_t start_cluster;  // 0: the fixed root directory
    uint32_t index;          // next raw entry to read
    uint32_t cluster;        // cluster holding `index` (sub-directories)
    uint32_t cluster_index;  // position of `cluster` in the chain
};

struct FatFile {
    FatVolume* vol;
    bool open;
    uint32_t first_cluster;
    uint32_t size;
    uint32_t pos;
    uint32_t cluster;        // cluster holding `pos` when cluster_index is valid
    uint32_t cluster_index;  // UINT32_MAX: not located yet
};

// Mount: checks the boot sector (signature, 512-byte sectors, FAT12 layout).
int fat_mount(FatVolume* vol, const FatDisk* disk);
// Mount an image held in memory; every read stays inside [image, image + size).
int fat_mount_memory(FatVolume* vol, const uint8_t* image, size_t size);
void fat_unmount(FatVolume* vol);

// Look-ups are case-insensitive against long and short names; '/' or '\\'
// separate components; an empty path or "/" is the root directory.
int fat_stat(FatVolume* vol, const char* path, FatEntry* out);

int fat_open(FatVolume* vol, FatFile* file, const char* path);
// Reads up to n bytes at the current position; *got receives the count.
int fat_read(FatFile* file, void* buf, uint32_t n, uint32_t* got);
// Moves to pos, clamped to the file size (the engine never grows files).
int fat_seek(FatFile* file, uint32_t pos);
uint32_t fat_tell(const FatFile* file);
uint32_t fat_size(const FatFile* file);
int fat_close(FatFile* file);

int fat_opendir(FatVolume* vol, FatDir* dir, const char* path);
// 1: an entry was stored in *out; 0: end of directory; < 0: error.
// Skips ".", "..", deleted entries and the volume label.
int fat_readdir(FatDir* dir, FatEntry* out);
int fat_closedir(FatDir* dir);

// FAT entry of a cluster; FAT_ERR_CORRUPT for a cluster outside the volume.
int fat_next_cluster(FatVolume* vol, uint32_t cluster, uint32_t* next);
