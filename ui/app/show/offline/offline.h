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
// The same for a new show at path: an existing file there is not read (Save
// replaces it).
bool offline_start_new(const char* path, std::string* error);
void offline_stop();
bool offline_active();
uint16_t offline_udp_port();
const char* offline_show_name();
const char* offline_path();
// The mixer's mix and its 16 scene memories into the show file (atomic write).
bool offline_save(std::string* error);
// Save under another path: the show takes the new file's name, and from
// then on Save and the autosave copy go there.
bool offline_save_as(const char* path, std::string* error);

// Whether the mixer holds anything the file does not (a change undone
// makes the show clean again). Compared against the mixer as it was right
// after the start or the last save.
bool offline_dirty();

// The autosave copy beside a show: "NAME.show" -> "NAME.show.autosave".
std::string offline_autosave_path(const char* path);
// Whether an autosave copy beside path exists (left by a run that ended
// without saving or quitting normally).
bool offline_autosave_exists(const char* path);
inline constexpr uint32_t OFFLINE_AUTOSAVE_MS = 60000;
// Called with the time in milliseconds (any tick that counts up): once a
// minute has passed since the start or the last copy, an unsaved show is
// written to the autosave copy (atomically). True when it wrote one.
bool offline_autosave_tick(uint32_t now_ms);
// The autosave copy goes (after a save, a discard, a clean quit), unless
// the user has not answered the offer to recover it yet.
void offline_autosave_remove();
// Loads the autosave copy into the running mixer; the file stays as it was,
// so the show is then unsaved. False with the reason when the copy is refused.
bool offline_recover(std::string* error);
// Whether an autosave copy was found at the start and the user has not
// answered yet (recover or discard). Until then the copy is neither
// removed (by a save, a close or a quit) nor overwritten by the autosave.
bool offline_recovery_pending();
// The user declined the copy: it goes.
void offline_recovery_discard();
