// Drive "0:": the ram disk that holds the resource volume image, and the
// stdio-like file adapter over the FAT engine (font loading, image loading).
#pragma once
#include <cstddef>
#include <cstdint>

#include "fatvol/fatvol.h"

// ---- ram disk (block device of physical drive 0)

enum RamDiskResult : int {
    RAMDISK_OK = 0,
    RAMDISK_ERROR = 1,
    RAMDISK_WRITE_PROTECTED = 2,
    RAMDISK_NOT_READY = 3,
    RAMDISK_PARAM_ERROR = 4,
};

enum RamDiskStatus : int {
    RAMDISK_STA_READY = 0,
    RAMDISK_STA_NOINIT = 1,
};

enum RamDiskCommand : int {
    RAMDISK_CTRL_SYNC = 0,
    RAMDISK_GET_SECTOR_COUNT = 1,  // result: uint32_t
    RAMDISK_GET_SECTOR_SIZE = 2,   // result: uint16_t
    RAMDISK_GET_BLOCK_SIZE = 3,    // result: uint32_t (erase block, in sectors)
};

// Image the disk is pointed at by ramdisk_initialize. A read-only image (the
// one compiled into the program) refuses writes with RAMDISK_WRITE_PROTECTED.
void ramdisk_attach(uint8_t* image, size_t size, bool writable);
// Drive 0: points the disk at the attached image; returns a RamDiskStatus.
int ramdisk_initialize(uint8_t drive);
int ramdisk_read(uint8_t drive, uint8_t* buffer, uint32_t sector, uint32_t count);
int ramdisk_write(uint8_t drive, const uint8_t* data, uint32_t sector, uint32_t count);
int ramdisk_control(uint8_t drive, int command, void* result);

// ---- volume

// Mounts the image as drive "0:" at once and makes it the current drive.
// Mounting again replaces the previous image. Returns a FatResult.
int vol_mount(const uint8_t* image, size_t size);
// The mounted volume, or null.
FatVolume* vol_volume();

// ---- file adapter

struct VolFile {
    FatFile fat;
    bool can_read;
    bool can_write;
};

// Mode "r", "rb", "r+", "rb+", "w", "a", ...; a leading "<drive>:" is dropped
// from the path. The engine is read-only, so write modes open nothing.
VolFile* vol_fopen(const char* path, const char* mode);
int vol_fclose(VolFile* file);
// Whole items read; 0 on an engine error or when size is 0.
size_t vol_fread(void* buffer, size_t size, size_t count, VolFile* file);
// whence 0: from the start, 1: from the current position, 2: from the end.
// Targets past the end stop at the end; negative targets and unknown whence
// leave the position. Returns the position after seeking.
long vol_fseek(VolFile* file, long offset, int whence);
long vol_ftell(VolFile* file);
long vol_fsize(VolFile* file);

// First non-directory entry of `dir` whose long name ends, from its last '.',
// with `ext` (including the dot, any case). Writes dir, "/" unless dir ends
// with one, and the name into result; returns its length, or 0 when nothing
// matched or the text does not fit into result_size bytes.
int vol_find_ext(const char* dir, const char* ext, char* result, size_t result_size);
