// playlist.json of any content: every name read is valid UTF-8 within its
// limit, and writing the list and reading it back gives the same list.
#include <string>
#include <vector>

#include "media/playlist.h"
#include "media_common.h"

// Parses the input, checks the names kept, then writes the list out and parses that again; any
// difference aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace media_fuzz;
    install();
    // Larger inputs are skipped, not failed; exactly 65536 bytes still runs.
    if (size > 65536) return 0;
    // The copy has no terminating zero and ends where the input ends, so the parser must go by the
    // size it is given.
    std::vector<char> text(data, data + size);
    Playlist list;
    int count = playlist_parse(list, text.empty() ? nullptr : text.data(), size);
    if (count != playlist_file_count(list)) fail("file count");
    for (const auto& f : list.folders) {
        size_t n = strlen(f.name);
        // The limit itself is allowed here, unlike in check_name, where the length must stay below
        // the maximum.
        if (n > PLAYLIST_FOLDER_NAME_MAX || !media_utf8_valid(f.name, n)) fail("folder name");
        for (const auto& file : f.files) {
            size_t m = strlen(file.name);
            if (m > PLAYLIST_FILE_NAME_MAX || !media_utf8_valid(file.name, m)) fail("file name");
        }
    }
    // The reference is the parsed list, not the input text, which need not be reproduced.
    std::string json = playlist_to_json(list);
    Playlist again;
    if (playlist_parse(again, json.data(), json.size()) != count) fail("round trip count");
    if (again.folders.size() != list.folders.size()) fail("round trip folders");
    for (size_t i = 0; i < list.folders.size(); ++i) {
        if (strcmp(again.folders[i].name, list.folders[i].name) != 0) fail("round trip folder name");
        for (size_t j = 0; j < list.folders[i].files.size(); ++j) {
            const auto& a = again.folders[i].files[j];
            const auto& b = list.folders[i].files[j];
            if (a.id != b.id || strcmp(a.name, b.name) != 0) fail("round trip file");
        }
    }
    return 0;
}
