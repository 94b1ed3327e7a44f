/*
 * Gives parameter ids their keys, labels, groups and sections, and finds an id again from text.
 * resolve is the centre: it splits an id into block, instance and number, lets the role function
 * of that block choose section and suffixes, and works out the display group. param_key and
 * param_label then put the group's name in front of the suffix. param_lookup goes the other way
 * with an index filled by calling param_key for the ids, so a changed suffix changes what the
 * look-up accepts. Results live in static buffers that later calls overwrite.
 */
#include "display/param_names.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "param/id_names.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/strips.h"
#include "display/value_format.h"

namespace {

// Key, label and group name have separate buffers, so one of each can be held at once. Two
// functions touch a second buffer, though: param_label rewrites g_group, and the look-up that
// builds the index rewrites g_key.
char g_key[48];
char g_label[64];
char g_group[24];

// Role of one parameter number inside its block: section, key and label
// suffixes (the label follows the channel name).
struct Role {
    int section;
    char key[24];
    char label[40];
};

// Copies both texts into the Role, so callers may build them in local arrays. Text too long for a
// field is truncated by snprintf.
void role_set(Role* r, int section, const char* key, const char* label) {
    r->section = section;
    snprintf(r->key, sizeof r->key, "%s", key);
    snprintf(r->label, sizeof r->label, "%s", label);
}

// The four numbers of an equaliser band: switch or type, frequency, gain, Q.
void eq_band_role(Role* r, int band, int which) {
    // band counts from 0 and is printed from 1; which must be 0..3, as it indexes both tables
    // unchecked.
    static const char* const kKeys[4] = {"type", "freq", "gain", "q"};
    static const char* const kLabels[4] = {"type", "frequency", "gain", "Q"};
    char key[24], label[40];
    snprintf(key, sizeof key, "eq%d.%s", band + 1, kKeys[which]);
    snprintf(label, sizeof label, "EQ band %d %s", band + 1, kLabels[which]);
    role_set(r, SECTION_EQ, key, label);
}

// High-pass type/frequency, low-pass type/frequency from the first number.
bool pass_filter_role(Role* r, int p, int first) {
    static const char* const kKeys[4] = {"hpf.type", "hpf.freq", "lpf.type", "lpf.freq"};
    static const char* const kLabels[4] = {"EQ high-pass type", "EQ high-pass frequency",
                                           "EQ low-pass type", "EQ low-pass frequency"};
    // False leaves r untouched, which lets callers try this range and go on to the next one.
    if (p < first || p > first + 3) return false;
    role_set(r, SECTION_EQ, kKeys[p - first], kLabels[p - first]);
    return true;
}

// Shared by the LEFT, RIGHT, AUX and FX sends so that their keys all start with "send." and fall
// in the same section.
void send_role(Role* r, const char* target_key, const char* target_label) {
    char key[24], label[40];
    snprintf(key, sizeof key, "send.%s", target_key);
    snprintf(label, sizeof label, "send to %s", target_label);
    role_set(r, SECTION_SENDS, key, label);
}

void aux_send_role(Role* r, int bus) {
    char key[16], label[16];
    snprintf(key, sizeof key, "aux%d", bus + 1);
    snprintf(label, sizeof label, "AUX%d", bus + 1);
    send_role(r, key, label);
}

// Fallback for numbers without a known role. The number is part of the key, which keeps such keys
// distinct within a block.
void other_role(Role* r, int p) {
    char key[16], label[24];
    snprintf(key, sizeof key, "p%d", p);
    snprintf(label, sizeof label, "parameter %d", p);
    role_set(r, SECTION_OTHER, key, label);
}

bool compressor_role(Role* r, int p, int first) {
    static const char* const kKeys[6] = {"comp.on", "comp.ratio", "comp.attack",
                                         "comp.release", "comp.threshold", "comp.gain"};
    static const char* const kLabels[6] = {"Compressor on", "Compressor ratio", "Compressor attack",
                                           "Compressor release", "Compressor threshold",
                                           "Compressor make-up gain"};
    // Inputs start at 39: 39..43 give k = 0..4, 44 is refused below, and 45 gives k = 6, which
    // becomes 5, the make-up gain. Buses start at 78 without a gap, so 83 gives k = 5 directly.
    int k = p - first;
    if (k == 6) k = 5;  // inputs skip number 44 before the make-up gain
    if (p < first || k > 5 || (first == 39 && p == 44)) return false;
    // For buses 84 would also reach k = 6 and be folded onto the gain, but that number is the left
    // main send.
    if (first == 78 && p == 84) return false;
    role_set(r, SECTION_COMPRESSOR, kKeys[k], kLabels[k]);
    return true;
}

// Single numbers are settled by the switch and runs of numbers by the range tests after it. What
// matches neither, such as 4, 37 or 44, ends in other_role.
void input_role(Role* r, int p) {
    switch (p) {
    case 0: return role_set(r, SECTION_INPUT, "hiz", "HI-Z");
    case 1: return role_set(r, SECTION_INPUT, "phantom", "48V");
    case 2: return role_set(r, SECTION_GATE, "gate.on", "Gate on");
    case 3: return role_set(r, SECTION_GATE, "gate.threshold", "Gate threshold");
    case 5: return role_set(r, SECTION_GATE, "gate.attack", "Gate attack");
    case 6: return role_set(r, SECTION_GATE, "gate.decay", "Gate decay");
    case 7: return role_set(r, SECTION_GATE, "gate.hold", "Gate hold");
    case 8: return role_set(r, SECTION_INPUT, "gain", "gain");
    case 9: return role_set(r, SECTION_INPUT, "phase", "phase");
    case 10: return role_set(r, SECTION_FADER, "on", "on");
    case 11: return role_set(r, SECTION_FADER, "pan", "pan");
    case 12: return role_set(r, SECTION_FADER, "fader", "fader");
    case 29: return send_role(r, "left", "LEFT");
    case 30: return send_role(r, "right", "RIGHT");
    case 31: return role_set(r, SECTION_FADER, "main.l", "main send L");
    case 32: return role_set(r, SECTION_FADER, "main.r", "main send R");
    case 38: return role_set(r, SECTION_INPUT, "delay", "delay");
    case 46: return role_set(r, SECTION_EQ, "eq.on", "EQ on");
    default: break;
    }
    // 13..28 become aux1..aux16.
    if (p >= 13 && p <= 28) return aux_send_role(r, p - 13);
    if (p >= 33 && p <= 36) {
        char key[8], label[8];
        snprintf(key, sizeof key, "fx%d", p - 32);
        snprintf(label, sizeof label, "FX%d", p - 32);
        return send_role(r, key, label);
    }
    if (compressor_role(r, p, 39) || pass_filter_role(r, p, 48)) return;
    // Four bands of four numbers. Number 57 gives 5 / 4 = 1 and 5 % 4 = 1, so the key is eq2.freq.
    if (p >= 52 && p <= 67) return eq_band_role(r, (p - 52) / 4, (p - 52) % 4);
    other_role(r, p);
}

void bus_role(Role* r, int p) {
    switch (p) {
    case 72: return role_set(r, SECTION_FADER, "fader", "fader");
    case 73: return role_set(r, SECTION_INPUT, "phase", "phase");
    case 74: return role_set(r, SECTION_FADER, "on", "on");
    case 77: return role_set(r, SECTION_INPUT, "delay", "delay");
    case 84: return role_set(r, SECTION_FADER, "main.l", "main send L");
    case 85: return role_set(r, SECTION_FADER, "main.r", "main send R");
    case 87: return role_set(r, SECTION_EQ, "eq.on", "EQ on");
    default: break;
    }
    if (compressor_role(r, p, 78) || pass_filter_role(r, p, 89)) return;
    // Seven bands here: number 95 gives band 0 and which 2, so eq1.gain, and 120 is eq7.q.
    if (p >= 93 && p <= 120) return eq_band_role(r, (p - 93) / 4, (p - 93) % 4);
    other_role(r, p);
}

void fx_role(Role* r, int p) {
    switch (p) {
    case 181: return role_set(r, SECTION_FADER, "fader", "fader");
    case 182: return role_set(r, SECTION_FADER, "on", "on");
    case 199: return send_role(r, "left", "LEFT");
    case 200: return send_role(r, "right", "RIGHT");
    case 201: return role_set(r, SECTION_FADER, "main.l", "main send L");
    case 202: return role_set(r, SECTION_FADER, "main.r", "main send R");
    case 203: return role_set(r, SECTION_EQ, "eq.on", "EQ on");
    case 229: return role_set(r, SECTION_EFFECT, "type", "FX type");
    case 230: return role_set(r, SECTION_EFFECT, "param1", "FX parameter 1");
    case 231: return role_set(r, SECTION_EFFECT, "param2", "FX parameter 2");
    default: break;
    }
    if (p >= 183 && p <= 198) return aux_send_role(r, p - 183);
    if (pass_filter_role(r, p, 205)) return;
    // Five bands: the last number, 228, gives 19 / 4 = 4 and 19 % 4 = 3, so eq5.q.
    if (p >= 209 && p <= 228) return eq_band_role(r, (p - 209) / 4, (p - 209) % 4);
    other_role(r, p);
}

void dca_role(Role* r, int p) {
    if (p == 235) return role_set(r, SECTION_FADER, "on", "on");
    if (p == 236) return role_set(r, SECTION_FADER, "fader", "fader");
    if (p >= 239 && p <= 242) {
        char key[16], label[24];
        // Counts from 1: number 239 is members1 and 242 is members4.
        snprintf(key, sizeof key, "members%d", p - 238);
        snprintf(label, sizeof label, "members %d", p - 238);
        return role_set(r, SECTION_GROUPS, key, label);
    }
    other_role(r, p);
}

// Serves mute and phantom groups, which differ in their numbers alone. A number other than on is
// taken as a member word counted from first_members, so with 244 and 245 the number 246 becomes
// members2.
void group_role(Role* r, int p, int on, int first_members) {
    if (p == on) return role_set(r, SECTION_GROUPS, "on", "on");
    char key[16], label[24];
    snprintf(key, sizeof key, "members%d", p - first_members + 1);
    snprintf(label, sizeof label, "members %d", p - first_members + 1);
    role_set(r, SECTION_GROUPS, key, label);
}

// Global words that have a known role; the others are "global.N".
struct GlobalName {
    ParamId id;
    const char* key;
    const char* label;
    int section;
};

// global_role searches this table before its other rules, so an entry here overrides the recorder,
// meter and plain names. Keys must differ from one another, because these words get no group
// prefix.
constexpr GlobalName kGlobals[] = {
    {57, "selected", "selected channel", SECTION_OTHER},
    {2511, "gen.on", "signal generator on", SECTION_OTHER},
    {2513, "gen.freq", "signal generator frequency", SECTION_OTHER},
    {2514, "gen.level", "signal generator level", SECTION_OTHER},
    {2850, "selected2", "selected channel (copy)", SECTION_OTHER},
    {4927, "scene", "current scene", SECTION_OTHER},
    {5056, "input_links", "input stereo links", SECTION_GROUPS},
    {5057, "bus_links", "bus stereo links", SECTION_GROUPS},
    {5075, "rta", "spectrum on", SECTION_OTHER},
    {5076, "rta_colour", "spectrum colour", SECTION_OTHER},
    {5077, "lamp", "lamp on", SECTION_OTHER},
    {5078, "lamp_level", "lamp level", SECTION_OTHER},
    {5081, "main_trim", "main trim", SECTION_OTHER},
    {5082, "trim2", "trim of 4819", SECTION_OTHER},
    {5092, "lock", "lock state", SECTION_OTHER},
};

// Recorder routing words 2533..2692: five rows of 32 tracks.
bool recorder_role(int id, Role* r) {
    static const char* const kKeys[5] = {"source", "dest", "level", "play_level", "play_source"};
    static const char* const kLabels[5] = {"record source", "playback destination", "record level",
                                           "playback level", "playback source"};
    if (id < 2533 || id > 2692) return false;
    // Rows are consecutive blocks of 32 words. Id 2600 has offset 67: row 67 / 32 = 2 and track 67
    // % 32 + 1 = 4, so the key is track4.level.
    int row = (id - 2533) / 32, track = (id - 2533) % 32 + 1;
    char key[24], label[40];
    snprintf(key, sizeof key, "track%d.%s", track, kKeys[row]);
    snprintf(label, sizeof label, "track %d %s", track, kLabels[row]);
    role_set(r, SECTION_OTHER, key, label);
    return true;
}

void global_role(int id, Role* r) {
    for (const GlobalName& g : kGlobals) {
        if (g.id == id) return role_set(r, g.section, g.key, g.label);
    }
    if (recorder_role(id, r)) return;
    char key[24], label[24];
    // Words without a name carry their full id in the key, so they cannot collide; meter words get
    // a prefix of their own.
    bool meter = param_is_meter_word(static_cast<ParamId>(id));
    snprintf(key, sizeof key, meter ? "meter.%d" : "global.%d", id);
    snprintf(label, sizeof label, meter ? "meter %d" : "word %d", id);
    role_set(r, SECTION_OTHER, key, label);
}

// FX returns' number 234 lives in global rows 5064..5067.
bool fx_234_instance(int id, int* instance) {
    if (id < 5064 || id > 5067) return false;
    *instance = id - 5064;
    return true;
}

// What resolve finds out about an id, before any group name is put in front.
struct Resolved {
    int group;  // ParamPlace group
    Role role;
};

// The group starts as global, which the default branch keeps; the other branches set their own.
Resolved resolve(ParamId id) {
    Resolved out{PLACE_GROUP_GLOBAL, {}};
    int b = param_block(id), inst = param_instance(id), p = param_number(id), fx = 0;
    // Comes before the block switch so that these ids join the group of their FX return: 5065
    // belongs to instance 1 and is shown with that return's other effect parameters.
    if (fx_234_instance(id, &fx)) {
        out.group = slot_of(BLOCK_FX, fx);
        role_set(&out.role, SECTION_EFFECT, "p234", "FX parameter 234");
        return out;
    }
    switch (b) {
    case BLOCK_INPUT: input_role(&out.role, p); break;
    case BLOCK_BUS: bus_role(&out.role, p); break;
    case BLOCK_FX: fx_role(&out.role, p); break;
    case BLOCK_DCA: dca_role(&out.role, p); break;
    // Mute and phantom groups have no strip slot. They set their group and return here, so that
    // the slot_of line after the switch does not replace it.
    case BLOCK_MUTE_GROUP:
        group_role(&out.role, p, 244, 245);
        out.group = PLACE_GROUP_MUTE + inst;
        return out;
    case BLOCK_PHANTOM_GROUP:
        group_role(&out.role, p, 249, 250);
        out.group = PLACE_GROUP_PHANTOM + inst;
        return out;
    default: global_role(id, &out.role); return out;
    }
    // group_strip undoes this mapping when the name is needed. Both must agree on the slot order,
    // or keys and labels would name the wrong channel.
    out.group = slot_of(b, inst);
    return out;
}

// Block and instance of a strip slot (0..33 inputs, 34..37 FX returns,
// 38..55 buses, 56..63 DCAs); false for the other groups.
bool group_strip(int group, int* block, int* instance) {
    // Each branch subtracts the first slot of its block: group 35 is FX instance 1 and group 40 is
    // bus instance 2.
    if (group < 0 || group >= 64) return false;
    if (group < 34) *block = BLOCK_INPUT, *instance = group;
    else if (group < 38) *block = BLOCK_FX, *instance = group - 34;
    else if (group < 56) *block = BLOCK_BUS, *instance = group - 38;
    else *block = BLOCK_DCA, *instance = group - 56;
    return true;
}

// Key prefix of a group: "ch3", "digi", "fx1", "aux2", "left", "dca1", "mgroup1".
void group_key(int group, char* out, size_t n) {
    int b = 0, i = 0;
    if (group_strip(group, &b, &i)) {
        // Works on a copy, since the name is changed to lower case in place.
        std::string name = default_name(b, i);
        // The cast keeps the argument in the range tolower accepts; a negative char would be
        // undefined behaviour.
        for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        snprintf(out, n, "%s", name.c_str());
    } else if (group < PLACE_GROUP_PHANTOM) {
        // The upper bounds are tested in ascending order, so this branch covers the mute groups:
        // 64 gives mgroup1 and 69 gives mgroup6.
        snprintf(out, n, "mgroup%d", group - PLACE_GROUP_MUTE + 1);
    } else if (group < PLACE_GROUP_GLOBAL) {
        snprintf(out, n, "pgroup%d", group - PLACE_GROUP_PHANTOM + 1);
    } else {
        // An empty prefix tells param_key to leave out the dot as well.
        out[0] = 0;
    }
}

std::string lower(const char* s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return out;
}

const std::unordered_map<std::string, int>& key_index() {
    static std::unordered_map<std::string, int> index;
    // Filled on first use and kept for later calls. emplace copies the text out of the module
    // buffer before the next param_key call overwrites it, and it keeps the first entry, so the
    // lowest id would win if two keys were equal.
    if (index.empty()) {
        for (int id = 0; id < PARAM_COUNT; ++id) index.emplace(param_key(static_cast<ParamId>(id)), id);
    }
    return index;
}

}  // namespace

// Runs the same resolve as the key and label, so a parameter is listed under the group its name
// shows; the texts are dropped.
ParamPlace param_place(ParamId id) {
    Resolved r = resolve(id);
    return ParamPlace{r.group, r.role.section};
}

const char* place_group_name(int group) {
    int b = 0, i = 0;
    if (group_strip(group, &b, &i)) {
        snprintf(g_group, sizeof g_group, "%s", default_name(b, i));
    } else if (group >= PLACE_GROUP_MUTE && group < PLACE_GROUP_PHANTOM) {
        snprintf(g_group, sizeof g_group, "Mute group %d", group - PLACE_GROUP_MUTE + 1);
    } else if (group >= PLACE_GROUP_PHANTOM && group < PLACE_GROUP_GLOBAL) {
        snprintf(g_group, sizeof g_group, "Phantom group %d", group - PLACE_GROUP_PHANTOM + 1);
    } else {
        // Also the answer for a negative group or one past the last, so the result is never null.
        snprintf(g_group, sizeof g_group, "Global");
    }
    return g_group;
}

const char* section_name(int section) {
    // The order must follow ParamSection, since the section is used as the index. A new section
    // needs its name at the same position; a missing one at the end would leave a null pointer.
    static const char* const kNames[SECTION_COUNT] = {"Input", "Gate", "Compressor", "EQ", "Fader",
                                                      "Sends", "Effect", "Groups", "Other"};
    return section >= 0 && section < SECTION_COUNT ? kNames[section] : "";
}

const char* param_key(ParamId id) {
    if (id > PARAM_ID_LAST) return "";
    Resolved r = resolve(id);
    char prefix[32];
    group_key(r.group, prefix, sizeof prefix);
    // With the group name "CH3", input number 57 becomes ch3.eq2.freq. A global word has an empty
    // prefix and keeps its bare key, such as "scene".
    if (prefix[0]) snprintf(g_key, sizeof g_key, "%s.%s", prefix, r.role.key);
    else snprintf(g_key, sizeof g_key, "%s", r.role.key);
    return g_key;
}

const char* param_label(ParamId id) {
    if (id > PARAM_ID_LAST) return "";
    Resolved r = resolve(id);
    // The name stays in g_group while the label is put together in g_label, so source and target
    // do not overlap. Unlike keys, labels of global words do get a prefix: "Global current scene".
    const char* group = place_group_name(r.group);
    snprintf(g_label, sizeof g_label, "%s %s", group, r.role.label);
    return g_label;
}

// Tries a number first, then a key, then a loaded name, and returns the first match.
int param_lookup(const char* text) {
    if (!text || !text[0]) return -1;
    char* end = nullptr;
    if (isdigit(static_cast<unsigned char>(text[0]))) {
        // Base 0 lets strtol pick the base from the prefix: 0x10 is 16, and a leading zero means
        // octal, so 010 is 8.
        long v = strtol(text, &end, 0);
        // A text that is a number to its end is decided here; out of range it gives -1 without a
        // search by name. With anything left over, as in "12ab", the search goes on below.
        if (end && *end == 0) return v >= 0 && v <= PARAM_ID_LAST ? static_cast<int>(v) : -1;
    }
    // Lower-casing the text is enough to ignore case, because the group prefixes and the role keys
    // are lower case too.
    auto it = key_index().find(lower(text));
    if (it != key_index().end()) return it->second;
    // Loaded names are compared as typed, with letter case counting. The second bound keeps the
    // result a valid id when more names than parameters were loaded.
    for (int id = 0; id < id_names_count() && id < PARAM_COUNT; ++id) {
        if (strcmp(param_name(static_cast<uint32_t>(id)), text) == 0) return id;
    }
    return -1;
}
