/*
 * Turns frames received from the mixer into parameter values, names, scene-transfer replies and
 * hook calls, and runs the pumps that send requests and writes. Each step fills the ring, extracts
 * frames and hands them to the dispatcher, which copies the frame into g_dc.frame, stores any
 * value pairs and then picks a handler by the type byte. Handlers mostly clear outstanding marks;
 * the step then compares the pending flags with the previous step's to notice that a read or write
 * has finished. datacenter_create has to run before the first step, because it gives the ring its
 * storage.
 */
#include "protocol/datacenter.h"

#include <cstring>

#include "core/clock.h"
#include "core/log.h"
#include "core/run_settings.h"
#include "core/utf8_cut.h"
#include "os/thread.h"
#include "param/param_table.h"
#include "protocol/link.h"
#include "protocol/link_hooks.h"
#include "protocol/fx_type.h"
#include "protocol/pumps.h"
#include "protocol/repair.h"
#include "protocol/systext.h"
#include "protocol/write_watch.h"

namespace {

DataCenter g_dc;
LinkSettings g_link_settings;

constexpr uint32_t kPumpPeriodMs = 20;
// Same size as DataCenter::before, so a pair index below this limit fits that array.
constexpr int kMaxPairs = FRAME_MAX / 4;
constexpr int kReceivePassesPerStep = 128;  // up to 128 KB per step
constexpr uint8_t kPing[7] = {0x80, 0x05, 0x06, 0x00, 0x00, 0x13, 0xC5};
constexpr uint8_t kPong[9] = {0x80, 0x07, 0x06, 0x00, 0x00, 0x00, 0x00, 0x7F, 0x13};
constexpr const char* kLockoutText =
    "Your device is experiencing connection issues.\nThis may be due to outdated browser "
    "cache.\nYou can clear your browser cache and try reconnecting to resolve this problem.";

// High byte first, as ids and values travel: 0x13, 0xE4 gives 0x13E4 = 5092.
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// Five bytes are START, LEN, type and CRC; each pair takes four, id then value. A length of 13
// gives 2 pairs, and 12 gives 1 because an incomplete pair is not counted.
int pair_count(int len) { return len >= 5 ? (len - 5) / 4 : 0; }

// Pairs of type 6 and 37: store, leave the read set. A reply to an older
// read does not overwrite a newer write still on its way. The replaced
// values are kept for the change stream.
void store_pairs(const uint8_t* f, int len, bool remote) {
    ParamTable& t = param_table();
    int n = pair_count(len);
    for (int i = 0; i < n && i < kMaxPairs; ++i) {
        ParamId id = get16(f + 3 + 4 * i);
        if (id > PARAM_ID_LAST) continue;
        uint16_t v = get16(f + 5 + 4 * i);
        // Must be read before the store below. The slot follows the pair's position in the frame,
        // not its id, so notify_pairs has to walk the same frame with the same skips.
        g_dc.before[i] = param_get(id);
        // Even when the value is held back, the two lines below still mark the read as answered,
        // so the id leaves the read set.
        if (repair_value_arrives(id, v, remote)) param_store(id, v);
        param_read_arrived(id);
        tracked_ack(t.read_set, id);
    }
}

// Relies on store_pairs having run on this same frame. All pairs are stored before the first
// notification: if an id goes from 5 to 7 and then 9 in one frame and both are stored, the old
// values are 5 and 7 but both notifications carry 9.
void notify_pairs(const uint8_t* f, int len, int remote) {
    int n = pair_count(len);
    for (int i = 0; i < n && i < kMaxPairs; ++i) {
        ParamId id = get16(f + 3 + 4 * i);
        if (id > PARAM_ID_LAST) continue;
        // The table's value: a pair that was not stored must not show.
        param_incoming_notify(id, param_get(id), g_dc.before[i], remote);
    }
}

void on_identify(const uint8_t* f, int len) {
    if (len < 10) return;
    // A reply too short to hold the fields is ignored; one that holds a different code or type
    // ends communication for the rest of the run.
    if (get16(f + 4) != DEVICE_CODE || f[6] != DEVICE_TYPE) datacenter_lockout();
}

void on_scene_call_done(const uint8_t* f, int len) {
    if (len < 6) return;
    ParamTable& t = param_table();
    int n = f[3];
    // Scene 0 stands for no call outstanding, so a confirmation counts only when it names the
    // scene that was asked for.
    if (n == 0 || n != t.pending_call.scene) return;
    t.pending_call = PendingScene{0, 0, 0};
    repair_mix_replaced();
    // The scene changed every value: read them all again.
    request_all_params();
    t.call_succeeded = 1;
    log_printf("call scene %d success!\n", n);
    publish_mixer_event(CHANGE_SCENE_CALLED, n);
}

void on_write_ack(const uint8_t* f, int len) {
    ParamTable& t = param_table();
    int n = pair_count(len);
    for (int i = 0; i < n; ++i) {
        ParamId id = get16(f + 3 + 4 * i);
        if (id > PARAM_ID_LAST) continue;
        // The acknowledgement carries the value the mixer took. If 7 was sent and the table has
        // since changed to 8, the answer for 7 leaves the write outstanding, and only an answer
        // for 8 clears it.
        if (get16(f + 5 + 4 * i) != t.values[id]) continue;
        tracked_ack(t.write_set, id);
        repair_write_acked(id);
        write_watch_ack(id);
    }
}

void on_scene_name(const uint8_t* f, int len) {
    if (len < 6) return;
    int n = f[3];
    if (n < 1 || n > SCENE_COUNT) return;
    // Six bytes are not name text: START, LEN, type, scene number and CRC. A length of 20 leaves
    // 14 name bytes, and the cap at 37 limits the name to 31.
    int bytes = (len < 37 ? len : 37) - 6;
    // A name changed here and not yet acknowledged is newer than the answer
    // (the read may have been asked before the change): it stays, and goes out.
    if (!tracked_test(param_table().scene_name_write, n - 1))
        scene_name_store(n, reinterpret_cast<const char*>(f + 4), bytes);
    // Done even when the name was not stored, since the read itself has been answered.
    tracked_ack(param_table().scene_name_read, n - 1);
    publish_text_arrived(CHANGE_SCENE_NAME, n);
}

void on_values(const uint8_t* f, int len) {
    link_note_type6();
    // A frame of 7 bytes holds no whole pair, so on the serial transport it is treated as link
    // traffic: a ping gets its pong, and neither notifications nor the semaphore release follow.
    if (run_settings().transport == TRANSPORT_SERIAL && len == 7) {
        if (memcmp(f, kPing, sizeof kPing) == 0) link_send(kPong, sizeof kPong);
        return;
    }
    notify_pairs(f, len, 0);
    const ParamTable& t = param_table();
    // The main loop is released only when no write, scene call or scene save is still waiting for
    // its answer.
    if (!t.write_set.pending && !t.pending_call.scene && !t.pending_save.scene)
        sem_main_loop_release();
}

void on_scene_name_written(const uint8_t* f, int len) {
    if (len < 6) return;
    int n = f[3];
    // Scenes count from 1 and bits from 0, so scene 32 clears bit 31. The range test keeps the
    // shift inside the one word used here.
    if (n >= 1 && n <= 32) param_table().scene_name_write.bits[0] &= ~(1u << (n - 1));
}

void on_scene_saved() {
    ParamTable& t = param_table();
    // Taken before the reset below, because the event needs the number and this handler gets no
    // frame to read it from.
    const int n = t.pending_save.scene;
    t.pending_save = PendingScene{0, 0, 0};
    t.save_succeeded = 1;
    log_line("save scene success!");
    publish_mixer_event(CHANGE_SCENE_SAVED, n);
}

void on_remote_values(const uint8_t* f, int len) {
    link_send(f, len);  // the mixer expects its frame back
    notify_pairs(f, len, 1);
}

void on_name(const uint8_t* f, int len) {
    if (len < 6) return;
    int s = f[3];
    if (s > 59) return;
    tracked_ack(param_table().name_read, s);
    name_read_arrived(s);
    int bytes = (len < 37 ? len : 37) - 6;
    repair_name_arrives(s, reinterpret_cast<const char*>(f + 4), bytes);
    if (!tracked_test(param_table().name_write, s))  // as for scene names
        name_store(s, reinterpret_cast<const char*>(f + 4), bytes);
    publish_text_arrived(CHANGE_NAME, s);
    // Slots 34 to 54 also feed the bank names, so a change there asks for their refresh.
    if (s >= 34 && s <= 54 && link_hooks().bank_names_refresh_later)
        link_hooks().bank_names_refresh_later();
}

void on_name_written(const uint8_t* f, int len) {
    if (len < 6) return;
    int s = f[3];
    // Two words of 32 bits cover slots 0 to 63: slot 40 is bit 8 of word 1.
    if (s <= 63) param_table().name_write.bits[s >> 5] &= ~(1u << (s & 31));
    repair_name_acked(s);
}

// Count, then zero-terminated names. Only names that end inside the frame
// are handed on.
void on_ssid_list(const uint8_t* f, int len) {
    if (len < 6 || !link_hooks().network_on_ssid_list) return;
    int want = f[3];
    const char* names = reinterpret_cast<const char*>(f + 4);
    // Leaves out the four bytes before the names and the CRC after them, so the search for a zero
    // cannot run into the checksum.
    int avail = len - 2 - 4;
    int count = 0;
    int pos = 0;
    while (count < want && pos < avail) {
        const void* z = memchr(names + pos, 0, static_cast<size_t>(avail - pos));
        // An unterminated tail is not counted: if 3 names are announced but the bytes are "a", 0,
        // "bc", 0, "d", the hook is told 2.
        if (!z) break;
        pos = static_cast<int>(static_cast<const char*>(z) - names) + 1;
        ++count;
    }
    link_hooks().network_on_ssid_list(names, count);
}

void on_text(uint8_t* f, int len, bool command) {
    if (len < 5) return;
    // Puts the terminator over the first CRC byte. This needs the dispatcher's writable copy; a
    // frame of 5 bytes gives an empty text.
    f[len - 2] = 0;
    const char* text = reinterpret_cast<const char*>(f + 3);
    if (command) {
        systext_on_command_answer(text);
    } else {
        systext_on_query_answer(text);
    }
}

void on_spectrum(const uint8_t* f, int len) {
    if (len < 7) return;
    int first = f[3];
    int n = f[4];
    uint8_t* bands = param_table().spectrum;
    // Three limits apply: the announced count, the end of the table and the start of the CRC. With
    // first = 28 and n = 10, only bands 28, 29 and 30 are written.
    for (int i = 0; i < n && first + i < SPECTRUM_BANDS && 5 + i < len - 2; ++i)
        bands[first + i] = f[5 + i];
}

// Whether a reply of the kind bit is outstanding; taking it in ends the wait.
bool take_awaited(SceneTransfer& x, uint8_t bit) {
    if (!(x.awaiting & bit)) return false;
    x.awaiting = static_cast<uint8_t>(x.awaiting & ~bit);
    return true;
}

void on_scene_data(const uint8_t* f, int len) {
    SceneTransfer& x = g_dc.transfer;
    if (len < 9 || f[3] != x.scene || get16(f + 5) != x.expected_first) return;
    if (!take_awaited(x, AWAIT_DATA_READ)) return;
    int n = f[4];
    int first = x.expected_first;
    // Both bytes of a value must lie before the CRC. A frame of 11 bytes that announces 2 values
    // yields one, as the second would need bytes 9 and 10.
    for (int i = 0; i < n && 7 + 2 * i + 1 < len - 2; ++i) {
        int pos = first + i;
        if (pos <= PARAM_ID_LAST) g_dc.scene.data[pos] = get16(f + 7 + 2 * i);
    }
    x.data_read = 1;
}

void copy_name(char* dst, const uint8_t* src, int n) {
    name_copy(dst, NAME_BYTES, reinterpret_cast<const char*>(src), n > 0 ? static_cast<size_t>(n) : 0);
}

void on_scene_transfer(const uint8_t* f, int len, int type) {
    SceneTransfer& x = g_dc.transfer;
    if (len < 6 || f[3] != x.scene) return;
    switch (type) {
        case 91:
            if (len >= 9 && get16(f + 5) == x.written_first && take_awaited(x, AWAIT_DATA_WRITE))
                x.data_written = 1;
            break;
        case 92:
            if (take_awaited(x, AWAIT_STORE)) x.stored = 1;
            break;
        case 93:
            // The limit of 59 guards the index into names, and the slot must be the one last asked
            // for.
            if (len >= 7 && f[4] <= 59 && f[4] == x.requested_slot && take_awaited(x, AWAIT_SLOT_READ)) {
                copy_name(g_dc.scene.names[f[4]], f + 5, len - 7);
                x.slot_read = 1;
            }
            break;
        case 94:
            if (len >= 7 && f[4] == x.written_slot && take_awaited(x, AWAIT_SLOT_WRITE))
                x.slot_written = 1;
            break;
        case 106:
            if (take_awaited(x, AWAIT_TITLE_READ)) {
                copy_name(g_dc.scene.scene_name, f + 4, len - 6);
                x.title_read = 1;
            }
            break;
        case 107:
            if (take_awaited(x, AWAIT_TITLE_WRITE)) x.title_written = 1;
            break;
    }
}

void on_panel_events(const uint8_t* f, int len) {
    link_send(f, len);
    ChangeOriginScope origin(SOURCE_PANEL);
    const LinkHooks& h = link_hooks();
    int n = pair_count(len);
    for (int i = 0; i < n; ++i) {
        // Control 1 is the key event, 2 to 52 become faders 0 to 50, and 53 to 103 become encoders
        // 0 to 50. Other numbers are ignored.
        int control = get16(f + 3 + 4 * i);
        uint16_t v = get16(f + 5 + 4 * i);
        if (control == 1) {
            if (h.panel_key_event) h.panel_key_event(v);
        } else if (control >= 2 && control <= 52) {
            if (h.panel_fader_event) h.panel_fader_event(control - 2, v);
        } else if (control >= 53 && control <= 103) {
            if (h.panel_encoder_event) h.panel_encoder_event(control - 53, v);
        }
    }
}

void dispatch_frame(const uint8_t* frame, int len, void*) { datacenter_dispatch(frame, len); }

// Runs when the read set has just emptied. The announced flag keeps the follow-up work to once per
// completed read; it is cleared here when the set empties with read_finished still 0.
void on_read_finished_edge() {
    ParamTable& t = param_table();
    if (t.read_finished && !t.read_finished_announced) {
        log_line("read finished!");
        t.read_finished_announced = 1;
        publish_mixer_event(CHANGE_SYNCED, 0);
        if (auto f = link_hooks().led_refresh_all) f();
        if (auto f = link_hooks().panel_faders_send) f();
        send_query("DEVNAME=");
        send_query("CMD=SCENEKEYLOCK\nSCENEKEYLOCK=\n");
        request_names();
    } else if (!t.read_finished) {
        t.read_finished_announced = 0;
    }
}

}  // namespace

DataCenter& datacenter() { return g_dc; }
LinkSettings& link_settings() { return g_link_settings; }

void datacenter_create() {
    memset(static_cast<void*>(&g_dc), 0, sizeof g_dc);
    // Has to follow the memset, which would wipe the ring's storage pointer and capacity. Without
    // overwrite, a chunk that does not fit is refused and older bytes stay.
    byte_ring_init(g_dc.ring, g_dc.ring_storage, RECEIVE_RING_BYTES, false);
    param_set_lock_watcher(datacenter_lock_watch);
    repair_reset();
    fx_type_reset();
}

void datacenter_dispatch(const uint8_t* frame, int len) {
    if (len < 5 || len > FRAME_MAX) return;
    // Work on our own copy: text answers are terminated in place, and
    // sending (echoes, replies) must not touch the frame being read.
    uint8_t* f = g_dc.frame;
    // A caller may pass g_dc.frame itself, and memcpy must not be given overlapping ranges.
    if (frame != f) memcpy(f, frame, static_cast<size_t>(len));
    int type = f[2];
    // Nine bytes is the shortest frame with one pair. Storing comes before the switch because the
    // handlers for 6 and 37 report what the table holds afterwards.
    if ((type == 6 || type == 37) && len >= 9) store_pairs(f, len, type == 37);
    switch (type) {
        case 0: on_identify(f, len); break;
        case 1: on_scene_call_done(f, len); break;
        case 3: on_write_ack(f, len); break;
        case 4: on_scene_name(f, len); break;
        case 6: on_values(f, len); break;
        case 16: on_scene_name_written(f, len); break;
        case 17: on_scene_saved(); break;
        case 37: on_remote_values(f, len); break;
        case 46: on_name(f, len); break;
        case 47: on_name_written(f, len); break;
        case 56: on_ssid_list(f, len); break;
        case 57: on_text(f, len, false); break;
        case 58: on_text(f, len, true); break;
        case 70: on_spectrum(f, len); break;
        case 90: on_scene_data(f, len); break;
        case 91: case 92: case 93: case 94: case 106: case 107:
            on_scene_transfer(f, len, type);
            break;
        case 96: on_panel_events(f, len); break;
        case 99:
            if (link_hooks().panel_ack) link_hooks().panel_ack(f, len);
            break;
        case 113:
            if (link_hooks().media_status) link_hooks().media_status(f, len);
            break;
        default: break;
    }
}

void datacenter_step() {
    uint32_t now = clock_ms();
    ParamTable& t = param_table();

    // Everything queued is taken in, a ring at a time, so that a burst does
    // not pile up behind the 20 ms steps; bounded so that one step stays short.
    for (int i = 0; i < kReceivePassesPerStep; ++i) {
        if (link_receive(g_dc.ring) <= 0) break;
        frame_receive_pass(g_dc.ring, dispatch_frame, nullptr);
    }

    // Checked after the receive loop, so answers taken in during this step already count.
    if (g_dc.prev_read_pending && !t.read_set.pending) on_read_finished_edge();
    g_dc.prev_read_pending = t.read_set.pending;

    if (g_dc.prev_write_pending && !t.write_set.pending) {
        if (auto f = link_hooks().channel_copy_busy_clear) f();
    }
    g_dc.prev_write_pending = t.write_set.pending;
    g_dc.prev_name_read_pending = t.name_read.pending;

    fx_type_step();
    pump_read();
    // Unsigned subtraction survives the clock wrapping: from 0xFFFFFFF6 to 0x0000000A is 20 ms.
    // pump_read above is not held to this period.
    if (now - g_dc.last_pump_tick >= kPumpPeriodMs) {
        g_dc.last_pump_tick = now;
        pump_write();
        if (auto f = link_hooks().panel_pump) f();
        pump_scene_call();
        pump_scene_save();
        pump_scene_name_read();
        pump_scene_name_write();
        pump_name_read();
        pump_name_write();
    }
    // What the pass above did not reach, and everything written between
    // passes, goes out now.
    pump_write_fresh();
    repair_step();
    if (auto f = link_hooks().media_scanner_step) f();
}

void datacenter_lockout() {
    // Repeated mismatches do nothing more, so the message is shown once.
    if (g_dc.locked_out) return;
    g_dc.locked_out = 1;
    RunSettings& rs = run_settings();
    // Reconnecting and the heartbeat are switched off before the link closes, so the closed link
    // is never paired with settings that still allow them.
    rs.disable_reconnect = 1;
    rs.heartbeat_enabled = 0;
    rs.disable_online_lock = 1;
    link_close();
    link_set_peer(0);
    rs.transport = TRANSPORT_LOCKED_OUT;
    if (auto f = link_hooks().lockout_show) f(link_tr(kLockoutText));
}

void datacenter_lock_watch(uint16_t value) {
    ParamTable& t = param_table();
    // Reduced to 0 or 1, so a move from 1 to 2 is no change and opens nothing.
    uint8_t v = value != 0;
    const bool changed = t.last_lock_value != v;
    if (!t.last_lock_value && v) {
        if (auto f = link_hooks().open_lock_screen) f(false, false);
    } else if (t.last_lock_value && !v) {
        if (auto f = link_hooks().close_lock_screen) f();
        if (auto f = link_hooks().led_refresh_all) f();
        if (auto f = link_hooks().panel_faders_send) f();
    }
    // The hooks above run while the old state is still recorded; the event below goes out with the
    // new one in place.
    t.last_lock_value = v;
    if (changed) publish_mixer_event(CHANGE_LOCK, 0, v);
}
