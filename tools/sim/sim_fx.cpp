#include "sim_fx.h"

namespace {

// Identifiers worked out here rather than through the descriptor table, which
// the client side builds on its own thread.
ParamId fx_id(int fx, int number) { return static_cast<ParamId>(2490 + 31 * fx + number); }
ParamId choice_id(int fx) { return static_cast<ParamId>(5064 + fx); }

constexpr int kFxType = 229;
constexpr int kParam1 = 230;
constexpr int kParam2 = 231;

// FX2 and FX4 run the second set of 16 types.
int type_offset(int fx) { return (fx == 1 || fx == 3) ? 16 : 0; }

int position_of_type(int fx, int type) {
    int pos = type - type_offset(fx);
    return (pos >= 1 && pos <= 16) ? pos : 0;
}

void put_pair(uint8_t* out, int& n, ParamId id, uint16_t v) {
    uint8_t* p = out + 4 * n++;
    p[0] = static_cast<uint8_t>(id >> 8);
    p[1] = static_cast<uint8_t>(id);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

void set(uint16_t* values, uint8_t* out, int& n, ParamId id, uint16_t v) {
    values[id] = v;
    put_pair(out, n, id, v);
}

}  // namespace

ParamId sim_fx_memory_id(int fx, int position) {
    return static_cast<ParamId>(5092 + 161 * fx + 5 * position);
}

int sim_fx_on_write(uint16_t* values, ParamId id, uint16_t value, uint8_t* out) {
    int n = 0;
    if (id >= choice_id(0) && id <= choice_id(3)) {
        const int fx = id - choice_id(0);
        if (value < 1 || value > 16) return 0;
        const ParamId mem = sim_fx_memory_id(fx, value);
        // The remembered position normally equals the choice; a damaged
        // record falls back to the choice itself.
        int pos = values[mem];
        if (pos < 1 || pos > 16) pos = value;
        set(values, out, n, fx_id(fx, kFxType), static_cast<uint16_t>(pos + type_offset(fx)));
        set(values, out, n, fx_id(fx, kParam1), values[mem + 1]);
        set(values, out, n, fx_id(fx, kParam2), values[mem + 2]);
        return n;
    }
    if (id >= fx_id(0, kParam1) && id <= fx_id(3, kParam2) && (id - fx_id(0, kParam1)) % 31 <= 1) {
        const int fx = (id - fx_id(0, kParam1)) / 31;
        const int number = kParam1 + (id - fx_id(0, kParam1)) % 31;
        const int pos = position_of_type(fx, values[fx_id(fx, kFxType)]);
        if (!pos) return 0;
        const ParamId slot = static_cast<ParamId>(sim_fx_memory_id(fx, pos) + (number == kParam1 ? 1 : 2));
        if (values[slot] == value) return 0;
        set(values, out, n, slot, value);
        return n;
    }
    return 0;
}
