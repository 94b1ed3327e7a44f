// The Open Sound Control address space of the mixer, without any networking.
// Every parameter is reached by its command-line key with one rule: each
// dot becomes a slash and a number at the end of a word becomes a segment of
// its own ("ch3.eq2.gain" is /ch/3/eq/2/gain, "mgroup1.on" is /mgroup/1/on).
// Each parameter has three forms:
//   /ch/3/fader        float 0..1 along the value's own ladder (or range)
//   /ch/3/fader/db     float in the unit the pages show (db, ms or hz)
//   /ch/3/fader/raw    int, the mixer's word
// Besides the parameters: /ch/N/name, /fx/N/name, /aux/N/name, /dca/N/name
// and /scene/N/name (s), /scene/call i and /scene/save i (1-based).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "param/param_types.h"

enum OscForm { OSC_FORM_NORM = 0, OSC_FORM_UNIT, OSC_FORM_RAW };

enum OscTargetType {
    OSC_T_PARAM,
    OSC_T_NAME,        // a strip's name (slot)
    OSC_T_SCENE_NAME,  // index = scene 1..16
    OSC_T_SCENE_CALL,
    OSC_T_SCENE_SAVE,
};

struct OscTarget {
    OscTargetType type = OSC_T_PARAM;
    int index = 0;  // ParamId, name slot or scene
    OscForm form = OSC_FORM_NORM;
};

// Base address of a parameter ("/ch/3/fader"); empty above the last id.
std::string osc_address_of(ParamId id);
// The parameter of a base address, or -1.
int osc_param_of(const char* address);
// Whole address of a parameter in a form ("/ch/3/fader/db"); a form the
// parameter lacks falls back to the raw one.
std::string osc_address_in(ParamId id, OscForm form);
// Any address of the space; false for an unknown one.
bool osc_parse(const char* address, OscTarget* out);
// The unit suffix of a parameter ("db", "ms", "hz"), or nullptr.
const char* osc_unit_of(ParamId id);
// Whether a parameter has the normalised form (a ladder or a range).
bool osc_has_norm(ParamId id);

// The value of a parameter in a float form (normalised or unit).
float osc_value(ParamId id, OscForm form);

enum OscResult {
    OSC_OK = 0,
    OSC_ERR_ADDRESS,   // unknown address
    OSC_ERR_TYPE,      // wrong argument type or count
    OSC_ERR_RANGE,     // value outside the parameter's range
    OSC_ERR_READONLY,  // meters and status words
    OSC_ERR_LOCKED,    // mixer or screen locked, or the scene keys locked
    OSC_ERR_BUSY,      // a scene call or save still running
};
const char* osc_result_text(OscResult r);

// The word a float or int of a form gives, the level word's flags kept.
OscResult osc_word_for(ParamId id, OscForm form, double value, uint16_t* word);
// Writes through the pages' path: param_set with the link and group rules;
// a send into a linked AUX pair moves both halves as a phone's does.
OscResult osc_write(ParamId id, uint16_t word);
OscResult osc_set_name(const OscTarget& t, const char* text);
OscResult osc_scene(const OscTarget& t, int scene);
// The current text of a name target.
std::string osc_name_of(const OscTarget& t);

// The address of a strip's name slot ("/ch/3/name"), or empty.
std::string osc_name_address(int slot);

// Whether the scene keys are locked (the window installs its page's state).
void osc_set_scene_lock_query(bool (*query)());

// Every base address of the space, in id order, then the names and scenes.
const std::vector<std::string>& osc_all_addresses();

// Packed meters: one byte of segments (0..12) per input 1-32, FX 1-4 and
// the 18 output buses, in that order.
inline constexpr int OSC_METER_BYTES = 54;
void osc_meter_blob(uint8_t out[OSC_METER_BYTES]);
