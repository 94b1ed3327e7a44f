#include "remote/osc_hub.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "param/param_table.h"

namespace {

constexpr int kNameItems = NAME_SLOT_COUNT;
constexpr int kFirstName = PARAM_COUNT;
constexpr int kFirstScene = PARAM_COUNT + kNameItems;
constexpr int kItems = kFirstScene + SCENE_COUNT;
constexpr size_t kNamesChunk = 64;

bool number_arg(const OscArg& a, double* v) {
    if (a.type == 'i') return *v = a.i, true;
    if (a.type == 'f') return *v = a.f, true;
    return false;
}

const char* item_cstr(int item) {
    const char* n = item >= kFirstScene ? scene_name_get(item - kFirstScene + 1) : name_get(item - kFirstName);
    return n ? n : "";
}
std::string item_text(int item) { return item_cstr(item); }

}  // namespace

OscHub::OscHub(OscLimits limits) : limits_(limits) {
    seen_.resize(PARAM_COUNT);
    for (int id = 0; id < PARAM_COUNT; ++id) seen_[id] = param_get(ParamId(id));
    seen_names_.resize(kItems - kFirstName);
    for (int i = kFirstName; i < kItems; ++i) seen_names_[i - kFirstName] = item_text(i);
}

bool OscHub::allowed(const std::string& host) const {
    static const std::vector<RemoteCidr> loopback = [] {
        RemoteCidr c;
        remote_cidr_parse("127.0.0.0/8", &c);
        return std::vector<RemoteCidr>{c};
    }();
    return remote_address_allowed(host, allow_.empty() ? loopback : allow_);
}

std::string OscHub::key_of(const OscPeer& p) const {
    if (p.conn > 0) return "#" + std::to_string(p.conn);
    return p.host + ":" + std::to_string(p.port);
}

int OscHub::subscriber_count() const {
    int n = 0;
    for (const auto& [k, c] : clients_) n += c.subscribed;
    return n;
}

OscHub::Client* OscHub::client_for(const OscPeer& from, uint32_t now) {
    const std::string key = key_of(from);
    auto it = clients_.find(key);
    if (it != clients_.end()) return &it->second;
    if (int(clients_.size()) >= limits_.max_clients) return nullptr;
    Client& c = clients_[key];
    c.peer = from;
    remote_rate_start(&c.rate, limits_.burst, now);
    c.last_ms = now;
    return &c;
}

void OscHub::closed(int conn) { clients_.erase("#" + std::to_string(conn)); }

void OscHub::reply(Client& c, const OscMessage& m) {
    OscOut o;
    o.to = c.peer;
    if (c.peer.conn == 0 && c.reply_port) o.to.port = c.reply_port;
    o.packet = osc_encode(m);
    out_.push_back(std::move(o));
    ++stats_.sent;
}

void OscHub::error(Client& c, const char* reason, const std::string& address) {
    ++stats_.refused;
    OscMessage m = osc_msg("/error");
    osc_add_string(m, std::string(reason) + " " + address.substr(0, 96));
    reply(c, m);
}

void OscHub::receive(const OscPeer& from, const uint8_t* data, size_t len, uint32_t now, uint64_t ntp_now) {
    if (!allowed(from.host)) {
        ++stats_.dropped;  // strangers get no answer at all
        return;
    }
    Client* c = client_for(from, now);
    if (!c) {
        ++stats_.dropped;
        return;
    }
    c->last_ms = now;
    std::vector<OscTimed> msgs;
    const char* why = nullptr;
    if (!osc_decode(data, len, ntp_now, &msgs, &why)) {
        if (remote_rate_take(&c->rate, limits_.rate_per_s, limits_.burst, now)) error(*c, why, "");
        else ++stats_.dropped;
        return;
    }
    for (OscTimed& t : msgs) {
        ++stats_.received;
        if (!remote_rate_take(&c->rate, limits_.rate_per_s, limits_.burst, now)) {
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
        c->scheduled.push_back({now + t.delay_ms, seq_++, std::move(t.msg)});
    }
    flush(now);
}

void OscHub::handle(Client& c, const OscMessage& m, uint32_t now) {
    const char* path = m.path.c_str();
    if (m.path == "/subscribe") return subscribe(c, m, now);
    if (m.path == "/unsubscribe") {
        c.subscribed = false;
        c.dirty.clear();
        c.dirty_mark.clear();
        return;
    }
    if (m.path == "/meters/subscribe") {
        double rate = 0;
        if (m.args.size() != 1 || !number_arg(m.args[0], &rate)) return error(c, "type", m.path);
        if (!(rate > 0) || rate > limits_.meter_rate_max) return error(c, "range", m.path);
        c.meter_period = uint32_t(std::lround(1000.0 / rate));
        c.meter_until = now + limits_.lapse_ms;
        return;
    }
    if (m.path == "/meters/unsubscribe") {
        c.meter_period = 0;
        return;
    }
    if (m.path == "/names") return names(c, m);
    if (m.path == "/ping") return reply(c, osc_msg("/pong"));

    OscTarget t;
    if (!osc_parse(path, &t)) return error(c, "address", m.path);
    if (t.type == OSC_T_PARAM) {
        const ParamId id = ParamId(t.index);
        if (m.args.empty()) return reply(c, item_message(t.index, t.form));
        double v = 0;
        if (m.args.size() != 1 || !number_arg(m.args[0], &v)) return error(c, "type", m.path);
        collect(nullptr);  // what changed before belongs to nobody
        uint16_t word = 0;
        OscResult r = osc_word_for(id, t.form, v, &word);
        if (r == OSC_OK) r = osc_write(id, word);
        if (r != OSC_OK) return error(c, osc_result_text(r), m.path);
        ++stats_.written;
        collect(&c, t.index);
        return;
    }
    if (t.type == OSC_T_NAME || t.type == OSC_T_SCENE_NAME) {
        const int item = t.type == OSC_T_NAME ? kFirstName + t.index : kFirstScene + t.index - 1;
        if (m.args.empty()) return reply(c, item_message(item, t.form));
        if (m.args.size() != 1 || m.args[0].type != 's') return error(c, "type", m.path);
        collect(nullptr);
        const OscResult r = osc_set_name(t, m.args[0].s.c_str());
        if (r != OSC_OK) return error(c, osc_result_text(r), m.path);
        ++stats_.written;
        collect(&c, item);
        return;
    }
    double v = 0;
    if (m.args.size() != 1 || !number_arg(m.args[0], &v) || v != std::floor(v)) return error(c, "type", m.path);
    const OscResult r = osc_scene(t, int(v));
    if (r != OSC_OK) return error(c, osc_result_text(r), m.path);
    ++stats_.written;
}

void OscHub::subscribe(Client& c, const OscMessage& m, uint32_t now) {
    OscForm form = OSC_FORM_NORM;
    bool echo = false;
    uint16_t port = 0;
    for (const OscArg& a : m.args) {
        if (a.type == 'i' && c.peer.conn == 0) {
            if (a.i < 1 || a.i > 65535) return error(c, "range", m.path);
            port = uint16_t(a.i);
        } else if (a.type == 's' && a.s == "norm") form = OSC_FORM_NORM;
        else if (a.type == 's' && a.s == "unit") form = OSC_FORM_UNIT;
        else if (a.type == 's' && a.s == "raw") form = OSC_FORM_RAW;
        else if (a.type == 's' && a.s == "echo") echo = true;
        else return error(c, "type", m.path);
    }
    if (!c.subscribed) {
        c.dirty.clear();
        c.dirty_mark.assign(kItems, 0);
        c.last_sent.clear();
    }
    c.subscribed = true;
    c.sub_until = now + limits_.lapse_ms;
    c.form = form;
    c.echo = echo;
    c.reply_port = port;
}

void OscHub::names(Client& c, const OscMessage& m) {
    std::string prefix;
    if (m.args.size() > 1 || (m.args.size() == 1 && m.args[0].type != 's')) return error(c, "type", m.path);
    if (m.args.size() == 1) prefix = m.args[0].s;
    std::vector<const std::string*> list;
    for (const std::string& a : osc_all_addresses())
        if (a.compare(0, prefix.size(), prefix) == 0) list.push_back(&a);
    for (size_t first = 0; first < list.size() || first == 0; first += kNamesChunk) {
        OscMessage r = osc_msg("/names");
        osc_add_int(r, int32_t(list.size()));
        osc_add_int(r, int32_t(first));
        for (size_t k = first; k < list.size() && k < first + kNamesChunk; ++k) osc_add_string(r, *list[k]);
        reply(c, r);
        if (list.empty()) break;
    }
}

OscMessage OscHub::item_message(int item, OscForm form) const {
    if (item >= kFirstName) {
        const std::string addr = item >= kFirstScene ? "/scene/" + std::to_string(item - kFirstScene + 1) + "/name"
                                                     : osc_name_address(item - kFirstName);
        OscMessage m = osc_msg(addr);
        osc_add_string(m, item_text(item));
        return m;
    }
    const ParamId id = ParamId(item);
    OscMessage m = osc_msg(osc_address_in(id, form));
    const bool raw = m.path.size() > 4 && m.path.compare(m.path.size() - 4, 4, "/raw") == 0;
    if (raw) osc_add_int(m, param_get(id));
    else osc_add_float(m, osc_value(id, form));
    return m;
}

void OscHub::collect(Client* origin, int own_item) {
    auto mark = [&](int item) {
        for (auto& [k, c] : clients_) {
            if (!c.subscribed || (&c == origin && !c.echo && item == own_item)) continue;
            if (c.dirty_mark.size() != size_t(kItems)) c.dirty_mark.assign(kItems, 0);
            if (c.dirty_mark[item]) continue;
            c.dirty_mark[item] = 1;
            c.dirty.push_back(item);
        }
    };
    for (int id = 0; id < PARAM_COUNT; ++id) {
        const uint16_t v = param_get(ParamId(id));
        if (v == seen_[id]) continue;
        seen_[id] = v;
        if (!param_is_meter_word(ParamId(id))) mark(id);
    }
    for (int i = kFirstName; i < kItems; ++i) {
        if (i < kFirstScene && osc_name_address(i - kFirstName).empty()) continue;
        const char* t = item_cstr(i);
        if (seen_names_[i - kFirstName] == t) continue;
        seen_names_[i - kFirstName] = t;
        mark(i);
    }
}

void OscHub::flush(uint32_t now) {
    for (auto& [k, c] : clients_) {
        if (!c.subscribed || c.dirty.empty()) continue;
        std::vector<int> keep;
        for (int item : c.dirty) {
            auto ls = c.last_sent.find(item);
            if (ls != c.last_sent.end() && now - ls->second < limits_.coalesce_ms) {
                keep.push_back(item);  // sent moments ago: the latest value goes out later
                continue;
            }
            c.dirty_mark[item] = 0;
            c.last_sent[item] = now;
            reply(c, item_message(item, c.form));
        }
        c.dirty.swap(keep);
        if (c.last_sent.size() > 4096) {
            for (auto it = c.last_sent.begin(); it != c.last_sent.end();)
                it = now - it->second >= limits_.coalesce_ms ? c.last_sent.erase(it) : std::next(it);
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
            std::vector<Scheduled> due(std::make_move_iterator(c.scheduled.begin()),
                                       std::make_move_iterator(c.scheduled.begin() + long(n)));
            c.scheduled.erase(c.scheduled.begin(), c.scheduled.begin() + long(n));
            for (Scheduled& s : due) handle(c, s.msg, now);
        }
        if (c.subscribed && int32_t(now - c.sub_until) >= 0) {
            c.subscribed = false;
            c.dirty.clear();
            c.dirty_mark.clear();
        }
        if (c.meter_period && int32_t(now - c.meter_until) >= 0) c.meter_period = 0;
        if (c.meter_period && now - c.meter_ms >= c.meter_period) {
            c.meter_ms = now;
            uint8_t blob[OSC_METER_BYTES];
            osc_meter_blob(blob);
            OscMessage m = osc_msg("/meters");
            osc_add_blob(m, blob, sizeof blob);
            reply(c, m);
        }
        if (c.flood && remote_rate_full(c.rate, limits_.burst)) c.flood = 0;  // calm again
        const bool idle = !c.subscribed && !c.meter_period && c.scheduled.empty() && c.peer.conn == 0 &&
                          now - c.last_ms >= limits_.idle_forget_ms;
        it = idle ? clients_.erase(it) : std::next(it);
    }
    collect(nullptr);
    flush(now);
}

std::vector<OscOut> OscHub::take() {
    std::vector<OscOut> o;
    o.swap(out_);
    return o;
}
