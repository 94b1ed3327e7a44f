/*
 * Decides what each phone may see and change, and holds no sockets: the transport opens an id,
 * passes messages to receive, calls tick regularly and fetches output with take. A phone gets a
 * mix by PIN or token in bind and loses it in unbind; while bound, its writes go through core_,
 * whose watch reports changed values at a later tick. Messages to a phone pass through send into
 * its own queue. Closing takes two steps: code here sets the close flag, then the transport sees
 * wants_close and calls close. Time comes in as now, in milliseconds that may wrap.
 */
#include "remote/remote_hub.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "display/value_format.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/strips.h"
#include "remote/remote_msg.h"
#include "remote/remote_scope.h"

#include <sys/random.h>

namespace {

constexpr int kSendKind = KIND_SEND, kFaderKind = KIND_FADER;
constexpr int kAddressFreeTries = 2 * REMOTE_FREE_TRIES;  // an address may mistype on two mixes
// Entries a back-off map may hold: the test is > and comes before the insert, so a map reaches
// 4097 before the next wrong PIN empties it.
constexpr size_t kBackoffKeysMax = 4096;

std::string num(long v) { return std::to_string(v); }

// Block colours of the strips: inputs, the digital pair, FX returns.
const char* source_colour(const RemoteSource& s) {
    if (s.block == BLOCK_FX) return "#b070f0";
    if (s.instance == 32) return "#f0a030";
    return "#50d878";
}

std::string ladder_json(int kind) {
    const Ladder l = ladder_of(kind);
    std::string o = "[";
    for (int i = 0; i < l.count; ++i) {
        const int raw = display_to_raw(kind, double(l.entries[i]));
        if (i) o += ",";
        o += "[" + num(raw) + "," + remote_json_string(format_value(kind, uint16_t(raw))) + "]";
    }
    return o + "]";
}

// Flags are read from the stored word, while v is what remote_value_of gives; pre exists only for
// sends, off for sends and faders.
std::string value_json(ParamId id) {
    const uint16_t w = param_get(id);
    std::string o = "{\"id\":" + num(id) + ",\"v\":" + num(remote_value_of(id)) +
                    ",\"x\":" + remote_json_string(format_param(id));
    const int kind = param_kind(id);
    if (kind == kSendKind) o += std::string(",\"pre\":") + (flag15_of(w) ? "true" : "false");
    if (kind == kSendKind || kind == kFaderKind)
        o += std::string(",\"off\":") + ((w & LEVEL_OFF_FLAG) ? "true" : "false");
    return o + "}";
}

int source_segments(const RemoteSource& s) {
    if (s.block == BLOCK_FX) return meter_segments(meter_level_fx(s.instance));
    int level = meter_level_input(s.instance);
    // A linked pair (and the digital pair) shows the louder half.
    const bool pair = s.instance == 32 || link_of(BLOCK_INPUT, s.instance);
    if (pair) {
        const int other = meter_level_input(s.instance ^ 1);
        if (other > level) level = other;
    }
    return meter_segments(level);
}

const char* source_key(const RemoteSource& s) {
    // One shared buffer: the result holds only until the next call, so copy it before asking for
    // another source.
    static char buf[8];
    if (s.block == BLOCK_FX) std::snprintf(buf, sizeof buf, "fx%d", s.instance + 1);
    else if (s.instance == 32) std::snprintf(buf, sizeof buf, "digi");
    else std::snprintf(buf, sizeof buf, "ch%d", s.instance + 1);
    return buf;
}

}  // namespace

RemoteHub::RemoteHub(RemoteSettings* settings, RemoteLimits limits)
    : settings_(settings),
      limits_(limits),
      core_(SOURCE_PHONE,
            SurfaceLimits{limits.max_clients, limits.max_per_address, limits.rate_per_s, limits.burst, limits.address_factor}) {
    // The hooks are static and get the hub back through ctx, so the hub must not move while core_
    // can call them.
    SurfaceCore::Hooks h;
    h.in_scope = in_scope;
    h.heard = heard;
    h.ctx = this;
    core_.set_hooks(h);
}

bool RemoteHub::in_scope(void* ctx, int id, ParamId pid) {
    auto* hub = static_cast<RemoteHub*>(ctx);
    auto it = hub->clients_.find(id);
    return it != hub->clients_.end() && remote_in_scope(it->second.aux, pid);
}

// What reshapes a phone's page: names, links, the DIGI pair's send modes.
void RemoteHub::heard(void* ctx, const Change& c) {
    auto* hub = static_cast<RemoteHub*>(ctx);
    // Only marks; tick does the rebuilding, so many renames between two ticks cost one pass.
    if (c.kind == CHANGE_NAME || c.kind == CHANGE_SYNCED) hub->layout_dirty_ = true;
    if (c.kind == CHANGE_VALUE && c.value != c.before &&
        (c.id == ID_INPUT_LINKS || c.id == ID_BUS_LINKS || c.id == ID_TWO_BIT_FIELDS || c.id == ID_TWO_BIT_FIELDS + 1))
        hub->layout_dirty_ = true;
}

void RemoteHub::log(const char* fmt, ...) const {
    if (!log_) return;
    char line[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    log_(line, log_ctx_);
}

int RemoteHub::open(const std::string& address, uint32_t now) {
    const int id = core_.open(address, now);
    if (id == SURFACE_REFUSED_HOST) {
        log("phone from %s refused: %d connections from that address", address.c_str(), core_.count_from(address));
        return -1;
    }
    if (id < 0) {
        log("phone from %s refused: %d phones connected", address.c_str(), core_.count());
        return -1;
    }
    Client& c = clients_[id];
    c.address = address.substr(0, 64);
    c.heard_ms = now;
    send(id, c, mix_list());
    return id;
}

// The phone's token stays in tokens_, which lets it come back after a lost connection without the
// PIN.
void RemoteHub::close(int id) {
    core_.close(id);
    clients_.erase(id);
}

void RemoteHub::send(int id, Client& c, std::string msg) {
    if (c.close) return;
    if (c.out.size() >= limits_.out_queue_max) {
        // A phone that does not read its messages does not hold memory.
        log("phone %d (%s) dropped: not reading", id, c.address.c_str());
        c.close = true;
        c.out.clear();
        return;
    }
    c.out.push_back(std::move(msg));
}

// detail is pasted in as ready JSON without escaping, so callers must pass a valid member such as
// "ms":1500.
void RemoteHub::error(int id, Client& c, const char* code, const char* detail) {
    std::string m = std::string("{\"t\":\"error\",\"code\":") + remote_json_string(code);
    if (detail) m += std::string(",") + detail;
    send(id, c, m + "}");
}

void RemoteHub::receive(int id, const char* data, size_t len, uint32_t now) {
    auto it = clients_.find(id);
    if (it == clients_.end()) return;
    Client& c = it->second;
    if (c.close) return;
    c.heard_ms = now;
    // Each refusal counts: from a count of 0, refusals 1, 100, 200 and so on are answered, and
    // passing abuse_close ends the connection. tick resets the count when core_ finds the phone
    // calm.
    if (!core_.admit(id, 1, now)) {
        // One error per flood, not one per message.
        if (c.refused++ == 0 || c.refused % 100 == 0) error(id, c, "rate");
        if (c.refused > limits_.abuse_close) {
            log("phone %d (%s) dropped: too many messages", id, c.address.c_str());
            c.close = true;
        }
        return;
    }
    RemoteMsg m;
    const char* why = nullptr;
    if (!remote_msg_parse(data, len, &m, &why)) {
        if (++c.refused > limits_.abuse_close) c.close = true;
        error(id, c, why);
        return;
    }
    switch (m.type) {
    case REMOTE_MSG_PING: send(id, c, "{\"t\":\"pong\"}"); break;
    case REMOTE_MSG_LEAVE:
        unbind(id, c);
        if (!c.token.empty()) tokens_.erase(c.token);  // left on purpose: the PIN next time
        c.token.clear();
        send(id, c, mix_list());
        break;
    case REMOTE_MSG_AUTH:
        if (m.token[0]) auth_token(id, c, m.mix - 1, m.token, now);
        else auth(id, c, m.mix - 1, m.pin, now);
        break;
    case REMOTE_MSG_SET: set(id, c, ParamId(m.id), m.value); break;
    }
    // Through volatile the compiler must keep these writes; it could drop a plain clearing of a
    // buffer that is about to go out of scope.
    volatile char* wipe = m.pin;
    for (size_t i = 0; i < sizeof m.pin; ++i) wipe[i] = 0;
    volatile char* wipe_token = m.token;
    for (size_t i = 0; i < sizeof m.token; ++i) wipe_token[i] = 0;
}

// The longer of two waits counts: with 2000 ms for the address and 5000 ms for this address on
// this mix, the answer is 5000. The second key is the address, a # and aux counted from 0.
uint32_t RemoteHub::pin_wait(const std::string& address, int aux, uint32_t now) const {
    uint32_t wait = 0;
    auto a = by_address_.find(address);
    if (a != by_address_.end()) wait = remote_backoff_wait(a->second, now, kAddressFreeTries);
    auto m = by_address_mix_.find(address + "#" + num(aux));
    if (m != by_address_mix_.end()) {
        const uint32_t w = remote_backoff_wait(m->second, now);
        if (w > wait) wait = w;
    }
    return wait;
}

void RemoteHub::auth(int id, Client& c, int aux, const char* pin, uint32_t now) {
    if (!settings_->mix[aux].allowed || !settings_->mix[aux].has_pin || !remote_mix_offered(aux)) {
        error(id, c, "mix");
        return;
    }
    // Asked before the PIN is looked at: during a wait even the right PIN is turned away, and the
    // attempt is not counted as a miss.
    if (const uint32_t wait = pin_wait(c.address, aux, now)) {
        error(id, c, "wait", ("\"ms\":" + num(wait)).c_str());
        return;
    }
    const std::string key = c.address + "#" + num(aux);
    if (!remote_settings_check_pin(*settings_, aux, pin)) {
        // Bounded, whoever knocks.
        if (by_address_.size() > kBackoffKeysMax) by_address_.clear();
        if (by_address_mix_.size() > kBackoffKeysMax) by_address_mix_.clear();
        // A miss is charged to the address and to the address with its mix, so changing mixes does
        // not start afresh; the wait sent back is computed after both.
        remote_backoff_fail(&by_address_[c.address], now);
        remote_backoff_fail(&by_address_mix_[key], now);
        log("phone %d (%s): wrong PIN for AUX%d", id, c.address.c_str(), aux + 1);
        error(id, c, "pin", ("\"ms\":" + num(pin_wait(c.address, aux, now))).c_str());
        return;
    }
    by_address_.erase(c.address);
    by_address_mix_.erase(key);
    bind(id, c, aux);
    issue_token(id, c, now);
    log("phone %d (%s) on AUX%d", id, c.address.c_str(), aux + 1);
}

// A token comes from this server's own answer to a right PIN: it is not
// guessed, so a wrong one costs no try; the page asks for the PIN again.
void RemoteHub::auth_token(int id, Client& c, int aux, const char* token, uint32_t now) {
    uint8_t raw[REMOTE_TOKEN_BYTES], hash[32];
    const bool hex = remote_unhex(token, raw, sizeof raw);
    remote_sha256(raw, sizeof raw, hash);
    const std::string key = remote_hex(hash, sizeof hash);
    // Being found is not enough: the token must fit this mix and address, be younger than
    // token_ms, and the mix must still be open. Age counts from the PIN entry, as coming back by
    // token neither renews nor replaces it.
    auto it = tokens_.find(key);
    const bool ok = hex && it != tokens_.end() && it->second.aux == aux && it->second.address == c.address &&
                    now - it->second.issued < limits_.token_ms && settings_->mix[aux].allowed &&
                    settings_->mix[aux].has_pin && remote_mix_offered(aux);
    if (!ok) {
        if (it != tokens_.end() && now - it->second.issued >= limits_.token_ms) tokens_.erase(it);
        error(id, c, "token");
        return;
    }
    bind(id, c, aux);
    c.token = key;
    log("phone %d (%s) on AUX%d again", id, c.address.c_str(), aux + 1);
}

// Runs after bind, since it reads c.aux for the record and the message.
void RemoteHub::issue_token(int id, Client& c, uint32_t now) {
    uint8_t raw[REMOTE_TOKEN_BYTES], hash[32];
    if (getrandom(raw, sizeof raw, 0) != ssize_t(sizeof raw)) return;  // no token: the PIN next time
    if (tokens_.size() >= limits_.tokens_max) {
        // Finds the oldest to make room. The signed difference orders times across a wrap:
        // 0xFFFFFFF0 against 0x10 gives -32, so the first counts as older.
        auto oldest = tokens_.begin();
        for (auto t = tokens_.begin(); t != tokens_.end(); ++t)
            if (int32_t(t->second.issued - oldest->second.issued) < 0) oldest = t;
        tokens_.erase(oldest);
    }
    remote_sha256(raw, sizeof raw, hash);
    c.token = remote_hex(hash, sizeof hash);
    tokens_[c.token] = Token{c.aux, c.address, now};
    // Only the page holds the token itself; the server keeps its hash.
    send(id, c, "{\"t\":\"token\",\"mix\":" + num(c.aux + 1) + ",\"token\":\"" + remote_hex(raw, sizeof raw) + "\"}");
}

// Only later returns are stopped; phones already on the mix stay until the caller drops or unbinds
// them.
void RemoteHub::revoke_mix(int aux) {
    for (auto t = tokens_.begin(); t != tokens_.end();)
        t = t->second.aux == aux ? tokens_.erase(t) : std::next(t);
}

void RemoteHub::bind(int id, Client& c, int aux) {
    // aux has to be set before mix_layout, which reads it.
    c.aux = aux;
    c.layout = 0;
    c.meter_ms = 0;
    send(id, c, mix_layout(id, c));
}

// Leaves the token alone: callers that want the PIN again must clear it themselves.
void RemoteHub::unbind(int id, Client& c) {
    c.aux = -1;
    c.view.clear();
    core_.unwatch(id);
}

void RemoteHub::set(int id, Client& c, ParamId pid, int value) {
    if (c.aux < 0) {
        error(id, c, "auth");
        return;
    }
    // remote_write's own verdict comes out through r; a refusal by core_ then replaces it. Success
    // is not answered here: the new value returns through the watch at a later tick.
    RemoteWriteResult r = REMOTE_WRITE_OK;
    switch (core_.write(id, pid, [&] { r = remote_write(c.aux, pid, value); })) {
    case SURFACE_OK: break;
    case SURFACE_SCOPE: r = REMOTE_WRITE_SCOPE; break;
    case SURFACE_LOCKED: r = REMOTE_WRITE_LOCKED; break;
    }
    switch (r) {
    case REMOTE_WRITE_OK: return;
    case REMOTE_WRITE_SCOPE:
        ++c.refused;
        log("phone %d (%s) on AUX%d: write to %d refused", id, c.address.c_str(), c.aux + 1, int(pid));
        error(id, c, "scope");
        return;
    case REMOTE_WRITE_RANGE: error(id, c, "range"); return;
    case REMOTE_WRITE_LOCKED:
        error(id, c, "locked", core_.lock() == SURFACE_LOCK_ENGINEER ? "\"by\":\"engineer\"" : "\"by\":\"mixer\"");
        return;
    }
}

std::string RemoteHub::mix_list() const {
    std::string o = "{\"t\":\"mixes\",\"mixes\":[";
    bool first = true;
    for (int a = 0; a < REMOTE_MIX_COUNT; ++a) {
        // Mixes not offered are left out; those offered but without permission or PIN are listed
        // with open false.
        if (!remote_mix_offered(a)) continue;
        const bool open = settings_->mix[a].allowed && settings_->mix[a].has_pin;
        if (!first) o += ",";
        first = false;
        o += "{\"mix\":" + num(a + 1) + ",\"name\":" + remote_json_string(remote_mix_name(a)) +
             ",\"open\":" + (open ? "true" : "false") + "}";
    }
    return o + "]}";
}

// "ro" while nothing can be written, and who locked it.
std::string RemoteHub::lock_message() const {
    const SurfaceLock l = core_.lock();
    return std::string("{\"t\":\"lock\",\"ro\":") + (l != SURFACE_UNLOCKED ? "true" : "false") +
           (l == SURFACE_LOCK_MIXER ? ",\"by\":\"mixer\"" : l == SURFACE_LOCK_ENGINEER ? ",\"by\":\"engineer\"" : "") + "}";
}

std::string RemoteHub::mix_layout(int id, Client& c) {
    const int aux = c.aux;
    remote_view_ids(aux, &c.view);
    c.layout = remote_layout_stamp(aux);
    SurfaceWatch w;
    w.items.assign(c.view.begin(), c.view.end());
    w.echo = true;  // the page shows what the mixer took, its own moves too
    core_.watch(id, w);
    std::vector<int> stale;
    core_.due(id, 0, &stale);  // the layout carries the values
    const SurfaceLock l = core_.lock();
    std::string o = "{\"t\":\"mix\",\"mix\":" + num(aux + 1) + ",\"name\":" + remote_json_string(remote_mix_name(aux)) +
                    ",\"ro\":" + (l != SURFACE_UNLOCKED ? "true" : "false");
    if (l != SURFACE_UNLOCKED) o += l == SURFACE_LOCK_MIXER ? ",\"by\":\"mixer\"" : ",\"by\":\"engineer\"";
    o += ",\"lsend\":" + ladder_json(kSendKind) + ",\"lfader\":" + ladder_json(kFaderKind);
    o += ",\"master\":" + value_json(c.view[0]) + ",\"on\":" + value_json(c.view[1]) + ",\"src\":[";
    // The view holds master, on, then one entry per visible source. k advances only for sources
    // not hidden: with source 1 hidden, sources 0 and 2 take view[2] and view[3]. remote_view_ids
    // must skip the same ones in the same order, or values land on the wrong strip.
    size_t k = 2;
    bool first = true;
    for (int i = 0; i < REMOTE_SOURCE_COUNT; ++i) {
        const RemoteSource s = remote_source(i);
        if (remote_source_hidden(s)) continue;
        std::string name = channel_name(s.block, s.instance);
        // A linked input shows both names joined by a slash; the digital pair at 32 keeps its
        // single name.
        if (s.block == BLOCK_INPUT && s.instance < 32 && link_of(BLOCK_INPUT, s.instance))
            name += std::string("/") + channel_name(s.block, s.instance + 1);
        if (!first) o += ",";
        first = false;
        o += "{\"k\":" + remote_json_string(source_key(s)) + ",\"n\":" + remote_json_string(name.c_str()) +
             ",\"c\":\"" + source_colour(s) + "\",\"s\":" + value_json(c.view[k]) + "}";
        ++k;
    }
    return o + "]}";
}

// Levels carry no keys, only their position ties them to the strips, so this loop must visit and
// skip sources exactly as mix_layout does.
void RemoteHub::send_meters(int id, Client& c) {
    std::string m = "{\"t\":\"m\",\"master\":" + num(meter_segments(meter_level_bus(c.aux))) + ",\"v\":[";
    bool first = true;
    for (int i = 0; i < REMOTE_SOURCE_COUNT; ++i) {
        const RemoteSource s = remote_source(i);
        if (remote_source_hidden(s)) continue;
        if (!first) m += ",";
        first = false;
        m += num(source_segments(s));
    }
    send(id, c, m + "]}");
}

void RemoteHub::tick(uint32_t now, bool online) {
    online_ = online;
    // Asked once, ahead of the loop, since asking uses the news up and each phone must hear it.
    // The layout flag is likewise copied and cleared first.
    const bool lock_news = core_.lock_changed();
    const bool relayout = layout_dirty_;
    layout_dirty_ = false;
    for (auto& [id, c] : clients_) {
        if (c.close) continue;
        if (c.refused > 0 && core_.calm(id)) c.refused = 0;  // calm again
        if (c.aux < 0 && now - c.heard_ms >= limits_.unbound_ms) {
            // Silent and on no mix: it holds a place others may need.
            log("phone %d (%s) closed: no mix chosen", id, c.address.c_str());
            c.close = true;
            continue;
        }
        if (!c.online_sent || c.online != online) {
            c.online_sent = true;
            c.online = online;
            send(id, c, std::string("{\"t\":\"link\",\"online\":") + (online ? "true" : "false") + "}");
        }
        if (lock_news) send(id, c, lock_message());
        if (c.aux < 0) continue;
        // Folding is checked before the stamp, as a folded mix must not get a new layout.
        if (relayout && remote_mix_of(c.aux) != c.aux) {
            // The mix was folded into a stereo pair: choose again.
            unbind(id, c);
            error(id, c, "mix");
            send(id, c, mix_list());
            continue;
        }
        // A new layout has just taken the due values, so the phone skips changes and meters for
        // this tick.
        if (relayout && remote_layout_stamp(c.aux) != c.layout) {
            send(id, c, mix_layout(id, c));
            continue;
        }
        core_.due(id, now, &due_);
        std::string changes;
        for (int item : due_) {
            if (!changes.empty()) changes += ",";
            changes += value_json(ParamId(item));
        }
        if (!changes.empty()) send(id, c, "{\"t\":\"v\",\"c\":[" + changes + "]}");
        if (online && now - c.meter_ms >= limits_.meter_period_ms) {
            c.meter_ms = now;
            send_meters(id, c);
        }
    }
    // Expiry only stops later returns; a phone already on its mix stays there.
    for (auto t = tokens_.begin(); t != tokens_.end();)
        t = now - t->second.issued >= limits_.token_ms ? tokens_.erase(t) : std::next(t);
}

std::vector<std::string> RemoteHub::take(int id) {
    auto it = clients_.find(id);
    if (it == clients_.end()) return {};
    std::vector<std::string> out;
    // Swapping empties the queue, so each message is handed out once and in order, also for a
    // phone marked to close.
    out.swap(it->second.out);
    return out;
}

bool RemoteHub::wants_close(int id) const {
    auto it = clients_.find(id);
    // An unknown id counts as closing, so a transport that still holds its socket lets go.
    return it == clients_.end() || it->second.close;
}

void RemoteHub::drop(int id) {
    auto it = clients_.find(id);
    if (it == clients_.end()) return;
    log("phone %d (%s) dropped by the engineer", id, it->second.address.c_str());
    if (!it->second.token.empty()) tokens_.erase(it->second.token);
    // Only marked, not erased, which lets pin_changed call this while walking clients_. With the
    // token gone the phone needs the PIN again.
    it->second.close = true;
}

void RemoteHub::set_locked(bool locked) {
    if (locked == core_.engineer_lock()) return;
    core_.set_engineer_lock(locked);
    core_.lock_changed();  // told here, at once
    const std::string m = lock_message();
    for (auto& [id, c] : clients_) send(id, c, m);
}

void RemoteHub::settings_changed(uint32_t) {
    // Tokens go first, for every mix closed or without a PIN, which also covers phones not
    // connected now. After that, phones on a disallowed mix are unbound, and those without a mix
    // get a fresh list.
    for (int a = 0; a < REMOTE_MIX_COUNT; ++a)
        if (!settings_->mix[a].allowed || !settings_->mix[a].has_pin) revoke_mix(a);
    for (auto& [id, c] : clients_) {
        if (c.aux >= 0 && !settings_->mix[c.aux].allowed) {
            unbind(id, c);
            c.token.clear();
            error(id, c, "mix");
        }
        if (c.aux < 0) send(id, c, mix_list());
    }
}

void RemoteHub::pin_changed(int aux) {
    revoke_mix(aux);
    for (auto& [id, c] : clients_)
        if (c.aux == aux) drop(id);
}

std::vector<RemoteClientInfo> RemoteHub::clients() const {
    std::vector<RemoteClientInfo> out;
    // One lock holds for all phones, so each entry carries the same ro; phones marked to close are
    // left out.
    const bool ro = core_.lock() != SURFACE_UNLOCKED;
    for (const auto& [id, c] : clients_)
        if (!c.close) out.push_back({id, c.address, c.aux, ro});
    return out;
}
