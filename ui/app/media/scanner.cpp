#include "media/scanner.h"

#include <cstring>
#include <new>

#include "core/clock.h"
#include "media/media_status.h"
#include "media/media_text.h"

namespace {

MediaScanner g_sc;
int g_fail_allocs = 0;
bool g_ring_ready = false;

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

void free_tree(MediaFolderNode* n) {
    while (n) {
        MediaFolderNode* next = n->next;
        free_tree(n->first_child);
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

void found_file(const StreamPacket& p, bool first_answer) {
    media_log(3, first_answer ? "[INFO] got first file: %s\n" : "[INFO] got next file: %s\n", p.name);
    ++g_sc.songs;
    const MediaCallbacks& cb = media_callbacks();
    if (cb.file_found) cb.file_found(g_sc.current, p.name, p.id, p.item, g_sc.first_file);
    g_sc.first_file = false;
}

// Appends a sub-folder of current; false when it could not be allocated
// (the scan has ended then).
bool add_folder(const StreamPacket& p, bool first_answer) {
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
                found_file(p, true);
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
                found_file(p, false);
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

PacketKey key_of(const StreamPacket& p) { return PacketKey{p.kind, p.flags, p.item, p.id}; }

bool seen(const PacketKey& k) {
    for (int i = 0; i < g_sc.history_count; ++i) {
        const PacketKey& h = g_sc.history[i];
        if (h.kind == k.kind && h.flags == k.flags && h.item == k.item && h.id == k.id) return true;
    }
    return false;
}

void remember(const PacketKey& k) {
    g_sc.history[g_sc.history_next] = k;
    g_sc.history_next = (g_sc.history_next + 1) % SCANNER_HISTORY;
    if (g_sc.history_count < SCANNER_HISTORY) ++g_sc.history_count;
}

// Whether the packet answers the request outstanding now: a copy of an
// answer already walked (a late answer to a resent request) does not, nor
// does an item at or before the one asked to read after.
bool answers_request(const StreamPacket& p) {
    if (seen(key_of(p))) return false;
    if (g_sc.phase == PHASE_NEXT && p.item <= g_sc.last_item) return false;
    return true;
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
    media_note_report(now);
    enter(root, now);
}

void scanner_stop(int code) {
    bool was_running = scanner_running();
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
    if (g_sc.phase != PHASE_EMPTY && !answers_request(p)) {
        ++g_sc.stale_refused;
        return;
    }
    g_sc.retries = 0;
    remember(key_of(p));
    if (g_sc.phase != PHASE_EMPTY || now - g_sc.empty_ms > SCANNER_EMPTY_MS || g_sc.empty_wait == 0)
        advance(p, now);
    else
        --g_sc.empty_wait;
}
