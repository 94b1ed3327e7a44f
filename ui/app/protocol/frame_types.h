// Message types of the link (the third byte of a frame). Most types are used
// in both directions: a request and the mixer's answer to it.
#pragma once
#include <cstdint>

enum FrameType : uint8_t {
    FRAME_IDENTIFY = 0,           // request / the device code and type
    FRAME_SCENE_CALL = 1,         // scene number / the call is done
    FRAME_WRITE = 3,              // value pairs / their acknowledgement
    FRAME_SCENE_NAME_READ = 4,    // scene number / the scene's name
    FRAME_READ = 6,               // identifiers / the values asked for
    FRAME_SCENE_NAME_WRITE = 16,  // scene number and name / acknowledgement
    FRAME_SCENE_SAVE = 17,        // scene number / the save is done
    FRAME_CHANGED = 37,           // values changed elsewhere, echoed back as they came
    FRAME_NAME_READ = 46,         // name slot / the slot's name
    FRAME_NAME_WRITE = 47,        // slot and name / acknowledgement
    FRAME_WIFI_SCAN = 56,         // empty / the network names found
    FRAME_QUERY = 57,             // key=value system query and its answer
    FRAME_COMMAND = 58,           // key=value system command and its answer
    FRAME_SPECTRUM = 70,          // first band and count / analyser levels
    FRAME_SCENE_DATA_READ = 90,   // scene transfer: values of a scene memory
    FRAME_SCENE_DATA_WRITE = 91,
    FRAME_SCENE_STORE = 92,       // store the values sent
    FRAME_SCENE_SLOT_READ = 93,   // one name slot of a scene memory
    FRAME_SCENE_SLOT_WRITE = 94,
    FRAME_PANEL_EVENTS = 96,      // keys, faders and encoders of the panel, echoed back
    FRAME_PANEL = 99,             // lamps and motor faders / fader acknowledgement
    FRAME_SCENE_TITLE_READ = 106, // a scene memory's own name
    FRAME_SCENE_TITLE_WRITE = 107,
    FRAME_MEDIA_STATUS = 113,     // media player and USB disk status
    FRAME_MEDIA_COMMAND = 114,    // media player commands
};
