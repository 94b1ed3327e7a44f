// The phones' side of the program, without any networking: connections,
// who is bound to which mix, PIN checks with their slow-down, the tokens that
// keep a reloaded page on its mix, the messages each phone is sent. Built on
// the surface core (remote/surface_core.h): origin, caps per address and in
// all, rate limits, the locks, and the changes of a phone's mix heard from
// the change stream. The server hands it text messages and the time; it
// hands back text messages.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "param/param_types.h"
#include "remote/remote_pin.h"
#include "remote/remote_settings.h"
#include "remote/surface_core.h"

struct RemoteLimits {
    int max_clients = 32;
    int max_per_address = 4;     // connections from one address
    int address_factor = 4;      // an address may send this many phones' worth
    int rate_per_s = 60;         // messages a phone may send per second, sustained
    int burst = 120;             // and in one burst
    int abuse_close = 400;       // refused messages before the connection is closed
    size_t out_queue_max = 64;   // messages waiting for one phone before it is dropped
    uint32_t meter_period_ms = 100;
    uint32_t unbound_ms = 10000;     // a connection not on a mix that says nothing this long is closed
    uint32_t token_ms = 8 * 3600 * 1000u;  // how long a page may come back to its mix without the PIN
    size_t tokens_max = 256;
};

struct RemoteClientInfo {
    int id;
    std::string address;
    int aux;  // 0..13, -1 while choosing
    bool read_only;
};

inline constexpr int REMOTE_TOKEN_BYTES = 16;

class RemoteHub {
public:
    using LogSink = void (*)(const char* line, void* ctx);

    explicit RemoteHub(RemoteSettings* settings, RemoteLimits limits = RemoteLimits());

    void set_log(LogSink sink, void* ctx) { log_ = sink, log_ctx_ = ctx; }
    // A new connection from address; its id, or -1 when the hub is full or
    // the address has its share of connections. The phone is sent the list
    // of mixes.
    int open(const std::string& address, uint32_t now);
    void close(int id);
    // One text message from a phone.
    void receive(int id, const char* data, size_t len, uint32_t now);
    // Sends what changed since the last tick (one message per phone at most),
    // the meters every meter period, the link state and the locks.
    void tick(uint32_t now, bool online);
    // Messages waiting for a phone, oldest first; the queue is emptied.
    std::vector<std::string> take(int id);
    // The hub wants this connection closed (dropped, misbehaving, silent).
    bool wants_close(int id) const;

    // The engineer's controls. A dropped phone's page needs the PIN again.
    void drop(int id);
    void set_locked(bool locked);
    bool locked() const { return core_.engineer_lock(); }
    // Settings changed: phones on a mix no longer allowed go back to the
    // list, and their pages need the PIN again.
    void settings_changed(uint32_t now);
    // A mix's PIN changed: its phones are dropped and need the new PIN.
    void pin_changed(int aux);

    std::vector<RemoteClientInfo> clients() const;
    int client_count() const { return int(clients_.size()); }

    // Wrong-PIN slow-down still to wait for this address and mix (tests, UI).
    uint32_t pin_wait(const std::string& address, int aux, uint32_t now) const;
    const SurfaceCore& core() const { return core_; }

private:
    struct Client {
        std::string address;
        int aux = -1;
        bool close = false;
        int refused = 0;
        bool online_sent = false;
        bool online = false;
        uint32_t layout = 0;
        uint32_t meter_ms = 0;
        uint32_t heard_ms = 0;
        std::vector<ParamId> view;
        std::vector<std::string> out;
        std::string token;  // hash (hex) of the token this page holds
    };
    struct Token {
        int aux;
        std::string address;
        uint32_t issued;
    };

    void send(int id, Client& c, std::string msg);
    void error(int id, Client& c, const char* code, const char* detail = nullptr);
    void log(const char* fmt, ...) const;
    void auth(int id, Client& c, int aux, const char* pin, uint32_t now);
    void auth_token(int id, Client& c, int aux, const char* token, uint32_t now);
    void set(int id, Client& c, ParamId pid, int value);
    void bind(int id, Client& c, int aux);
    void unbind(int id, Client& c);
    void issue_token(int id, Client& c, uint32_t now);
    void revoke_mix(int aux);
    std::string mix_list() const;
    std::string mix_layout(int id, Client& c);
    std::string lock_message() const;
    void send_meters(int id, Client& c);
    static bool in_scope(void* ctx, int id, ParamId pid);
    static void heard(void* ctx, const Change& c);

    RemoteSettings* settings_;
    RemoteLimits limits_;
    SurfaceCore core_;
    std::map<int, Client> clients_;
    bool online_ = false;
    bool layout_dirty_ = false;
    std::map<std::string, RemoteBackoff> by_address_;
    std::map<std::string, RemoteBackoff> by_address_mix_;
    std::map<std::string, Token> tokens_;  // by hash (hex)
    std::vector<int> due_;
    LogSink log_ = nullptr;
    void* log_ctx_ = nullptr;
};
