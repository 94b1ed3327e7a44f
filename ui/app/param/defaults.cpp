/*
 * Builds the table of default values and keeps a preset file in the temporary directory in step
 * with it. preset_file_ensure runs the whole path: defaults_build fills the table,
 * preset_block_build turns it into bytes with a checksum, and the file is rewritten only if it
 * differs. Inside defaults_build the list comes first and the overrides second, and the later
 * write wins. The working buffers are static, so calls of preset_file_ensure must not overlap.
 */
#include "param/defaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/crc16.h"
#include "param/param_desc.h"

namespace {

// Longest path in characters, without the terminating zero; buffers add room for that.
constexpr int kPathMax = 260;

// Drops identifiers past PARAM_ID_LAST instead of writing them to the table.
void put(uint16_t* out, ParamId id, uint16_t v) {
    if (id <= PARAM_ID_LAST) out[id] = v;
}

// The defaults list only names identifiers up to 4937.
void put_listed(uint16_t* out, ParamId id, uint16_t v) {
    if (id <= DEFAULTS_LIST_LAST) out[id] = v;
}

// Both ends of a run are included. n is an int, so a run whose last is 255 still ends.
void apply_runs(uint16_t* out, int block, int instances, DefaultRuns runs) {
    for (int a = 0; a < instances; ++a)
        for (int r = 0; r < runs.count; ++r)
            for (int n = runs.rows[r].first; n <= runs.rows[r].last; ++n)
                put_listed(out, param_id_of(block, a, n), runs.rows[r].value);
}

void apply_list(uint16_t* out) {
    apply_runs(out, BLOCK_INPUT, 34, defaults_input_runs());
    apply_runs(out, BLOCK_BUS, 18, defaults_bus_runs());
    apply_runs(out, BLOCK_FX, 4, defaults_fx_runs());
    // Written after the FX runs, so that 17 wins for returns 1 and 3 whatever the runs put there.
    put_listed(out, param_id_of(BLOCK_FX, 1, 229), 17);
    put_listed(out, param_id_of(BLOCK_FX, 3, 229), 17);
    const IdDefaultRuns g = defaults_global_runs();
    // A row with first 10, last 12, value 5 and step 2 gives 5, 7 and 9; step 0 gives the same
    // value throughout.
    for (int r = 0; r < g.count; ++r)
        for (int id = g.rows[r].first; id <= g.rows[r].last; ++id)
            put_listed(out, static_cast<ParamId>(id),
                       static_cast<uint16_t>(g.rows[r].value + g.rows[r].value_step * (id - g.rows[r].first)));
}

// One section is a zero word, 16 records of five words and 16 plain records: 1 + 80 + 80 = 161
// words. The starts used below are therefore 161 apart, from 5096 to 5257 and on, and the last
// section ends at 5739.
void put_fx_section(uint16_t* out, ParamId start, const FxRecordTable& records) {
    int id = start;
    put(out, static_cast<ParamId>(id++), 0);
    for (int r = 0; r < FX_RECORD_COUNT; ++r)
        for (int w = 0; w < FX_RECORD_WORDS; ++w) put(out, static_cast<ParamId>(id++), records[r][w]);
    static constexpr uint16_t kPlain[FX_RECORD_WORDS] = {1, 0, 78, 0, 0};
    for (int r = 0; r < FX_RECORD_COUNT; ++r)
        for (int w = 0; w < FX_RECORD_WORDS; ++w) put(out, static_cast<ParamId>(id++), kPlain[w]);
}

// Uses put rather than put_listed, because the FX sections lie above the last listed identifier.
void apply_overrides(uint16_t* out) {
    for (int a = 0; a < 34; ++a) {
        put(out, param_id_of(BLOCK_INPUT, a, PARAM_FADER), 0);
        for (int n = 13; n <= 26; ++n) put(out, param_id_of(BLOCK_INPUT, a, n), 0);
        for (int n = 33; n <= 36; ++n) put(out, param_id_of(BLOCK_INPUT, a, n), 0);
    }
    for (int a = 0; a < 4; ++a) {
        put(out, param_id_of(BLOCK_FX, a, PARAM_FADER), 0);
        for (int n = 183; n <= 196; ++n) put(out, param_id_of(BLOCK_FX, a, n), 0);
    }
    // Buses 14 to 17 are left out and keep the fader value from the list.
    for (int a = 0; a <= 13; ++a) put(out, param_id_of(BLOCK_BUS, a, PARAM_FADER), 0);
    for (int a = 0; a < 8; ++a) put(out, param_id_of(BLOCK_DCA, a, PARAM_FADER), 0);
    for (int a = 0; a < 34; ++a) {
        put(out, param_id_of(BLOCK_INPUT, a, 49), 32964);
        put(out, param_id_of(BLOCK_INPUT, a, 31), 0);
        put(out, param_id_of(BLOCK_INPUT, a, 32), 0);
        put(out, param_id_of(BLOCK_INPUT, a, 41), 100);
    }
    for (int a = 0; a < 4; ++a) {
        put(out, param_id_of(BLOCK_FX, a, 206), 32964);
        put(out, param_id_of(BLOCK_FX, a, 201), 0);
        put(out, param_id_of(BLOCK_FX, a, 202), 0);
    }
    for (int a = 0; a < 18; ++a) {
        put(out, param_id_of(BLOCK_BUS, a, 90), 32964);
        put(out, param_id_of(BLOCK_BUS, a, 84), 0);
        put(out, param_id_of(BLOCK_BUS, a, 85), 0);
        put(out, param_id_of(BLOCK_BUS, a, 80), 100);
    }
    put(out, param_id_of(BLOCK_INPUT, 32, 30), 0);
    put(out, param_id_of(BLOCK_INPUT, 33, 29), 0);
    // Has to follow the loop above, which zeroes 84 and 85 on all 18 buses. Bus 16 then carries
    // 1200 in the first word and bus 17 in the second.
    put(out, param_id_of(BLOCK_BUS, 16, 84), 1200);
    put(out, param_id_of(BLOCK_BUS, 16, 85), 0);
    put(out, param_id_of(BLOCK_BUS, 17, 84), 0);
    put(out, param_id_of(BLOCK_BUS, 17, 85), 1200);
    put_fx_section(out, 5096, defaults_fx_records_a());
    put_fx_section(out, 5257, defaults_fx_records_b());
    put_fx_section(out, 5418, defaults_fx_records_a());
    put_fx_section(out, 5579, defaults_fx_records_b());
    for (int a = 0; a < 4; ++a) put(out, param_id_of(BLOCK_FX, a, 234), 1);
    // Two tables of 32 words count up from 1: 2533 and 2565 hold 1, 2564 and 2596 hold 32.
    for (int n = 0; n < 32; ++n) {
        put(out, static_cast<ParamId>(2533 + n), static_cast<uint16_t>(n + 1));
        put(out, static_cast<ParamId>(2565 + n), static_cast<uint16_t>(n + 1));
    }
    put(out, 4819, 1200);
    for (int id = 4910; id <= 4937; ++id) put(out, static_cast<ParamId>(id), 0);
}

// Reads exactly n bytes unless the file ends or fails; returns the count read.
size_t read_full(int fd, uint8_t* buf, size_t n) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, buf + got, n - got);
        if (r < 0) {
            // A signal may interrupt the call before any byte has moved; that is no failure, so
            // the read is tried again.
            if (errno == EINTR) continue;
            break;
        }
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return got;
}

// One write may take fewer bytes than asked, so the loop goes on from done until all are out.
bool write_full(int fd, const uint8_t* buf, size_t n) {
    size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd, buf + done, n - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(w);
    }
    return true;
}

bool file_is_current(const char* path, const uint8_t* block) {
    // The directory is shared: a FIFO, device or link under this name must
    // neither block nor be followed. Anything but a regular file counts as
    // absent and is replaced.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    // The size test turns away a file that is too short or too long before any block is read; the
    // full size is 12 x 16384 = 196608 bytes.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == PRESET_FILE_BYTES;
    static uint8_t buf[PRESET_BLOCK_BYTES];
    // The file repeats a single block, so each of its 12 parts is compared with the same bytes.
    for (int k = 0; ok && k < PRESET_BLOCK_COUNT; ++k)
        ok = read_full(fd, buf, PRESET_BLOCK_BYTES) == PRESET_BLOCK_BYTES &&
             std::memcmp(buf, block, PRESET_BLOCK_BYTES) == 0;
    ::close(fd);
    return ok;
}

// Writes a new file beside the old one and renames it over, so that a failed
// write leaves the old content in place.
int write_file(const char* path, const uint8_t* block) {
    // The 16 extra bytes hold the seven characters of the suffix and the terminating zero.
    char tmp[kPathMax + 16];
    if (std::snprintf(tmp, sizeof tmp, "%s.XXXXXX", path) >= static_cast<int>(sizeof tmp)) return -1;
    const int fd = ::mkstemp(tmp);
    if (fd < 0) return -1;
    // mkstemp creates the file for its owner only; this lets other users read it.
    bool ok = ::fchmod(fd, 0644) == 0;
    for (int k = 0; ok && k < PRESET_BLOCK_COUNT; ++k) ok = write_full(fd, block, PRESET_BLOCK_BYTES);
    // close stands first so that it runs even after a failed write, and its own error counts as a
    // failure too.
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(tmp, path) == 0;
    if (!ok) {
        ::unlink(tmp);
        return -1;
    }
    return 0;
}

}  // namespace

void defaults_build(uint16_t* out) {
    std::memset(out, 0, sizeof(uint16_t) * PARAM_COUNT);
    apply_list(out);
    apply_overrides(out);
}

// Low byte first: 1200 is 0x04B0 and is stored as B0 04. The checksum also covers the zeros after
// the values, so it must be computed last.
void preset_block_build(const uint16_t* defaults, uint8_t* block) {
    std::memset(block, 0, PRESET_BLOCK_BYTES);
    for (int i = 0; i < PARAM_COUNT; ++i) {
        block[2 * i] = static_cast<uint8_t>(defaults[i] & 0xFF);
        block[2 * i + 1] = static_cast<uint8_t>(defaults[i] >> 8);
    }
    const uint16_t crc = crc16_modbus(block, PRESET_CRC_OFFSET);
    block[PRESET_CRC_OFFSET] = static_cast<uint8_t>(crc & 0xFF);
    block[PRESET_CRC_OFFSET + 1] = static_cast<uint8_t>(crc >> 8);
}

int preset_file_path(const char* name, char* out, size_t size) {
    if (!name || !out || size == 0) return -1;
    const char* dir = std::getenv("TMPDIR");
    if (!dir || !*dir) dir = "/tmp";
    const size_t dl = std::strlen(dir);
    const char* sep = (dl > 0 && dir[dl - 1] == '/') ? "" : "/";
    const int n = std::snprintf(out, size, "%s%s%s", dir, sep, name);
    // snprintf returns the length it needed, so n >= size means the path was cut. out is then
    // emptied, so that no partial path is left in it.
    if (n < 0 || n > kPathMax || static_cast<size_t>(n) >= size) {
        out[0] = '\0';
        return -1;
    }
    return 0;
}

int preset_file_ensure(const char* name) {
    param_desc_init();
    static uint16_t defaults[PARAM_COUNT];
    static uint8_t block[PRESET_BLOCK_BYTES];
    defaults_build(defaults);
    char path[kPathMax + 1];
    if (preset_file_path(name, path, sizeof path) != 0) return -1;
    preset_block_build(defaults, block);
    if (file_is_current(path, block)) return 0;
    return write_file(path, block);
}
