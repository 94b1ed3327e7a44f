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

namespace {

constexpr int kSendKind = 16, kFaderKind = 15;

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
    static char buf[8];
    if (s.block == BLOCK_FX) std::snprintf(buf, sizeof buf, "fx%d", s.instance + 1);
    else if (s.instance == 32) std::snprintf(buf, sizeof buf, "digi");
    else std::snprintf(buf, sizeof buf, "ch%d", s.instance + 1);
    return buf;
}

}  // namespace

RemoteHub::RemoteHub(RemoteSettings* settings, RemoteLimits limits) : settings_(settings), limits_(limits) {}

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
    if (int(clients_.size()) >= limits_.max_clients) {
        log("phone from %s refused: %d phones connected", address.c_str(), int(clients_.size()));
        return -1;
    }
    const int id = next_id_++;
    Client& c = clients_[id];
    c.address = address.substr(0, 64);
    remote_rate_start(&c.rate, limits_.burst, now);
    send(id, c, mix_list());
    return id;
}

void RemoteHub::close(int id) { clients_.erase(id); }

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

void RemoteHub::error(int id, Client& c, const char* code, const char* detail) {
    std::string m = std::string("{\"t\":\"error\",\"code\":") + remote_json_string(code);
    if (detail) m += std::string(",") + detail;
    send(id, c, m + "}");
}

bool RemoteHub::take_token(Client& c, uint32_t now) {
    return remote_rate_take(&c.rate, limits_.rate_per_s, limits_.burst, now);
}

void RemoteHub::receive(int id, const char* data, size_t len, uint32_t now) {
    auto it = clients_.find(id);
    if (it == clients_.end()) return;
    Client& c = it->second;
    if (c.close) return;
    if (!take_token(c, now)) {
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
        send(id, c, mix_list());
        break;
    case REMOTE_MSG_AUTH: auth(id, c, m.mix - 1, m.pin, now); break;
    case REMOTE_MSG_SET: set(id, c, ParamId(m.id), m.value); break;
    }
    volatile char* wipe = m.pin;
    for (size_t i = 0; i < sizeof m.pin; ++i) wipe[i] = 0;
}

uint32_t RemoteHub::pin_wait(const std::string& address, int aux, uint32_t now) const {
    uint32_t wait = 0;
    auto a = by_address_.find(address);
    if (a != by_address_.end()) wait = remote_backoff_wait(a->second, now);
    if (aux >= 0 && aux < REMOTE_MIX_COUNT) {
        const uint32_t w = remote_backoff_wait(by_mix_[aux], now);
        if (w > wait) wait = w;
    }
    return wait;
}

void RemoteHub::auth(int id, Client& c, int aux, const char* pin, uint32_t now) {
    if (!settings_->mix[aux].allowed || !settings_->mix[aux].has_pin || !remote_mix_offered(aux)) {
        error(id, c, "mix");
        return;
    }
    if (const uint32_t wait = pin_wait(c.address, aux, now)) {
        error(id, c, "wait", ("\"ms\":" + num(wait)).c_str());
        return;
    }
    if (!remote_settings_check_pin(*settings_, aux, pin)) {
        if (by_address_.size() > 4096) by_address_.clear();  // bounded, whoever knocks
        remote_backoff_fail(&by_address_[c.address], now);
        remote_backoff_fail(&by_mix_[aux], now);
        log("phone %d (%s): wrong PIN for AUX%d", id, c.address.c_str(), aux + 1);
        error(id, c, "pin", ("\"ms\":" + num(pin_wait(c.address, aux, now))).c_str());
        return;
    }
    by_address_.erase(c.address);
    by_mix_[aux] = RemoteBackoff();
    bind(id, c, aux);
    log("phone %d (%s) on AUX%d", id, c.address.c_str(), aux + 1);
}

void RemoteHub::bind(int id, Client& c, int aux) {
    c.aux = aux;
    c.layout = 0;
    c.meter_ms = 0;
    send(id, c, mix_layout(c));
}

void RemoteHub::unbind(int, Client& c) {
    c.aux = -1;
    c.view.clear();
    c.shown.clear();
}

void RemoteHub::set(int id, Client& c, ParamId pid, int value) {
    if (c.aux < 0) {
        error(id, c, "auth");
        return;
    }
    if (locked_) {
        error(id, c, "locked");
        return;
    }
    const RemoteWriteResult r = remote_write(c.aux, pid, value);
    switch (r) {
    case REMOTE_WRITE_OK: return;
    case REMOTE_WRITE_SCOPE:
        ++c.refused;
        log("phone %d (%s) on AUX%d: write to %d refused", id, c.address.c_str(), c.aux + 1, int(pid));
        error(id, c, "scope");
        return;
    case REMOTE_WRITE_RANGE: error(id, c, "range"); return;
    case REMOTE_WRITE_LOCKED: error(id, c, "locked"); return;
    }
}

std::string RemoteHub::mix_list() const {
    std::string o = "{\"t\":\"mixes\",\"mixes\":[";
    bool first = true;
    for (int a = 0; a < REMOTE_MIX_COUNT; ++a) {
        if (!remote_mix_offered(a)) continue;
        const bool open = settings_->mix[a].allowed && settings_->mix[a].has_pin;
        if (!first) o += ",";
        first = false;
        o += "{\"mix\":" + num(a + 1) + ",\"name\":" + remote_json_string(remote_mix_name(a)) +
             ",\"open\":" + (open ? "true" : "false") + "}";
    }
    return o + "]}";
}

std::string RemoteHub::mix_layout(Client& c) {
    const int aux = c.aux;
    remote_view_ids(aux, &c.view);
    c.shown.assign(c.view.size(), -1);
    c.layout = remote_layout_stamp(aux);
    std::string o = "{\"t\":\"mix\",\"mix\":" + num(aux + 1) + ",\"name\":" +
                    remote_json_string(remote_mix_name(aux)) + ",\"ro\":" + (locked_ ? "true" : "false");
    o += ",\"lsend\":" + ladder_json(kSendKind) + ",\"lfader\":" + ladder_json(kFaderKind);
    o += ",\"master\":" + value_json(c.view[0]) + ",\"on\":" + value_json(c.view[1]) + ",\"src\":[";
    size_t k = 2;
    bool first = true;
    for (int i = 0; i < REMOTE_SOURCE_COUNT; ++i) {
        const RemoteSource s = remote_source(i);
        if (remote_source_hidden(s)) continue;
        std::string name = channel_name(s.block, s.instance);
        if (s.block == BLOCK_INPUT && s.instance < 32 && link_of(BLOCK_INPUT, s.instance))
            name += std::string("/") + channel_name(s.block, s.instance + 1);
        if (!first) o += ",";
        first = false;
        o += "{\"k\":" + remote_json_string(source_key(s)) + ",\"n\":" + remote_json_string(name.c_str()) +
             ",\"c\":\"" + source_colour(s) + "\",\"s\":" + value_json(c.view[k]) + "}";
        ++k;
    }
    for (size_t i = 0; i < c.view.size(); ++i) c.shown[i] = param_get(c.view[i]);
    return o + "]}";
}

void RemoteHub::tick(uint32_t now, bool online) {
    for (auto& [id, c] : clients_) {
        if (c.close) continue;
        if (c.refused > 0 && remote_rate_full(c.rate, limits_.burst)) c.refused = 0;  // calm again
        if (!c.online_sent || c.online != online) {
            c.online_sent = true;
            c.online = online;
            send(id, c, std::string("{\"t\":\"link\",\"online\":") + (online ? "true" : "false") + "}");
        }
        if (c.aux < 0) continue;
        if (remote_mix_of(c.aux) != c.aux) {
            // The mix was folded into a stereo pair: choose again.
            unbind(id, c);
            error(id, c, "mix");
            send(id, c, mix_list());
            continue;
        }
        if (remote_layout_stamp(c.aux) != c.layout) {
            send(id, c, mix_layout(c));
            continue;
        }
        std::string changes;
        for (size_t i = 0; i < c.view.size(); ++i) {
            const int w = param_get(c.view[i]);
            if (w == c.shown[i]) continue;
            c.shown[i] = w;
            if (!changes.empty()) changes += ",";
            changes += value_json(c.view[i]);
        }
        if (!changes.empty()) send(id, c, "{\"t\":\"v\",\"c\":[" + changes + "]}");
        if (online && now - c.meter_ms >= limits_.meter_period_ms) {
            c.meter_ms = now;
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
    }
}

std::vector<std::string> RemoteHub::take(int id) {
    auto it = clients_.find(id);
    if (it == clients_.end()) return {};
    std::vector<std::string> out;
    out.swap(it->second.out);
    return out;
}

bool RemoteHub::wants_close(int id) const {
    auto it = clients_.find(id);
    return it == clients_.end() || it->second.close;
}

void RemoteHub::drop(int id) {
    auto it = clients_.find(id);
    if (it == clients_.end()) return;
    log("phone %d (%s) dropped by the engineer", id, it->second.address.c_str());
    it->second.close = true;
}

void RemoteHub::set_locked(bool locked) {
    if (locked == locked_) return;
    locked_ = locked;
    for (auto& [id, c] : clients_)
        send(id, c, std::string("{\"t\":\"lock\",\"ro\":") + (locked ? "true" : "false") + "}");
}

void RemoteHub::settings_changed(uint32_t) {
    for (auto& [id, c] : clients_) {
        if (c.aux >= 0 && !settings_->mix[c.aux].allowed) {
            unbind(id, c);
            error(id, c, "mix");
        }
        if (c.aux < 0) send(id, c, mix_list());
    }
}

std::vector<RemoteClientInfo> RemoteHub::clients() const {
    std::vector<RemoteClientInfo> out;
    for (const auto& [id, c] : clients_)
        if (!c.close) out.push_back({id, c.address, c.aux, locked_});
    return out;
}
