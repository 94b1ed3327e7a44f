/*
 * Passes each published change to the registered listeners and keeps the current change origin.
 * Listeners may add, remove or publish from inside a callback: removal then only blanks the entry,
 * and the outermost publish erases it.
 */
#include "param/change_stream.h"

#include <cstddef>
#include <vector>

namespace {

struct Listener {
    int handle;
    ChangeListener fn;
    void* ctx;
};

struct Stream {
    std::vector<Listener> listeners;
    int next_handle = 1;
    int publishing = 0;     // nesting depth of change_publish
    bool removed = false;   // a listener was removed while publishing
    ChangeOrigin origin;
};

Stream& stream() {
    static Stream s;
    return s;
}

// Shifts the entries, so it may run only when no publish is iterating.
void compact(Stream& s) {
    std::erase_if(s.listeners, [](const Listener& l) { return l.fn == nullptr; });
    s.removed = false;
}

}  // namespace

// Handles count up from 1 and are not reused after removal.
int change_listen(ChangeListener listener, void* ctx) {
    Stream& s = stream();
    const int h = s.next_handle++;
    s.listeners.push_back({h, listener, ctx});
    return h;
}

void change_unlisten(int handle) {
    Stream& s = stream();
    for (Listener& l : s.listeners) {
        if (l.handle != handle) continue;
        l.fn = nullptr;  // a publish under way skips it
        s.removed = true;
    }
    if (!s.publishing) compact(s);
}

int change_listener_count() {
    int n = 0;
    for (const Listener& l : stream().listeners) n += l.fn != nullptr;
    return n;
}

void change_publish(const Change& change) {
    Stream& s = stream();
    ++s.publishing;
    // By index: a listener may add another (appended, not called for this one).
    const size_t n = s.listeners.size();
    for (size_t i = 0; i < n; ++i) {
        // Copied because a listener that registers another can make the vector reallocate during
        // the call.
        const Listener l = s.listeners[i];
        if (l.fn) l.fn(change, l.ctx);
    }
    if (--s.publishing == 0 && s.removed) compact(s);
}

ChangeOrigin change_origin() { return stream().origin; }

// Scopes nest: each restores the origin it found, so they must end in reverse order.
ChangeOriginScope::ChangeOriginScope(ChangeOrigin origin) : saved_(stream().origin) { stream().origin = origin; }

ChangeOriginScope::~ChangeOriginScope() { stream().origin = saved_; }
