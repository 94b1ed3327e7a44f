/*
 * Gives strips, each a block type with an instance, a slot number from 0 to 63, and reads and
 * writes the packed parameter words that describe them. The slot tables are built by strips_init,
 * which slot_block and slot_bank run on first use; the parameter values are not cached here but
 * read with param_get each time. The group setters look up a slot's linked partner through the
 * link bits, so a membership reaches both halves only if the link is set beforehand. The meter
 * readers share one freshness test and turn old words into silence.
 */
#include "param/strips.h"

#include <algorithm>

#include "core/clock.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/undo.h"

namespace {

StripRef g_slots[STRIP_SLOT_COUNT];
uint8_t g_slot_bank[STRIP_SLOT_COUNT];
bool g_built = false;

constexpr uint8_t kNoBank = 0xFF;

// Only the first count strips of a bank are valid; the third bank uses 9 of 14 and leaves the rest
// zero, the empty strip. The block numbers are literals that slot_of compares with the BLOCK_
// constants, so the two must agree. Input 33 and buses 16 and 17 are in no bank, so slot_bank
// gives -1 for them.
constexpr FaderBank kBanks[FADER_BANK_COUNT] = {
    {"CH1-14",
     {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {1, 8}, {1, 9}, {1, 10},
      {1, 11}, {1, 12}, {1, 13}},
     14},
    {"CH15-28",
     {{1, 14}, {1, 15}, {1, 16}, {1, 17}, {1, 18}, {1, 19}, {1, 20}, {1, 21}, {1, 22}, {1, 23},
      {1, 24}, {1, 25}, {1, 26}, {1, 27}},
     14},
    {"CH29-FX", {{1, 28}, {1, 29}, {1, 30}, {1, 31}, {2, 0}, {2, 1}, {2, 2}, {2, 3}, {1, 32}}, 9},
    {"AUX1-14",
     {{3, 0}, {3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}, {3, 6}, {3, 7}, {3, 8}, {3, 9}, {3, 10},
      {3, 11}, {3, 12}, {3, 13}},
     14},
    {"DCA1-8", {{4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}, {4, 6}, {4, 7}}, 8},
};

// Has to run before g_slots or g_slot_bank is read. strips_init itself calls slot_of, which does
// not come back here, so the build cannot recurse.
inline void ensure() {
    if (!g_built) strips_init();
}

// Strip slot of a linked partner, or -1 when the slot is not half of a
// linked input or aux-bus pair.
int linked_partner_slot(int slot) {
    StripRef s;
    if (slot < 0 || slot > 63 || !slot_block(slot, &s)) return -1;
    if (s.block == BLOCK_INPUT) {
        if (!link_of(BLOCK_INPUT, s.instance)) return -1;
        // An input's slot equals its instance, so no offset is added. Flipping the lowest bit
        // swaps the halves of a pair: 4 gives 5 and 5 gives 4.
        return s.instance ^ 1;
    }
    if (s.block == BLOCK_BUS && s.instance <= 13) {
        if (!link_of(BLOCK_BUS, s.instance)) return -1;
        // Bus 3 is slot 41, and its partner is bus 2 at slot 40.
        return (s.instance ^ 1) + 38;
    }
    return -1;
}

// Membership words of one group kind.
struct GroupKind {
    int block;
    int groups;
    int base;   // first member word's parameter number
    int words;  // 16 slots per word
};
constexpr GroupKind kDca{BLOCK_DCA, 8, 239, 4};
constexpr GroupKind kMute{BLOCK_MUTE_GROUP, 6, 245, 4};
constexpr GroupKind kPhantom{BLOCK_PHANTOM_GROUP, 4, 250, 2};

// Finds the word holding a slot's bit: slot 37 lies in word 37 / 16 = 2 of its group, at bit 37 %
// 16 = 5. Phantom groups have two words and so accept slots 0 to 31 only. On false, id is left
// unset and must not be used.
bool member_word(const GroupKind& g, int group, int slot, ParamId* id) {
    if (group < 0 || group >= g.groups || slot < 0 || slot >= 16 * g.words) return false;
    *id = static_cast<ParamId>(param_id_of(g.block, group, g.base) + slot / 16);
    return true;
}

bool member_get(const GroupKind& g, int group, int slot) {
    ParamId id;
    if (!member_word(g, group, slot, &id)) return false;
    return (param_get(id) >> (slot % 16)) & 1u;
}

// Changes one bit by read, modify and write, so the other fifteen slots of the word keep their
// state.
void member_write(const GroupKind& g, int group, int slot, bool on) {
    ParamId id;
    if (!member_word(g, group, slot, &id)) return;
    const uint16_t bit = static_cast<uint16_t>(1u << (slot % 16));
    const uint16_t old = param_get(id);
    param_set(id, static_cast<uint16_t>(on ? (old | bit) : (old & ~bit)));
}

void member_set(const GroupKind& g, int group, int slot, bool on) {
    ParamId id;
    // Tested before the group opens, because opening a gesture closes the undo step in progress; a
    // bad group or slot must not do that.
    if (!member_word(g, group, slot, &id)) return;
    UndoGroup step;  // both halves of a linked pair are one step
    member_write(g, group, slot, on);
    const int partner = linked_partner_slot(slot);
    // The slots of a pair differ only in their lowest bit, so both bits live in the same word. The
    // second write has to read that word again after the first, as member_write does, or it would
    // cancel it.
    if (partner >= 0) member_write(g, group, partner, on);
}

// One bit serves a whole pair: instances 4 and 5 both use bit 2. Sixteen bits reach instance 31,
// so a call for input 32 or 33 does nothing.
void set_link_bit(ParamId word, int instance, bool on) {
    if (instance < 0 || instance / 2 > 15) return;
    const uint16_t bit = static_cast<uint16_t>(1u << (instance / 2));
    const uint16_t old = param_get(word);
    param_set(word, static_cast<uint16_t>(on ? (old | bit) : (old & ~bit)));
}

// Inputs 0 to 33 become 1 to 34 and buses 0 to 17 become 35 to 52. Other blocks have no number and
// give -1.
int selection_number(int block, int instance) {
    if (block == BLOCK_INPUT && instance >= 0 && instance <= 33) return instance + 1;
    if (block == BLOCK_BUS && instance >= 0 && instance <= 17) return instance + 35;
    return -1;
}

// Writes a main-send pair word: the left word from `first`, the right one
// from the word after it (or the reverse for "RIGHT").
using WordEdit = uint16_t (*)(uint16_t old, bool on);

// Keeps the top two bits of the old word, so switching a send on or off leaves its bit-15 flag
// alone.
uint16_t edit_level(uint16_t old, bool on) {
    return static_cast<uint16_t>((old & 0xC000) | (on ? LEVEL_UNITY : 0));
}
uint16_t edit_flag15(uint16_t old, bool on) { return on ? with_flag15(old) : without_flag15(old); }

void main_send_apply(int block, int instance, bool on, WordEdit edit) {
    UndoGroup step;  // the pair of send words is one step
    // Buses 16 and 17 each use one side: the edited word is their own, and the other word of the
    // pair is forced to 0.
    if (block == BLOCK_BUS && instance == 16) {
        param_set(ID_LEFT_MAIN_SEND, edit(param_get(ID_LEFT_MAIN_SEND), on));
        param_set_quiet(ID_LEFT_MAIN_SEND + 1, 0);
        return;
    }
    if (block == BLOCK_BUS && instance == 17) {
        param_set(ID_RIGHT_MAIN_SEND + 1, edit(param_get(ID_RIGHT_MAIN_SEND + 1), on));
        param_set_quiet(ID_RIGHT_MAIN_SEND, 0);
        return;
    }
    const ParamId id = param_id_of(block, instance, PARAM_MAIN_SEND);
    // The word after id may be written too, so the last identifier is refused as well.
    if (id == PARAM_ID_NONE || id >= PARAM_ID_LAST) return;
    // The new value is worked out from the first word alone and then stored in both words of the
    // pair.
    const uint16_t word = edit(param_get(id), on);
    param_set(id, word);
    // A DCA has one send word; the identifier after it is its member bitmap.
    if (block != BLOCK_DCA) param_set(static_cast<ParamId>(id + 1), word);
}

}  // namespace

// Slots 52 and 53 are given to nothing, so they keep block 0 and slot_block refuses them. The bank
// map is reset before it is filled, so a slot that no bank lists stays at kNoBank.
void strips_init() {
    for (auto& s : g_slots) s = StripRef{0, 0};
    for (int i = 0; i <= 33; ++i) g_slots[i] = {BLOCK_INPUT, static_cast<uint8_t>(i)};
    for (int i = 0; i <= 3; ++i) g_slots[34 + i] = {BLOCK_FX, static_cast<uint8_t>(i)};
    for (int i = 0; i <= 13; ++i) g_slots[38 + i] = {BLOCK_BUS, static_cast<uint8_t>(i)};
    g_slots[54] = {BLOCK_BUS, 16};
    g_slots[55] = {BLOCK_BUS, 17};
    for (int i = 0; i <= 7; ++i) g_slots[56 + i] = {BLOCK_DCA, static_cast<uint8_t>(i)};
    for (auto& b : g_slot_bank) b = kNoBank;
    for (int b = 0; b < FADER_BANK_COUNT; ++b)
        for (int k = 0; k < kBanks[b].count; ++k) {
            // FX instance 3 in bank 2, for example, gives slot 34 + 3 = 37, so g_slot_bank[37]
            // becomes 2.
            const int slot = slot_of(kBanks[b].strips[k].block, kBanks[b].strips[k].instance);
            if (slot >= 0 && slot < STRIP_SLOT_COUNT) g_slot_bank[slot] = static_cast<uint8_t>(b);
        }
    g_built = true;
}

// Adds the first slot of the kind to the instance: bus 17 gives 38 + 17 = 55. Only the low byte is
// shifted and the higher bits pass through, so a negative instance or one above 255 gives a number
// outside 0 to 63, which slot_block rejects. The caller must keep the instance within its kind.
int slot_of(int block, int instance) {
    int offset;
    switch (block) {
    case BLOCK_INPUT: offset = 0; break;
    case BLOCK_FX: offset = 34; break;
    case BLOCK_BUS: offset = 38; break;
    case BLOCK_DCA: offset = 56; break;
    default: return 0;
    }
    return (instance & ~0xFF) | ((instance + offset) & 0xFF);
}

bool slot_block(int slot, StripRef* out) {
    ensure();
    if (slot < 0 || slot >= STRIP_SLOT_COUNT || g_slots[slot].block == BLOCK_NONE) return false;
    if (out) *out = g_slots[slot];
    return true;
}

int slot_bank(int slot) {
    ensure();
    if (slot < 0 || slot >= STRIP_SLOT_COUNT || g_slot_bank[slot] == kNoBank) return -1;
    return g_slot_bank[slot];
}

int bank_count() { return FADER_BANK_COUNT; }
int bank_max_size() { return FADER_BANK_MAX; }

const FaderBank* bank_get(int bank) {
    if (bank < 0 || bank >= FADER_BANK_COUNT) return nullptr;
    return &kBanks[bank];
}

const char* bank_title(int bank) {
    const FaderBank* b = bank_get(bank);
    return b ? b->title : "";
}

// On false, out is left untouched; it may be null when only the test is wanted.
bool bank_entry(int bank, int position, StripRef* out) {
    const FaderBank* b = bank_get(bank);
    if (!b || position < 0 || position >= b->count) return false;
    if (out) *out = b->strips[position];
    return true;
}

bool link_of(int block, int instance) {
    // This bound also keeps the shift inside the 16-bit link word.
    if (instance < 0 || instance / 2 > 15) return false;
    if (block == BLOCK_INPUT) return (param_get(ID_INPUT_LINKS) >> (instance / 2)) & 1u;
    if (block == BLOCK_BUS) return (param_get(ID_BUS_LINKS) >> (instance / 2)) & 1u;
    return false;
}

void set_link_input(int instance, bool on) { set_link_bit(ID_INPUT_LINKS, instance, on); }
void set_link_bus(int instance, bool on) { set_link_bit(ID_BUS_LINKS, instance, on); }

bool dca_member(int dca, int slot) { return member_get(kDca, dca, slot); }
bool mute_member(int group, int slot) { return member_get(kMute, group, slot); }
bool phantom_member(int group, int slot) { return member_get(kPhantom, group, slot); }
void set_dca_member(int dca, int slot, bool on) { member_set(kDca, dca, slot, on); }
void set_mute_member(int group, int slot, bool on) { member_set(kMute, group, slot, on); }
void set_phantom_member(int group, int slot, bool on) { member_set(kPhantom, group, slot, on); }

// The channel only admits the call: 32 and 33 share the same sixteen fields. A word holds eight of
// them, so field 11 is bits 6 and 7 of the second word.
int two_bit_field(int channel, int field) {
    if ((channel != 32 && channel != 33) || field < 0 || field > 15) return 0;
    return (param_get(static_cast<ParamId>(ID_TWO_BIT_FIELDS + field / 8)) >> (2 * (field % 8))) & 3;
}

void set_two_bit_field(int channel, int field, int value) {
    if ((channel != 32 && channel != 33) || field < 0 || field > 15) return;
    const ParamId id = static_cast<ParamId>(ID_TWO_BIT_FIELDS + field / 8);
    const int shift = 2 * (field % 8);
    const uint16_t old = param_get(id);
    // The value is cut to two bits, so 5 is stored as 1 and cannot spill into the next field.
    param_set(id, static_cast<uint16_t>((old & ~(3u << shift)) | ((value & 3u) << shift)));
}

// Selecting a strip without a number leaves the selection as it was. Both words are written so
// that they agree; is_selected looks at the first only.
void select_channel(int block, int instance) {
    const int n = selection_number(block, instance);
    if (n < 0) return;
    param_set(ID_SELECTED, static_cast<uint16_t>(n));
    param_set(ID_SELECTED_COPY, static_cast<uint16_t>(n));
}

bool is_selected(int block, int instance) {
    const int n = selection_number(block, instance);
    return n >= 0 && param_get(ID_SELECTED) == n;
}

void set_main_send_on(int block, int instance, bool on) {
    if (block < BLOCK_INPUT || block > BLOCK_DCA) return;
    main_send_apply(block, instance, on, edit_level);
}

void set_main_send_flag(int block, int instance, bool on) {
    if (block < BLOCK_INPUT || block > BLOCK_BUS) return;
    // Input 33 is handled through the words of input 32, so both halves of that pair switch the
    // same flag.
    if (block == BLOCK_INPUT && instance == 33) instance = 32;
    main_send_apply(block, instance, on, edit_flag15);
}

// A report exactly METER_STALE_MS old still counts as live.
bool meters_live() {
    const ParamTable& t = param_table();
    return t.meters_heard && clock_ms() - t.meters_heard_ms <= METER_STALE_MS;
}

int meter_next(int current, int level) {
    constexpr int kStaleFall = 30;  // 120 to 0 in four ticks
    if (!meters_live()) return std::max(0, current - kStaleFall);
    // A meter at 80 with level -10 (three segments, so 30) shows 70 next, while one at 40 with
    // level 0 (seven segments) jumps straight to 70.
    return std::max(current - 10, 10 * meter_segments(level));
}

int meter_level_input(int instance) {
    if (instance < 0 || instance > 33 || !meters_live()) return -128;
    const uint16_t w = param_get(static_cast<ParamId>(ID_METER_INPUTS + instance / 2));
    // Even instances use the low byte and odd ones the high byte. The cast brings back the sign:
    // byte 0xF6 reads as -10.
    return static_cast<int8_t>(instance % 2 ? (w >> 8) : (w & 0xFF));
}

int meter_level_bus_raw(int instance) {
    if (instance < 0 || instance > 17 || !meters_live()) return -128;
    const uint16_t w = param_get(static_cast<ParamId>(ID_METER_BUSES + instance / 2));
    return static_cast<int8_t>(instance % 2 ? (w >> 8) : (w & 0xFF));
}

int meter_level_bus(int instance) {
    if (instance < 0 || instance > 17) return -128;
    return meter_bus_post_fader(meter_level_bus_raw(instance),
                                param_get(param_id_of(BLOCK_BUS, instance, PARAM_FADER)));
}

int meter_level_fx(int instance) {
    if (instance < 0 || instance > 3 || !meters_live()) return -128;
    return static_cast<int8_t>(param_get(static_cast<ParamId>(ID_METER_FX + instance)) & 0xFF);
}

int meter_bus_post_fader(int level, uint16_t fader_word) {
    // Ten fader units move the level by one. At 1200 the level passes unchanged; at 1000 a level
    // of -10 becomes -30.
    int v = level + (static_cast<int>(fader_word & LEVEL_MASK) - 1200) / 10;
    if (v < -120) v = -120;
    if (v > 100) v = 100;
    return v;
}

// The bounds are inclusive, so -8 lights three segments and -7 four. The steps are narrowest
// around 0.
int meter_segments(int level) {
    if (level <= -31) return 0;
    if (level <= -21) return 1;
    if (level <= -11) return 2;
    if (level <= -8) return 3;
    if (level <= -5) return 4;
    if (level <= -3) return 5;
    if (level <= -1) return 6;
    if (level <= 1) return 7;
    if (level <= 3) return 8;
    if (level <= 6) return 9;
    if (level <= 9) return 10;
    if (level <= 13) return 11;
    return 12;
}

int analyser_percent(uint8_t b) {
    if (b <= 8) return 0;
    // Fixed-point form of (100 * b - 900) / 71, as 14769 / 2^20 is just over 1 / 71. It maps 9 to
    // 0, 44 to 49 and 80 to 100; larger bytes are capped.
    const int v = ((100 * b - 900) * 14769) >> 20;
    return v > 100 ? 100 : v;
}
