// Offline show preparation: a built-in virtual mixer on 127.0.0.1 seeded
// from a show file (or the defaults for a new show), for the window to talk
// to as to a real mixer, and saving what it holds back into the file.
// Qt-free.
#pragma once
#include <cstdint>
#include <string>

// Reads the show at path (a missing file starts a new show from the
// defaults, named after the file) and starts the virtual mixer with it.
// False with the reason when the file is refused or the mixer cannot start;
// then nothing runs.
bool offline_start(const char* path, std::string* error);
void offline_stop();
bool offline_active();
uint16_t offline_udp_port();
const char* offline_show_name();
const char* offline_path();
// The mixer's mix and its 16 scene memories into the show file (atomic write).
bool offline_save(std::string* error);
