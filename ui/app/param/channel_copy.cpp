/*
 * Copies the settings of one input, bus or FX return onto another through the parameter table, and
 * runs a copy-and-paste tool on top of that. copy_begin arms a source in g_copy, copy_paste hands
 * it to the matching copy operation and ends through copy_cancel, and copy_tick has to be polled
 * to blink the lamp and badge against the deadlines the others set. The interface is reached only
 * through g_hooks, each hook being tested before its call. The busy flag raised by a copy stays up
 * until copy_busy_clear or copy_reset.
 */
#include "param/channel_copy.h"

#include "core/clock.h"
#include "core/i18n.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/strips.h"

namespace {

constexpr int kInputCount = 34, kBusCount = 18, kFxCount = 4;
constexpr int kPan = 11;
constexpr int kBusLeft = 16, kBusRight = 17;
constexpr int kBusMainSend = 84, kBusMainSend2 = 85;
constexpr uint16_t kGreen = 0x07E0, kRed = 0xF800;

// type 0 means that no source is armed. badge_exists says whether a badge was created and still
// has to be deleted, while badge is only its blink phase.
struct CopyState {
    bool busy = false;
    int type = 0;
    int instance = 0;
    bool lamp_armed = false;
    uint32_t lamp_next = 0;
    bool badge = false;
    bool badge_exists = false;
    uint32_t badge_next = 0;
    bool lamp_done = false;
    uint32_t lamp_done_off = 0;
};
CopyState g_copy;
CopyHooks g_hooks;

void led(int lamp, bool on) {
    if (g_hooks.led_set) g_hooks.led_set(lamp, on);
}

void copy_params(int block, int target, int source, int first, int last) {
    for (int n = first; n <= last; ++n)
        param_set(param_id_of(block, target, n), param_get(param_id_of(block, source, n)));
}

// Mute groups, phantom groups and DCAs of the target's strip follow the source's.
void copy_memberships(int block, int target, int source) {
    // Every group is written, also those the source is not in, so the target loses memberships
    // that the source lacks.
    const int to = slot_of(block, target), from = slot_of(block, source);
    for (int g = 0; g < 6; ++g) set_mute_member(g, to, mute_member(g, from));
    for (int g = 0; g < 4; ++g) set_phantom_member(g, to, phantom_member(g, from));
    for (int d = 0; d < 8; ++d) set_dca_member(d, to, dca_member(d, from));
}

// Two instances form a pair when they differ in the lowest bit only: 4 ^ 5 is 1, but 5 ^ 6 is 3.
bool linked_halves(int block, int a, int b) { return (a ^ b) == 1 && link_of(block, a); }

bool copy_ok(int block, int target, int source, int count) {
    if (target < 0 || source < 0 || target >= count || source >= count || target == source) return false;
    return block == BLOCK_FX || !linked_halves(block, target, source);
}

}  // namespace

CopyHooks& copy_hooks() { return g_hooks; }

void copy_input(int target, int source) {
    // The check comes before the busy flag, so a refused copy leaves the flag as it was.
    if (!copy_ok(BLOCK_INPUT, target, source, kInputCount)) return;
    g_copy.busy = true;
    // A linked target keeps its own pan; every other value goes to both halves.
    // Levels move the global bar's mini faders through param_set's notification.
    const bool linked = link_of(BLOCK_INPUT, target);
    for (int n = 0; n <= 71; ++n) {
        // linked was read before the loop, so nothing written here can change midway whether the
        // pan is skipped.
        if (linked && n == kPan) continue;
        param_set(param_id_of(BLOCK_INPUT, target, n), param_get(param_id_of(BLOCK_INPUT, source, n)));
    }
    copy_memberships(BLOCK_INPUT, target, source);
}

void copy_bus(int target, int source) {
    if (!copy_ok(BLOCK_BUS, target, source, kBusCount)) return;
    g_copy.busy = true;
    // Only LEFT onto RIGHT is crossed. With 1200 in LEFT's number 84, RIGHT gets 0 in 84 and 1200
    // in 85; LEFT's own 85 is not used.
    const bool left_to_right = source == kBusLeft && target == kBusRight;
    for (int n = 72; n <= 180; ++n) {
        const ParamId to = param_id_of(BLOCK_BUS, target, n);
        // RIGHT carries the main send in the pair's second word.
        if (left_to_right && n == kBusMainSend) param_set(to, 0);
        else if (left_to_right && n == kBusMainSend2)
            param_set(to, param_get(param_id_of(BLOCK_BUS, kBusLeft, kBusMainSend)));
        else param_set(to, param_get(param_id_of(BLOCK_BUS, source, n)));
    }
    copy_memberships(BLOCK_BUS, target, source);
}

void copy_fx(int target, int source) {
    if (!copy_ok(BLOCK_FX, target, source, kFxCount)) return;
    g_copy.busy = true;
    copy_params(BLOCK_FX, target, source, 181, 234);
}

bool copy_busy() { return g_copy.busy; }
void copy_busy_clear() { g_copy.busy = false; }

void copy_begin(int type, int instance) {
    // Any other block type returns before the state is touched, so a source armed earlier stays
    // armed.
    if (type != BLOCK_INPUT && type != BLOCK_FX && type != BLOCK_BUS) return;
    const uint32_t now = clock_ms();
    // A new source replaces an armed one; its badge names the new source.
    if (g_copy.badge_exists && g_hooks.badge_delete) g_hooks.badge_delete();
    g_copy.type = type;
    g_copy.instance = instance;
    g_copy.lamp_armed = true;
    g_copy.lamp_next = now + COPY_LAMP_BLINK_MS;
    led(COPY_LAMP_ARMED, true);
    g_copy.badge_exists = true;
    g_copy.badge = true;
    g_copy.badge_next = now + COPY_BADGE_BLINK_MS;
    if (g_hooks.badge_create) g_hooks.badge_create(type, instance);
    if (g_hooks.badge_show) g_hooks.badge_show(true);
}

// Also works with nothing armed, since badge_exists prevents a second delete. It leaves lamp_done
// alone, so the lamp lit by a paste keeps its full time.
void copy_cancel() {
    g_copy.type = 0;
    g_copy.instance = 0;
    g_copy.lamp_armed = false;
    led(COPY_LAMP_ARMED, false);
    g_copy.badge = false;
    if (g_copy.badge_exists && g_hooks.badge_delete) g_hooks.badge_delete();
    g_copy.badge_exists = false;
}

bool copy_pending(int* type, int* instance) {
    if (type) *type = g_copy.type;
    if (instance) *instance = g_copy.type ? g_copy.instance : 0;
    return g_copy.type != 0;
}

void copy_paste(int type, int instance) {
    if (g_copy.type == 0 || type != g_copy.type) return;
    // Pasting onto the source itself writes nothing and does not light the done lamp, but still
    // ends copy mode with the toast.
    if (instance != g_copy.instance) {
        switch (type) {
        case BLOCK_INPUT: copy_input(instance, g_copy.instance); break;
        case BLOCK_FX: copy_fx(instance, g_copy.instance); break;
        default: copy_bus(instance, g_copy.instance); break;
        }
        g_copy.lamp_done = true;
        g_copy.lamp_done_off = clock_ms() + COPY_DONE_LAMP_MS;
        led(COPY_LAMP_DONE, true);
    }
    // Has to follow the copy, because it zeroes the type and instance that the copy reads.
    copy_cancel();
    if (g_hooks.toast) g_hooks.toast(tr("COPY DONE!"), kGreen, COPY_TOAST_MS, false);
}

void copy_stereo_refused() {
    if (g_hooks.toast) g_hooks.toast(tr("Stereo copying is unsupported!"), kRed, COPY_TOAST_MS, true);
}

void copy_tick() {
    const uint32_t now = clock_ms();
    if (g_copy.type != 0) {
        // The signed difference keeps the test right when the 32-bit clock wraps: with now at
        // 0xFFFFFFF0 and the deadline at 0x10 it is -32, so not yet due. Deadlines must lie less
        // than 2^31 ms ahead.
        if (static_cast<int32_t>(now - g_copy.lamp_next) >= 0) {
            g_copy.lamp_armed = !g_copy.lamp_armed;
            // The next deadline counts from now rather than from the old one, so a late tick
            // toggles once instead of catching up in a burst.
            g_copy.lamp_next = now + COPY_LAMP_BLINK_MS;
            led(COPY_LAMP_ARMED, g_copy.lamp_armed);
        }
        if (static_cast<int32_t>(now - g_copy.badge_next) >= 0) {
            g_copy.badge = !g_copy.badge;
            g_copy.badge_next = now + COPY_BADGE_BLINK_MS;
            if (g_hooks.badge_show) g_hooks.badge_show(g_copy.badge);
        }
    }
    // Stands outside the armed test because copy_paste disarms the source while this lamp is still
    // lit.
    if (g_copy.lamp_done && static_cast<int32_t>(now - g_copy.lamp_done_off) >= 0) {
        g_copy.lamp_done = false;
        led(COPY_LAMP_DONE, false);
    }
}

bool copy_lamp_armed_on() { return g_copy.type != 0 && g_copy.lamp_armed; }
bool copy_lamp_done_on() { return g_copy.lamp_done; }
bool copy_badge_shown() { return g_copy.badge_exists && g_copy.badge; }

// Resets the state only: no hook is called, and the hooks stay installed.
void copy_reset() { g_copy = CopyState{}; }
