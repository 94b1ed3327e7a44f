// The phones' side of the program, without any networking: connections,
// who is bound to which mix, PIN checks with their slow-down, per-client rate
// limits, the engineer's lock, and the messages each phone is sent. The
// server hands it text messages and the time; it hands back text messages.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "param/param_types.h"
#include "remote/remote_client.h"
#include "remote/remote_pin.h"
#include "remote/remote_settings.h"

struct RemoteLimits {
    int max_clients = 32;
    int rate_per_s = 60;         // messages a phone may send per second, sustained
    int burst = 120;             // and in one burst
    int abuse_close = 400;       // refused messages before the connection is closed
    size_t out_queue_max = 64;   // messages waiting for one phone before it is dropped
    uint32_t meter_period_ms = 100;
};

struct RemoteClientInfo {
    int id;
    std::string address;
    int aux;  // 0..13, -1 while choosing
    bool read_only;
};

class RemoteHub {
public:
    using LogSink = void (*)(const char* line, void* ctx);

    explicit RemoteHub(RemoteSettings* settings, RemoteLimits limits = RemoteLimits());

    void set_log(LogSink sink, void* ctx) { log_ = sink, log_ctx_ = ctx; }
    // A new connection from address; its id, or -1 when the hub is full.
    // The phone is sent the list of mixes.
    int open(const std::string& address, uint32_t now);
    void close(int id);
    // One text message from a phone.
    void receive(int id, const char* data, size_t len, uint32_t now);
    // Sends what changed since the last tick (one message per phone at most),
    // the meters every meter period and the link state.
    void tick(uint32_t now, bool online);
    // Messages waiting for a phone, oldest first; the queue is emptied.
    std::vector<std::string> take(int id);
    // The hub wants this connection closed (dropped, misbehaving).
    bool wants_close(int id) const;

    // The engineer's controls.
    void drop(int id);
    void set_locked(bool locked);
    bool locked() const { return locked_; }
    // Settings changed: phones on a mix no longer allowed go back to the list.
    void settings_changed(uint32_t now);

    std::vector<RemoteClientInfo> clients() const;
    int client_count() const { return int(clients_.size()); }

    // Wrong-PIN slow-down still to wait for this address and mix (tests, UI).
    uint32_t pin_wait(const std::string& address, int aux, uint32_t now) const;

private:
    struct Client {
        std::string address;
        int aux = -1;
        bool close = false;
        RemoteRate rate;
        int refused = 0;
        bool online_sent = false;
        bool online = false;
        uint32_t layout = 0;
        uint32_t meter_ms = 0;
        std::vector<ParamId> view;
        std::vector<int> shown;  // last value sent per view id (-1 = none)
        std::vector<std::string> out;
    };

    void send(int id, Client& c, std::string msg);
    void error(int id, Client& c, const char* code, const char* detail = nullptr);
    void log(const char* fmt, ...) const;
    bool take_token(Client& c, uint32_t now);
    void auth(int id, Client& c, int aux, const char* pin, uint32_t now);
    void set(int id, Client& c, ParamId pid, int value);
    void bind(int id, Client& c, int aux);
    void unbind(int id, Client& c);
    std::string mix_list() const;
    std::string mix_layout(Client& c);

    RemoteSettings* settings_;
    RemoteLimits limits_;
    std::map<int, Client> clients_;
    int next_id_ = 1;
    bool locked_ = false;
    std::map<std::string, RemoteBackoff> by_address_;
    RemoteBackoff by_mix_[REMOTE_MIX_COUNT];
    LogSink log_ = nullptr;
    void* log_ctx_ = nullptr;
};
