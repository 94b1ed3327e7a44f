// The media player is driven by one client at a time: parameters 5083..5086
// hold the identity of the client that claimed it (bit 15 of 5083: claimed),
// 5087..5090 the identity the mixer gives this client, 5091 the claim.
#pragma once

#include "param/param_types.h"

inline constexpr ParamId MEDIA_OWNER_ID = 5083;  // ..5086
inline constexpr ParamId MEDIA_SELF_ID = 5087;   // ..5090
inline constexpr ParamId MEDIA_CLAIM_ID = 5091;

// Free, or held by this client.
bool media_player_available();
void media_player_claim();    // 5091 = 1 (quiet)
void media_player_release();  // 5091 = 0 (quiet)
