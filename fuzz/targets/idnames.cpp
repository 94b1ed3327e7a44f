// Identifier-name loader: arbitrary header text through the file loader and
// the enum scanner. The loader must never read past the text or crash.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "param/id_names.h"

namespace {
void count_name(const char* name, int length, void* ctx) {
    // Every name handed out must be a non-empty run inside the body.
    if (length <= 0 || !name) abort();
    ++*static_cast<int*>(ctx);
}

std::string temp_path() {
    const char* dir = getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/quvar_fuzz_ids_" + std::to_string(getpid()) + ".h";
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int names = 0;
    id_names_scan(reinterpret_cast<const char*>(data), static_cast<int>(size), count_name, &names);

    static const std::string path = temp_path();
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    id_names_load(path.c_str());
    const int count = id_names_count();
    if (count != 0 && count != ID_NAMES_EXPECTED) abort();
    if (count && strcmp(param_name(ID_NAMES_EXPECTED - 1), "ID_M0_END") != 0) abort();
    if (strcmp(param_name(ID_NAMES_EXPECTED), "ID_UNDEF") != 0) abort();
    return 0;
}
