/*
 * Decides what a phone on one AUX mix may see and change, and carries out its writes on the
 * parameter table. A mix is one AUX or a linked pair, named by its even half, and most functions
 * here go through that rule. remote_view_ids lists what a page shows, remote_in_scope limits what
 * it may touch, and remote_write checks a change before storing it. Links and two-bit fields are
 * read afresh on each call, so a list of ids goes stale when they change; remote_layout_stamp lets
 * a caller notice that.
 */
#include "remote/remote_scope.h"

#include <cstdio>
#include <cstring>

#include "display/value_format.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/strips.h"

namespace {

// The AUX number is added to these, so AUX index 4 is parameter 17 on an input and 187 on an FX
// return.
constexpr int kInputAuxFirst = 13;  // input parameter numbers of the AUX sends
constexpr int kFxAuxFirst = 183;    // FX return parameter numbers of the AUX sends
constexpr int kBusFader = 72, kBusOn = 74;
constexpr int kAuxCount = 14;
constexpr int kDigi = 32, kDigiRight = 33;

bool aux_valid(int aux) { return aux >= 0 && aux < kAuxCount; }

bool bus_linked(int aux) { return link_of(BLOCK_BUS, aux); }

ParamId send_id(int block, int instance, int aux) {
    return param_id_of(block, instance, (block == BLOCK_FX ? kFxAuxFirst : kInputAuxFirst) + aux);
}

// The halves of a mix: the AUX and, when linked, its partner.
int mix_halves(int aux, int out[2]) {
    out[0] = aux;
    if (!bus_linked(aux)) return 1;
    // Clearing or setting the lowest bit finds the pair from either half: 4 and 5 both give 4 and
    // 5.
    out[0] = aux & ~1;
    out[1] = aux | 1;
    return 2;
}

}  // namespace

RemoteSource remote_source(int index) {
    if (index < 0 || index >= REMOTE_SOURCE_COUNT) return {BLOCK_NONE, 0};
    if (index <= kDigi) return {BLOCK_INPUT, uint8_t(index)};
    // Indexes 0 to 32 are inputs, and FX returns follow, so index 33 is FX instance 0.
    return {BLOCK_FX, uint8_t(index - kDigi - 1)};
}

// The odd half of a linked pair is not offered, since the even half stands for both.
bool remote_mix_offered(int aux) { return aux_valid(aux) && !((aux & 1) && bus_linked(aux)); }

int remote_mix_of(int aux) {
    if (!aux_valid(aux)) return -1;
    return bus_linked(aux) ? (aux & ~1) : aux;
}

const char* remote_mix_name(int aux) {
    // The result lives in one static buffer that the next call overwrites, so copy it if it must
    // last.
    static char buf[2 * NAME_BYTES + 2];
    if (!aux_valid(aux)) return "";
    const int m = remote_mix_of(aux);
    if (bus_linked(m)) {
        char first[NAME_BYTES + 1];
        std::snprintf(first, sizeof first, "%s", channel_name(BLOCK_BUS, m));
        std::snprintf(buf, sizeof buf, "%s/%s", first, channel_name(BLOCK_BUS, m + 1));
    } else {
        std::snprintf(buf, sizeof buf, "%s", channel_name(BLOCK_BUS, m));
    }
    return buf;
}

ParamId remote_send_shown(const RemoteSource& s, int aux) {
    // For the digi source, a two-bit field of 2 on this AUX means the send of instance 33 is the
    // one to show; otherwise it is that of 32.
    if (s.block == BLOCK_INPUT && s.instance == kDigi && two_bit_field(kDigi, aux) == 2)
        return send_id(BLOCK_INPUT, kDigiRight, aux);
    return send_id(s.block, s.instance, aux);
}

bool remote_source_hidden(const RemoteSource& s) {
    return s.block == BLOCK_INPUT && s.instance < kDigi && (s.instance & 1) && link_of(BLOCK_INPUT, s.instance);
}

ParamId remote_master_id(int aux) { return param_id_of(BLOCK_BUS, aux, kBusFader); }
ParamId remote_on_id(int aux) { return param_id_of(BLOCK_BUS, aux, kBusOn); }

bool remote_in_scope(int aux, ParamId id) {
    // The last test refuses the odd half of a linked pair, so a mix that becomes linked while in
    // use loses its scope until it is bound by its even half.
    if (!aux_valid(aux) || id > PARAM_ID_LAST || remote_mix_of(aux) != aux) return false;
    const int block = param_block(id), instance = param_instance(id), p = param_number(id);
    int halves[2];
    const int n = mix_halves(aux, halves);
    for (int h = 0; h < n; ++h) {
        const int a = halves[h];
        if (block == BLOCK_BUS && instance == a && (p == kBusFader || p == kBusOn)) return true;
        // Instance 33 is let in because remote_send_shown can hand out its ids. With AUX 4 and 5
        // linked, mix 4 accepts input parameters 17 and 18.
        if (block == BLOCK_INPUT && instance <= kDigiRight && p == kInputAuxFirst + a) return true;
        if (block == BLOCK_FX && instance < 4 && p == kFxAuxFirst + a) return true;
    }
    return false;
}

int remote_send_aux(ParamId id) {
    if (id > PARAM_ID_LAST) return -1;
    const int block = param_block(id), p = param_number(id);
    const int first = block == BLOCK_FX ? kFxAuxFirst : block == BLOCK_INPUT ? kInputAuxFirst : -1;
    if (first < 0 || p < first || p >= first + kAuxCount) return -1;
    return p - first;
}

// Sets the level on both halves of a linked mix. It checks neither scope, range nor lock, and the
// mask cuts larger levels, so phone input should come through remote_write.
void remote_send_set(ParamId id, int level) {
    const int aux = remote_send_aux(id);
    if (aux < 0) return;
    const int block = param_block(id);
    int instance = param_instance(id);
    // Writes to the digi source are made on instance 32 even when the id shown was that of 33.
    if (block == BLOCK_INPUT && instance == kDigiRight) instance = kDigi;
    const int first = block == BLOCK_FX ? kFxAuxFirst : kInputAuxFirst;
    int halves[2];
    const int n = mix_halves(aux, halves);
    for (int h = 0; h < n; ++h) {
        const ParamId target = param_id_of(block, instance, first + halves[h]);
        const ParamId shown = block == BLOCK_INPUT && instance == kDigi
                                  ? remote_send_shown({BLOCK_INPUT, uint8_t(kDigi)}, halves[h])
                                  : target;
        // Only the level bits are replaced. The other bits come from the send that is shown for
        // this half, which for the digi source may be on instance 33.
        param_set(target, uint16_t((param_get(shown) & ~LEVEL_MASK) | (level & LEVEL_MASK)));
    }
}

// Scope comes first, then range, then the lock, so a bad request gets its own reason even while
// writes are locked. Nothing is stored unless all three pass.
RemoteWriteResult remote_write(int aux, ParamId id, int value) {
    if (!remote_in_scope(aux, id)) return REMOTE_WRITE_SCOPE;
    const int kind = param_kind(id);
    if (kind == KIND_FADER || kind == KIND_SEND) {
        // The highest raw level is worked out from the largest display value of this kind, so it
        // can be below what the level bits could hold.
        const int top = display_to_raw(kind, value_kind(kind).max / double(value_kind(kind).scale));
        if (value < 0 || value > top) return REMOTE_WRITE_RANGE;
    } else if (value < 0 || value > 1) {
        return REMOTE_WRITE_RANGE;
    }
    if (param_writes_locked()) return REMOTE_WRITE_LOCKED;
    if (param_block(id) == BLOCK_BUS) {
        // The bus rules of param_set move a linked pair together.
        const uint16_t cur = param_get(id);
        param_set(id, kind == KIND_FADER ? uint16_t((cur & ~LEVEL_MASK) | value) : uint16_t(value));
        return REMOTE_WRITE_OK;
    }
    remote_send_set(id, value);
    return REMOTE_WRITE_OK;
}

int remote_value_of(ParamId id) {
    const int kind = param_kind(id);
    const uint16_t w = param_get(id);
    // Bits above the level are hidden from the phone, matching remote_write, which keeps them;
    // switches are returned as the whole word.
    return kind == KIND_FADER || kind == KIND_SEND ? (w & LEVEL_MASK) : w;
}

// The order is fixed: master, on switch, then sources by index. Hidden sources leave no gap, so
// positions shift when input links change.
void remote_view_ids(int aux, std::vector<ParamId>* out) {
    out->clear();
    if (!aux_valid(aux)) return;
    out->push_back(remote_master_id(aux));
    out->push_back(remote_on_id(aux));
    for (int i = 0; i < REMOTE_SOURCE_COUNT; ++i) {
        const RemoteSource s = remote_source(i);
        if (!remote_source_hidden(s)) out->push_back(remote_send_shown(s, aux));
    }
}

uint32_t remote_layout_stamp(int aux) {
    // FNV-1a over the words and names that shape the page.
    uint32_t h = 2166136261u;
    auto mix = [&h](const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 16777619u;
    };
    const uint16_t words[4] = {param_get(ID_INPUT_LINKS), param_get(ID_BUS_LINKS), param_get(ID_TWO_BIT_FIELDS),
                               param_get(ParamId(ID_TWO_BIT_FIELDS + 1))};
    mix(words, sizeof words);
    // The mix number is part of the stamp, so two mixes with equal links and names still differ.
    mix(&aux, sizeof aux);
    for (int slot = 0; slot < NAME_SLOT_COUNT; ++slot) {
        // The closing zero is hashed as well, so "AB", "C" and "A", "BC" do not run together.
        // Renaming a slot changes the stamp even if this mix does not show it.
        const char* n = name_get(slot);
        if (n) mix(n, std::strlen(n) + 1);
    }
    return h;
}
