/*
 * Turns DCA edits into writes to the parameter table, the name slots and the strip memberships. No
 * edit is remembered here: queries read the model each time, and writes for a DCA number out of
 * range are dropped.
 */
#include "param/dca_edit.h"

#include <cstdio>

#include "core/i18n.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/strips.h"

namespace {

constexpr int kFirstDcaSlot = 56;
constexpr int kDigi = 32;

bool valid(int dca) { return dca >= 0 && dca < DCA_COUNT; }

}  // namespace

int dca_name_slot(int dca) { return dca >= 0 && dca < DCA_NAMED ? kFirstDcaSlot + dca : -1; }

// The fallback text lives in one static buffer that the next fallback overwrites, so use or copy
// it before asking for another name.
const char* dca_name(int dca) {
    static char buf[NAME_BYTES];
    const int slot = dca_name_slot(dca);
    if (slot >= 0) {
        const char* n = name_get(slot);
        if (n && n[0]) return n;
    }
    snprintf(buf, sizeof buf, "DCA%d", dca + 1);
    return buf;
}

DcaRename dca_rename(int dca, const char* text) {
    const int slot = dca_name_slot(dca);
    if (slot < 0) return DCA_RENAME_NO_SLOT;
    // Null or empty text stores the default name: DCA index 2 gets "DCA3" in slot 58.
    if (text && text[0]) {
        name_set(slot, text);
    } else {
        char def[NAME_BYTES];
        snprintf(def, sizeof def, "DCA%d", dca + 1);
        name_set(slot, def);
    }
    return DCA_RENAMED;
}

const char* dca_rename_refused_text() { return tr("The mixer keeps names for DCA1-4 only"); }

bool dca_has(int dca, int block, int instance) { return dca_member(dca, slot_of(block, instance)); }

void dca_assign(int dca, int block, int instance, bool on) {
    if (!valid(dca)) return;
    set_dca_member(dca, slot_of(block, instance), on);
    // Only instance 32 brings its partner along; a call with 33 changes that half alone.
    if (block == BLOCK_INPUT && instance == kDigi) set_dca_member(dca, slot_of(BLOCK_INPUT, kDigi + 1), on);
}

void dca_clear(int dca) {
    if (!valid(dca)) return;
    for (int n = 239; n <= 242; ++n) param_set(param_id_of(BLOCK_DCA, dca, n), 0);
}

// Any non-zero word counts as on, while dca_toggle_on writes just 0 or 1.
bool dca_on(int dca) { return valid(dca) && param_get(param_id_of(BLOCK_DCA, dca, 235)) != 0; }

bool dca_toggle_on(int dca) {
    if (!valid(dca)) return false;
    const bool on = !dca_on(dca);
    param_set(param_id_of(BLOCK_DCA, dca, 235), on ? 1 : 0);
    return on;
}

void dca_fader_write(int dca, double db) {
    if (!valid(dca)) return;
    param_set(param_id_of(BLOCK_DCA, dca, 236), static_cast<uint16_t>(display_to_raw(15, db)));
}
