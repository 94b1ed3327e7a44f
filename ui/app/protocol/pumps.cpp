/*
 * Turns the marked items of the parameter table's read, write, scene and name sets into frames,
 * and builds the one-shot requests. Payloads are laid out in the shared buffer dc.out from byte 3
 * on, completed in place by frame_build and handed to link_send, so one payload must go out before
 * the next is begun. An item's retry byte decides in which pass it is sent and when its bit is
 * dropped. The scene-transfer requests also record in dc.transfer what they asked for before they
 * send.
 */
#include "protocol/pumps.h"

#include <cstring>

#include "core/log.h"
#include "core/run_settings.h"
#include "param/id_names.h"
#include "protocol/datacenter.h"
#include "protocol/frame.h"
#include "protocol/link.h"
#include "protocol/repair.h"

namespace {

// A retry byte holds the tries left in bits 3 to 5 and the countdown in bits 0 to 2: 0x1D means 3
// tries and 5 passes to wait.
constexpr uint8_t kTriesMask = 0x38;
constexpr uint8_t kCountdownMask = 0x07;

bool has_tries(RetryByte b) { return (b & kTriesMask) != 0; }

template <int N>
void clear_bit(TrackedSet<N>& s, int i) {
    s.bits[i >> 5] &= ~(1u << (i & 31));
}

void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v & 0xFF);
}

// Builds the payload already placed at out + 3 and sends it.
void send_out(uint8_t type, int payload_len) {
    DataCenter& dc = datacenter();
    // The payload already lies inside the output buffer, so frame_build wraps it in place. A
    // result of 0 or less sends nothing.
    int len = frame_build(dc.out, sizeof dc.out, type, dc.out + 3, payload_len);
    if (len > 0) link_send(dc.out, len);
}

void send_small(uint8_t type, const uint8_t* payload, int n) {
    DataCenter& dc = datacenter();
    memcpy(dc.out + 3, payload, static_cast<size_t>(n));
    send_out(type, n);
}

// Ages one item of a set; clears its bit when it ran out of tries.
template <int N>
bool age_item(TrackedSet<N>& s, int i) {
    bool exhausted = false;
    // An item can be due and exhausted at once: its last try clears the bit and still returns
    // true, so the caller must send it.
    bool due = retry_age(s.retry[i], &exhausted);
    if (exhausted) clear_bit(s, i);
    return due;
}

// Scans a parameter set for due items; calls take(id) for each due one.
// Returns true when the set was found empty (no non-zero word).
template <typename Take>
bool scan_param_set(ParamSet& s, int& processed, int& listed, Take take) {
    bool any_word = false;
    for (int w = 0; w < ParamSet::kWords; ++w) {
        // A copy of the word, so clearing bits of the set below does not disturb the walk.
        uint32_t word = s.bits[w];
        if (!word) continue;
        any_word = true;
        for (int b = 0; b < 32; ++b) {
            if (!((word >> b) & 1u)) continue;
            int id = w * 32 + b;
            if (id >= PARAM_COUNT) break;
            if (!has_tries(s.retry[id])) {
                // A marked item without tries would never be sent nor
                // cleared and would keep the set pending forever.
                clear_bit(s, id);
                continue;
            }
            bool due = age_item(s, id);
            // Items still counting down are counted too, which bounds the work of a pass. Every
            // pass starts at word 0 again, so with more than PUMP_BATCH marked items the higher
            // ids wait until lower ones are cleared.
            ++processed;
            // Ids above PARAM_ID_LAST are aged until their bit drops, but are not put into a
            // frame.
            if (due && id <= PARAM_ID_LAST) {
                take(static_cast<ParamId>(id));
                ++listed;
            }
            if (listed >= PUMP_BATCH || processed >= PUMP_BATCH) return false;
        }
    }
    // True needs a set that was already empty on entry. The pass that clears the last bit still
    // returns false, so pending falls one pass later.
    return !any_word;
}

// With 3 tries and countdown 0, the request goes out in passes 1, 102 and 203: each send is
// followed by SCENE_RESEND passes that only count down.
void pump_scene_request(PendingScene& p, uint8_t type) {
    if (!p.scene || !p.tries) return;
    if (p.countdown) {
        --p.countdown;
        return;
    }
    p.countdown = SCENE_RESEND;
    --p.tries;
    // The number is saved first because the last try wipes p, and that last request must still
    // carry it.
    uint8_t n = p.scene;
    if (!p.tries) p = PendingScene{0, 0, 0};
    send_small(type, &n, 1);
}

// First due item of a small set (scene names, name slots), at most one per pass.
template <int N>
int first_due(TrackedSet<N>& s) {
    bool any = false;
    for (int w = 0; w < TrackedSet<N>::kWords; ++w) any = any || s.bits[w];
    // As in the parameter sets, pending is dropped in the pass that finds no bit left, not in the
    // one that clears the last.
    if (!any) {
        s.pending = 0;
        return -1;
    }
    for (int i = 0; i < N; ++i) {
        if (!tracked_test(s, i)) continue;
        if (!has_tries(s.retry[i])) {
            clear_bit(s, i);
            continue;
        }
        // Items ahead of the returned one are aged in this pass, those behind it are not, so their
        // countdown can take longer than RETRY_RESEND passes.
        if (age_item(s, i)) return i;
    }
    return -1;
}

void send_item_with_name(uint8_t type, int number, const char* name) {
    DataCenter& dc = datacenter();
    dc.out[3] = static_cast<uint8_t>(number);
    // The name travels without a terminator; its length follows from the payload length. An empty
    // name sends the number byte alone.
    size_t n = strnlen(name, NAME_BYTES - 1);
    memcpy(dc.out + 4, name, n);
    send_out(type, 1 + static_cast<int>(n));
}

}  // namespace

// Tries 2 with countdown 0 is due at once and becomes tries 1, countdown 5. The next five calls
// count down and return false, the sixth is due again and reports exhausted, since no try remains.
// A byte that comes in without tries is exhausted but not due.
bool retry_age(RetryByte& b, bool* exhausted) {
    *exhausted = false;
    uint8_t tries = (b & kTriesMask) >> 3;
    if (!tries) {
        *exhausted = true;
        return false;
    }
    uint8_t countdown = b & kCountdownMask;
    if (countdown > 0) {
        b = static_cast<RetryByte>((b & ~kCountdownMask) | (countdown - 1));
        return false;
    }
    --tries;
    if (tries) {
        // The RETRY_KEEP bits are carried over unchanged in both branches.
        b = static_cast<RetryByte>((b & RETRY_KEEP) | (tries << 3) | RETRY_RESEND);
    } else {
        b = static_cast<RetryByte>(b & RETRY_KEEP);
        *exhausted = true;
    }
    return true;
}

void pump_read() {
    ParamSet& s = param_table().read_set;
    if (!s.pending) return;
    DataCenter& dc = datacenter();
    uint8_t* list = dc.out + 3;
    int listed = 0;
    int processed = 0;
    // The lock state goes first so that a lock is seen quickly.
    if (has_tries(s.retry[PARAM_LOCK_STATE])) {
        bool due = age_item(s, PARAM_LOCK_STATE);
        ++processed;
        if (due) put16(list + 2 * listed++, PARAM_LOCK_STATE);
    }
    // take writes at the current listed, which scan_param_set raises only afterwards, so the ids
    // follow on from a lock-state entry without a gap.
    bool empty = scan_param_set(s, processed, listed,
                                [&](ParamId id) { put16(list + 2 * listed, id); });
    if (empty && processed < PUMP_BATCH && listed < PUMP_BATCH) s.pending = 0;
    if (listed) send_out(6, 2 * listed);
}

void pump_write() {
    ParamTable& t = param_table();
    ParamSet& s = t.write_set;
    if (!s.pending) return;
    DataCenter& dc = datacenter();
    uint8_t* pairs = dc.out + 3;
    int listed = 0;
    int processed = 0;
    bool print = run_settings().print_writes != 0;
    bool empty = scan_param_set(s, processed, listed, [&](ParamId id) {
        // The value is taken from the table at send time, so a resend carries the newest one. Id 7
        // with value 300 becomes the bytes 00 07 01 2C.
        uint16_t v = t.values[id];
        put16(pairs + 4 * listed, id);
        put16(pairs + 4 * listed + 2, v);
        // repair.cpp remembers what went on the wire; a later reading equal to one of our older
        // values then shows that the newest write was lost.
        repair_write_sent(id, v);
        if (print) {
            if (listed == 0) log_line("##");
            log_printf("  %s(%u) --> hex: %04X    dec: %u\n", param_name(id), id, v, v);
        }
    });
    if (empty) s.pending = 0;
    if (listed) send_out(3, 4 * listed);
}

// Ageing lowers the tries or the countdown, so an item stops matching after its first step through
// age_item.
bool never_sent(RetryByte b) { return (b & (kTriesMask | kCountdownMask)) == RETRY_MARKED; }

void pump_write_fresh() {
    ParamTable& t = param_table();
    if (!t.write_fresh) return;
    ParamSet& s = t.write_set;
    DataCenter& dc = datacenter();
    uint8_t* pairs = dc.out + 3;
    int listed = 0;
    int frames = 0;
    bool print = run_settings().print_writes != 0;
    for (int w = 0; w < ParamSet::kWords; ++w) {
        const uint32_t word = s.bits[w];
        for (int b = 0; word && b < 32; ++b) {
            const int id = w * 32 + b;
            if (!((word >> b) & 1u) || id > PARAM_ID_LAST || !never_sent(s.retry[id])) continue;
            // At this point listed is 0, because frames rises only after a full batch was sent, so
            // no half-built frame is lost. write_fresh stays set and the next step scans again;
            // items already sent no longer pass never_sent.
            if (frames == PUMP_FRESH_FRAMES) return;  // the rest in the next step
            // The result is ignored because a fresh value goes out regardless. The changed retry
            // byte leaves the resends to pump_write.
            age_item(s, id);
            const uint16_t v = t.values[id];
            put16(pairs + 4 * listed, static_cast<uint16_t>(id));
            put16(pairs + 4 * listed + 2, v);
            repair_write_sent(static_cast<ParamId>(id), v);
            if (print) log_printf("  %s(%u) --> hex: %04X    dec: %u\n", param_name(static_cast<ParamId>(id)), id, v, v);
            if (++listed == PUMP_BATCH) {
                send_out(3, 4 * listed);
                listed = 0;
                ++frames;
            }
        }
    }
    if (listed) send_out(3, 4 * listed);
    t.write_fresh = 0;
}

void pump_scene_call() { pump_scene_request(param_table().pending_call, 1); }
void pump_scene_save() { pump_scene_request(param_table().pending_save, 17); }

void pump_scene_name_read() {
    SceneNameSet& s = param_table().scene_name_read;
    if (!s.pending) return;
    int i = first_due(s);
    if (i < 0) return;
    // Scene numbers on the wire start at 1, so index 0 is sent as 1; name slots are sent as their
    // plain index.
    uint8_t n = static_cast<uint8_t>(i + 1);
    send_small(4, &n, 1);
}

void pump_scene_name_write() {
    ParamTable& t = param_table();
    if (!t.scene_name_write.pending) return;
    int i = first_due(t.scene_name_write);
    if (i >= 0) send_item_with_name(16, i + 1, t.scene_names[i]);
}

void pump_name_read() {
    NameSet& s = param_table().name_read;
    if (!s.pending) return;
    int i = first_due(s);
    if (i < 0) return;
    uint8_t slot = static_cast<uint8_t>(i);
    send_small(46, &slot, 1);
}

void pump_name_write() {
    ParamTable& t = param_table();
    if (!t.name_write.pending) return;
    int i = first_due(t.name_write);
    if (i >= 0) send_item_with_name(47, i, t.names[i]);
}

void request_identify() {
    uint8_t zero = 0;
    send_small(0, &zero, 1);
}

void request_spectrum() {
    const uint8_t p[2] = {0, SPECTRUM_BANDS};
    send_small(70, p, 2);
}

// Bypasses write_set and the table: the pair is sent once, without retries, and the stored value
// stays as it is.
void send_direct_write(ParamId id, uint16_t value) {
    uint8_t p[4];
    put16(p, id);
    put16(p + 2, value);
    send_small(3, p, 4);
}

void send_factory_reset() {
    // Starts a new epoch and clears the undo history before the reset goes out, so unacknowledged
    // writes from the old mix are not written again over the new one.
    repair_mix_replaced();
    send_direct_write(PARAM_FACTORY_RESET, link_settings().factory_reset_code);
}

void scene_data_read(int scene, uint16_t first, int count) {
    SceneTransfer& x = datacenter().transfer;
    x.scene = static_cast<uint8_t>(scene);
    x.expected_first = first;
    // The done flag is cleared before the request leaves, so it cannot wipe out the mark of a
    // reply to this request. The same order holds in the other transfer requests.
    x.data_read = 0;
    // Or-ing keeps the bits of other replies still awaited, while scene is shared by all transfer
    // requests and holds the latest one.
    x.awaiting |= AWAIT_DATA_READ;
    uint8_t p[4] = {static_cast<uint8_t>(scene), static_cast<uint8_t>(count), 0, 0};
    put16(p + 2, first);
    send_small(90, p, 4);
}

int scene_data_write(int scene, uint16_t first, int count) {
    DataCenter& dc = datacenter();
    SceneTransfer& x = dc.transfer;
    x.scene = static_cast<uint8_t>(scene);
    x.written_first = first;
    x.data_written = 0;
    x.awaiting |= AWAIT_DATA_WRITE;
    if (count < 0) count = 0;
    // The count is cut to what fits one frame, so the caller must advance by the returned number,
    // not by the one it asked for.
    if (count > SCENE_DATA_MAX_VALUES) count = SCENE_DATA_MAX_VALUES;
    uint8_t* p = dc.out + 3;
    p[0] = static_cast<uint8_t>(scene);
    p[1] = static_cast<uint8_t>(count);
    put16(p + 2, first);
    for (int i = 0; i < count; ++i) {
        int pos = first + i;
        // Positions past PARAM_ID_LAST are filled with 0, which keeps the payload as long as the
        // count byte says.
        put16(p + 4 + 2 * i, pos <= PARAM_ID_LAST ? dc.scene.data[pos] : 0);
    }
    send_out(91, 4 + 2 * count);
    return count;
}

void scene_store(int scene) {
    SceneTransfer& x = datacenter().transfer;
    x.scene = static_cast<uint8_t>(scene);
    x.stored = 0;
    x.awaiting |= AWAIT_STORE;
    uint8_t n = static_cast<uint8_t>(scene);
    send_small(92, &n, 1);
}

void scene_slot_read(int scene, int slot) {
    SceneTransfer& x = datacenter().transfer;
    x.scene = static_cast<uint8_t>(scene);
    x.requested_slot = static_cast<uint8_t>(slot);
    x.slot_read = 0;
    x.awaiting |= AWAIT_SLOT_READ;
    uint8_t p[2] = {static_cast<uint8_t>(scene), static_cast<uint8_t>(slot)};
    send_small(93, p, 2);
}

void scene_slot_write(int scene, int slot) {
    DataCenter& dc = datacenter();
    SceneTransfer& x = dc.transfer;
    x.scene = static_cast<uint8_t>(scene);
    x.written_slot = static_cast<uint8_t>(slot);
    x.slot_written = 0;
    x.awaiting |= AWAIT_SLOT_WRITE;
    if (slot < 0 || slot >= NAME_SLOT_COUNT) return;
    uint8_t* p = dc.out + 3;
    p[0] = static_cast<uint8_t>(scene);
    p[1] = static_cast<uint8_t>(slot);
    // The name comes from the scene buffer dc.scene, not from the live names in the parameter
    // table.
    size_t n = strnlen(dc.scene.names[slot], NAME_BYTES - 1);
    memcpy(p + 2, dc.scene.names[slot], n);
    send_out(94, 2 + static_cast<int>(n));
}

void scene_title_read(int scene) {
    SceneTransfer& x = datacenter().transfer;
    x.scene = static_cast<uint8_t>(scene);
    x.title_read = 0;
    x.awaiting |= AWAIT_TITLE_READ;
    uint8_t n = static_cast<uint8_t>(scene);
    send_small(106, &n, 1);
}

void scene_title_write(int scene) {
    DataCenter& dc = datacenter();
    SceneTransfer& x = dc.transfer;
    x.scene = static_cast<uint8_t>(scene);
    x.title_written = 0;
    x.awaiting |= AWAIT_TITLE_WRITE;
    // The scene number is passed on as given, without the +1 that pump_scene_name_write adds to
    // its index.
    send_item_with_name(107, scene, dc.scene.scene_name);
}
