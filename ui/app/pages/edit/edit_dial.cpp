/*
 * Converts between the raw word of a parameter and the position of the fader that edits it.
 * dial_bind chooses the scale and its range; dial_fader_value goes from word to fader and
 * dial_raw_of goes back. dial_write and dial_step store the result, and dial_follows tells the
 * page whether a reported change should move the fader.
 */
#include "pages/edit/edit_dial.h"

#include <cmath>
#include <vector>

#include "param/param_desc.h"
#include "param/param_table.h"

// Each table is built on first use and then left unchanged, so the returned pointer stays valid.
// Any kind other than 35 gets the table of kind 4.
const float* dial_delay_ladder(int kind, int* count) {
    static std::vector<float> k4, k35;
    std::vector<float>& v = kind == 35 ? k35 : k4;
    if (v.empty()) {
        const ValueKind& vk = value_kind(kind == 35 ? 35 : 4);
        for (int s = vk.min; s <= vk.max; ++s) v.push_back(float(s) / float(vk.scale));
    }
    *count = int(v.size());
    return v.data();
}

void dial_bind(DialBinding* d, ParamId id, DialScale scale, int raw_max) {
    d->id = id;
    d->write_id = id;
    d->bound = id <= PARAM_ID_LAST;
    d->kind = param_kind(id);
    d->scale = scale;
    d->ladder = nullptr;
    d->count = 0;
    d->writing = false;
    if (scale == DIAL_LEVEL || scale == DIAL_LADDER) {
        const Ladder l = ladder_of(scale == DIAL_LEVEL ? 15 : d->kind);
        d->ladder = l.entries;
        d->count = l.count;
        if (!l.entries) d->scale = DIAL_LINEAR;
    } else if (scale == DIAL_DELAY) {
        d->ladder = dial_delay_ladder(d->kind, &d->count);
    }
    // Tests d->scale and not the argument, because a missing ladder may just have switched it to
    // linear.
    if (d->scale == DIAL_LINEAR) {
        const ValueKind& vk = value_kind(d->kind);
        d->min = vk.min;
        d->max = vk.max;
    } else if (d->scale == DIAL_RAW) {
        d->min = 0;
        d->max = raw_max;
    }
}

void dial_unbind(DialBinding* d) { *d = DialBinding{}; }

bool dial_is_ladder(const DialBinding& d) { return d.ladder != nullptr; }

float dial_fader_value(const DialBinding& d, uint16_t raw) {
    switch (d.scale) {
    case DIAL_RAW: return float(raw);
    case DIAL_LINEAR: {
        // The notch of the word: display value in scaled units (kind 8
        // counts its factors).
        const uint16_t saved = param_get(d.id);
        // For the stored word the notch comes from notch_index; any other word is converted by
        // rounding its display value times the kind's scale.
        if (saved == raw) return float(notch_index(d.id));
        return float(std::lround(raw_to_display(d.kind, raw) * value_kind(d.kind).scale));
    }
    default: return float(raw_to_display(d.kind, raw));
    }
}

uint16_t dial_raw_of(const DialBinding& d, float v, uint16_t current) {
    int raw;
    switch (d.scale) {
    case DIAL_RAW: raw = int(std::lround(v)); break;
    case DIAL_LINEAR: raw = display_to_raw(d.kind, notch_value(d.kind, int(std::lround(v)))); break;
    default: raw = display_to_raw(d.kind, v); break;
    }
    if (raw < 0) raw = 0;
    if (raw > 0xFFFF) raw = 0xFFFF;
    uint16_t w = uint16_t(raw);
    if (d.kind == 16) w = uint16_t((w & LEVEL_MASK) | (current & (LEVEL_FLAG15 | LEVEL_OFF_FLAG)));
    return w;
}

void dial_write(DialBinding* d, float v) {
    if (!d->bound) return;
    const uint16_t w = dial_raw_of(*d, v, param_get(d->id));
    // dial_follows returns false while this is set, which covers changes reported before param_set
    // returns.
    d->writing = true;
    param_set(d->write_id, w);
    d->writing = false;
}

bool dial_step(DialBinding* d, int delta) {
    if (!d->bound) return false;
    const uint16_t v = static_cast<uint16_t>(step_value(d->id, delta, 0));
    // Compares with the bound parameter, so a step that leaves its value unchanged writes nothing.
    if (v == param_get(d->id)) return false;
    d->writing = true;
    param_set(d->write_id, v);
    d->writing = false;
    return true;
}

bool dial_follows(const DialBinding& d, ParamId id) { return d.bound && d.id == id && !d.writing; }
