/*
 * Switches an FX return to another effect type in two stages. fx_type_choose sends the choice,
 * stores that type's remembered values locally and arms a timer for the return; fx_type_step,
 * which has to be called regularly, sends the confirming read once the timer is due. The two share
 * g_verify, with one entry per return.
 */
#include "protocol/fx_type.h"

#include "core/clock.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "protocol/pumps.h"

namespace {

constexpr int kReturns = 4;

struct Verify {
    bool armed = false;
    uint32_t due = 0;
};

Verify g_verify[kReturns];
bool g_loading = false;

// A return's block spans 161 ids and a position's record 5: return 1, position 2 gives 5092 + 161
// + 10 = 5263.
ParamId memory_id(int fx, int position) { return static_cast<ParamId>(5092 + 161 * fx + 5 * position); }

}  // namespace

void fx_type_choose(int fx, int position) {
    if (fx < 0 || fx >= kReturns || position < 1 || position > 16) return;
    const ParamId choice = param_id_of(BLOCK_FX, fx, 234);
    send_direct_write(choice, static_cast<uint16_t>(position));
    param_notify(choice);

    const ParamId mem = memory_id(fx, position);
    // Returns 1 and 3 hold their types 16 higher in parameter 229, so a remembered 5 is stored as
    // 21. The range check below works on the unshifted value.
    const int offset = (fx == 1 || fx == 3) ? 16 : 0;
    // A damaged record's position falls back to the choice, as on the mixer.
    int remembered = param_get(mem);
    if (remembered < 1 || remembered > 16) remembered = position;
    const uint16_t loaded[3] = {static_cast<uint16_t>(remembered + offset), param_get(mem + 1),
                                param_get(mem + 2)};
    g_loading = true;
    for (int k = 0; k < 3; ++k) {
        const ParamId id = param_id_of(BLOCK_FX, fx, 229 + k);
        param_store_change(id, loaded[k]);
    }
    g_loading = false;

    g_verify[fx].armed = true;
    g_verify[fx].due = clock_ms() + FX_TYPE_VERIFY_MS;
}

bool fx_type_loading() { return g_loading; }

void fx_type_step() {
    const uint32_t now = clock_ms();
    for (int fx = 0; fx < kReturns; ++fx) {
        Verify& v = g_verify[fx];
        // The signed difference stays correct when the millisecond counter wraps.
        if (!v.armed || static_cast<int32_t>(now - v.due) < 0) continue;
        v.armed = false;
        param_request_range(param_id_of(BLOCK_FX, fx, 229), param_id_of(BLOCK_FX, fx, 233));
    }
}

void fx_type_reset() {
    for (Verify& v : g_verify) v = Verify{};
    g_loading = false;
}
