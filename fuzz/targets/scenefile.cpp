// Scene file import: the text of an opened file after unscrambling (any
// bytes, terminated as the open dialog hands it over), through the import
// check into a scene buffer. A text that passes must give back a buffer
// that exports to a file which passes again with the same content.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "scenes/scene_file.h"

namespace {

[[noreturn]] void fail(const char* what) {
    fprintf(stderr, "invariant broken: %s\n", what);
    abort();
}

void check_names(const SceneBuffer& b) {
    if (!memchr(b.scene_name, 0, NAME_BYTES)) fail("scene name not terminated");
    for (const auto& n : b.names)
        if (!memchr(n, 0, NAME_BYTES)) fail("name slot not terminated");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > SCENE_FILE_MAX_BYTES) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);  // adds the terminator
    auto b = std::make_unique<SceneBuffer>();
    memset(b.get(), 0xA5, sizeof *b);
    SceneImportResult r = scene_file_parse(text.c_str(), b.get());
    uint32_t ms = 0;
    const char* msg = scene_import_message(r, &ms);
    if ((r == SCENE_IMPORT_OK) != (msg == nullptr)) fail("message for the result");
    if (r != SCENE_IMPORT_OK) {
        // A refused file leaves the buffer as it was.
        const uint8_t* p = reinterpret_cast<const uint8_t*>(b.get());
        for (size_t i = 0; i < sizeof *b; ++i)
            if (p[i] != 0xA5) fail("refused file changed the buffer");
        return 0;
    }
    check_names(*b);
    if (b->data[SCENE_CRC_ID] != scene_data_crc(*b)) fail("buffer not sealed");
    std::string again = scene_file_json(*b, 1);
    auto c = std::make_unique<SceneBuffer>();
    if (scene_file_parse(again.c_str(), c.get()) != SCENE_IMPORT_OK) fail("export of an import refused");
    if (memcmp(b.get(), c.get(), sizeof *b) != 0) fail("export of an import differs");
    return 0;
}
