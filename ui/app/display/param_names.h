// Names of parameters for people and scripts: a stable key per ParamId
// ("ch3.eq2.gain"), a readable label ("CH3 EQ band 2 gain") and the channel
// and section a parameter belongs to. Built from the descriptors, so they
// exist without the firmware's id_32ch.h; when that header was loaded, its
// "ID_" names are accepted by the look-up as well.
#pragma once
#include <cstdint>

#include "param/param_types.h"

enum ParamSection {
    SECTION_INPUT = 0,
    SECTION_GATE,
    SECTION_COMPRESSOR,
    SECTION_EQ,
    SECTION_FADER,
    SECTION_SENDS,
    SECTION_EFFECT,
    SECTION_GROUPS,
    SECTION_OTHER,
    SECTION_COUNT,
};

// Where a parameter is shown: a channel group (strip slot 0..63 for strips,
// 64.. for mute groups, phantom groups and the global words, in that order)
// and a section inside it.
struct ParamPlace {
    int group;
    int section;  // ParamSection
};

inline constexpr int PLACE_GROUP_MUTE = 64;      // + group 0..5
inline constexpr int PLACE_GROUP_PHANTOM = 70;   // + group 0..3
inline constexpr int PLACE_GROUP_GLOBAL = 74;
inline constexpr int PLACE_GROUP_COUNT = 75;

ParamPlace param_place(ParamId id);
// "CH3", "DIGI", "FX1", "AUX2", "LEFT", "DCA4", "Mute group 1", "Global".
const char* place_group_name(int group);
const char* section_name(int section);

// Lower-case key, unique per id: "ch3.fader", "digi.eq1.gain", "left.on",
// "dca2.fader", "mgroup1.on", "scene", "global.4930". Module buffer.
const char* param_key(ParamId id);
// "CH3 EQ band 2 gain", "AUX1 send to FX2", "Global 4930". Module buffer.
const char* param_label(ParamId id);

// Identifier of a parameter given as a number (decimal or 0x hex), a key
// (any letter case) or a loaded "ID_" name; -1 when nothing matches.
int param_lookup(const char* text);
