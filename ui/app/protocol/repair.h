// A screen that never lies: every local write is followed until the mixer
// acknowledges it, and every value the program asked for until it arrives.
//
// - A write that ran out of tries (or was dropped by a resync) is read back.
//   When the mixer still holds the value it had before the write, the write
//   never arrived and is sent again (a few rounds, only while the link stayed
//   up); when it holds our value, only the acknowledgement was lost; anything
//   else is the mixer's real state and replaces ours on the screen.
// - A read that ran out of tries is asked again while the link is up, so a
//   lossy full read still ends with every value read.
// - A reply to an older read never overwrites a newer local write that is
//   still on its way.
// - A parameter whose write has not been acknowledged for REPAIR_MARK_MS is
//   marked on its control (param_unconfirmed) until it is acknowledged or the
//   mixer's value is known; pages are told through param_notify.
// Values changed by someone else are reported to the undo history.
#pragma once
#include <cstdint>

#include "param/param_types.h"

inline constexpr uint32_t REPAIR_MARK_MS = 250;     // unacknowledged this long: marked
inline constexpr uint32_t REPAIR_PERIOD_MS = 200;   // re-requests of values still owed
inline constexpr int REPAIR_REWRITES = 3;           // resends of a write that never arrived
inline constexpr int REPAIR_READ_ROUNDS = 20;       // re-requests of one value
inline constexpr ParamId REPAIR_CURRENT_SCENE = 4927;

// Everything confirmed; the table's values count as the mixer's.
void repair_reset();
// After the pumps, in every data-center step.
void repair_step();
// A type-3 acknowledgement carried the table's value.
void repair_write_acked(ParamId id);
// A value arrived in a type-6 (remote = false) or type-37 frame, before it is
// stored. False: the table keeps its value (a newer write of ours is on its
// way, or the lost write is sent again).
bool repair_value_arrives(ParamId id, uint16_t value, bool remote);
// Names: a type-47 acknowledgement, and a name that arrived in a type-46
// frame (before it is stored). A name write that ran out of tries is read
// back, and the mixer's name is what the screen shows.
void repair_name_acked(int slot);
void repair_name_arrives(int slot, const char* name, int len);
// A scene call or a factory reset replaced the mix: writes from before are
// not sent again, and the undo history is cleared.
void repair_mix_replaced();
// The write pump put (id, value) on the wire.
void repair_write_sent(ParamId id, uint16_t value);

// Marked on the screen: written, and not acknowledged for REPAIR_MARK_MS.
bool param_unconfirmed(ParamId id);
// Any marked parameter of one strip (block, instance).
bool param_unconfirmed_strip(int block, int instance);
// Nothing unacknowledged and no value owed (meter words aside).
bool repair_settled();
int repair_unconfirmed_count();
int repair_owed_count();

struct RepairStats {
    uint32_t lost_writes;   // writes that ran out of tries without acknowledgement
    uint32_t rewrites;      // lost writes sent again
    uint32_t reverted;      // lost writes replaced by the mixer's value
    uint32_t late_acks;     // read-backs that found our value (the ack was lost)
    uint32_t rerequests;    // values asked for again
    uint32_t kept_newer;    // read replies not stored over a newer local write
    uint32_t lost_names;    // name writes that ran out of tries
};
RepairStats repair_stats();
