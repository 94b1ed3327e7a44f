/*
 * Reads files and directories of a FAT12 volume through a sector callback. fat_mount checks the
 * boot sector and derives the layout that the rest of the code computes with; lookup then resolves
 * a path one component at a time by scanning directories with dir_start and dir_next, and
 * fat_stat, fat_open and fat_opendir build on it. After mounting, FAT entries, directory entries
 * and file data go through the single cached sector in FatVolume, so a pointer into it lasts only
 * until another sector is fetched. File and directory handles point to their volume, which must
 * stay at its address and mounted while they are read.
 */
#include "fatvol/fatvol.h"

#include <cstring>

namespace {

constexpr uint32_t kDirEntrySize = 32;
constexpr uint32_t kEntriesPerSector = FAT_SECTOR_SIZE / kDirEntrySize;
// The cluster count decides the FAT width: from 4085 clusters on a volume is FAT16, whose two-byte
// entries the 12-bit decoding in fat_next_cluster would misread.
constexpr uint32_t kFat12MaxClusters = 4084;
constexpr uint32_t kNotLocated = UINT32_MAX;

// Built byte by byte, so fields at odd offsets can be read and the host's byte order does not
// matter.
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

int memory_read(void* ctx, uint8_t* buf, uint32_t sector, uint32_t count) {
    const FatVolume* vol = static_cast<const FatVolume*>(ctx);
    // The products are 64-bit because a large sector number times 512 would wrap in 32 bits and
    // could pass the bounds check.
    uint64_t begin = uint64_t(sector) * FAT_SECTOR_SIZE;
    uint64_t len = uint64_t(count) * FAT_SECTOR_SIZE;
    if (vol->mem_image == nullptr || begin + len > vol->mem_size) return -1;
    std::memcpy(buf, vol->mem_image + begin, size_t(len));
    return 0;
}

// Sectors past the volume's own end are refused even if the disk is larger.
int read_sectors(FatVolume* vol, uint8_t* buf, uint32_t sector, uint32_t count) {
    if (uint64_t(sector) + count > vol->total_sectors) return FAT_ERR_DISK;
    return vol->disk.read(vol->disk.ctx, buf, sector, count) == 0 ? FAT_OK : FAT_ERR_DISK;
}

const uint8_t* cached_sector(FatVolume* vol, uint32_t sector) {
    if (vol->cache_valid && vol->cache_sector == sector) return vol->cache;
    // Cleared before the read, because a failed read may leave the buffer half overwritten; the
    // next call then reads again instead of returning that data under the old sector number.
    vol->cache_valid = false;
    if (read_sectors(vol, vol->cache, sector, 1) != FAT_OK) return nullptr;
    vol->cache_valid = true;
    vol->cache_sector = sector;
    return vol->cache;
}

bool cluster_valid(const FatVolume* vol, uint32_t cluster) {
    return cluster >= 2 && cluster < vol->cluster_count + 2;
}

uint32_t cluster_bytes(const FatVolume* vol) { return uint32_t(vol->sectors_per_cluster) * FAT_SECTOR_SIZE; }

// The cluster must have passed cluster_valid, since numbers below 2 would wrap in the subtraction.
// With data_start 33 and one sector per cluster, cluster 5 lies in sector 36.
uint32_t cluster_sector(const FatVolume* vol, uint32_t cluster) {
    return vol->data_start + (cluster - 2) * vol->sectors_per_cluster;
}

// Fetches single bytes because a 12-bit entry may cross a sector border: for cluster 341 the bytes
// are at offsets 511 and 512. The limit is the size of one FAT, so an offset cannot run on into
// the next copy.
int fat_byte(FatVolume* vol, uint32_t offset, uint8_t* out) {
    if (offset >= uint32_t(vol->sectors_per_fat) * FAT_SECTOR_SIZE) return FAT_ERR_CORRUPT;
    const uint8_t* s = cached_sector(vol, vol->fat_start + offset / FAT_SECTOR_SIZE);
    if (s == nullptr) return FAT_ERR_DISK;
    *out = s[offset % FAT_SECTOR_SIZE];
    return FAT_OK;
}

// The values 0xFF8 to 0xFFF end a chain. Free (0) and bad (0xFF7) clusters are not ends;
// cluster_valid rejects them, since the highest cluster number a mounted volume can have is 4085.
bool is_end_of_chain(uint32_t value) { return value >= 0xFF8; }

// Number of clusters in the chain from `first`, at most `limit + 1` walked, so
// a loop shows as a chain longer than any real one.
int chain_length(FatVolume* vol, uint32_t first, uint32_t limit, uint32_t* length) {
    uint32_t n = 0;
    uint32_t c = first;
    while (true) {
        if (!cluster_valid(vol, c)) return FAT_ERR_CORRUPT;
        // Catches loops without marking visited clusters: in a chain 5, 6, 5, 6 with limit 3, the
        // fourth step fails.
        if (++n > limit) return FAT_ERR_CORRUPT;
        uint32_t next = 0;
        int rc = fat_next_cluster(vol, c, &next);
        if (rc != FAT_OK) return rc;
        if (is_end_of_chain(next)) break;
        c = next;
    }
    *length = n;
    return FAT_OK;
}

// ---------------------------------------------------------------- names

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Here a is zero-terminated and b is a slice of a path, so both must end together: "DATA" does not
// match the slice "DAT". Case is folded for ASCII letters only; other bytes must be identical.
bool equal_nocase(const char* a, const char* b, size_t blen) {
    size_t i = 0;
    for (; i < blen && a[i] != '\0'; ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return i == blen && a[i] == '\0';
}

// Joins the space-padded 8 + 3 bytes into "NAME.EXT"; out needs 13 bytes. Bits 0x08 and 0x10 of
// byte 12 say that base and extension are shown in lower case, so "README  TXT" with 0x18 becomes
// "readme.txt" if apply_case is set.
void short_name_text(const uint8_t* e, char* out, bool apply_case) {
    bool lower_base = apply_case && (e[12] & 0x08);
    bool lower_ext = apply_case && (e[12] & 0x10);
    int n = 0;
    for (int i = 0; i < 8 && e[i] != ' '; ++i) {
        char c = char(e[i]);
        // A name that really starts with 0xE5 is stored with 0x05, because 0xE5 in the first byte
        // marks a deleted entry.
        if (i == 0 && e[0] == 0x05) c = char(0xE5);
        out[n++] = lower_base ? ascii_lower(c) : c;
    }
    if (e[8] != ' ') {
        out[n++] = '.';
        for (int i = 8; i < 11 && e[i] != ' '; ++i) out[n++] = lower_ext ? ascii_lower(char(e[i])) : char(e[i]);
    }
    out[n] = '\0';
}

// Rotates the sum right by one bit and adds the next byte, over the 11 raw name bytes including
// padding. Each long-name piece carries this value, which ties it to its short entry.
uint8_t short_name_checksum(const uint8_t* e) {
    uint8_t sum = 0;
    for (int i = 0; i < 11; ++i) sum = uint8_t(((sum & 1) << 7) + (sum >> 1) + e[i]);
    return sum;
}

// Returns the new end offset, or -1 with nothing written when the character would not leave a byte
// for the terminating zero. 0x00E9 becomes the two bytes C3 A9.
int put_utf8(char* out, int at, int cap, uint16_t u) {
    if (u < 0x80) {
        if (at + 1 >= cap) return -1;
        out[at++] = char(u);
    } else if (u < 0x800) {
        if (at + 2 >= cap) return -1;
        out[at++] = char(0xC0 | (u >> 6));
        out[at++] = char(0x80 | (u & 0x3F));
    } else {
        if (at + 3 >= cap) return -1;
        out[at++] = char(0xE0 | (u >> 12));
        out[at++] = char(0x80 | ((u >> 6) & 0x3F));
        out[at++] = char(0x80 | (u & 0x3F));
    }
    return at;
}

// Long-name pieces collected while walking a directory.
struct LfnState {
    // Room for 20 pieces of 13 units, the highest sequence number lfn_take accepts.
    uint16_t units[260];
    int expected;  // sequence number the next piece must carry; 0 = none pending
    int count;     // number of pieces announced by the first (last-numbered) piece
    uint8_t checksum;
};

void lfn_reset(LfnState* s) {
    s->expected = 0;
    s->count = 0;
    s->checksum = 0;
}

// Pieces are stored last one first, ahead of the short entry. A name of 30 characters arrives as
// 0x43, 0x02, 0x01 and fills units 26 to 38, then 13 to 25, then 0 to 12. A piece out of sequence
// or with another checksum discards what was collected.
void lfn_take(LfnState* s, const uint8_t* e) {
    static const int kOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    int seq = e[0] & 0x1F;
    if (e[0] & 0x40) {
        if (seq < 1 || seq > 20) { lfn_reset(s); return; }
        s->count = seq;
        s->checksum = e[13];
        for (int i = 0; i < 260; ++i) s->units[i] = 0;
    } else if (s->expected == 0 || seq != s->expected || e[13] != s->checksum) {
        lfn_reset(s);
        return;
    }
    for (int i = 0; i < 13; ++i) s->units[(seq - 1) * 13 + i] = le16(e + kOffsets[i]);
    s->expected = seq - 1;
    // -1 keeps a complete name apart from 0, which means nothing is pending; as no sequence number
    // equals -1, a further piece without the 0x40 bit resets the state.
    if (s->expected == 0) s->expected = -1;  // complete; waits for its short entry
}

// Gives the long name only if it is complete and its checksum fits this short entry; leftover
// pieces of some other entry are thus ignored. After false, out may hold a partial name, which
// dir_next overwrites with the short one.
bool lfn_name(const LfnState* s, const uint8_t* e, char* out) {
    if (s->expected != -1 || s->checksum != short_name_checksum(e)) return false;
    int at = 0;
    for (int i = 0; i < s->count * 13; ++i) {
        uint16_t u = s->units[i];
        // The name ends at a zero unit, with 0xFFFF as padding behind it. A name that fills its
        // last piece exactly has neither, so the loop bound ends it.
        if (u == 0x0000 || u == 0xFFFF) break;
        at = put_utf8(out, at, FAT_NAME_MAX, u);
        if (at < 0) return false;
    }
    if (at == 0) return false;
    out[at] = '\0';
    return true;
}

// ---------------------------------------------------------------- directories

uint32_t entries_per_cluster(const FatVolume* vol) { return cluster_bytes(vol) / kDirEntrySize; }

// Raw 32-byte entry at dir->index, or null at the end of the directory's space.
int dir_raw_entry(FatDir* dir, const uint8_t** out) {
    FatVolume* vol = dir->vol;
    *out = nullptr;
    // The root directory is a fixed run of sectors with no cluster chain, so its entries are found
    // by division alone.
    if (dir->start_cluster == 0) {
        if (dir->index >= vol->root_entries) return FAT_OK;
        const uint8_t* s = cached_sector(vol, vol->root_start + dir->index / kEntriesPerSector);
        if (s == nullptr) return FAT_ERR_DISK;
        *out = s + (dir->index % kEntriesPerSector) * kDirEntrySize;
        return FAT_OK;
    }
    uint32_t per = entries_per_cluster(vol);
    uint32_t want = dir->index / per;
    // The walk only goes forward from the cluster reached so far, so the index must not decrease;
    // dir_start resets both. With 512-byte clusters there are 16 entries in each, and index 16
    // moves on to the second cluster.
    while (dir->cluster_index < want) {
        if (dir->cluster_index >= vol->cluster_count) return FAT_ERR_CORRUPT;
        uint32_t next = 0;
        int rc = fat_next_cluster(vol, dir->cluster, &next);
        if (rc != FAT_OK) return rc;
        // A directory that exactly fills its clusters has no zero entry to mark its end, so the
        // end of the chain counts as one: FAT_OK with a null entry.
        if (is_end_of_chain(next)) return FAT_OK;
        if (!cluster_valid(vol, next)) return FAT_ERR_CORRUPT;
        dir->cluster = next;
        dir->cluster_index++;
    }
    uint32_t in_cluster = (dir->index % per) * kDirEntrySize;
    const uint8_t* s = cached_sector(vol, cluster_sector(vol, dir->cluster) + in_cluster / FAT_SECTOR_SIZE);
    if (s == nullptr) return FAT_ERR_DISK;
    *out = s + in_cluster % FAT_SECTOR_SIZE;
    return FAT_OK;
}

int dir_start(FatVolume* vol, FatDir* dir, uint32_t start_cluster) {
    if (start_cluster != 0) {
        uint32_t length = 0;
        // A directory's length is not known from its entry, so the whole cluster count is the
        // limit. Walking the chain once here makes a loop or broken link fail at the start instead
        // of partway through a listing.
        int rc = chain_length(vol, start_cluster, vol->cluster_count, &length);
        if (rc != FAT_OK) return rc;
    }
    dir->vol = vol;
    dir->open = true;
    dir->start_cluster = start_cluster;
    dir->index = 0;
    dir->cluster = start_cluster;
    dir->cluster_index = 0;
    return FAT_OK;
}

// Like fat_readdir, but also returns "." and "..".
int dir_next(FatDir* dir, FatEntry* out) {
    LfnState lfn;
    lfn_reset(&lfn);
    while (true) {
        const uint8_t* e = nullptr;
        int rc = dir_raw_entry(dir, &e);
        if (rc != FAT_OK) return rc;
        // A zero first byte means that no entries follow. The index is not advanced, so further
        // calls report the end again.
        if (e == nullptr || e[0] == 0x00) return 0;
        dir->index++;
        if (e[0] == 0xE5) { lfn_reset(&lfn); continue; }
        uint8_t attr = e[11];
        // Must come before the volume label test, since the long-name attribute 0x0F contains the
        // label bit 0x08 and the pieces would be skipped as labels.
        if ((attr & 0x3F) == FAT_ATTR_LONG_NAME) { lfn_take(&lfn, e); continue; }
        if (attr & FAT_ATTR_VOLUME_ID) { lfn_reset(&lfn); continue; }
        short_name_text(e, out->short_name, false);
        if (!lfn_name(&lfn, e, out->name)) short_name_text(e, out->name, true);
        lfn_reset(&lfn);
        out->attr = attr;
        out->first_cluster = le16(e + 26);
        out->size = le32(e + 28);
        return 1;
    }
}

bool is_dot_entry(const FatEntry* e) {
    return std::strcmp(e->short_name, ".") == 0 || std::strcmp(e->short_name, "..") == 0;
}

// Resolves `path` to an entry; the root directory is reported as a directory
// entry with first cluster 0.
int lookup(FatVolume* vol, const char* path, FatEntry* out) {
    if (vol == nullptr || !vol->mounted || path == nullptr) return FAT_ERR_INVALID;
    std::memset(out, 0, sizeof(*out));
    out->attr = FAT_ATTR_DIRECTORY;
    const char* p = path;
    while (true) {
        while (*p == '/' || *p == '\\') ++p;
        if (*p == '\0') return FAT_OK;
        const char* end = p;
        while (*end != '\0' && *end != '/' && *end != '\\') ++end;
        size_t len = size_t(end - p);
        // Reached only when another component follows, so "a.txt/b" fails if a.txt is a file,
        // while "a.txt/" still resolves to it.
        if (!(out->attr & FAT_ATTR_DIRECTORY)) return FAT_ERR_NOT_FOUND;
        // Skipped by hand because the root directory has no "." entry. ".." is looked up like any
        // name; in a first-level directory it carries cluster 0, which dir_start takes as the
        // root.
        if (len == 1 && p[0] == '.') { p = end; continue; }
        FatDir dir;
        int rc = dir_start(vol, &dir, out->first_cluster);
        if (rc != FAT_OK) return rc;
        FatEntry entry;
        bool found = false;
        while ((rc = dir_next(&dir, &entry)) == 1) {
            if (equal_nocase(entry.name, p, len) || equal_nocase(entry.short_name, p, len)) {
                found = true;
                break;
            }
        }
        // The scan ends with 1 on a match, 0 at the end of the directory or a negative error,
        // which must not be reported as a missing file.
        if (rc < 0) return rc;
        if (!found) return FAT_ERR_NOT_FOUND;
        *out = entry;
        p = end;
    }
}

// ---------------------------------------------------------------- files

// Moves file->cluster to the chain position `index`.
int file_locate(FatFile* file, uint32_t index) {
    FatVolume* vol = file->vol;
    if (file->cluster_index == kNotLocated || file->cluster_index > index) {
        file->cluster = file->first_cluster;
        file->cluster_index = 0;
    }
    while (file->cluster_index < index) {
        uint32_t next = 0;
        int rc = fat_next_cluster(vol, file->cluster, &next);
        if (rc != FAT_OK) return rc;
        // An end-of-chain mark is not a valid cluster either, so a chain shorter than the
        // requested position is reported as corrupt.
        if (!cluster_valid(vol, next)) return FAT_ERR_CORRUPT;
        file->cluster = next;
        file->cluster_index++;
    }
    return FAT_OK;
}

}  // namespace

// Two 12-bit entries share three bytes, so an entry starts at one and a half times its number.
// With bytes 34 12 AB at offset 6, cluster 4 takes the low 12 bits of 0x1234, giving 0x234, and
// cluster 5 the high 12 bits of 0xAB12, giving 0xAB1. The value is returned raw: callers test it
// for the end mark and for validity.
int fat_next_cluster(FatVolume* vol, uint32_t cluster, uint32_t* next) {
    if (vol == nullptr || !vol->mounted || !cluster_valid(vol, cluster)) return FAT_ERR_CORRUPT;
    uint32_t offset = cluster + cluster / 2;
    uint8_t lo = 0, hi = 0;
    int rc = fat_byte(vol, offset, &lo);
    if (rc == FAT_OK) rc = fat_byte(vol, offset + 1, &hi);
    if (rc != FAT_OK) return rc;
    uint32_t pair = uint32_t(lo) | uint32_t(hi) << 8;
    *next = (cluster & 1) ? pair >> 4 : pair & 0xFFF;
    return FAT_OK;
}

int fat_mount(FatVolume* vol, const FatDisk* disk) {
    if (vol == nullptr || disk == nullptr || disk->read == nullptr) return FAT_ERR_INVALID;
    // The image fields are kept across the clearing because memory_read takes them from this same
    // volume, already for the boot sector. The disk argument must not point into vol, as the
    // memset would erase it.
    const uint8_t* saved_image = vol->mem_image;
    size_t saved_size = vol->mem_size;
    std::memset(vol, 0, sizeof(*vol));
    vol->mem_image = saved_image;
    vol->mem_size = saved_size;
    vol->disk = *disk;
    uint8_t b[FAT_SECTOR_SIZE];
    // Calls the callback directly, since read_sectors would refuse sector 0 while total_sectors is
    // still zero.
    if (disk->read(disk->ctx, b, 0, 1) != 0) return FAT_ERR_DISK;
    if (b[510] != 0x55 || b[511] != 0xAA || (b[0] != 0xEB && b[0] != 0xE9)) return FAT_ERR_NO_FS;
    vol->bytes_per_sector = le16(b + 11);
    vol->sectors_per_cluster = b[13];
    vol->reserved_sectors = le16(b + 14);
    vol->fat_count = b[16];
    vol->root_entries = le16(b + 17);
    // A zero 16-bit count means that the total is in the 32-bit field instead.
    vol->total_sectors = le16(b + 19) != 0 ? le16(b + 19) : le32(b + 32);
    vol->media = b[21];
    vol->sectors_per_fat = le16(b + 22);
    std::memcpy(vol->oem_name, b + 3, 8);
    // 0x29 says that the label and type fields are present. Otherwise both stay empty from the
    // memset, which also supplies their terminating zeros.
    if (b[38] == 0x29) {
        std::memcpy(vol->label, b + 43, 11);
        std::memcpy(vol->fs_type, b + 54, 8);
    }
    uint8_t spc = vol->sectors_per_cluster;
    // Sectors per cluster must be a power of two: 6 & 5 leaves 4 and is refused, 8 & 7 leaves 0.
    if (vol->bytes_per_sector != FAT_SECTOR_SIZE || spc == 0 || (spc & (spc - 1)) != 0 ||
        vol->reserved_sectors == 0 || vol->fat_count == 0 || vol->root_entries == 0 ||
        vol->sectors_per_fat == 0 || vol->total_sectors == 0) {
        return FAT_ERR_NO_FS;
    }
    // The areas follow one another: reserved sectors, FAT copies, root directory, data. With 1
    // reserved sector, 2 FATs of 9 sectors and 224 root entries, the root starts at 19, takes 14
    // sectors and the data starts at 33; 2880 sectors in total then leave 2847 one-sector
    // clusters.
    vol->fat_start = vol->reserved_sectors;
    vol->root_start = vol->fat_start + uint32_t(vol->fat_count) * vol->sectors_per_fat;
    vol->root_sectors = (uint32_t(vol->root_entries) * kDirEntrySize + FAT_SECTOR_SIZE - 1) / FAT_SECTOR_SIZE;
    vol->data_start = vol->root_start + vol->root_sectors;
    // Also keeps the unsigned subtraction below from wrapping.
    if (vol->data_start >= vol->total_sectors) return FAT_ERR_NO_FS;
    vol->cluster_count = (vol->total_sectors - vol->data_start) / spc;
    if (vol->cluster_count == 0 || vol->cluster_count > kFat12MaxClusters) return FAT_ERR_NO_FS;
    // The FAT must hold an entry for every cluster.
    if ((uint32_t(vol->sectors_per_fat) * FAT_SECTOR_SIZE * 2) / 3 < vol->cluster_count + 2) return FAT_ERR_NO_FS;
    // Set last, so a volume that failed any check above stays unmounted and lookup refuses it.
    vol->mounted = true;
    return FAT_OK;
}

// The image is not copied and must outlive the mount. The volume is its own callback context, so
// copying the struct would leave the copy reading through the original.
int fat_mount_memory(FatVolume* vol, const uint8_t* image, size_t size) {
    if (vol == nullptr || image == nullptr) return FAT_ERR_INVALID;
    vol->mem_image = image;
    vol->mem_size = size;
    FatDisk disk{memory_read, vol};
    return fat_mount(vol, &disk);
}

void fat_unmount(FatVolume* vol) {
    if (vol != nullptr) {
        // Open handles are not tracked; fat_read and fat_readdir test this flag and return
        // FAT_ERR_INVALID from then on.
        vol->mounted = false;
        vol->cache_valid = false;
    }
}

int fat_stat(FatVolume* vol, const char* path, FatEntry* out) {
    if (out == nullptr) return FAT_ERR_INVALID;
    return lookup(vol, path, out);
}

int fat_open(FatVolume* vol, FatFile* file, const char* path) {
    if (file == nullptr) return FAT_ERR_INVALID;
    // Cleared first, so the handle counts as closed whenever opening fails.
    file->open = false;
    FatEntry entry;
    int rc = lookup(vol, path, &entry);
    if (rc != FAT_OK) return rc;
    if (entry.attr & FAT_ATTR_DIRECTORY) return FAT_ERR_DENIED;
    // The chain must be exactly as long as the size needs: this rules out loops
    // and cross-volume sizes before any read.
    uint32_t cb = cluster_bytes(vol);
    // Rounds up to whole clusters: 1025 bytes in 512-byte clusters need 3. The sum is 64-bit
    // because a size near the 32-bit limit would wrap to a small count.
    uint32_t need = uint32_t((uint64_t(entry.size) + cb - 1) / cb);
    if (need > vol->cluster_count) return FAT_ERR_CORRUPT;
    // An empty file normally has first cluster 0 and no chain to measure, so only a nonzero number
    // is checked.
    if (need == 0) {
        if (entry.first_cluster != 0 && !cluster_valid(vol, entry.first_cluster)) return FAT_ERR_CORRUPT;
    } else {
        uint32_t length = 0;
        rc = chain_length(vol, entry.first_cluster, need, &length);
        if (rc != FAT_OK) return rc;
        if (length != need) return FAT_ERR_CORRUPT;
    }
    file->vol = vol;
    file->first_cluster = entry.first_cluster;
    file->size = entry.size;
    file->pos = 0;
    file->cluster = entry.first_cluster;
    file->cluster_index = kNotLocated;
    file->open = true;
    return FAT_OK;
}

int fat_read(FatFile* file, void* buf, uint32_t n, uint32_t* got) {
    // Zeroed before the arguments are checked, so the caller has a defined count after an error as
    // well.
    if (got != nullptr) *got = 0;
    if (file == nullptr || !file->open || (buf == nullptr && n != 0) || !file->vol->mounted) return FAT_ERR_INVALID;
    FatVolume* vol = file->vol;
    uint32_t cb = cluster_bytes(vol);
    uint32_t left = file->size - file->pos;
    // Reading at the end of the file is no error: n becomes 0 and the result is FAT_OK with a
    // count of 0.
    if (n > left) n = left;
    uint8_t* dst = static_cast<uint8_t*>(buf);
    uint32_t done = 0;
    while (done < n) {
        int rc = file_locate(file, file->pos / cb);
        if (rc != FAT_OK) {
            if (got != nullptr) *got = done;
            return rc;
        }
        uint32_t in_cluster = file->pos % cb;
        uint32_t sector = cluster_sector(vol, file->cluster) + in_cluster / FAT_SECTOR_SIZE;
        uint32_t in_sector = in_cluster % FAT_SECTOR_SIZE;
        // Each pass stops at a sector border, since the cache holds one sector: 100 bytes from
        // position 500 are copied as 12 and then 88.
        uint32_t chunk = FAT_SECTOR_SIZE - in_sector;
        if (chunk > n - done) chunk = n - done;
        const uint8_t* s = cached_sector(vol, sector);
        if (s == nullptr) {
            // Bytes copied before the failure stay counted and pos has moved past them, so a retry
            // continues at the sector that failed.
            if (got != nullptr) *got = done;
            return FAT_ERR_DISK;
        }
        std::memcpy(dst + done, s + in_sector, chunk);
        done += chunk;
        file->pos += chunk;
    }
    if (got != nullptr) *got = done;
    return FAT_OK;
}

int fat_seek(FatFile* file, uint32_t pos) {
    if (file == nullptr || !file->open) return FAT_ERR_INVALID;
    // Moves the position alone; the cluster is found by file_locate at the next read, so seeking
    // does no disk access.
    file->pos = pos > file->size ? file->size : pos;
    return FAT_OK;
}

uint32_t fat_tell(const FatFile* file) { return (file != nullptr && file->open) ? file->pos : 0; }

uint32_t fat_size(const FatFile* file) { return (file != nullptr && file->open) ? file->size : 0; }

int fat_close(FatFile* file) {
    if (file == nullptr || !file->open) return FAT_ERR_INVALID;
    file->open = false;
    return FAT_OK;
}

int fat_opendir(FatVolume* vol, FatDir* dir, const char* path) {
    if (dir == nullptr) return FAT_ERR_INVALID;
    dir->open = false;
    FatEntry entry;
    int rc = lookup(vol, path, &entry);
    if (rc != FAT_OK) return rc;
    if (!(entry.attr & FAT_ATTR_DIRECTORY)) return FAT_ERR_DENIED;
    // For the root, lookup gives first cluster 0, which makes dir_start choose the fixed root
    // area.
    return dir_start(vol, dir, entry.first_cluster);
}

int fat_readdir(FatDir* dir, FatEntry* out) {
    if (dir == nullptr || !dir->open || out == nullptr || !dir->vol->mounted) return FAT_ERR_INVALID;
    while (true) {
        int rc = dir_next(dir, out);
        // Dot entries are filtered here and not in dir_next, because lookup needs ".." to resolve
        // paths.
        if (rc != 1 || !is_dot_entry(out)) return rc;
    }
}

int fat_closedir(FatDir* dir) {
    if (dir == nullptr || !dir->open) return FAT_ERR_INVALID;
    dir->open = false;
    return FAT_OK;
}
