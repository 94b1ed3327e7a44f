// Replacing a file whole: the new content is written beside it, synced and
// renamed over it, so a failed write (a full disk, a cut) leaves the old
// file as it was. Shared by every file the program saves.
#pragma once
#include <cstddef>

// Writes n bytes as the new content of path. False on failure, with errno
// set and no temporary file left; an existing file keeps its permissions.
// Stale temporary files of path (left by a write that was killed) go first.
bool file_write_atomic(const char* path, const void* data, size_t n);

// Removes the temporary files of path that a killed write left beside it
// ("PATH.XXXXXX", six letters or digits): regular files of this user that no
// write holds any more (a write holds its temporary file locked while it
// runs, and a killed process holds nothing). Returns how many went.
int file_remove_stale_temps(const char* path);
