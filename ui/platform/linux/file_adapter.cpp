/*
 * Gives stdio-like read access to files inside a FAT image held in memory. vol_mount() attaches
 * the image to the single RAM disk, initializes it and mounts the volume, whose sector reads come
 * back through volume_read() to ramdisk_read(). The vol_ file functions then work on that one
 * shared volume, so a mount has to succeed before files can be opened or searched.
 */
#include "file_adapter.h"

#include <cstring>
#include <new>

namespace {

// Holds two sets of values: ramdisk_attach() fills the attached ones, and reads and writes use the
// others, which change only in ramdisk_initialize(). The image is not copied, so its memory must
// stay valid while in use.
struct RamDisk {
    uint8_t* attached;
    size_t attached_size;
    bool attached_writable;
    uint8_t* image;  // set by ramdisk_initialize
    size_t size;
    bool writable;
};

RamDisk g_ramdisk;
FatVolume g_volume;

bool ramdisk_range_ok(uint8_t drive, const void* buffer, uint32_t sector, uint32_t count) {
    if (drive != 0 || buffer == nullptr || g_ramdisk.image == nullptr || count == 0) return false;
    // Computed in 64 bits: in 32 bits, sector 0xFFFFFFFF plus count 1 would wrap to 0 and pass the
    // check.
    uint64_t end = (uint64_t(sector) + count) * FAT_SECTOR_SIZE;
    return end <= g_ramdisk.size;
}

// Drive "0:" is physical drive 0, the only one.
int volume_read(void*, uint8_t* buf, uint32_t sector, uint32_t count) {
    return ramdisk_read(0, buf, sector, count);
}

// "0:font/x.ttf" -> "font/x.ttf"
const char* strip_drive(const char* path) {
    // A bare "0:" is left as it is, since something must follow the colon.
    if (std::strlen(path) > 2 && path[1] == ':') return path + 2;
    return path;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool ext_matches(const char* name, const char* ext) {
    // Compares from the last dot on, ignoring ASCII case, so ext must include its dot: ".ttf"
    // matches "A.TTF", while "ttf" matches nothing.
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr) return false;
    size_t n = std::strlen(dot);
    if (n != std::strlen(ext)) return false;
    for (size_t i = 0; i < n; ++i) {
        if (ascii_lower(dot[i]) != ascii_lower(ext[i])) return false;
    }
    return true;
}

// Returns the length without the terminator, or 0 with out untouched when it does not fit.
// "0:font" and "x.ttf" give 6 + 1 + 5 = 12 and need 13 bytes.
int join_path(const char* dir, const char* name, char* out, size_t out_size) {
    size_t dl = std::strlen(dir);
    bool slash = dl == 0 || dir[dl - 1] != '/';
    size_t total = dl + (slash ? 1 : 0) + std::strlen(name);
    if (total + 1 > out_size) return 0;
    std::memcpy(out, dir, dl);
    size_t at = dl;
    if (slash) out[at++] = '/';
    std::memcpy(out + at, name, std::strlen(name) + 1);
    return int(total);
}

}  // namespace

void ramdisk_attach(uint8_t* image, size_t size, bool writable) {
    g_ramdisk.attached = image;
    g_ramdisk.attached_size = size;
    g_ramdisk.attached_writable = writable;
}

int ramdisk_initialize(uint8_t drive) {
    if (drive != 0 || g_ramdisk.attached == nullptr) return RAMDISK_STA_NOINIT;
    g_ramdisk.image = g_ramdisk.attached;
    g_ramdisk.size = g_ramdisk.attached_size;
    g_ramdisk.writable = g_ramdisk.attached_writable;
    return RAMDISK_STA_READY;
}

int ramdisk_read(uint8_t drive, uint8_t* buffer, uint32_t sector, uint32_t count) {
    if (!ramdisk_range_ok(drive, buffer, sector, count)) return RAMDISK_PARAM_ERROR;
    std::memcpy(buffer, g_ramdisk.image + size_t(sector) * FAT_SECTOR_SIZE, size_t(count) * FAT_SECTOR_SIZE);
    return RAMDISK_OK;
}

int ramdisk_write(uint8_t drive, const uint8_t* data, uint32_t sector, uint32_t count) {
    // The range is checked first, so a bad request reports a parameter error even on a protected
    // disk.
    if (!ramdisk_range_ok(drive, data, sector, count)) return RAMDISK_PARAM_ERROR;
    if (!g_ramdisk.writable) return RAMDISK_WRITE_PROTECTED;
    std::memcpy(g_ramdisk.image + size_t(sector) * FAT_SECTOR_SIZE, data, size_t(count) * FAT_SECTOR_SIZE);
    return RAMDISK_OK;
}

// The type behind result depends on the command: uint32_t for the sector count and block size,
// uint16_t for the sector size. A wrong type would overwrite or leave bytes.
int ramdisk_control(uint8_t drive, int command, void* result) {
    if (drive != 0 || g_ramdisk.image == nullptr) return RAMDISK_PARAM_ERROR;
    switch (command) {
    case RAMDISK_CTRL_SYNC:
        // Writes go directly to the image memory, so nothing is left to flush.
        return RAMDISK_OK;
    case RAMDISK_GET_SECTOR_COUNT:
        if (result == nullptr) return RAMDISK_PARAM_ERROR;
        *static_cast<uint32_t*>(result) = uint32_t(g_ramdisk.size / FAT_SECTOR_SIZE);
        return RAMDISK_OK;
    case RAMDISK_GET_SECTOR_SIZE:
        if (result == nullptr) return RAMDISK_PARAM_ERROR;
        *static_cast<uint16_t*>(result) = uint16_t(FAT_SECTOR_SIZE);
        return RAMDISK_OK;
    case RAMDISK_GET_BLOCK_SIZE:
        if (result == nullptr) return RAMDISK_PARAM_ERROR;
        *static_cast<uint32_t*>(result) = 1;
        return RAMDISK_OK;
    default:
        return RAMDISK_PARAM_ERROR;
    }
}

int vol_mount(const uint8_t* image, size_t size) {
    // The old volume is let go before the disk beneath it switches to another image.
    fat_unmount(&g_volume);
    // The engine never writes, and the built-in image lives in read-only memory.
    ramdisk_attach(const_cast<uint8_t*>(image), size, false);
    // A null image ends here with a disk error, as initialization refuses it.
    if (ramdisk_initialize(0) != RAMDISK_STA_READY) return FAT_ERR_DISK;
    FatDisk disk{volume_read, nullptr};
    return fat_mount(&g_volume, &disk);
}

FatVolume* vol_volume() { return g_volume.mounted ? &g_volume : nullptr; }

VolFile* vol_fopen(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr) return nullptr;
    bool read = false, write = false;
    switch (mode[0]) {
    case 'r': read = true; break;
    case 'w':
    case 'a': write = true; break;
    default: return nullptr;
    }
    // A plus sign, directly or after 'b', asks for both directions, as in "r+" and "rb+".
    if (mode[1] == '+' || (mode[1] == 'b' && mode[2] == '+')) read = write = true;
    VolFile* file = new (std::nothrow) VolFile{};
    if (file == nullptr) return nullptr;
    file->can_read = read;
    file->can_write = write;
    // Any mode that includes writing is refused without looking up the path, so "r+" fails just
    // like "w" and the caller gets null.
    int rc = write ? int(FAT_ERR_DENIED) : fat_open(vol_volume(), &file->fat, strip_drive(path));
    if (rc != FAT_OK) {
        delete file;
        return nullptr;
    }
    return file;
}

int vol_fclose(VolFile* file) {
    if (file == nullptr) return FAT_ERR_INVALID;
    int rc = fat_close(&file->fat);
    delete file;
    return rc;
}

size_t vol_fread(void* buffer, size_t size, size_t count, VolFile* file) {
    if (file == nullptr || buffer == nullptr || size == 0 || !file->can_read) return 0;
    // Keeps the byte total within 32 bits: for size 4, at most 1073741823 elements are requested.
    if (count > UINT32_MAX / size) count = UINT32_MAX / size;
    uint32_t got = 0;
    if (fat_read(&file->fat, buffer, uint32_t(size * count), &got) != FAT_OK) return 0;
    // Only whole elements count: 10 bytes read at size 4 return 2, though the last 2 bytes are in
    // the buffer as well.
    return got / size;
}

// Unlike fseek(), returns the resulting position. An unknown whence or a target before the start
// leaves the position alone.
long vol_fseek(VolFile* file, long offset, int whence) {
    if (file == nullptr) return 0;
    long long base;
    switch (whence) {
    case 0: base = 0; break;
    case 1: base = fat_tell(&file->fat); break;
    case 2: base = fat_size(&file->fat); break;
    default: return long(fat_tell(&file->fat));
    }
    long long target = base + offset;
    if (target >= 0) {
        // Stops at the end of the file: in a 100 byte file, 30 past position 90 gives 100, not
        // 120.
        uint32_t to = target > (long long)(fat_size(&file->fat)) ? fat_size(&file->fat) : uint32_t(target);
        fat_seek(&file->fat, to);
    }
    return long(fat_tell(&file->fat));
}

long vol_ftell(VolFile* file) { return file == nullptr ? 0 : long(fat_tell(&file->fat)); }

long vol_fsize(VolFile* file) { return file == nullptr ? 0 : long(fat_size(&file->fat)); }

int vol_find_ext(const char* dir, const char* ext, char* result, size_t result_size) {
    if (dir == nullptr || ext == nullptr || result == nullptr || result_size == 0) return 0;
    result[0] = '\0';
    FatDir d;
    if (fat_opendir(vol_volume(), &d, strip_drive(dir)) != FAT_OK) return 0;
    FatEntry* entry = new (std::nothrow) FatEntry;
    int length = 0;
    // When the allocation fails, the search is skipped but the directory is still closed below.
    if (entry != nullptr) {
        while (fat_readdir(&d, entry) == 1) {
            if (entry->attr & FAT_ATTR_DIRECTORY) continue;
            if (!ext_matches(entry->name, ext)) continue;
            // The first match ends the search even if its path does not fit, which then returns 0.
            // dir is used as given, so a drive prefix stays in the result and vol_fopen() accepts
            // it.
            length = join_path(dir, entry->name, result, result_size);
            break;
        }
        delete entry;
    }
    fat_closedir(&d);
    if (length == 0) result[0] = '\0';
    return length;
}
