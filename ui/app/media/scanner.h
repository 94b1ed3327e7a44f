// Remote walk of the mixer's USB disk: enter-folder and read-item requests
// (media commands), answers as stream packets inside type-113 reports, one
// packet decoded per data-center step, depth first, with resends.
#pragma once
#include <cstdint>

#include "protocol/frame.h"

inline constexpr int MEDIA_NAME_MAX = 192;      // UTF-8 bytes of a node name, with the terminator
inline constexpr int SCANNER_RING_BYTES = 512;
inline constexpr int SCANNER_PACKET_MAX = 256;
inline constexpr int SCANNER_PACKET_MIN = 13;   // header, id and checksum, empty name
inline constexpr int SCANNER_NAME_BYTES = 126;  // name bytes kept of a packet
inline constexpr uint8_t SCANNER_START = 0xAA;
inline constexpr uint32_t SCANNER_RESEND_MS = 2000;
inline constexpr uint32_t SCANNER_HOLD_MS = 2000;
inline constexpr uint32_t SCANNER_EMPTY_MS = 100;
inline constexpr int SCANNER_MAX_RETRIES = 9;
inline constexpr int SCANNER_HISTORY = 8;
// Bounds of the walk: folder levels below the root, and folder nodes held at
// once (a mixer that keeps inventing folders cannot grow it without end).
inline constexpr int SCANNER_MAX_DEPTH = 64;
inline constexpr int SCANNER_MAX_NODES = 8192;

// End codes of a scan.
enum ScanEnd {
    SCAN_COMPLETE = 0,
    SCAN_STOPPED = 1,
    SCAN_NO_ANSWER = 2,
    SCAN_NO_MEMORY = 3,
    SCAN_TOO_DEEP = 4,          // folders nested beyond SCANNER_MAX_DEPTH
    SCAN_TOO_MANY_FOLDERS = 5,  // more than SCANNER_MAX_NODES folders waiting
};

// Stream packet record kinds and flags.
inline constexpr uint8_t PACKET_PLAYING = 0;
inline constexpr uint8_t PACKET_EMPTY = 2;
inline constexpr uint8_t PACKET_FLAG_FILE = 0x01;
inline constexpr uint8_t PACKET_FLAG_LAST = 0x40;
inline constexpr uint8_t PACKET_FLAG_UTF16 = 0x80;

struct MediaFolderNode {
    MediaFolderNode* parent;
    MediaFolderNode* first_child;
    MediaFolderNode* next;
    uint32_t id;
    uint16_t item;
    int depth;  // levels below the root
    char name[MEDIA_NAME_MAX];
};

// One decoded stream packet.
struct StreamPacket {
    uint8_t kind;
    uint16_t item;
    uint8_t flags;
    uint32_t id;
    char name[MEDIA_NAME_MAX];  // valid UTF-8
};

enum ScanPhase { PHASE_ENTER, PHASE_NEXT, PHASE_EMPTY };

// An accepted answer and the request it answered, to refuse late copies.
struct PacketKey {
    uint8_t kind;
    uint8_t flags;
    uint16_t item;
    uint32_t id;
    uint32_t name_hash;
    bool to_enter;       // the request: enter folder_id, or read the item after "after"
    uint32_t folder_id;
    uint16_t after;
};

struct MediaScanner {
    uint8_t ring_storage[SCANNER_RING_BYTES];
    ByteRing ring;
    uint8_t packet[SCANNER_PACKET_MAX];
    MediaFolderNode* root;
    MediaFolderNode* current;
    MediaFolderNode* last_sub;
    ScanPhase phase;
    bool first_file;
    uint16_t last_item;
    uint32_t last_request_ms;
    int retries;
    uint32_t empty_ms;
    int empty_wait;
    int songs;
    int nodes;
    bool hold;
    uint32_t hold_ms;
    PacketKey history[SCANNER_HISTORY];
    int history_count;
    int history_next;
    // Counters for tests and figures.
    uint32_t requests;
    uint32_t resends;
    uint32_t stale_refused;
    uint32_t bytes_dropped;
    uint32_t chunks_lost;
    uint32_t empty_folders;  // each costs the empty-folder wait
};

MediaScanner& scanner();
// Empty ring, no scan (frees a running walk's nodes without callbacks).
void scanner_reset();

void scanner_feed(const uint8_t* bytes, int n);
void scanner_start();
void scanner_stop(int code);
bool scanner_running();
void scanner_step(uint32_t now);
// A user media command was sent: the ring is left alone for 2000 ms.
void scanner_hold(uint32_t now);

// Looks for one packet at the ring's head (dropping false starts). 1 with a
// packet decoded into *out, 0 when the ring needs more bytes or is empty.
int scanner_take_packet(ByteRing& ring, uint8_t* work, StreamPacket* out, uint32_t* dropped);
// Decodes a complete, checked packet of total length n.
void scanner_decode(const uint8_t* p, int n, StreamPacket* out);
// Builds a packet (the mixer's side and tests). Returns its length, 0 when
// it does not fit cap or 256 bytes.
int scanner_build_packet(uint8_t* out, int cap, uint8_t kind, uint16_t item, uint8_t flags, uint32_t id,
                         const uint8_t* name, int name_bytes);

// Test hook: the next n node allocations fail.
void scanner_fail_allocations(int n);
