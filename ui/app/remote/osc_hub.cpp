/*
 * Turns OSC packets into queries, writes and subscriptions on the surface core, and queues encoded
 * answers in out_ until take() empties it. receive() finds or opens the client, decodes, charges
 * each message against the rate limit, then handles it at once or parks it by its time tag. tick()
 * runs what has come due, ends lapsed subscriptions, sends meters and forgets idle clients. A
 * decoded packet and a tick both end in flush(), which sends subscribers the changes the core
 * reports. Times are wrapping 32-bit milliseconds, so deadlines are compared by signed difference.
 */
#include "remote/osc_hub.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "param/param_desc.h"
#include "param/param_table.h"

namespace {

bool number_arg(const OscArg& a, double* v) {
    if (a.type == 'i') return *v = a.i, true;
    if (a.type == 'f') return *v = a.f, true;
    return false;
}

const char* item_cstr(int item) {
    // Scene numbers start at 1 while items count from SURFACE_SCENE_FIRST, hence the + 1.
    const char* n = item >= SURFACE_SCENE_FIRST ? scene_name_get(item - SURFACE_SCENE_FIRST + 1)
                                                : name_get(item - SURFACE_NAME_FIRST);
    return n ? n : "";
}

bool writable(void*, int, ParamId id) { return !param_is_status_word(id); }

}  // namespace

OscHub::OscHub(OscLimits limits)
    : limits_(limits),
      core_(SOURCE_OSC, SurfaceLimits{limits.max_clients, limits.max_per_host, limits.rate_per_s, limits.burst, 4}) {
    SurfaceCore::Hooks h;
    h.in_scope = writable;  // meters and status words: "readonly"
    core_.set_hooks(h);
}

// Streams are keyed as "#7", datagrams as "host:port", so the two kinds cannot collide. Two source
// ports on one host make two clients.
std::string OscHub::key_of(const OscPeer& p) const {
    if (p.conn > 0) return "#" + std::to_string(p.conn);
    return p.host + ":" + std::to_string(p.port);
}

int OscHub::subscriber_count() const {
    int n = 0;
    for (const auto& [k, c] : clients_) n += c.subscribed;
    return n;
}

// Decides both who may be evicted for a newcomer and who may be forgotten when idle; any new kind
// of lasting client state belongs in this test.
bool OscHub::holds_nothing(const Client& c) const {
    return !c.subscribed && !c.meter_period && c.scheduled.empty();
}

bool OscHub::holds(int conn) const {
    auto it = clients_.find("#" + std::to_string(conn));
    return it != clients_.end() && !holds_nothing(it->second);
}

void OscHub::forget(std::map<std::string, Client>::iterator it) {
    // The core's id is read from the entry, so the core is closed before the erase. References and
    // iterators to this client are dead afterwards.
    core_.close(it->second.id);
    clients_.erase(it);
}

// Makes room for a newcomer: the datagram client of host (any host when
// empty) heard from longest ago that holds nothing.
bool OscHub::evict_idle(const std::string& host) {
    auto oldest = clients_.end();
    for (auto it = clients_.begin(); it != clients_.end(); ++it) {
        const Client& c = it->second;
        if (c.peer.conn > 0 || !holds_nothing(c) || (!host.empty() && c.peer.host != host)) continue;
        // The signed difference survives the clock wrapping: 0xFFFFFFF0 against 0x10 gives -32, so
        // the first counts as older.
        if (oldest == clients_.end() || int32_t(c.last_ms - oldest->second.last_ms) < 0) oldest = it;
    }
    if (oldest == clients_.end()) return false;
    forget(oldest);
    return true;
}

OscHub::Client* OscHub::client_for(const OscPeer& from, uint32_t now) {
    const std::string key = key_of(from);
    auto it = clients_.find(key);
    if (it != clients_.end()) return &it->second;
    int id = core_.open(from.host, now);
    // A host at its cap gives up one of its own idle clients, not somebody else's. If the retry
    // then finds the whole table full, the next line evicts from any host.
    if (id == SURFACE_REFUSED_HOST && evict_idle(from.host)) id = core_.open(from.host, now);
    if (id == SURFACE_REFUSED_FULL && evict_idle("")) id = core_.open(from.host, now);
    if (id <= 0) return nullptr;
    // std::map keeps its nodes in place, so the returned pointer stays valid while other clients
    // come and go, until this entry itself is erased.
    Client& c = clients_[key];
    c.id = id;
    c.peer = from;
    c.last_ms = now;
    return &c;
}

void OscHub::closed(int conn) {
    auto it = clients_.find("#" + std::to_string(conn));
    if (it != clients_.end()) forget(it);
}

// A client shows it receives at a port by subscribing from that port.
bool OscHub::proven(const Client& c) const {
    if (c.peer.conn > 0) return true;
    // The evidence may sit in another entry: a client sending from port 9001 with reply port 9000
    // is proven while host:9000 has a subscription or meters that go to port 9000.
    const uint16_t port = c.reply_port ? c.reply_port : c.peer.port;
    auto it = clients_.find(c.peer.host + ":" + std::to_string(port));
    if (it == clients_.end()) return false;
    const Client& k = it->second;
    auto target = [&k](uint16_t p) { return p ? p : (k.reply_port ? k.reply_port : k.peer.port); };
    const bool feed = k.subscribed && target(0) == port;
    const bool meters = k.meter_period && target(k.meter_port) == port;
    return feed || meters;
}

OscPeer OscHub::answer_to(const Client& c, uint16_t port) const {
    OscPeer to = c.peer;
    // Streams are answered on their own connection whatever the port; for datagrams, port 0 keeps
    // the source port.
    if (c.peer.conn == 0 && port) to.port = port;
    return to;
}

void OscHub::send_to(const OscPeer& to, const OscMessage& m) {
    out_.push_back({to, osc_encode(m)});
    ++stats_.sent;
}

void OscHub::reply(Client& c, const OscMessage& m) {
    OscOut o;
    o.to = answer_to(c, c.reply_port);
    o.packet = osc_encode(m);
    if (!proven(c)) {
        // An answer that does not fit is dropped without touching the budget, so a shorter one,
        // such as an error, can still go out.
        if (o.packet.size() > c.budget) {
            ++stats_.dropped;
            return;
        }
        c.budget -= o.packet.size();
    }
    out_.push_back(std::move(o));
    ++stats_.sent;
}

void OscHub::error(Client& c, const char* reason, const std::string& address) {
    // Counted even when the answer itself is then dropped for size.
    ++stats_.refused;
    OscMessage m = osc_msg("/error");
    osc_add_string(m, address.empty() ? std::string(reason) : std::string(reason) + " " + address.substr(0, 96));
    reply(c, m);
}

int OscHub::cost_of(const OscMessage& m) const { return m.path == "/names" ? limits_.names_cost : 1; }

void OscHub::receive(const OscPeer& from, const uint8_t* data, size_t len, uint32_t now, uint64_t ntp_now) {
    if (!core_.allowed(from.host)) {
        ++stats_.dropped;  // strangers get no answer at all
        return;
    }
    Client* c = client_for(from, now);
    if (!c) {
        ++stats_.dropped;
        return;
    }
    c->last_ms = now;
    // One budget covers all answers to this packet, bundles included. With the default limits a
    // 12-byte packet gives 48, raised to the floor of 64; a 100-byte one gives 400.
    c->budget = std::max(len * limits_.reply_factor, limits_.reply_floor);
    std::vector<OscTimed> msgs;
    const char* why = nullptr;
    if (!osc_decode(data, len, ntp_now, &msgs, &why)) {
        // A broken packet costs one unit too, so a stream of them cannot draw an error each.
        if (core_.admit(c->id, 1, now)) error(*c, why, "");
        else ++stats_.dropped;
        return;
    }
    for (OscTimed& t : msgs) {
        ++stats_.received;
        if (!core_.admit(c->id, cost_of(t.msg), now)) {
            // One error per flood, not one per message.
            if (c->flood++ % 200 == 0) error(*c, "rate", t.msg.path);
            else ++stats_.dropped;
            continue;
        }
        if (t.delay_ms == 0) {
            handle(*c, t.msg, now);
            continue;
        }
        if (c->scheduled.size() >= limits_.scheduled_max) {
            error(*c, "bundle", t.msg.path);
            continue;
        }
        // The cost was charged on arrival, and tick() runs the message without charging again.
        // seq_ keeps arrival order among messages due at the same millisecond.
        c->scheduled.push_back({now + t.delay_ms, seq_++, std::move(t.msg)});
    }
    flush(now);
}

void OscHub::handle(Client& c, const OscMessage& m, uint32_t now) {
    if (m.path == "/subscribe") return subscribe(c, m, now);
    if (m.path == "/unsubscribe") {
        c.subscribed = false;
        core_.unwatch(c.id);
        return;
    }
    if (m.path == "/meters/subscribe") return meters_subscribe(c, m, now);
    if (m.path == "/meters/unsubscribe") {
        c.meter_period = 0;
        return;
    }
    if (m.path == "/names") return names(c, m);
    if (m.path == "/ping") return reply(c, osc_msg("/pong"));

    OscTarget t;
    // Fixed commands were matched above by exact path; anything else must be an address of the
    // map. Parameters and names branch off, and what remains is handled as a scene command.
    if (!osc_parse(m.path.c_str(), &t)) return error(c, "address", m.path);
    if (t.type == OSC_T_PARAM) return write_param(c, m, t);
    if (t.type == OSC_T_NAME) return write_name(c, m, t, surface_name_item(t.index));
    if (t.type == OSC_T_SCENE_NAME) return write_name(c, m, t, surface_scene_item(t.index));
    double v = 0;
    // Takes a whole number in either type: 3 and 3.0 pass, 3.5 is a type error.
    if (m.args.size() != 1 || !number_arg(m.args[0], &v) || v != std::floor(v)) return error(c, "type", m.path);
    OscResult r = OSC_OK;
    const SurfaceResult s = core_.write(c.id, PARAM_ID_NONE, [&] { r = osc_scene(t, int(v)); });
    // r starts as OSC_OK, so the lock has to be copied into it or the refused write would count as
    // done.
    if (s == SURFACE_LOCKED) r = OSC_ERR_LOCKED;
    if (r != OSC_OK) return error(c, osc_result_text(r), m.path);
    ++stats_.written;
}

void OscHub::write_param(Client& c, const OscMessage& m, const OscTarget& t) {
    const ParamId id = ParamId(t.index);
    // No argument means a query, answered in the form the address asked for.
    if (m.args.empty()) return reply(c, item_message(t.index, t.form));
    double v = 0;
    if (m.args.size() != 1 || !number_arg(m.args[0], &v)) return error(c, "type", m.path);
    uint16_t word = 0;
    // The value is converted before the core is asked, so one that does not convert never becomes
    // a write.
    OscResult r = osc_word_for(id, t.form, v, &word);
    if (r != OSC_OK) return error(c, osc_result_text(r), m.path);
    const SurfaceResult s = core_.write(c.id, id, [&] { r = osc_write(id, word); });
    if (s == SURFACE_SCOPE) r = OSC_ERR_READONLY;
    if (s == SURFACE_LOCKED) r = OSC_ERR_LOCKED;
    if (r != OSC_OK) return error(c, osc_result_text(r), m.path);
    ++stats_.written;
}

void OscHub::write_name(Client& c, const OscMessage& m, const OscTarget& t, int item) {
    if (m.args.empty()) return reply(c, item_message(item, t.form));
    if (m.args.size() != 1 || m.args[0].type != 's') return error(c, "type", m.path);
    OscResult r = OSC_OK;
    const SurfaceResult s = core_.write(c.id, PARAM_ID_NONE, [&] { r = osc_set_name(t, m.args[0].s.c_str()); });
    if (s == SURFACE_LOCKED) r = OSC_ERR_LOCKED;
    if (r != OSC_OK) return error(c, osc_result_text(r), m.path);
    ++stats_.written;
}

void OscHub::subscribe(Client& c, const OscMessage& m, uint32_t now) {
    // Arguments are gathered in locals first, so a bad one leaves an existing subscription as it
    // was. A renewal replaces everything: leaving out the port or "echo" resets it to the default.
    OscForm form = OSC_FORM_NORM;
    bool echo = false;
    uint16_t port = 0;
    for (const OscArg& a : m.args) {
        // On a stream a port makes no sense, and the integer falls through to the type error.
        if (a.type == 'i' && c.peer.conn == 0) {
            if (a.i < 1 || a.i > 65535) return error(c, "range", m.path);
            port = uint16_t(a.i);
        } else if (a.type == 's' && a.s == "norm") form = OSC_FORM_NORM;
        else if (a.type == 's' && a.s == "unit") form = OSC_FORM_UNIT;
        else if (a.type == 's' && a.s == "raw") form = OSC_FORM_RAW;
        else if (a.type == 's' && a.s == "echo") echo = true;
        else return error(c, "type", m.path);
    }
    SurfaceWatch w;
    w.all = true;
    w.echo = echo;
    w.period_ms = limits_.coalesce_ms;
    core_.watch(c.id, w);
    c.subscribed = true;
    c.sub_until = now + limits_.lapse_ms;
    c.form = form;
    c.reply_port = port;
}

void OscHub::meters_subscribe(Client& c, const OscMessage& m, uint32_t now) {
    double rate = 0;
    if (m.args.empty() || m.args.size() > 2 || !number_arg(m.args[0], &rate)) return error(c, "type", m.path);
    uint16_t port = 0;
    if (m.args.size() == 2) {
        if (m.args[1].type != 'i' || c.peer.conn > 0) return error(c, "type", m.path);
        if (m.args[1].i < 1 || m.args[1].i > 65535) return error(c, "range", m.path);
        port = uint16_t(m.args[1].i);
    }
    // Written as !(rate > 0) so that NaN is refused as well.
    if (!(rate > 0) || rate > limits_.meter_rate_max) return error(c, "range", m.path);
    // A rate of 20 gives 50 ms, 3 gives 333 ms. meter_ms is left alone, so a renewal does not
    // disturb the running beat.
    c.meter_period = uint32_t(std::lround(1000.0 / rate));
    c.meter_until = now + limits_.lapse_ms;
    c.meter_port = port;
}

// One page of the address space (or of the addresses under a prefix).
void OscHub::names(Client& c, const OscMessage& m) {
    std::string prefix;
    int first = 0;
    size_t k = 0;
    // Both arguments are optional but must come in this order; k stops at the first that does not
    // fit, and any left over is a type error.
    if (k < m.args.size() && m.args[k].type == 's') prefix = m.args[k++].s;
    if (k < m.args.size() && m.args[k].type == 'i') first = m.args[k++].i;
    if (k != m.args.size()) return error(c, "type", m.path);
    std::vector<const std::string*> list;
    for (const std::string& a : osc_all_addresses())
        if (a.compare(0, prefix.size(), prefix) == 0) list.push_back(&a);
    // FIRST equal to the total is allowed and gives an empty page. With 150 addresses and pages of
    // 64, asking from 0, 64 and 128 returns 64, 64 and 22.
    if (first < 0 || size_t(first) > list.size()) return error(c, "range", m.path);
    OscMessage r = osc_msg("/names");
    osc_add_int(r, int32_t(list.size()));
    osc_add_int(r, int32_t(first));
    for (size_t i = size_t(first); i < list.size() && i < size_t(first) + size_t(limits_.names_page); ++i)
        osc_add_string(r, *list[i]);
    // reply() does not say whether it dropped the answer; an unchanged queue length shows it.
    const size_t before = out_.size();
    reply(c, r);
    // Too large for what the client has shown: it learns why.
    if (out_.size() == before) error(c, "size", m.path);
}

OscMessage OscHub::item_message(int item, OscForm form) const {
    // Item numbers lie in three ranges: parameters first, then names from SURFACE_NAME_FIRST, then
    // scene names from SURFACE_SCENE_FIRST.
    if (item >= SURFACE_NAME_FIRST) {
        const std::string addr = item >= SURFACE_SCENE_FIRST
                                     ? "/scene/" + std::to_string(item - SURFACE_SCENE_FIRST + 1) + "/name"
                                     : osc_name_address(item - SURFACE_NAME_FIRST);
        OscMessage m = osc_msg(addr);
        osc_add_string(m, item_cstr(item));
        return m;
    }
    const ParamId id = ParamId(item);
    OscMessage m = osc_msg(osc_address_in(id, form));
    // The address actually produced, not the requested form, decides the argument type: ending in
    // "/raw" it carries an integer, otherwise a float.
    const bool raw = m.path.size() > 4 && m.path.compare(m.path.size() - 4, 4, "/raw") == 0;
    if (raw) osc_add_int(m, param_get(id));
    else osc_add_float(m, osc_value(id, form));
    return m;
}

void OscHub::flush(uint32_t now) {
    for (auto& [k, c] : clients_) {
        if (!c.subscribed) continue;
        core_.due(c.id, now, &due_);
        const OscPeer to = answer_to(c, c.reply_port);
        for (int item : due_) {
            // Name slots without an address of their own (the main pair) are not sent.
            if (item >= SURFACE_NAME_FIRST && item < SURFACE_SCENE_FIRST &&
                osc_name_address(item - SURFACE_NAME_FIRST).empty())
                continue;
            // Only item numbers are listed as due; the value is read here, so subscribers get the
            // current one.
            send_to(to, item_message(item, c.form));
        }
    }
}

void OscHub::tick(uint32_t now) {
    for (auto it = clients_.begin(); it != clients_.end();) {
        Client& c = it->second;
        // Due time-tagged messages, in time order then arrival order.
        if (!c.scheduled.empty()) {
            std::stable_sort(c.scheduled.begin(), c.scheduled.end(), [](const Scheduled& a, const Scheduled& b) {
                return int32_t(a.due - b.due) < 0 || (a.due == b.due && a.seq < b.seq);
            });
            size_t n = 0;
            while (n < c.scheduled.size() && int32_t(now - c.scheduled[n].due) >= 0) ++n;
            // Due messages are moved out and erased before any is handled, so the list holds just
            // those still waiting while handle() runs.
            std::vector<Scheduled> due(std::make_move_iterator(c.scheduled.begin()),
                                       std::make_move_iterator(c.scheduled.begin() + long(n)));
            c.scheduled.erase(c.scheduled.begin(), c.scheduled.begin() + long(n));
            for (Scheduled& s : due) {
                // No packet is in hand at this point, so each message gets the floor as its
                // budget.
                c.budget = limits_.reply_floor;
                handle(c, s.msg, now);
            }
        }
        if (c.subscribed && int32_t(now - c.sub_until) >= 0) {
            c.subscribed = false;
            core_.unwatch(c.id);
        }
        if (c.meter_period && int32_t(now - c.meter_until) >= 0) c.meter_period = 0;
        // The next period counts from the actual sending: with a 50 ms period and ticks every 20
        // ms, meters go out every 60 ms.
        if (c.meter_period && now - c.meter_ms >= c.meter_period) {
            c.meter_ms = now;
            uint8_t blob[OSC_METER_BYTES];
            osc_meter_blob(blob);
            OscMessage m = osc_msg("/meters");
            osc_add_blob(m, blob, sizeof blob);
            send_to(answer_to(c, c.meter_port ? c.meter_port : c.reply_port), m);
        }
        if (c.flood && core_.calm(c.id)) c.flood = 0;  // calm again
        // Streams are not forgotten here; closed() removes them.
        const bool idle = holds_nothing(c) && c.peer.conn == 0 && now - c.last_ms >= limits_.idle_forget_ms;
        if (idle) {
            core_.close(c.id);
            // Erases directly instead of through forget(), because the loop needs the iterator to
            // the next client.
            it = clients_.erase(it);
        } else {
            ++it;
        }
    }
    // Runs after the lapses, so an expired subscription gets no further changes, while writes made
    // by due messages can go out in this same tick.
    flush(now);
}

std::vector<OscOut> OscHub::take() {
    std::vector<OscOut> o;
    // The swap leaves out_ empty and hands over the packets without copying them.
    o.swap(out_);
    return o;
}
