// The play list of the USB disk (folders with their files) and its cache
// file playlist.json: compact JSON, folders and files in play list order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int PLAYLIST_FOLDER_NAME_MAX = 63;  // bytes shown of a folder name
inline constexpr int PLAYLIST_FILE_NAME_MAX = 99;    // bytes kept of a file name
inline constexpr const char* PLAYLIST_FILE = "playlist.json";
// Where the player keeps playlist.json: PLAYLIST_FILE in the working
// directory unless the program set another path (its cache folder).
const char* playlist_path();
void playlist_set_path(const char* path);  // null: the working directory again

struct PlaylistFile {
    uint32_t id;
    char name[PLAYLIST_FILE_NAME_MAX + 1];
};

struct PlaylistFolder {
    char name[PLAYLIST_FOLDER_NAME_MAX + 1];
    // Name of the folder it sits in (empty at the disk's top): folders of the
    // same name ("Disc 1") are told apart by it.
    char parent[PLAYLIST_FOLDER_NAME_MAX + 1];
    std::vector<PlaylistFile> files;
};

struct Playlist {
    std::vector<PlaylistFolder> folders;
};

// Adds a folder (name cut to 63 bytes) or a file to the last folder (name
// cut to 99 bytes); cuts never split a character. Names are made valid UTF-8.
PlaylistFolder& playlist_add_folder(Playlist& list, const char* name);
void playlist_add_file(PlaylistFolder& folder, uint32_t id, const char* name);
int playlist_file_count(const Playlist& list);
// A file the scanner found: the first file of a folder opens a new folder
// entry named after the folder; the file goes to the last entry.
void playlist_collect(Playlist& list, const char* folder_name, uint32_t id, const char* name, bool first,
                      const char* parent_name = nullptr);
// The folder's name as a list shows it: "parent/name" when another folder of
// the list has the same name and this one has a parent, else the name.
std::string playlist_folder_label(const Playlist& list, size_t index);

// The compact JSON text.
std::string playlist_to_json(const Playlist& list);
// Parses the text into list (emptied first); returns the number of files.
int playlist_parse(Playlist& list, const char* text, size_t n);

// Writes the file through a temporary file that is renamed over it, so that
// a failed write leaves the previous list intact. 0, or -1 when it failed
// (logged).
int playlist_save(const Playlist& list, const char* path);
// Reads the file; the list is empty when it cannot be read. Returns the
// number of files read.
int playlist_load(Playlist& list, const char* path);
