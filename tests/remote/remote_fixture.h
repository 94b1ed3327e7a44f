// A fresh parameter table and a hub with AUX3 open under a known PIN.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/run_settings.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/strips.h"
#include "param/ui_hooks.h"
#include "remote/remote_hub.h"
#include "remote/remote_scope.h"

// aux counts from 0, so kAux3 (2) selects parameter 15 of the input block and, in fx_send, 185 of
// the effects block.
inline ParamId in_send(int instance, int aux) { return param_id_of(BLOCK_INPUT, instance, 13 + aux); }
inline ParamId fx_send(int instance, int aux) { return param_id_of(BLOCK_FX, instance, 183 + aux); }

class RemoteTest : public ::testing::Test {
protected:
    static constexpr int kAux3 = 2, kAux4 = 3;
    static constexpr const char* kPin = "73915";

    void SetUp() override {
        run_settings_reset();
        ui_hooks() = UiHooks{};
        param_table_init();
        settings = RemoteSettings();
        ASSERT_TRUE(remote_settings_set_pin(&settings, kAux3, kPin));
        settings.mix[kAux3].allowed = true;
        ASSERT_TRUE(remote_settings_set_pin(&settings, kAux4, "4444"));
        settings.mix[kAux4].allowed = true;
        logs.clear();
        // The hub gets the address of settings, so PINs and permissions are filled in first. AUX4
        // is open as well, under a different PIN.
        hub = std::make_unique<RemoteHub>(&settings);
        hub->set_log([](const char* line, void* ctx) { static_cast<std::vector<std::string>*>(ctx)->push_back(line); },
                     &logs);
    }
    void TearDown() override { run_settings_reset(); }

    // Every message sent to the phone since the last call.
    std::vector<std::string> out(int id) {
        auto v = hub->take(id);
        // take hands messages over once; seen keeps them for checks over everything read so far,
        // whichever client it was for.
        for (auto& m : v) seen.push_back(m);
        return v;
    }
    static bool any_has(const std::vector<std::string>& v, const std::string& needle) {
        for (auto& m : v)
            if (m.find(needle) != std::string::npos) return true;
        return false;
    }
    void say(int id, const std::string& msg) { hub->receive(id, msg.data(), msg.size(), now); }
    // Opens a connection and sends its auth message. The message counts mixes from 1, so kAux3
    // goes out as "mix":3. The id is returned even if the PIN is refused; the reply has to be read
    // with out.
    int bound(int aux, const char* pin, const char* address = "127.0.0.1") {
        const int id = hub->open(address, now);
        say(id, std::string("{\"t\":\"auth\",\"mix\":") + std::to_string(aux + 1) + ",\"pin\":\"" + pin + "\"}");
        return id;
    }

    RemoteSettings settings;
    // Declared after settings and so destroyed before it, which keeps the address given to the hub
    // valid.
    std::unique_ptr<RemoteHub> hub;
    std::vector<std::string> logs;
    std::vector<std::string> seen;
    // Time stands still unless a test changes this value, which is passed to every open and
    // receive made here.
    uint32_t now = 100000;
};
