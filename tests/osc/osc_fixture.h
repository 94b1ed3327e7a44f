// A fresh parameter table and an OSC hub with driven time.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/run_settings.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/strips.h"
#include "param/ui_hooks.h"
#include "remote/osc_hub.h"
#include "remote/osc_map.h"
#include "remote/osc_packet.h"

// Channels count from 1 as in OSC addresses, strips from 0: CH5 is strip index 4.
inline ParamId fader_of(int ch) { return param_id_of(BLOCK_INPUT, ch - 1, PARAM_FADER); }

class OscTest : public ::testing::Test {
protected:
    // NTP time is 32.32 fixed point, with whole seconds in the upper 32 bits.
    static constexpr uint64_t kNtp = uint64_t(3900000000u) << 32;

    // Settings, hooks, the parameter table and the lock query are shared by the process, so they
    // are reset before the hub is built.
    void SetUp() override {
        run_settings_reset();
        ui_hooks() = UiHooks{};
        param_table_init();
        osc_set_scene_lock_query(nullptr);
        hub = std::make_unique<OscHub>();
    }
    void TearDown() override {
        osc_set_scene_lock_query(nullptr);
        run_settings_reset();
    }

    static OscPeer peer(uint16_t port, const char* host = "127.0.0.1") {
        OscPeer p;
        p.host = host;
        p.port = port;
        return p;
    }
    void send(const OscPeer& from, const OscMessage& m) { send_raw(from, osc_encode(m)); }
    void send_raw(const OscPeer& from, const std::string& bytes) {
        // Milliseconds become 32.32 seconds: 50000 gives exactly 50 << 32. The cast to 64 bits
        // must come before the shift, or the upper bits are lost.
        hub->receive(from, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), now,
                     kNtp + ((uint64_t(now) << 32) / 1000));
    }
    // Messages sent since the last call, decoded, with where they went.
    struct Got {
        OscPeer to;
        OscMessage msg;
    };
    // Taking empties the hub's queue, so a bare out() also serves to discard earlier traffic. A
    // bundle yields one entry for each message in it.
    std::vector<Got> out() {
        std::vector<Got> v;
        for (OscOut& o : hub->take()) {
            std::vector<OscTimed> d;
            const char* why = nullptr;
            EXPECT_TRUE(osc_decode(reinterpret_cast<const uint8_t*>(o.packet.data()), o.packet.size(), 0, &d, &why));
            for (auto& t : d) v.push_back({o.to, t.msg});
        }
        return v;
    }
    static std::vector<Got> to_port(const std::vector<Got>& v, uint16_t port) {
        std::vector<Got> r;
        for (auto& g : v) {
            if (g.to.port == port) r.push_back(g);
        }
        return r;
    }
    static int count_path(const std::vector<Got>& v, const std::string& path) {
        int n = 0;
        for (auto& g : v) n += g.msg.path == path;
        return n;
    }

    std::unique_ptr<OscHub> hub;
    // Milliseconds, moved by hand; the hub learns the time through receive() and tick().
    uint32_t now = 50000;
};
