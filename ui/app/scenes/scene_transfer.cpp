/*
 * Moves one scene between the mixer and the data center's scene buffer in small steps driven by a
 * timer tick. A start clears the answer flags, sets up one machine and asks for the timer; each
 * tick then sends a request, waits for its flag or changes the phase. An export reads values, slot
 * names and the scene name, then seals the buffer and hands the JSON text to the save dialog. An
 * import writes in the same order and then asks the mixer to store. File text arrives through a
 * one-place queue that scene_poll_text empties; the lock guards that queue only.
 */
#include "scenes/scene_transfer.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/clock.h"
#include "core/i18n.h"
#include "param/param_table.h"
#include "protocol/datacenter.h"
#include "protocol/pumps.h"
#include "protocol/repair.h"
#include "scenes/scene_file.h"

namespace {

// RGB565: five bits of red on top, six of green, five of blue.
constexpr uint16_t kWhite = 0xFFFF;
constexpr uint16_t kGreen = 0x07E0;
constexpr uint16_t kRed = 0xF800;
constexpr uint32_t kResultMs = 2000;

SceneUiHooks g_hooks;
SceneMachine g_export;
SceneMachine g_import;
int g_import_target = 0;

std::mutex g_text_mu;
std::unique_ptr<std::string> g_text;  // pending scene text, or none

SceneTransfer& acks() { return datacenter().transfer; }
SceneBuffer& buffer() { return datacenter().scene; }

// Callers pass the untranslated text; it goes through tr here.
void toast(const char* text, uint16_t color, uint32_t ms, bool modal) {
    if (g_hooks.toast) g_hooks.toast(tr(text), color, ms, modal);
}

// The format is translated before it is filled in, so a translation must keep the one %d; the
// result is cut at 95 characters.
void busy_show_fmt(const char* format, int scene) {
    char text[96];
    snprintf(text, sizeof text, tr(format), scene);
    if (g_hooks.busy_show) g_hooks.busy_show(text, kWhite);
}

// The fresh machine has next and name_index at 0 and phase_started false, so the first tick sends
// the opening request. The times start at now; left at 0 they would make the give-up rule fire at
// once on a clock that has run for a while.
void machine_start(SceneMachine& m, int phase, int scene) {
    uint32_t now = clock_ms();
    m = SceneMachine{};
    m.running = true;
    m.phase = phase;
    m.scene = scene;
    m.last_progress = now;
    m.last_request = now;
    m.phase_entered = now;
    if (g_hooks.timer_start) g_hooks.timer_start();
}

// With phase_started false, the next tick sends the new phase's first request. last_progress is
// left alone, so silence is counted across the change.
void enter(SceneMachine& m, int phase, uint32_t now) {
    m.phase = phase;
    m.phase_started = false;
    m.phase_entered = now;
}

// 5742 values make 95 chunks of 60 and one of 42: at next = 5700 only 42 are left.
int chunk_at(uint16_t next) { return PARAM_COUNT - next < SCENE_CHUNK ? PARAM_COUNT - next : SCENE_CHUNK; }

bool transfer_busy() { return g_export.running || g_import.running; }

// One request of the machine's current step, remembered for the resend rule.
using Request = void (*)(SceneMachine& m);

void send(SceneMachine& m, Request r, uint32_t now) {
    r(m);
    m.last_request = now;
}

// These give the protocol calls one signature, so that wait_rule can repeat whichever is in
// flight. A repeat is rebuilt from the machine's fields, so next, chunk and name_index must not
// move before the answer.
void req_data_read(SceneMachine& m) { scene_data_read(m.scene, m.next, m.chunk); }
void req_slot_read(SceneMachine& m) { scene_slot_read(m.scene, m.name_index); }
void req_title_read(SceneMachine& m) { scene_title_read(m.scene); }
void req_data_write(SceneMachine& m) { scene_data_write(m.scene, m.next, m.chunk); }
void req_slot_write(SceneMachine& m) { scene_slot_write(m.scene, m.name_index); }
void req_title_write(SceneMachine& m) { scene_title_write(m.scene); }
void req_store(SceneMachine& m) { scene_store(m.scene); }

// Without an answer: give up after 3000 ms without progress, else resend
// after 100 ms. Returns true when the machine failed.
bool wait_rule(SceneMachine& m, Request r, uint32_t now, int fail_phase) {
    // Tested before the resend, so a machine that gives up sends nothing more. Unsigned
    // subtraction survives the clock's wrap: 50 minus 0xFFFFFFF0 is 66 ms.
    if (now - m.last_progress > SCENE_GIVE_UP_MS) {
        enter(m, fail_phase, now);
        return true;
    }
    // The limit itself does not count: with ticks exactly 10 ms apart the repeat goes out at 110
    // ms.
    if (now - m.last_request > SCENE_RESEND_MS) send(m, r, now);
    return false;
}

// The data phase of both machines: chunks of 60 values from ParamId 0 on.
// Returns true when the last chunk was acknowledged.
bool data_step(SceneMachine& m, Request r, uint8_t& ack, uint32_t now, int fail_phase) {
    // The first call only sends; the flag is looked at from the next tick on.
    if (!m.phase_started) {
        m.phase_started = true;
        m.chunk = chunk_at(m.next);
        m.last_progress = now;
        send(m, r, now);
        return false;
    }
    if (!ack) {
        // The result can be dropped: on giving up, wait_rule has already set the failure phase,
        // and returning false keeps the caller from replacing it with the next one.
        wait_rule(m, r, now, fail_phase);
        return false;
    }
    m.last_progress = now;
    m.next = static_cast<uint16_t>(m.next + m.chunk);
    // After the last chunk next is 5700 + 42 = 5742, which ends the phase without another request.
    if (m.next >= PARAM_COUNT) return true;
    m.chunk = chunk_at(m.next);
    send(m, r, now);
    return false;
}

// The name-slot phase: slots 0..59 one at a time. True after slot 59.
bool names_step(SceneMachine& m, Request r, uint8_t& ack, uint32_t now, int fail_phase) {
    if (!m.phase_started) {
        m.phase_started = true;
        m.name_index = 0;
        send(m, r, now);
        return false;
    }
    if (!ack) {
        wait_rule(m, r, now, fail_phase);
        return false;
    }
    m.last_progress = now;
    // name_index moves only on an answer; at 60 the phase ends and no request for a slot 60 is
    // sent.
    if (++m.name_index >= NAME_SLOT_COUNT) return true;
    send(m, r, now);
    return false;
}

// One request answered by one flag (the scene name).
bool single_step(SceneMachine& m, Request r, uint8_t& ack, uint32_t now, int fail_phase) {
    if (!m.phase_started) {
        m.phase_started = true;
        send(m, r, now);
        return false;
    }
    if (!ack) {
        wait_rule(m, r, now, fail_phase);
        return false;
    }
    m.last_progress = now;
    return true;
}

// Reached through the default branch on the tick after a done phase has gone to idle. Until then
// running stays true and a new start is refused.
void machine_stop(SceneMachine& m) {
    m.running = false;
    m.phase = 0;
    if (g_hooks.busy_hide) g_hooks.busy_hide();
}

void export_done_ok() {
    SceneBuffer& b = buffer();
    // Must come before the text is built: the parser rejects a file whose checksum entry does not
    // match its values.
    scene_buffer_seal(b);
    std::string text = scene_file_json(b, g_export.scene);
    // Success is told once the file is written (scene_export_saved).
    if (text.empty() || !g_hooks.save_dialog || !g_hooks.save_dialog(text.c_str()))
        toast("EXPORT SCENE FAIL!", kRed, kResultMs, false);
}

void export_tick(uint32_t now) {
    SceneMachine& m = g_export;
    SceneTransfer& x = acks();
    switch (m.phase) {
        case EXPORT_READ_DATA:
            if (data_step(m, req_data_read, x.data_read, now, EXPORT_DONE_FAIL)) enter(m, EXPORT_READ_NAMES, now);
            break;
        case EXPORT_READ_NAMES:
            if (names_step(m, req_slot_read, x.slot_read, now, EXPORT_DONE_FAIL))
                enter(m, EXPORT_READ_SCENE_NAME, now);
            break;
        case EXPORT_READ_SCENE_NAME:
            if (single_step(m, req_title_read, x.title_read, now, EXPORT_DONE_FAIL)) enter(m, EXPORT_DONE_OK, now);
            break;
        case EXPORT_DONE_OK:
            export_done_ok();
            enter(m, EXPORT_IDLE, now);
            break;
        case EXPORT_DONE_FAIL:
            toast("EXPORT SCENE FAIL!", kRed, kResultMs, false);
            enter(m, EXPORT_IDLE, now);
            break;
        default:
            machine_stop(m);
            break;
    }
}

// Waits 500 ms before the first store request and repeats it every 500 ms. The answer to the scene
// name was the last progress, so with exact 10 ms ticks requests go out at 500, 1000 and so on up
// to 3000 ms, six in all, and the import fails at 3010 ms.
void commit_step(SceneMachine& m, uint32_t now) {
    SceneTransfer& x = acks();
    // The flag counts only after this phase has sent a request of its own.
    if (m.phase_started && x.stored) {
        enter(m, IMPORT_DONE_OK, now);
        return;
    }
    if (now - m.last_progress > SCENE_GIVE_UP_MS) {
        enter(m, IMPORT_DONE_FAIL, now);
        return;
    }
    // Before the first store request, last_request still belongs to the scene name, so the wait is
    // measured from the start of the phase.
    uint32_t since = m.phase_started ? now - m.last_request : now - m.phase_entered;
    if (since >= SCENE_STORE_MS) {
        m.phase_started = true;
        send(m, req_store, now);
    }
}

void import_tick(uint32_t now) {
    SceneMachine& m = g_import;
    SceneTransfer& x = acks();
    switch (m.phase) {
        case IMPORT_WRITE_DATA:
            if (data_step(m, req_data_write, x.data_written, now, IMPORT_DONE_FAIL))
                enter(m, IMPORT_WRITE_NAMES, now);
            break;
        case IMPORT_WRITE_NAMES:
            if (names_step(m, req_slot_write, x.slot_written, now, IMPORT_DONE_FAIL))
                enter(m, IMPORT_WRITE_SCENE_NAME, now);
            break;
        case IMPORT_WRITE_SCENE_NAME:
            if (single_step(m, req_title_write, x.title_written, now, IMPORT_DONE_FAIL))
                enter(m, IMPORT_COMMIT, now);
            break;
        case IMPORT_COMMIT:
            commit_step(m, now);
            break;
        case IMPORT_DONE_OK:
            toast("IMPORT SCENE SUCCESS!", kGreen, kResultMs, false);
            // The mixer now holds other names and scene data: the user's own
            // earlier steps no longer apply.
            repair_mix_replaced();
            request_scene_names();
            enter(m, IMPORT_IDLE, now);
            break;
        case IMPORT_DONE_FAIL:
            toast("IMPORT SCENE FAIL!", kRed, kResultMs, false);
            enter(m, IMPORT_IDLE, now);
            break;
        default:
            machine_stop(m);
            break;
    }
}

// A flag left over from an earlier transfer would let a step pass without an answer, so both start
// functions call this before the machine is set up.
void clear_acks() {
    SceneTransfer& x = acks();
    x.data_read = x.slot_read = x.title_read = 0;
    x.data_written = x.slot_written = x.title_written = x.stored = 0;
}

}  // namespace

SceneUiHooks& scene_ui_hooks() { return g_hooks; }

// Only the upper limit is tested here; numbers below 1 are refused by the function it calls.
bool scene_export_start(int scene) { return scene <= SCENE_LOCAL_COUNT && scene_export_start_any(scene); }
bool scene_import_start(int scene) { return scene <= SCENE_LOCAL_COUNT && scene_import_start_any(scene); }

bool scene_export_start_any(int scene) {
    if (transfer_busy() || scene < 1 || scene > SCENE_COUNT) return false;
    clear_acks();
    machine_start(g_export, EXPORT_READ_DATA, scene);
    busy_show_fmt("EXPORT FROM SCENE %d...", scene);
    return true;
}

bool scene_import_start_any(int scene) {
    if (transfer_busy() || scene < 1 || scene > SCENE_COUNT) return false;
    clear_acks();
    // Sealed only after the busy check, so a refused start leaves the buffer of a running transfer
    // alone. The checksum entry is the last value and travels in the final chunk.
    scene_buffer_seal(buffer());
    machine_start(g_import, IMPORT_WRITE_DATA, scene);
    busy_show_fmt("IMPORT TO SCENE %d...", scene);
    return true;
}

void scene_transfer_tick() {
    // One reading serves the whole tick, so a phase's end and the next one's start carry the same
    // time.
    uint32_t now = clock_ms();
    if (g_export.running) export_tick(now);
    if (g_import.running) import_tick(now);
}

bool scene_transfer_running() { return transfer_busy(); }
const SceneMachine& scene_export_state() { return g_export; }
const SceneMachine& scene_import_state() { return g_import; }

void scene_export_saved(bool written) {
    if (written) toast("EXPORT SCENE SUCCESS!", kGreen, kResultMs, false);
    else toast("EXPORT SCENE FAIL!", kRed, kResultMs, false);
}

void scene_open_failed() { toast("WRONG SCENE FILE!", kRed, 1500, true); }

void scene_text_queue(const char* text) {
    // The copy is made outside the lock, which then covers only the exchange of pointers. A second
    // text queued before the poll replaces the first.
    std::unique_ptr<std::string> next = text ? std::make_unique<std::string>(text) : nullptr;
    std::lock_guard<std::mutex> g(g_text_mu);
    g_text = std::move(next);  // the previous text is freed here
}

bool scene_text_take(std::string* out) {
    std::unique_ptr<std::string> t;
    {
        std::lock_guard<std::mutex> g(g_text_mu);
        // Moving the pointer out empties the queue, so a text is handed over once; *out stays as
        // it was when there is none.
        t = std::move(g_text);
    }
    if (!t) return false;
    *out = std::move(*t);
    return true;
}

bool scene_text_pending() {
    std::lock_guard<std::mutex> g(g_text_mu);
    return g_text != nullptr;
}

void scene_import_target_set(int scene) {
    g_import_target = scene;
    // Without this, a text chosen for the previous target would be written into the new one.
    scene_text_queue(nullptr);
}

int scene_import_target() { return g_import_target; }

void scene_poll_text() {
    if (transfer_busy()) return;  // the text waits: both machines share the buffer
    std::string text;
    if (!scene_text_take(&text)) return;
    // Parsed into a buffer of its own, so a refused text leaves the data center's scene as it was.
    auto b = std::make_unique<SceneBuffer>();
    SceneImportResult r = scene_file_parse(text.c_str(), b.get());
    if (r != SCENE_IMPORT_OK) {
        uint32_t ms = 0;
        const char* msg = scene_import_message(r, &ms);
        toast(msg, kRed, ms, true);
        return;
    }
    // With no target set (0) a valid text is dropped without a message; it has already left the
    // queue and is not tried again.
    if (g_import_target < 1 || g_import_target > SCENE_LOCAL_COUNT) return;
    memcpy(static_cast<void*>(&buffer()), b.get(), sizeof(SceneBuffer));
    // The result needs no check: no transfer was running above and the target is within 1..12.
    scene_import_start(g_import_target);
}

// Resets the state directly and calls no hook; the installed hooks stay in place.
void scene_transfer_reset() {
    g_export = SceneMachine{};
    g_import = SceneMachine{};
    g_import_target = 0;
    scene_text_queue(nullptr);
}
