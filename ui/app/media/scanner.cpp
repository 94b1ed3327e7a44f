#include "media/scanner.h"

#include <cstring>
#include <new>

#include "core/clock.h"
#include "media/media_status.h"
#include "media/media_text.h"
#include "protocol/link_timer.h"

namespace {

MediaScanner g_sc;
int g_fail_allocs = 0;
bool g_ring_ready = false;
// Changes with every start and stop: a callback may stop (or restart) the
// walk, and the walk must then leave the packet it was handling alone.
uint32_t g_run = 0;

void ensure_ring() {
    if (g_ring_ready) return;
    byte_ring_init(g_sc.ring, g_sc.ring_storage, SCANNER_RING_BYTES, false);
    g_ring_ready = true;
}

uint32_t get32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

MediaFolderNode* node_new(MediaFolderNode* parent, uint32_t id, uint16_t item, const char* name) {
    if (g_fail_allocs > 0) {
        --g_fail_allocs;
        return nullptr;
    }
    auto* n = new (std::nothrow) MediaFolderNode{};
    if (!n) return nullptr;
    n->parent = parent;
    n->depth = parent ? parent->depth + 1 : 0;
    n->id = id;
    n->item = item;
    media_copy_cut(n->name, MEDIA_NAME_MAX - 1, name);
    ++g_sc.nodes;
    return n;
}

void node_free(MediaFolderNode* n) {
    delete n;
    --g_sc.nodes;
}

// Frees a node with its siblings and everything below them, without
// recursion: children are spliced into the chain still to be freed.
void free_tree(MediaFolderNode* n) {
    while (n) {
        if (MediaFolderNode* child = n->first_child) {
            MediaFolderNode* last = child;
            while (last->next) last = last->next;
            last->next = n->next;
            n->next = child;
            n->first_child = nullptr;
        }
        MediaFolderNode* next = n->next;
        node_free(n);
        n = next;
    }
}

void request_enter(MediaFolderNode* f, uint32_t now) {
    media_log(3, "[INFO] enter folder: %s\n", f->name);
    media_enter_folder(f->id);
    g_sc.last_request_ms = now;
    ++g_sc.requests;
}

void request_item(uint16_t item, uint32_t now) {
    media_log(3, "[INFO] query item: %d\n", item);
    media_read_item(item);
    g_sc.last_request_ms = now;
    ++g_sc.requests;
}

void enter(MediaFolderNode* f, uint32_t now) {
    g_sc.phase = PHASE_ENTER;
    g_sc.current = f;
    g_sc.last_sub = nullptr;
    request_enter(f, now);
}

void go_up(uint32_t now) {
    MediaFolderNode* r = g_sc.current;
    while (!r->next) {
        MediaFolderNode* p = r->parent;
        if (!p) {
            scanner_stop(SCAN_COMPLETE);
            return;
        }
        media_log(3, "[INFO] exit folder: %s\n", r->name);
        node_free(r);
        p->first_child = nullptr;
        r = p;
    }
    media_log(3, "[INFO] exit folder: %s\n", r->name);
    MediaFolderNode* sibling = r->next;
    r->parent->first_child = sibling;
    if (g_sc.root == r) g_sc.root = nullptr;  // cannot happen: the root has no sibling
    node_free(r);
    enter(sibling, now);
}

// Reports a file; false when the callback ended the walk.
bool found_file(const StreamPacket& p, bool first_answer) {
    media_log(3, first_answer ? "[INFO] got first file: %s\n" : "[INFO] got next file: %s\n", p.name);
    ++g_sc.songs;
    const MediaCallbacks& cb = media_callbacks();
    uint32_t run = g_run;
    if (cb.file_found) cb.file_found(g_sc.current, p.name, p.id, p.item, g_sc.first_file);
    if (run != g_run) return false;
    g_sc.first_file = false;
    return true;
}

// Appends a sub-folder of current; false when it could not be allocated or
// lies beyond the walk's bounds (the scan has ended then).
bool add_folder(const StreamPacket& p, bool first_answer) {
    if (g_sc.current->depth + 1 > SCANNER_MAX_DEPTH) {
        media_log(1, "[ERROR] folder depth limit %d reached in: %s\n", SCANNER_MAX_DEPTH, g_sc.current->name);
        scanner_stop(SCAN_TOO_DEEP);
        return false;
    }
    if (g_sc.nodes >= SCANNER_MAX_NODES) {
        media_log(1, "[ERROR] folder count limit %d reached in: %s\n", SCANNER_MAX_NODES, g_sc.current->name);
        scanner_stop(SCAN_TOO_MANY_FOLDERS);
        return false;
    }
    MediaFolderNode* n = node_new(g_sc.current, p.id, p.item, p.name);
    if (!n) {
        media_log(1, "[ERROR] alloc node fail!\n");
        scanner_stop(SCAN_NO_MEMORY);
        return false;
    }
    if (g_sc.last_sub) g_sc.last_sub->next = n;
    else g_sc.current->first_child = n;
    g_sc.last_sub = n;
    media_log(3, first_answer ? "[INFO] got first folder: %s\n" : "[INFO] got next folder: %s\n", n->name);
    return true;
}

void advance(const StreamPacket& p, uint32_t now) {
    bool is_file = p.flags & PACKET_FLAG_FILE;
    bool last = p.flags & PACKET_FLAG_LAST;
    g_sc.last_item = p.item;
    switch (g_sc.phase) {
        case PHASE_ENTER:
            if (p.kind == PACKET_EMPTY) {
                g_sc.empty_ms = now;
                g_sc.empty_wait = 1;
                g_sc.phase = PHASE_EMPTY;
                ++g_sc.empty_folders;
                // Nothing arrives to end the main loop's wait when the folder
                // may be left: the loop is woken then.
                link_wake_at(now + SCANNER_EMPTY_MS + 1);
                return;
            }
            g_sc.first_file = true;
            if (!is_file) {
                if (!add_folder(p, true)) return;
                if (last) {
                    enter(g_sc.last_sub, now);
                } else {
                    g_sc.phase = PHASE_NEXT;
                    request_item(p.item, now);
                }
            } else {
                if (!found_file(p, true)) return;
                if (!last) {
                    g_sc.phase = PHASE_NEXT;
                    request_item(p.item, now);
                } else {
                    go_up(now);
                }
            }
            return;
        case PHASE_NEXT:
            if (!is_file) {
                if (!add_folder(p, false)) return;
                if (!last) {
                    request_item(p.item, now);
                } else if (g_sc.current->first_child) {
                    enter(g_sc.current->first_child, now);
                } else {
                    media_log(3, "[INFO] bug!\n");
                }
            } else {
                if (!found_file(p, false)) return;
                if (!last) request_item(p.item, now);
                else if (g_sc.current->first_child) enter(g_sc.current->first_child, now);
                else go_up(now);
            }
            return;
        case PHASE_EMPTY:
            go_up(now);
            return;
    }
}

uint32_t name_hash(const char* s) {
    uint32_t h = 2166136261u;
    for (; *s; ++s) h = (h ^ static_cast<uint8_t>(*s)) * 16777619u;
    return h;
}

// The answer with the request outstanding now.
PacketKey key_of(const StreamPacket& p) {
    PacketKey k{p.kind, p.flags, p.item, p.id, name_hash(p.name), false, 0, 0};
    k.to_enter = g_sc.phase != PHASE_NEXT;
    k.folder_id = g_sc.current ? g_sc.current->id : 0;
    k.after = g_sc.phase == PHASE_NEXT ? g_sc.last_item : 0;
    return k;
}

bool same_answer(const PacketKey& a, const PacketKey& b) {
    return a.kind == b.kind && a.flags == b.flags && a.item == b.item && a.id == b.id && a.name_hash == b.name_hash;
}

bool same_request(const PacketKey& a, const PacketKey& b) {
    return a.to_enter == b.to_enter && a.folder_id == b.folder_id && a.after == b.after;
}

// A copy of an answer already walked. An item record names one entry of
// the disk, so its copy is late whatever is asked now; an empty-folder
// answer names nothing, and two empty folders may be answered alike: it is
// a copy only when it repeats the answer to this same request.
bool repeated(const PacketKey& k) {
    for (int i = 0; i < g_sc.history_count; ++i) {
        const PacketKey& h = g_sc.history[i];
        if (same_answer(h, k) && (k.kind != PACKET_EMPTY || same_request(h, k))) return true;
    }
    return false;
}

void remember(const PacketKey& k) {
    g_sc.history[g_sc.history_next] = k;
    g_sc.history_next = (g_sc.history_next + 1) % SCANNER_HISTORY;
    if (g_sc.history_count < SCANNER_HISTORY) ++g_sc.history_count;
}

// Whether the packet answers the request outstanding now: an empty-folder
// answer only answers an enter request (and, when it names a folder, only
// that folder's), an item read after another comes after it, and a repeat
// of an answer already walked (a late answer to a resent request) does not.
bool answers_request(const StreamPacket& p, const PacketKey& k) {
    if (p.kind == PACKET_EMPTY) {
        if (g_sc.phase == PHASE_NEXT) return false;
        if (p.id != 0 && p.id != g_sc.current->id) return false;
    } else if (g_sc.phase == PHASE_NEXT && p.item <= g_sc.last_item) {
        return false;
    }
    return !repeated(k);
}

void resend(uint32_t now) {
    // A broken answer may have left a partial packet behind; the answer to
    // the resend starts clean.
    byte_ring_drop(g_sc.ring, byte_ring_count(g_sc.ring));
    ++g_sc.retries;
    ++g_sc.resends;
    if (g_sc.phase == PHASE_NEXT) {
        media_log(3, "[INFO] #### retry read item ####\n");
        request_item(g_sc.last_item, now);
    } else {
        media_log(3, "[INFO] #### retry enter folder ####\n");
        request_enter(g_sc.current, now);
    }
}

}  // namespace

MediaScanner& scanner() {
    ensure_ring();
    return g_sc;
}

void scanner_reset() {
    free_tree(g_sc.root);
    memset(static_cast<void*>(&g_sc), 0, sizeof g_sc);
    g_ring_ready = false;
    g_fail_allocs = 0;
    ensure_ring();
}

void scanner_fail_allocations(int n) { g_fail_allocs = n; }

void scanner_feed(const uint8_t* bytes, int n) {
    ensure_ring();
    if (n <= 0) return;
    if (byte_ring_write(g_sc.ring, bytes, n) == 0) ++g_sc.chunks_lost;
}

bool scanner_running() { return g_sc.root != nullptr; }

void scanner_hold(uint32_t now) {
    g_sc.hold = true;
    g_sc.hold_ms = now;
}

void scanner_start() {
    ensure_ring();
    if (scanner_running()) {
        media_log(2, "[WARNING] scanner is working!\n");
        return;
    }
    uint32_t now = clock_ms();
    MediaFolderNode* root = node_new(nullptr, 0, 0, "ROOT");
    if (!root) {
        media_log(1, "[ERROR] alloc node fail!\n");
        const MediaCallbacks& cb = media_callbacks();
        if (cb.scan_done) cb.scan_done(0, SCAN_NO_MEMORY);
        return;
    }
    g_sc.root = root;
    g_sc.first_file = true;
    g_sc.songs = 0;
    g_sc.retries = 0;
    g_sc.empty_wait = 0;
    g_sc.hold = false;
    g_sc.history_count = g_sc.history_next = 0;
    g_sc.last_item = 0;
    ++g_run;
    media_note_report(now);
    enter(root, now);
}

void scanner_stop(int code) {
    bool was_running = scanner_running();
    ++g_run;
    free_tree(g_sc.root);
    g_sc.root = g_sc.current = g_sc.last_sub = nullptr;
    byte_ring_drop(g_sc.ring, byte_ring_count(g_sc.ring));
    media_log(3, "[INFO] finished!\n");
    media_log(3, "[INFO] memory leak count: %d\n", g_sc.nodes);
    media_log(3, "[INFO] song count: %d\n", g_sc.songs);
    const MediaCallbacks& cb = media_callbacks();
    if (was_running && cb.scan_done) cb.scan_done(g_sc.songs, code);
}

int scanner_build_packet(uint8_t* out, int cap, uint8_t kind, uint16_t item, uint8_t flags, uint32_t id,
                         const uint8_t* name, int name_bytes) {
    int total = SCANNER_PACKET_MIN + name_bytes;
    if (name_bytes < 0 || total > cap || total > SCANNER_PACKET_MAX) return 0;
    int L = total - 3;
    out[0] = SCANNER_START;
    out[1] = static_cast<uint8_t>(L >> 8);
    out[2] = static_cast<uint8_t>(L);
    out[3] = kind;
    out[4] = static_cast<uint8_t>(item >> 8);
    out[5] = static_cast<uint8_t>(item);
    out[6] = flags;
    out[7] = 0;
    out[8] = static_cast<uint8_t>(id >> 24);
    out[9] = static_cast<uint8_t>(id >> 16);
    out[10] = static_cast<uint8_t>(id >> 8);
    out[11] = static_cast<uint8_t>(id);
    if (name_bytes) memcpy(out + 12, name, static_cast<size_t>(name_bytes));
    unsigned sum = 0;
    for (int i = 0; i < total - 1; ++i) sum += out[i];
    out[total - 1] = static_cast<uint8_t>(sum);
    return total;
}

void scanner_decode(const uint8_t* p, int n, StreamPacket* out) {
    out->kind = p[3];
    out->item = static_cast<uint16_t>((p[4] << 8) | p[5]);
    out->flags = p[6];
    out->id = get32(p + 8);
    int name_bytes = n - SCANNER_PACKET_MIN;
    if (name_bytes > SCANNER_NAME_BYTES) name_bytes = SCANNER_NAME_BYTES;
    if (name_bytes < 0) name_bytes = 0;
    if (out->flags & PACKET_FLAG_UTF16) media_utf16_to_utf8(p + 12, name_bytes, out->name, MEDIA_NAME_MAX);
    else media_utf8_clean(p + 12, name_bytes, out->name, MEDIA_NAME_MAX);
}

int scanner_take_packet(ByteRing& ring, uint8_t* work, StreamPacket* out, uint32_t* dropped) {
    for (;;) {
        uint8_t b = 0;
        while (byte_ring_peek(ring, 0, &b) && b != SCANNER_START) {
            byte_ring_drop(ring, 1);
            if (dropped) ++*dropped;
        }
        if (byte_ring_count(ring) < 4) return 0;
        uint8_t hi = 0, lo = 0;
        byte_ring_peek(ring, 1, &hi);
        byte_ring_peek(ring, 2, &lo);
        int total = ((hi << 8) | lo) + 3;
        // A length outside a packet's bounds marks a false start: it costs
        // one byte, and nothing waits for bytes that will never come.
        if (total < SCANNER_PACKET_MIN || total > SCANNER_PACKET_MAX) {
            byte_ring_drop(ring, 1);
            if (dropped) ++*dropped;
            continue;
        }
        if (byte_ring_count(ring) < total) return 0;
        byte_ring_copy(ring, work, total, 0);
        unsigned sum = 0;
        for (int i = 0; i < total - 1; ++i) sum += work[i];
        if (static_cast<uint8_t>(sum) != work[total - 1]) {
            byte_ring_drop(ring, 1);
            if (dropped) ++*dropped;
            continue;
        }
        byte_ring_drop(ring, total);
        scanner_decode(work, total, out);
        return 1;
    }
}

void scanner_step(uint32_t now) {
    ensure_ring();
    media_watchdog(now);
    if (g_sc.hold) {
        if (now - g_sc.hold_ms < SCANNER_HOLD_MS) return;
        g_sc.hold = false;
    }
    if (scanner_running()) {
        if (g_sc.retries > SCANNER_MAX_RETRIES) {
            scanner_stop(SCAN_NO_ANSWER);
            return;
        }
        if (now - g_sc.last_request_ms > SCANNER_RESEND_MS && g_sc.phase != PHASE_EMPTY) resend(now);
    }
    StreamPacket p{};
    for (;;) {
        if (!scanner_take_packet(g_sc.ring, g_sc.packet, &p, &g_sc.bytes_dropped)) {
            if (byte_ring_count(g_sc.ring) == 0 && scanner_running() && g_sc.phase == PHASE_EMPTY) {
                if (g_sc.empty_wait != 0) --g_sc.empty_wait;
                else if (now - g_sc.empty_ms > SCANNER_EMPTY_MS) go_up(now);
            }
            return;
        }
        if (p.kind == PACKET_PLAYING) {
            media_log(3, "[INFO] got playing file: %s\n", p.name);
            const MediaCallbacks& cb = media_callbacks();
            if (cb.playing_file) cb.playing_file(p.name, p.id, p.item);
            return;
        }
        if (!scanner_running()) return;
        PacketKey key = key_of(p);
        // A late copy costs no step: the answer behind it (often in the
        // same reports) is taken, and the next request sent, in this pass.
        if (g_sc.phase != PHASE_EMPTY && !answers_request(p, key)) {
            ++g_sc.stale_refused;
            continue;
        }
        g_sc.retries = 0;
        remember(key);
        if (g_sc.phase != PHASE_EMPTY || now - g_sc.empty_ms > SCANNER_EMPTY_MS || g_sc.empty_wait == 0)
            advance(p, now);
        else
            --g_sc.empty_wait;
        return;
    }
}
