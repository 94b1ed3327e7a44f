// Choosing an FX return's effect type. The choice (FX parameter 234) goes out
// as a one-shot write and the screen loads the type's remembered settings at
// once; a read of 229..233 shortly afterwards brings the screen back to what
// the mixer holds when the write or its answer was lost.
#pragma once
#include <cstdint>

inline constexpr uint32_t FX_TYPE_VERIFY_MS = 300;

// Type button a (1..16) of FX return fx (0..3): sends 234 = a, stores
// 229..231 from the return's memory without sending them (each notified)
// and arms the verifying read.
void fx_type_choose(int fx, int position);
// True while fx_type_choose stores the loaded values (pages then do not
// request 230..233 for the type change they see).
bool fx_type_loading();
// Data center turn: requests 229..233 of every return whose verify time came.
void fx_type_step();
void fx_type_reset();
