// The core of every remote surface: phones, OSC tools, MIDI control surfaces,
// cue feedback. It knows the surface's clients (each has its own origin on the
// change stream), lets them in (allow-list, a cap per host and in all), counts
// what they ask for (a token bucket per client and per host, charged by the
// cost of each message), decides whether a write may happen (the surface's
// scope check, the mixer's lock, the lock screen, the engineer's lock of the
// surface) and makes it with the client's origin, and hands each subscribed
// client what changed since it last looked: the latest value of each item,
// each item at most once per coalescing period, without its own changes
// unless it asked for them (what the link rules moved along with them always
// comes). It keeps no copy of the table: it hears the change stream. No
// networking; time is passed in.
//
// A new surface:
//   SurfaceCore core(SOURCE_MIDI, limits);
//   core.set_hooks({in_scope, heard, ctx});   // optional: scope check, every change heard
//   int id = core.open(host, now);            // per connection; < 0: refused (see SurfaceOpen)
//   if (!core.admit(id, cost, now)) ...       // per message; false: over the rate, drop it
//   r = core.write(id, pid, [&] { param_set(pid, word); });   // SURFACE_OK, _SCOPE or _LOCKED
//   core.watch(id, {.items = ids, .echo = false, .period_ms = 20});   // or .all = true
//   core.due(id, now, &items);                // in the surface's tick: what to send, then read the table
//   core.lock_changed() / core.lock()         // tell clients when writes become impossible
//   core.close(id);
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "param/change_stream.h"
#include "param/param_types.h"
#include "remote/remote_client.h"

// Items a client can watch: every parameter, then the name slots, then the
// scene names.
inline constexpr int SURFACE_NAME_FIRST = PARAM_COUNT;
inline constexpr int SURFACE_SCENE_FIRST = PARAM_COUNT + NAME_SLOT_COUNT;
inline constexpr int SURFACE_ITEM_COUNT = SURFACE_SCENE_FIRST + SCENE_COUNT;
inline int surface_name_item(int slot) { return SURFACE_NAME_FIRST + slot; }
inline int surface_scene_item(int scene) { return SURFACE_SCENE_FIRST + scene - 1; }
// The item a change is about; -1 for events (scene calls, sync, lock) and meters.
int surface_item_of(const Change& c);

struct SurfaceLimits {
    int max_clients = 32;
    int max_per_host = 8;
    int rate_per_s = 60;   // cost units a client may spend per second, sustained
    int burst = 120;       // and at once
    int host_factor = 4;   // a host may spend this many clients' worth
};

enum SurfaceResult {
    SURFACE_OK = 0,
    SURFACE_SCOPE,   // the client may not write that
    SURFACE_LOCKED,  // the mixer, its lock screen or the engineer locked writes
};

enum SurfaceOpen {
    SURFACE_REFUSED_ALLOW = -1,  // the host is not on the allow-list
    SURFACE_REFUSED_HOST = -2,   // the host has its share of clients
    SURFACE_REFUSED_FULL = -3,   // the surface has all the clients it takes
};

enum SurfaceLock : uint8_t {
    SURFACE_UNLOCKED = 0,
    SURFACE_LOCK_MIXER,     // the mixer is locked or its lock screen is up
    SURFACE_LOCK_ENGINEER,  // the engineer locked this surface
};

struct SurfaceWatch {
    bool all = false;        // every value but the meters, every name and scene name
    std::vector<int> items;  // else these items
    bool echo = false;       // the client's own changes too
    uint32_t period_ms = 0;  // an item is handed out at most once per period (0: every due)
};

struct SurfaceStats {
    uint64_t heard = 0;    // changes heard from the stream
    uint64_t visits = 0;   // client subscriptions looked at for them
    uint64_t marked = 0;   // items marked for a client
};

class SurfaceCore {
public:
    struct Hooks {
        // Whether the client may write id; null: any parameter.
        bool (*in_scope)(void* ctx, int client, ParamId id) = nullptr;
        // Every change the surface hears, before the subscriptions are marked.
        void (*heard)(void* ctx, const Change& c) = nullptr;
        void* ctx = nullptr;
    };

    SurfaceCore(ChangeSource source, SurfaceLimits limits);
    ~SurfaceCore();
    SurfaceCore(const SurfaceCore&) = delete;
    SurfaceCore& operator=(const SurfaceCore&) = delete;

    void set_hooks(Hooks hooks) { hooks_ = hooks; }
    const SurfaceLimits& limits() const { return limits_; }

    // Networks clients may come from; empty: this machine only (127.0.0.0/8).
    void set_allow(std::vector<RemoteCidr> allow) { allow_ = std::move(allow); }
    const std::vector<RemoteCidr>& allow() const { return allow_; }
    bool allowed(const std::string& host) const;

    // A client from host: its id (> 0), or a SurfaceOpen reason (< 0).
    int open(const std::string& host, uint32_t now);
    void close(int id);
    bool has(int id) const { return clients_.count(id) != 0; }
    int count() const { return int(clients_.size()); }
    int count_from(const std::string& host) const;
    ChangeOrigin origin(int id) const { return ChangeOrigin{source_, uint32_t(id)}; }
    const std::string& host(int id) const;
    // When the client last sent something (open counts).
    uint32_t last_heard(int id) const;

    // Charges cost units to the client and its host; false (nothing charged)
    // when either has not got them.
    bool admit(int id, int cost, uint32_t now);
    // The client's bucket is full again (it calmed down after a flood).
    bool calm(int id) const;

    // The engineer's lock of this surface; the mixer's lock and lock screen
    // always count.
    void set_engineer_lock(bool on) { engineer_lock_ = on; }
    bool engineer_lock() const { return engineer_lock_; }
    SurfaceLock lock() const;
    // Whether lock() changed since the last call.
    bool lock_changed();

    // Whether the client may write pid now (PARAM_ID_NONE: a name or scene).
    SurfaceResult may_write(int id, ParamId pid) const;
    // Checks, then writes with the client's origin.
    template <class Write>
    SurfaceResult write(int id, ParamId pid, Write&& write) {
        const SurfaceResult r = may_write(id, pid);
        if (r != SURFACE_OK) return r;
        ChangeOriginScope scope(origin(id));
        write();
        return SURFACE_OK;
    }

    // Subscribes the client (again: replaces what it watched; items already
    // waiting stay waiting).
    void watch(int id, SurfaceWatch w);
    void unwatch(int id);
    bool watching(int id) const;
    int watcher_count() const;
    // Items changed since the client last looked, each once, in the order
    // they first changed; items handed out within the period wait for its end.
    void due(int id, uint32_t now, std::vector<int>* items);
    // Whether anything waits for the client (due or held by the period).
    bool waiting(int id) const;

    const SurfaceStats& stats() const { return stats_; }

private:
    struct Feed {
        bool on = false;
        bool all = false;
        bool echo = false;
        uint32_t period = 0;
        std::vector<int> items;       // sorted (not all)
        std::vector<uint8_t> marked;  // per item (all) or per position in items
        std::vector<int> dirty;       // waiting, in order
        std::unordered_map<int, uint32_t> sent;  // item -> when handed out (within the period)
    };
    struct Client {
        std::string host;
        RemoteRate rate;
        uint32_t last_ms = 0;
        Feed feed;
    };
    struct Host {
        int clients = 0;
        RemoteRate rate;
    };

    static void hear_change(const Change& c, void* ctx);
    void hear(const Change& c);
    int mark_index(const Feed& f, int item) const;

    ChangeSource source_;
    SurfaceLimits limits_;
    Hooks hooks_;
    std::vector<RemoteCidr> allow_;
    std::map<int, Client> clients_;
    std::map<std::string, Host> hosts_;
    int next_id_ = 1;
    bool engineer_lock_ = false;
    SurfaceLock reported_lock_ = SURFACE_UNLOCKED;
    int listen_handle_ = 0;
    SurfaceStats stats_;
};
