/*
 * Decides whether this client may drive the media player by comparing the recorded owner with its
 * own identity, and sets or clears the claim.
 */
#include "media/player_claim.h"

#include "param/param_table.h"

bool media_player_available() {
    uint16_t owner0 = param_get(MEDIA_OWNER_ID);
    if (!(owner0 & 0x8000) || param_get(MEDIA_CLAIM_ID) == 0) return true;
    // Bit 15 is the claim flag rather than identity, so both sides mask it.
    if ((owner0 & 0x7FFF) != (param_get(MEDIA_SELF_ID) & 0x7FFF)) return false;
    for (int i = 1; i < 4; ++i) {
        if (param_get(static_cast<ParamId>(MEDIA_OWNER_ID + i)) != param_get(static_cast<ParamId>(MEDIA_SELF_ID + i)))
            return false;
    }
    return true;
}

void media_player_claim() { param_set_quiet(MEDIA_CLAIM_ID, 1); }
void media_player_release() { param_set_quiet(MEDIA_CLAIM_ID, 0); }
