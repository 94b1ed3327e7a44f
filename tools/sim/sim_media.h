// The virtual mixer's media player: a USB disk with a folder tree, the
// player, recorder and Bluetooth states, status reports every 500 ms and
// position reports while playing (type 113), the disk walk's answers as
// stream packets, the player's claim by one client at a time, plug and pull
// of the disk, and faults on the media reports.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct SimMediaOptions {
    int files = 40;              // files on the generated disk
    uint32_t disk_seed = 7;
    bool disk_plugged = true;
    bool bt_connected = true;    // a phone is paired with the Bluetooth receiver
    uint32_t status_ms = 500;
    // Faults on the type-113 reports
    int lost_percent = 0;        // reports lost (status, position and stream)
    int garbled_percent = 0;     // answers with one byte changed in the packet
    int bad_sum_percent = 0;     // answers with a wrong packet checksum
    int late_percent = 0;        // answers sent once more, late_ms later
    uint32_t late_ms = 2500;
    uint32_t seed = 11;
};

// ---- the disk ----

struct SimDiskNode {
    std::u16string name;
    bool folder;
    uint32_t id;
    int parent;             // -1 for the root
    std::vector<int> items;  // folder contents in listing order
    uint16_t seconds;       // length of a file
};

struct SimDisk {
    std::vector<SimDiskNode> nodes;  // nodes[0] is the root (id 0)
};

// A disk of the given number of files in nested folders, with a deep chain
// of folders, empty folders and names in Chinese and beyond the BMP.
SimDisk sim_disk_generate(int files, uint32_t seed);
int sim_disk_file_count(const SimDisk& disk);
std::string sim_utf16_to_utf8(const std::u16string& s);

// What a complete walk lists: every folder that holds files, depth first
// (a folder's own files, then its sub-folders in order), the root as "ROOT".
struct SimListFolder {
    std::string name;
    std::vector<std::pair<uint32_t, std::string>> files;
};
std::vector<SimListFolder> sim_disk_expected(const SimDisk& disk);

// Answers to the walk's requests (stream packets). The folder index is the
// node whose items are read; -1 when the id names no folder.
int sim_disk_find_folder(const SimDisk& disk, uint32_t id);
// First item of a folder (kind 2 when it is empty); 0 when there is none.
int sim_disk_answer_enter(const SimDisk& disk, int folder, uint8_t* out, int cap);
// The item after item number "after" (items are numbered from 1).
int sim_disk_answer_read(const SimDisk& disk, int folder, int after, uint8_t* out, int cap);
// The "file now playing" packet (kind 0).
int sim_disk_answer_playing(const SimDisk& disk, int node, int item, uint8_t* out, int cap);

// ---- the player ----

struct SimMedia;
// Identity of a client as the mixer hands it out (parameters 5087..5090).
struct SimMediaClient {
    int peer;
    uint16_t words[4];
};
SimMediaClient sim_media_client(int peer, uint32_t ipv4, uint16_t port);

// peer -1 sends to every client heard from recently.
using SimMediaSend = void (*)(void* ctx, int peer, const uint8_t* payload, int n);

inline constexpr uint16_t SIM_MEDIA_OWNER_ID = 5083;   // 5083..5086
inline constexpr uint16_t SIM_MEDIA_SELF_ID = 5087;    // 5087..5090
// Words each client reads differently (its own player identity): a whole-mixer
// comparison leaves them out.
inline constexpr bool sim_id_per_client(int id) { return id >= SIM_MEDIA_SELF_ID && id < SIM_MEDIA_SELF_ID + 4; }
inline constexpr uint16_t SIM_MEDIA_CLAIM_ID = 5091;

SimMedia* sim_media_create(const SimMediaOptions& o, SimMediaSend send, void* ctx);
void sim_media_free(SimMedia* m);
// Called by the mixer's thread.
void sim_media_command(SimMedia* m, int peer, const uint8_t* payload, int n, uint32_t now);
void sim_media_tick(SimMedia* m, uint32_t now);
// Value of a parameter as this client reads it (its own identity for 5087..5090).
uint16_t sim_media_read(SimMedia* m, const SimMediaClient& c, uint16_t id, uint16_t stored);
// A write of 5091 by a client: claim (1, the newest claim wins) or release
// (0, only by the client that holds the player). Updates values and puts the
// pairs other clients must hear into pairs (4 bytes each); returns their count.
int sim_media_claim(SimMedia* m, const SimMediaClient& c, uint16_t value, uint16_t* values, uint8_t* pairs);

// Test and command-line control (any thread).
void sim_media_plug(SimMedia* m, bool plugged);
void sim_media_silence(SimMedia* m, uint32_t ms);  // no reports for ms
void sim_media_set_faults(SimMedia* m, int lost, int garbled, int bad_sum, int late);
void sim_media_set_disk(SimMedia* m, const SimDisk& disk);
SimDisk sim_media_disk(SimMedia* m);
struct SimMediaState {
    int usb_state;
    int device;
    int state;
    int current_song;     // 1-based, 0 when none
    uint32_t playing_id;
    int elapsed_s;
    bool repeat_one;
    bool bt_playing;
    int owner_peer;       // -1 when free
    uint32_t enters, reads, answers, reports_lost, late_sent;
};
SimMediaState sim_media_state(SimMedia* m);
