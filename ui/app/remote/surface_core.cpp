/*
 * Keeps a surface's connected clients and turns the mixer's change stream into a waiting list for
 * each subscriber. A client is opened, charged per message through admit, and has its writes
 * checked by may_write. The listener registered in the constructor marks changed items in the
 * matching feeds, and due later empties those lists. Only item numbers are queued, so the reader
 * fetches the current value itself. Clients of one host share a bucket and a count in hosts_,
 * which open and close keep in step.
 */
#include "remote/surface_core.h"

#include <algorithm>

#include "param/param_desc.h"
#include "param/param_table.h"

namespace {

// Forgotten hand-out times are pruned once a feed remembers this many.
constexpr size_t kSentPrune = 256;

const std::vector<RemoteCidr>& loopback() {
    static const std::vector<RemoteCidr> l = [] {
        RemoteCidr c;
        remote_cidr_parse("127.0.0.0/8", &c);
        return std::vector<RemoteCidr>{c};
    }();
    return l;
}

}  // namespace

// Parameters keep their id as item number; name slots count from 0 but scenes from 1, hence the
// different bounds.
int surface_item_of(const Change& c) {
    switch (c.kind) {
    case CHANGE_VALUE:
        if (c.id > PARAM_ID_LAST || param_is_meter_word(c.id)) return -1;
        return int(c.id);
    case CHANGE_NAME: return c.index >= 0 && c.index < NAME_SLOT_COUNT ? surface_name_item(c.index) : -1;
    case CHANGE_SCENE_NAME: return c.index >= 1 && c.index <= SCENE_COUNT ? surface_scene_item(c.index) : -1;
    default: return -1;
    }
}

// The stream is given this pointer until the destructor unlistens. Recording the lock here makes
// lock_changed report only what changes after construction.
SurfaceCore::SurfaceCore(ChangeSource source, SurfaceLimits limits) : source_(source), limits_(limits) {
    listen_handle_ = change_listen(hear_change, this);
    reported_lock_ = lock();
}

SurfaceCore::~SurfaceCore() { change_unlisten(listen_handle_); }

bool SurfaceCore::allowed(const std::string& host) const {
    return remote_address_allowed(host, allow_.empty() ? loopback() : allow_);
}

int SurfaceCore::open(const std::string& host, uint32_t now) {
    if (!allowed(host)) return SURFACE_REFUSED_ALLOW;
    if (count_from(host) >= limits_.max_per_host) return SURFACE_REFUSED_HOST;
    if (count() >= limits_.max_clients) return SURFACE_REFUSED_FULL;
    const int id = next_id_++;
    Client& c = clients_[id];
    // Cut to 64 characters as in count_from: both must form the same key, or the cap per host
    // would miss long names.
    c.host = host.substr(0, 64);
    c.last_ms = now;
    remote_rate_start(&c.rate, limits_.burst, now);
    // Only a host's first client starts the host's bucket; with the default limits it holds 120 *
    // 4 = 480 units, which later clients share.
    auto [h, fresh] = hosts_.try_emplace(c.host);
    if (fresh) remote_rate_start(&h->second.rate, limits_.burst * limits_.host_factor, now);
    ++h->second.clients;
    return id;
}

void SurfaceCore::close(int id) {
    auto it = clients_.find(id);
    if (it == clients_.end()) return;
    auto h = hosts_.find(it->second.host);
    // The host's bucket is kept while it has clients: a client that closes
    // and comes back does not find it full again.
    if (h != hosts_.end() && --h->second.clients <= 0) hosts_.erase(h);
    clients_.erase(it);
}

int SurfaceCore::count_from(const std::string& host) const {
    auto h = hosts_.find(host.substr(0, 64));
    return h == hosts_.end() ? 0 : h->second.clients;
}

const std::string& SurfaceCore::host(int id) const {
    static const std::string none;
    auto it = clients_.find(id);
    return it == clients_.end() ? none : it->second.host;
}

uint32_t SurfaceCore::last_heard(int id) const {
    auto it = clients_.find(id);
    return it == clients_.end() ? 0 : it->second.last_ms;
}

bool SurfaceCore::admit(int id, int cost, uint32_t now) {
    auto it = clients_.find(id);
    if (it == clients_.end()) return false;
    Client& c = it->second;
    c.last_ms = now;
    if (cost < 1) cost = 1;
    Host& h = hosts_[c.host];
    const int host_rate = limits_.rate_per_s * limits_.host_factor, host_burst = limits_.burst * limits_.host_factor;
    // Both buckets are asked before either is charged, so a client refused because of its host
    // keeps its own units.
    if (!remote_rate_has(&c.rate, limits_.rate_per_s, limits_.burst, now, cost) ||
        !remote_rate_has(&h.rate, host_rate, host_burst, now, cost))
        return false;
    remote_rate_take(&c.rate, limits_.rate_per_s, limits_.burst, now, cost);
    remote_rate_take(&h.rate, host_rate, host_burst, now, cost);
    return true;
}

bool SurfaceCore::calm(int id) const {
    auto it = clients_.find(id);
    return it != clients_.end() && remote_rate_full(it->second.rate, limits_.burst);
}

SurfaceLock SurfaceCore::lock() const {
    if (param_writes_locked()) return SURFACE_LOCK_MIXER;
    return engineer_lock_ ? SURFACE_LOCK_ENGINEER : SURFACE_UNLOCKED;
}

// Reading consumes the change, so a second caller would miss it; a lock set and released between
// two calls goes unreported.
bool SurfaceCore::lock_changed() {
    const SurfaceLock now = lock();
    if (now == reported_lock_) return false;
    reported_lock_ = now;
    return true;
}

SurfaceResult SurfaceCore::may_write(int id, ParamId pid) const {
    if (!has(id)) return SURFACE_SCOPE;
    // Scope comes before the lock: a client asking for a parameter outside its scope gets
    // SURFACE_SCOPE even while writes are locked.
    if (pid != PARAM_ID_NONE && hooks_.in_scope && !hooks_.in_scope(hooks_.ctx, id, pid)) return SURFACE_SCOPE;
    if (lock() != SURFACE_UNLOCKED) return SURFACE_LOCKED;
    return SURFACE_OK;
}

void SurfaceCore::watch(int id, SurfaceWatch w) {
    auto it = clients_.find(id);
    if (it == clients_.end()) return;
    Feed& f = it->second.feed;
    // Waiting items are set aside and queued again below if the new subscription still covers
    // them; the others are dropped. The hand-out times in sent are kept, so an item handed out
    // just before is still held by the period.
    std::vector<int> waiting;
    if (f.on) waiting.swap(f.dirty);
    f.on = true;
    f.all = w.all;
    f.echo = w.echo;
    f.period = w.period_ms;
    f.items.clear();
    if (!w.all) {
        for (int item : w.items)
            if (item >= 0 && item < SURFACE_ITEM_COUNT) f.items.push_back(item);
        std::sort(f.items.begin(), f.items.end());
        f.items.erase(std::unique(f.items.begin(), f.items.end()), f.items.end());
    }
    f.marked.assign(w.all ? size_t(SURFACE_ITEM_COUNT) : f.items.size(), 0);
    f.dirty.clear();
    for (int item : waiting) {
        const int k = mark_index(f, item);
        if (k < 0 || f.marked[size_t(k)]) continue;
        f.marked[size_t(k)] = 1;
        f.dirty.push_back(item);
    }
}

void SurfaceCore::unwatch(int id) {
    auto it = clients_.find(id);
    if (it != clients_.end()) it->second.feed = Feed();
}

bool SurfaceCore::watching(int id) const {
    auto it = clients_.find(id);
    return it != clients_.end() && it->second.feed.on;
}

int SurfaceCore::watcher_count() const {
    int n = 0;
    for (const auto& [id, c] : clients_) n += c.feed.on;
    return n;
}

// Position of an item in marked. With items {5, 9, 40}, item 9 gives 1 and item 10 gives -1; the
// binary search relies on watch having sorted them.
int SurfaceCore::mark_index(const Feed& f, int item) const {
    if (f.all) return item;
    auto it = std::lower_bound(f.items.begin(), f.items.end(), item);
    return it != f.items.end() && *it == item ? int(it - f.items.begin()) : -1;
}

void SurfaceCore::hear_change(const Change& c, void* ctx) { static_cast<SurfaceCore*>(ctx)->hear(c); }

void SurfaceCore::hear(const Change& c) {
    // Called before the filters below, so the hook also gets meters, events and values that did
    // not change.
    if (hooks_.heard) hooks_.heard(hooks_.ctx, c);
    const int item = surface_item_of(c);
    if (item < 0) return;
    // A value that arrived as it was changed nothing.
    if (c.kind == CHANGE_VALUE && c.value == c.before) return;
    ++stats_.heard;
    const bool mine = c.origin.source == source_;
    for (auto& [id, cl] : clients_) {
        Feed& f = cl.feed;
        if (!f.on) continue;
        ++stats_.visits;
        // Skips only what the client changed itself: a change without c.own is still queued, even
        // when it carries the client's origin.
        if (mine && c.own && !f.echo && c.origin.client == uint32_t(id)) continue;
        const int k = mark_index(f, item);
        if (k < 0 || f.marked[size_t(k)]) continue;
        f.marked[size_t(k)] = 1;
        f.dirty.push_back(item);
        ++stats_.marked;
    }
}

void SurfaceCore::due(int id, uint32_t now, std::vector<int>* items) {
    items->clear();
    auto it = clients_.find(id);
    if (it == clients_.end() || !it->second.feed.on) return;
    Feed& f = it->second.feed;
    if (f.dirty.empty()) return;
    // Held items are packed at the front of the same vector and keep their mark, so hear does not
    // queue them twice. An item handed out loses its mark, so its next change queues it again.
    size_t keep = 0;
    for (size_t i = 0; i < f.dirty.size(); ++i) {
        const int item = f.dirty[i];
        if (f.period) {
            auto s = f.sent.find(item);
            // With a period of 20, an item handed out at 100 is held at 110 and goes at 120. The
            // unsigned difference stays right when the clock wraps.
            if (s != f.sent.end() && now - s->second < f.period) {
                f.dirty[keep++] = item;  // handed out moments ago: the latest value goes later
                continue;
            }
            f.sent[item] = now;
        }
        f.marked[size_t(mark_index(f, item))] = 0;
        items->push_back(item);
    }
    f.dirty.resize(keep);
    // Entries a full period old no longer hold anything back, so erasing them does not alter what
    // is handed out.
    if (f.sent.size() > kSentPrune) {
        for (auto s = f.sent.begin(); s != f.sent.end();)
            s = now - s->second >= f.period ? f.sent.erase(s) : std::next(s);
    }
}

bool SurfaceCore::waiting(int id) const {
    auto it = clients_.find(id);
    return it != clients_.end() && !it->second.feed.dirty.empty();
}
