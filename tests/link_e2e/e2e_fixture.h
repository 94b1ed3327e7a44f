// End-to-end fixture: the link logic runs a real main loop (real clock,
// real sockets on 127.0.0.1) against an in-process virtual mixer.
#pragma once
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/log.h"
#include "core/run_settings.h"
#include "os/thread.h"
#include "param/param_table.h"
#include "param/ui_hooks.h"
#include "protocol/datacenter.h"
#include "protocol/link.h"
#include "protocol/link_hooks.h"
#include "protocol/link_timer.h"
#include "protocol/pumps.h"
#include "protocol/systext.h"
#include "sim.h"
#include "sim_client.h"

// Runs the link's main loop inside the test against an in-process mixer and records what the link
// sends and announces. SetUp() replaces the hooks with recorders and resets the link state; a test
// then starts a mixer, turns the loop through run_until() and reads the results from e2e(). That
// record is one object shared by all tests in the process, so SetUp() empties it. TearDown()
// detaches the tap and resets the link before it stops the mixer.
struct E2eRecord {
    std::vector<std::vector<uint8_t>> sent;
    std::vector<std::string> events;
    int remote_changes = 0;
};

// The hook lambdas capture nothing and so cannot see the fixture; they reach the record through
// this function.
inline E2eRecord& e2e() {
    static E2eRecord r;
    return r;
}

class E2eTest : public ::testing::Test {
protected:
    Sim* sim = nullptr;

    void SetUp() override {
        clock_set_manual(false);
        run_settings_reset();
        link_hooks_reset();
        ui_hooks() = UiHooks{};
        // A headless "page" so that incoming values are announced.
        ui_hooks().has_current_page = [] { return true; };
        ui_hooks().param_changed = [](ParamId, uint16_t, int remote) {
            if (remote) ++e2e().remote_changes;
        };
        link_hooks().toast_show = [](const char* t, uint16_t, uint32_t, bool, int) {
            e2e().events.push_back(std::string("toast:") + t);
        };
        link_hooks().open_lock_screen = [](bool, bool) { e2e().events.push_back("lock-open"); };
        link_hooks().close_lock_screen = [] { e2e().events.push_back("lock-close"); };
        link_hooks().lockout_show = [](const char*) { e2e().events.push_back("lockout"); };
        e2e() = E2eRecord{};
        param_table_init();
        datacenter_create();
        link_reset();
        link_timers_reset();
        link_endpoints() = LinkEndpoints{};
        // Copies the bytes of each frame, so the record does not depend on the sender's buffer.
        link_set_send_tap([](const uint8_t* b, int n, void*) { e2e().sent.emplace_back(b, b + n); },
                          nullptr);
        log_set_sink([](const std::string&) {});
    }

    void TearDown() override {
        link_set_send_tap(nullptr, nullptr);
        link_reset();
        link_timers_reset();
        // A test that stops the mixer itself must set sim to null, or it would be stopped a second
        // time here.
        sim_stop(sim);
        sim = nullptr;
        log_set_sink(nullptr);
        link_hooks_reset();
        ui_hooks() = UiHooks{};
        run_settings_reset();
    }

    static SimOptions quiet_options() {
        SimOptions o = sim_loopback_options();
        o.live_meters = false;
        return o;
    }

    // Starts the mixer and opens a UDP link to it.
    void start_udp(const SimOptions& o) {
        sim = sim_start(o);
        ASSERT_NE(sim, nullptr);
        link_endpoints().udp_port = sim_udp_port(sim);
        link_set_peer(htonl(0x7F000001));
        run_settings().transport = TRANSPORT_UDP;
        link_open();
        link_timer_start();
    }

    // One turn of a main loop: wait on the semaphore, timers, data center.
    static void loop_once() {
        sem_main_loop_wait(link_tick_wait_ms(20));
        link_tick();
        datacenter_step();
    }

    // Tests the predicate before each turn, so a condition that already holds returns without
    // running the loop. The unsigned subtraction stays right when the clock wraps. A predicate
    // that stays false simply runs the loop for timeout_ms.
    template <typename Pred>
    static bool run_until(Pred pred, uint32_t timeout_ms) {
        uint32_t start = clock_ms();
        while (!pred()) {
            if (clock_ms() - start > timeout_ms) return false;
            loop_once();
        }
        return true;
    }

    // The announcement alone is not enough: channel names and scene names have pending counts of
    // their own.
    static bool full_read_done() {
        const ParamTable& t = param_table();
        return t.read_finished_announced && !t.read_set.pending && !t.name_read.pending &&
               !t.scene_name_read.pending;
    }

    // Counts the parameters that differ between the mixer and the local table, leaving out ids
    // whose value the mixer keeps per client.
    int mismatches() {
        std::vector<uint16_t> v(PARAM_COUNT);
        sim_get_all(sim, v.data());
        int bad = 0;
        for (int id = 0; id < PARAM_COUNT; ++id) {
            if (sim_id_per_client(id)) continue;
            bad += v[id] != param_get(static_cast<ParamId>(id));
        }
        return bad;
    }

    int frames_of(uint8_t type) {
        int n = 0;
        for (const auto& f : e2e().sent) n += f.size() > 2 && f[2] == type;
        return n;
    }

    // Compares the whole string, including a prefix such as "toast:".
    bool has_event(const std::string& e) {
        for (const std::string& x : e2e().events) {
            if (x == e) return true;
        }
        return false;
    }
};
