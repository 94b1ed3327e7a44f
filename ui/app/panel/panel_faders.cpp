/*
 * Keeps a 14-bit level for each panel fader and sends marked ones to the mixer until they are
 * acknowledged or their tries run out. panel_fader_value() and panel_faders_send() store and mark
 * through put_value(), panel_pump() sends, and panel_ack() settles. All share g_faders, whose bank
 * positions follow the current layer, so after a layer change the same number means another strip.
 */
#include "panel/panel_faders.h"

#include "core/run_settings.h"
#include "panel/panel_lamps.h"
#include "panel/panel_leds.h"
#include "param/param_desc.h"
#include "param/strips.h"
#include "protocol/frame.h"
#include "protocol/link.h"
#include "protocol/pumps.h"

namespace {

struct FaderState {
    PanelFaderSet set;
    uint16_t values[PANEL_FADER_COUNT];
    uint8_t out[FRAME_MAX];
};

FaderState g_faders;

constexpr uint8_t kTriesMask = 0x38;

void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v & 0xFF);
}

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// Word and bit of the set: fader 37 is bit 5 of word 1.
void drop(int f) { g_faders.set.bits[f >> 5] &= ~(1u << (f & 31)); }

void put_value(int f, uint16_t value) {
    g_faders.values[f] = static_cast<uint16_t>(value & LEVEL_MASK);
    tracked_mark(g_faders.set, f);
}

}  // namespace

PanelFaderSet& panel_fader_set() { return g_faders.set; }

uint16_t panel_fader_get(int fader) {
    return fader >= 0 && fader < PANEL_FADER_COUNT ? g_faders.values[fader] : 0;
}

// Searches the current bank by position; a strip outside this layer gives -1, and
// panel_fader_value() then ignores its value.
int panel_fader_of(ParamId id) {
    if (param_kind(id) != KIND_FADER) return -1;
    if (id == ID_LEFT_FADER) return PANEL_FADER_LEFT;
    if (id == ID_RIGHT_FADER) return PANEL_FADER_RIGHT;
    StripRef s;
    for (int i = 0; bank_entry(panel_layer(), i, &s); ++i) {
        if (param_id_of(s.block, s.instance, PARAM_FADER) == id) return i;
    }
    return -1;
}

ParamId panel_fader_id(int fader) {
    if (fader == PANEL_FADER_LEFT) return ID_LEFT_FADER;
    if (fader == PANEL_FADER_RIGHT) return ID_RIGHT_FADER;
    StripRef s;
    if (!bank_entry(panel_layer(), fader, &s) || s.block == BLOCK_NONE) return PARAM_ID_NONE;
    return param_id_of(s.block, s.instance, PARAM_FADER);
}

void panel_fader_value(ParamId id, uint16_t value) {
    if (!run_settings().take_over_panel) return;
    const int f = panel_fader_of(id);
    if (f >= 0 && f < PANEL_FADER_COUNT) put_value(f, value);
}

void panel_faders_send() {
    if (!param_table().read_finished || !run_settings().take_over_panel) return;
    StripRef s;
    for (int i = 0; bank_entry(panel_layer(), i, &s); ++i) {
        const ParamId id = param_id_of(s.block, s.instance, PARAM_FADER);
        if (param_kind(id) == KIND_FADER) put_value(i, param_get(id));
    }
    put_value(PANEL_FADER_LEFT, param_get(ID_LEFT_FADER));
    put_value(PANEL_FADER_RIGHT, param_get(ID_RIGHT_FADER));
}

void panel_pump() {
    PanelFaderSet& s = g_faders.set;
    if (!s.pending) return;
    uint8_t* pairs = g_faders.out + 3;
    int listed = 0;
    int processed = 0;
    bool any = false;
    // Faders that are not yet due count as processed too, so both the ageing work and the frame
    // size are bounded per call.
    for (int f = 0; f < PANEL_FADER_COUNT && listed < PUMP_BATCH && processed < PUMP_BATCH; ++f) {
        if (!tracked_test(s, f)) continue;
        any = true;
        if (!(s.retry[f] & kTriesMask)) {
            drop(f);  // marked without tries: would stay pending forever
            continue;
        }
        bool exhausted = false;
        const bool due = retry_age(s.retry[f], &exhausted);
        // Dropping does not skip the send: if the fader is also due, its pair still goes out
        // below.
        if (exhausted) drop(f);
        ++processed;
        if (!due) continue;
        put16(pairs + 4 * listed, static_cast<uint16_t>(PANEL_FADER_PAIR_BASE + f));
        put16(pairs + 4 * listed + 2, g_faders.values[f]);
        ++listed;
    }
    // Cleared only by a pass that finds nothing marked, so one pass after the last fader leaves
    // the set.
    if (!any) s.pending = 0;
    if (!listed) return;
    int len = frame_build(g_faders.out, sizeof g_faders.out, FRAME_PANEL, pairs, 4 * listed);
    if (len > 0) link_send(g_faders.out, len);
}

void panel_ack(const uint8_t* frame, int length) {
    if (!frame || length < 9) return;
    // Five bytes are framing and each pair takes four, so a length of 13 holds two pairs.
    const int n = (length - 5) / 4;
    for (int i = 0; i < n; ++i) {
        const int f = get16(frame + 3 + 4 * i) - PANEL_FADER_PAIR_BASE;
        if (f < 0 || f >= PANEL_FADER_COUNT) continue;
        // An acknowledgement of an older value does not match, so a fader changed since then stays
        // marked.
        if (get16(frame + 5 + 4 * i) == g_faders.values[f]) tracked_ack(g_faders.set, f);
    }
}

void panel_faders_reset() { g_faders = FaderState{}; }
