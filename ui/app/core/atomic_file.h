// Replacing a file whole: the new content is written beside it, synced and
// renamed over it, so a failed write (a full disk, a cut) leaves the old
// file as it was. Shared by every file the program saves.
#pragma once
#include <cstddef>

// Writes n bytes as the new content of path. False on failure, with errno
// set and no temporary file left; an existing file keeps its permissions.
bool file_write_atomic(const char* path, const void* data, size_t n);
