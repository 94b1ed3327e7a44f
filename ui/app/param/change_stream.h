// One stream of changes for every surface: each change of a value, a name or
// a scene is published once, with where it came from, to any number of
// listeners (the pages, the panel, phones, OSC clients, MIDI surfaces, cues).
// Surfaces write inside a ChangeOriginScope so that what they changed carries
// their origin; a surface leaves out its own changes unless it wants them
// echoed, and still hears what the link rules moved along with them.
#pragma once
#include <cstdint>

#include "param/param_types.h"

enum ChangeSource : uint8_t {
    SOURCE_WINDOW = 0,  // the window's pages (the default)
    SOURCE_MIXER,       // the mixer: answers to reads, other clients' changes
    SOURCE_PANEL,       // the mixer's own panel, taken over
    SOURCE_PHONE,
    SOURCE_OSC,
    SOURCE_MIDI,
    SOURCE_CLI,
    SOURCE_UNDO,
    SOURCE_SHOW,        // a show or scene sent from a file
    SOURCE_CUE,
};

struct ChangeOrigin {
    ChangeSource source = SOURCE_WINDOW;
    uint32_t client = 0;  // which phone, OSC client, MIDI device, ... (0: the only one)
};

inline bool change_origin_same(const ChangeOrigin& a, const ChangeOrigin& b) {
    return a.source == b.source && a.client == b.client;
}

enum ChangeKind : uint8_t {
    CHANGE_VALUE,         // id, value, before
    CHANGE_NAME,          // index: name slot 0..59
    CHANGE_SCENE_NAME,    // index: scene 1..16
    CHANGE_SCENE_CALLED,  // index: scene 1..16 (0: another client, scene unknown)
    CHANGE_SCENE_SAVED,   // index: scene 1..16
    CHANGE_SYNCED,        // a full read of the mixer ended: every value is the mixer's
    CHANGE_LOCK,          // value: 1 locked, 0 unlocked (mixer lock or lock screen)
};

struct Change {
    ChangeKind kind = CHANGE_VALUE;
    ChangeOrigin origin;
    ParamId id = PARAM_ID_NONE;
    uint16_t value = 0;
    uint16_t before = 0;
    int index = 0;
    // The item the origin asked to change itself; false for what the link
    // and group rules moved along with it and for everything from the mixer.
    bool own = true;
    // The window's own control already shows the value: the pages are not told.
    bool quiet = false;
    // The pages are told of it (writes that move a control elsewhere on the
    // screen, everything from the mixer, other surfaces' names).
    bool page = false;
    // From the mixer: another client changed it (not an answer to our read).
    bool remote = false;
};

using ChangeListener = void (*)(const Change& change, void* ctx);

// Adds a listener; the handle (> 0) removes it again. Listeners are called in
// the order they were added; one may add or remove listeners while called.
int change_listen(ChangeListener listener, void* ctx);
void change_unlisten(int handle);
int change_listener_count();
void change_publish(const Change& change);

// The origin of changes made now: the innermost open scope, else the window.
ChangeOrigin change_origin();

class ChangeOriginScope {
public:
    explicit ChangeOriginScope(ChangeOrigin origin);
    ChangeOriginScope(ChangeSource source, uint32_t client = 0)
        : ChangeOriginScope(ChangeOrigin{source, client}) {}
    ~ChangeOriginScope();
    ChangeOriginScope(const ChangeOriginScope&) = delete;
    ChangeOriginScope& operator=(const ChangeOriginScope&) = delete;

private:
    ChangeOrigin saved_;
};
