/*
 * Translates between OSC addresses and the mixer's parameters, names and scenes, and between OSC
 * values and 16-bit parameter words. The address tables are built once from the parameter keys,
 * and lookups in both directions read them. Setting a parameter takes three steps: osc_parse turns
 * the address into an OscTarget, osc_word_for turns the value into a word without storing it, and
 * osc_write stores that word. Names and scenes go from osc_parse to osc_set_name or osc_scene
 * instead. Refusals of a value or a write come back as an OscResult.
 */
#include "remote/osc_map.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "display/param_names.h"
#include "display/value_format.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/strips.h"
#include "remote/remote_scope.h"

namespace {

// The send to AUX k has parameter number first + k, so an input's sends are 13 to 26 and an FX's
// are 183 to 196. osc_write gets the AUX from the number this way.
constexpr int kInputAuxFirst = 13, kFxAuxFirst = 183, kAuxCount = 14;

bool (*g_scene_lock)() = nullptr;

// Words of these kinds carry flags beside the level. The level is the part under LEVEL_MASK, so a
// new level has to be merged with the other bits.
bool is_level(int kind) { return kind == 14 || kind == 15 || kind == 16; }

// Named strips: prefix, block, count.
struct NamedStrips {
    const char* prefix;
    int block;
    int count;
};
// Shared by space(), parse_name and osc_name_address, so a row added here is listed, parsed and
// turned back into an address alike.
constexpr NamedStrips kNamed[] = {
    {"ch", BLOCK_INPUT, 32}, {"fx", BLOCK_FX, 4}, {"aux", BLOCK_BUS, kAuxCount}, {"dca", BLOCK_DCA, 8}};

std::string key_to_address(const char* key) {
    std::string o = "/";
    const size_t n = std::strlen(key);
    size_t i = 0;
    while (i < n) {
        size_t end = i;
        while (end < n && key[end] != '.') ++end;
        // A word ending in a number: the number is a segment of its own.
        size_t digits = end;
        while (digits > i && std::isdigit(static_cast<unsigned char>(key[digits - 1]))) --digits;
        // A word made of digits alone ends with digits == i and is copied whole, which avoids an
        // empty segment in front of it. "eq2" is split into "eq" and "2".
        if (digits > i && digits < end) {
            o.append(key + i, digits - i);
            o += '/';
            o.append(key + digits, end - digits);
        } else {
            o.append(key + i, end - i);
        }
        i = end + 1;
        if (end < n) o += '/';
    }
    return o;
}

// The parameters come first in all, so an id is an index there as it is in by_id. Names and scenes
// are in all but not in ids, which is why osc_parse ends with parse_name.
struct Space {
    std::vector<std::string> by_id;
    std::unordered_map<std::string, int> ids;
    std::vector<std::string> all;
};

const Space& space() {
    // Built on the first call and constant afterwards, so references into it may be kept while the
    // program runs.
    static const Space s = [] {
        Space sp;
        sp.by_id.resize(PARAM_COUNT);
        for (int id = 0; id < PARAM_COUNT; ++id) {
            sp.by_id[id] = key_to_address(param_key(ParamId(id)));
            // emplace keeps the first id if two keys give the same address.
            sp.ids.emplace(sp.by_id[id], id);
            sp.all.push_back(sp.by_id[id]);
        }
        for (const NamedStrips& st : kNamed)
            for (int i = 1; i <= st.count; ++i)
                sp.all.push_back("/" + std::string(st.prefix) + "/" + std::to_string(i) + "/name");
        for (int i = 1; i <= SCENE_COUNT; ++i) sp.all.push_back("/scene/" + std::to_string(i) + "/name");
        sp.all.push_back("/scene/call");
        sp.all.push_back("/scene/save");
        return sp;
    }();
    return s;
}

// Range of a kind in display units.
bool display_range(int kind, double* lo, double* hi) {
    const ValueKind& vk = value_kind(kind);
    // A scale of 0 marks a kind without display units and would divide by zero below. As an
    // example, min -600, max 100 and scale 10 give -60 to 10.
    if (vk.scale == 0) return false;
    *lo = double(vk.min) / vk.scale;
    *hi = double(vk.max) / vk.scale;
    return *hi > *lo;
}

// The number after "/prefix/" up to the next '/', or -1.
int number_at(const char* p, const char** rest) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) return -1;
    long v = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        v = v * 10 + (*p - '0');
        // Stops a long run of digits before v can overflow. *rest is set only on success, so
        // callers test the number before they look at it.
        if (v > 100000) return -1;
        ++p;
    }
    *rest = p;
    return int(v);
}

bool parse_name(const char* a, OscTarget* out) {
    for (const NamedStrips& st : kNamed) {
        const size_t pl = std::strlen(st.prefix);
        // The slash after the prefix is part of the match, so a longer word that merely starts
        // with "ch" is not taken for a channel.
        if (a[0] != '/' || std::strncmp(a + 1, st.prefix, pl) != 0 || a[1 + pl] != '/') continue;
        const char* rest = nullptr;
        const int n = number_at(a + 2 + pl, &rest);
        if (n < 1 || n > st.count || std::strcmp(rest, "/name") != 0) return false;
        out->type = OSC_T_NAME;
        // Addresses count from 1 and slot_of from 0: /ch/3/name asks for strip 2. Scenes below
        // keep their number from the address.
        out->index = slot_of(st.block, n - 1);
        return out->index >= 0 && out->index < NAME_SLOT_COUNT;
    }
    if (std::strncmp(a, "/scene/", 7) == 0) {
        // The comma sets the type and then returns true. The scene number is not in this address;
        // osc_scene gets it as an argument.
        if (!std::strcmp(a + 7, "call")) return out->type = OSC_T_SCENE_CALL, true;
        if (!std::strcmp(a + 7, "save")) return out->type = OSC_T_SCENE_SAVE, true;
        const char* rest = nullptr;
        const int n = number_at(a + 7, &rest);
        if (n < 1 || n > SCENE_COUNT || std::strcmp(rest, "/name") != 0) return false;
        out->type = OSC_T_SCENE_NAME;
        out->index = n;
        return true;
    }
    return false;
}

}  // namespace

std::string osc_address_of(ParamId id) { return id <= PARAM_ID_LAST ? space().by_id[id] : std::string(); }

int osc_param_of(const char* address) {
    if (!address) return -1;
    // Only whole base addresses match. With /raw or a unit at the end the result is -1, and
    // osc_parse has to cut the suffix off first.
    auto it = space().ids.find(address);
    return it == space().ids.end() ? -1 : it->second;
}

const char* osc_unit_of(ParamId id) {
    const int kind = param_kind(id);
    const ValueKind& vk = value_kind(kind);
    // Units other than the three below give nullptr as well, so such a parameter has no unit form
    // even if it has a range.
    if (vk.scale == 0 || !vk.unit) return nullptr;
    if (!std::strcmp(vk.unit, "dB")) return "db";
    if (!std::strcmp(vk.unit, "ms")) return "ms";
    if (!std::strcmp(vk.unit, "Hz")) return "hz";
    return nullptr;
}

bool osc_has_norm(ParamId id) {
    double lo = 0, hi = 0;
    const int kind = param_kind(id);
    // A ladder of one entry does not count, because a position on it is the index divided by count
    // - 1.
    return ladder_of(kind).count > 1 || display_range(kind, &lo, &hi);
}

std::string osc_address_in(ParamId id, OscForm form) {
    std::string a = osc_address_of(id);
    if (a.empty()) return a;
    if (form == OSC_FORM_NORM && osc_has_norm(id)) return a;
    const char* unit = osc_unit_of(id);
    if (form == OSC_FORM_UNIT && unit) return a + "/" + unit;
    return a + "/raw";
}

bool osc_parse(const char* address, OscTarget* out) {
    if (!address || address[0] != '/' || std::strlen(address) > 96) return false;
    *out = OscTarget();
    int id = osc_param_of(address);
    if (id >= 0) {
        // A bare base address means the normalised form. A parameter without one is refused here
        // and is reached through its suffixed addresses.
        if (!osc_has_norm(ParamId(id))) return false;
        out->index = id;
        out->form = OSC_FORM_NORM;
        return true;
    }
    const char* slash = std::strrchr(address, '/');
    if (slash && slash != address) {
        // /ch/3/fader/db is cut into the base /ch/3/fader and the suffix db. The suffix must be
        // raw or this parameter's own unit, so ms after a dB value does not match.
        const std::string base(address, size_t(slash - address));
        id = osc_param_of(base.c_str());
        if (id >= 0) {
            out->index = id;
            if (!std::strcmp(slash + 1, "raw")) return out->form = OSC_FORM_RAW, true;
            const char* unit = osc_unit_of(ParamId(id));
            if (unit && !std::strcmp(slash + 1, unit)) return out->form = OSC_FORM_UNIT, true;
            *out = OscTarget();
        }
    }
    return parse_name(address, out);
}

// osc_value and osc_word_for ask this before they look at a ladder or a range, so a switch reads
// and writes as 0 or 1 in the normalised form.
bool osc_is_switch(ParamId id) {
    const int kind = param_kind(id);
    if (kind == 1 || kind == 36) return true;
    if (kind != 0) return false;
    // Words stored as plain numbers that the pages show and write as switches
    // (on, 48V, phase, Hi-Z): a tool's toggle sends 0.0 or 1.0.
    const std::string a = osc_address_of(id);
    for (const char* end : {"/on", "/phantom", "/phase", "/hiz"}) {
        const size_t n = std::strlen(end);
        if (a.size() > n && a.compare(a.size() - n, n, end) == 0) return true;
    }
    return false;
}

float osc_value(ParamId id, OscForm form) {
    const int kind = param_kind(id);
    uint16_t w = param_get(id);
    // Comes before the conversions because a nonzero word of any size counts as on.
    if (form != OSC_FORM_RAW && osc_is_switch(id)) return w != 0 ? 1.0f : 0.0f;
    // The flags are not part of the level and would distort the display value.
    if (is_level(kind)) w &= LEVEL_MASK;
    const double d = raw_to_display(kind, w);
    if (form == OSC_FORM_UNIT) return float(d);
    if (form == OSC_FORM_RAW) return float(w);
    const Ladder l = ladder_of(kind);
    // The position is the index of the nearest entry over the last index: entry 2 of 5 gives 2 / 4
    // = 0.5.
    if (l.count > 1) return float(ladder_nearest(l.entries, l.count, float(d))) / float(l.count - 1);
    double lo = 0, hi = 0;
    if (!display_range(kind, &lo, &hi)) return 0.0f;
    double x = (d - lo) / (hi - lo);
    // A stored word may lie outside the range, so the position is clamped to 0..1. Within -60 to
    // 10, a value of -25 gives 35 / 70 = 0.5.
    return float(x < 0 ? 0 : (x > 1 ? 1 : x));
}

const char* osc_result_text(OscResult r) {
    switch (r) {
    case OSC_OK: return "ok";
    case OSC_ERR_ADDRESS: return "address";
    case OSC_ERR_TYPE: return "type";
    case OSC_ERR_RANGE: return "range";
    case OSC_ERR_READONLY: return "readonly";
    case OSC_ERR_LOCKED: return "locked";
    case OSC_ERR_BUSY: return "busy";
    }
    return "?";
}

// Works out the word only; nothing reaches the mixer until osc_write. *word is set just when the
// result is OSC_OK.
OscResult osc_word_for(ParamId id, OscForm form, double value, uint16_t* word) {
    if (id > PARAM_ID_LAST) return OSC_ERR_ADDRESS;
    // NaN compares false with everything and would slip through the range checks below.
    if (!std::isfinite(value)) return OSC_ERR_RANGE;
    const int kind = param_kind(id);
    const uint16_t cur = param_get(id);
    int raw = 0;
    if (form == OSC_FORM_RAW) {
        if (value < 0 || value > 65535 || value != std::floor(value)) return OSC_ERR_RANGE;
        raw = int(value);
        // A raw level brings its own flags, so only the masked part is checked. It counts tenths
        // from an offset of 1200: 1100 becomes -100, that is -10.0, and is compared with the
        // display limits times ten. lround absorbs the error of that product.
        if (is_level(kind)) {
            double lo = 0, hi = 0;
            display_range(kind, &lo, &hi);
            const int d10 = (raw & LEVEL_MASK) - 1200;
            if (d10 < int(std::lround(lo * 10)) || d10 > int(std::lround(hi * 10))) return OSC_ERR_RANGE;
        }
        *word = uint16_t(raw);
        return OSC_OK;
    }
    double lo = 0, hi = 0;
    const bool ranged = display_range(kind, &lo, &hi);
    if (form == OSC_FORM_NORM) {
        if (value < 0.0 || value > 1.0) return OSC_ERR_RANGE;
        const Ladder l = ladder_of(kind);
        if (osc_is_switch(id)) {
            // Anything from 0.5 up switches on, so a fader or a button can both drive a switch.
            raw = value >= 0.5 ? 1 : 0;
        } else if (l.count > 1) {
            // Snaps to the nearest entry, the reverse of osc_value. With 5 entries 0.6 gives 2.4,
            // so entry 2, which reads back as 0.5.
            const int i = int(std::lround(value * (l.count - 1)));
            raw = display_to_raw(kind, double(l.entries[i]));
        } else if (ranged) {
            const ValueKind& vk = value_kind(kind);
            // Along the range in the kind's own steps.
            const double scaled = vk.min + value * (vk.max - vk.min);
            const double step = vk.step > 0 ? vk.step : 1;
            // Steps are counted from min, not from zero. With min -600, max 100, step 5 and scale
            // 10, a value of 0.333 gives -366.9, which is 46.62 steps, rounded to 47: -365, or
            // -36.5 in display units.
            const double snapped = vk.min + std::round((scaled - vk.min) / step) * step;
            raw = display_to_raw(kind, snapped / vk.scale);
        } else {
            return OSC_ERR_TYPE;
        }
    } else {
        if (!osc_unit_of(id) || !ranged) return OSC_ERR_TYPE;
        // Half a display step of slack for float rounding.
        const double slack = 0.5 / value_kind(kind).scale;
        if (value < lo - slack || value > hi + slack) return OSC_ERR_RANGE;
        raw = display_to_raw(kind, value);
    }
    // Checked before the cast, which would wrap silently. A level then replaces only the bits
    // under LEVEL_MASK and keeps the flags of the current word.
    if (raw < 0 || raw > 65535) return OSC_ERR_RANGE;
    *word = is_level(kind) ? uint16_t((cur & ~LEVEL_MASK) | (raw & LEVEL_MASK)) : uint16_t(raw);
    return OSC_OK;
}

OscResult osc_write(ParamId id, uint16_t word) {
    if (id > PARAM_ID_LAST) return OSC_ERR_ADDRESS;
    // Tested before the lock, so a status word reports readonly even while the mixer is locked.
    if (param_is_status_word(id)) return OSC_ERR_READONLY;
    if (param_writes_locked()) return OSC_ERR_LOCKED;
    const int block = param_block(id), p = param_number(id), kind = param_kind(id);
    // Sends into an AUX: the phones' writer, which moves a linked AUX pair's
    // sends together as the pages do.
    int aux = -1;
    if (kind == 16 && block == BLOCK_INPUT && p >= kInputAuxFirst && p < kInputAuxFirst + kAuxCount)
        aux = p - kInputAuxFirst;
    if (kind == 16 && block == BLOCK_FX && p >= kFxAuxFirst && p < kFxAuxFirst + kAuxCount) aux = p - kFxAuxFirst;
    if (aux >= 0) {
        const int mix = remote_mix_of(aux);
        const uint16_t cur = param_get(id);
        // remote_write is given the level bits alone. A word that also changes the flags, or an
        // AUX without a mix, therefore goes to param_set.
        if ((cur & ~LEVEL_MASK) == (word & ~LEVEL_MASK) && mix >= 0) {
            switch (remote_write(mix, id, word & LEVEL_MASK)) {
            case REMOTE_WRITE_OK: return OSC_OK;
            case REMOTE_WRITE_RANGE: return OSC_ERR_RANGE;
            case REMOTE_WRITE_LOCKED: return OSC_ERR_LOCKED;
            // Leaves the switch and falls through to param_set below.
            case REMOTE_WRITE_SCOPE: break;
            }
        }
    }
    param_set(id, word);
    return OSC_OK;
}

OscResult osc_set_name(const OscTarget& t, const char* text) {
    if (param_writes_locked()) return OSC_ERR_LOCKED;
    // The text has to leave room for its terminating zero within NAME_BYTES. An empty text is
    // accepted.
    if (!text || std::strlen(text) >= size_t(NAME_BYTES)) return OSC_ERR_RANGE;
    // The unsigned cast matters: where char is signed, the bytes of UTF-8 letters are negative and
    // would be refused as control characters.
    for (const char* c = text; *c; ++c)
        if (static_cast<unsigned char>(*c) < 0x20) return OSC_ERR_RANGE;
    if (t.type == OSC_T_NAME) name_set(t.index, text);
    else if (t.type == OSC_T_SCENE_NAME) scene_name_set(t.index, text);
    else return OSC_ERR_TYPE;
    return OSC_OK;
}

OscResult osc_scene(const OscTarget& t, int scene) {
    if (scene < 1 || scene > SCENE_COUNT) return OSC_ERR_RANGE;
    // Without an installed query the scene keys count as unlocked.
    if (param_writes_locked() || (g_scene_lock && g_scene_lock())) return OSC_ERR_LOCKED;
    if (t.type == OSC_T_SCENE_CALL) {
        if (scene_call_pending()) return OSC_ERR_BUSY;
        scene_call(scene);
        return OSC_OK;
    }
    if (t.type == OSC_T_SCENE_SAVE) {
        if (scene_save_pending()) return OSC_ERR_BUSY;
        scene_save(scene);
        return OSC_OK;
    }
    return OSC_ERR_TYPE;
}

std::string osc_name_of(const OscTarget& t) {
    if (t.type == OSC_T_NAME) {
        const char* n = name_get(t.index);
        return n ? n : "";
    }
    if (t.type == OSC_T_SCENE_NAME) {
        const char* n = scene_name_get(t.index);
        return n ? n : "";
    }
    return "";
}

std::string osc_name_address(int slot) {
    // The reverse of parse_name, found by trying each strip. i counts from 0 and the address from
    // 1.
    for (const NamedStrips& st : kNamed)
        for (int i = 0; i < st.count; ++i)
            if (slot_of(st.block, i) == slot) return "/" + std::string(st.prefix) + "/" + std::to_string(i + 1) + "/name";
    return "";
}

void osc_set_scene_lock_query(bool (*query)()) { g_scene_lock = query; }

const std::vector<std::string>& osc_all_addresses() { return space().all; }

void osc_meter_blob(uint8_t out[OSC_METER_BYTES]) {
    // 32 + 4 + 18 fills OSC_METER_BYTES exactly: FX start at byte 32 and buses at byte 36. A
    // changed loop count needs the constant changed too, or the writes run past out.
    int k = 0;
    for (int i = 0; i < 32; ++i) out[k++] = uint8_t(meter_segments(meter_level_input(i)));
    for (int i = 0; i < 4; ++i) out[k++] = uint8_t(meter_segments(meter_level_fx(i)));
    for (int i = 0; i < 18; ++i) out[k++] = uint8_t(meter_segments(meter_level_bus(i)));
}
