// Show file reading: any bytes through the show-file check. A refused text
// leaves the show as it was and says why; an accepted one holds only
// printable names and sealed scenes, and writes back to a text that is
// accepted again with the same content.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/utf8_cut.h"
#include "scenes/scene_file.h"
#include "show/show_file.h"

namespace {

[[noreturn]] void fail(const char* what) {
    fprintf(stderr, "invariant broken: %s\n", what);
    abort();
}

void check_name(const char* n, size_t cap) {
    const char* z = static_cast<const char*>(memchr(n, 0, cap));
    if (!z) fail("name not terminated");
    if (!name_text_ok(n, static_cast<size_t>(z - n))) fail("name not printable UTF-8");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > SHOW_FILE_MAX_BYTES) return 0;
    auto s = show_new();
    memset(static_cast<void*>(s.get()), 0xA5, sizeof *s);
    std::string err;
    ShowReadResult r = show_from_json(reinterpret_cast<const char*>(data), size, s.get(), &err);
    if (r != SHOW_OK) {
        if (err.empty()) fail("refused without a reason");
        const uint8_t* p = reinterpret_cast<const uint8_t*>(s.get());
        for (size_t i = 0; i < sizeof *s; ++i)
            if (p[i] != 0xA5) fail("refused file changed the show");
        return 0;
    }
    check_name(s->name, SHOW_NAME_BYTES);
    for (const auto& n : s->mix.names) check_name(n, NAME_BYTES);
    for (const auto& n : s->mix.scene_names) check_name(n, NAME_BYTES);
    for (const SceneBuffer& b : s->scenes) {
        if (b.data[SCENE_CRC_ID] != scene_data_crc(b)) fail("scene not sealed");
        check_name(b.scene_name, NAME_BYTES);
        for (const auto& n : b.names) check_name(n, NAME_BYTES);
    }
    auto copy = show_new();
    memcpy(static_cast<void*>(copy.get()), s.get(), sizeof *s);
    std::string again = show_to_json(*copy);
    if (memcmp(copy.get(), s.get(), sizeof *s) != 0) fail("writing changed an accepted show");
    auto back = show_new();
    if (show_from_json(again.data(), again.size(), back.get(), &err) != SHOW_OK) fail("written show refused");
    if (memcmp(back.get(), s.get(), sizeof *s) != 0) fail("written show differs");
    return 0;
}
