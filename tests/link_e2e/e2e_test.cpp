// The link end to end against quvar32-sim over real loopback sockets.
#include <unistd.h>

#include "e2e_fixture.h"

namespace {

// Starts a virtual mixer in each test, connects to it by UDP, TCP or a pseudo terminal, or merely
// probes it, and checks the outcome from both ends: the local tables, the mixer's values and
// counters, the recorded frames and the hook events. The link advances only while run_until()
// turns its loop, so a check on something that takes a round trip has to follow such a wait.
TEST_F(E2eTest, UdpGoesOnlineAndCompletesAFullResync) {
    start_udp(quiet_options());
    ASSERT_TRUE(run_until([] { return link_state().online == 1; }, 3000));
    ASSERT_TRUE(run_until(full_read_done, 15000));
    EXPECT_EQ(mismatches(), 0);
    // mismatches() covers only numeric parameters, so names are compared one by one.
    for (int slot = 0; slot < NAME_SLOT_COUNT; ++slot) {
        char name[32];
        sim_name_get(sim, slot, name);
        EXPECT_STREQ(name_get(slot), name) << slot;
    }
    for (int n = 1; n <= SCENE_COUNT; ++n) {
        char name[32];
        sim_scene_name_get(sim, n, name);
        EXPECT_STREQ(scene_name_get(n), name) << n;
    }
    SimStats st = sim_stats(sim);
    EXPECT_GE(st.identify, 1u);
    EXPECT_GE(st.layer_queries, 1u);
}

TEST_F(E2eTest, LocalWriteIsAcknowledgedOnce) {
    start_udp(quiet_options());
    ASSERT_TRUE(run_until([] { return link_state().online == 1; }, 3000));
    param_write(1000, 0x0321);
    // The write set empties when the mixer's acknowledgement has been handled.
    ASSERT_TRUE(run_until([] { return !param_table().write_set.pending; }, 3000));
    EXPECT_EQ(sim_get(sim, 1000), 0x0321);
    int writes = 0;
    for (const auto& f : e2e().sent) {
        // Matches a write frame with exactly one entry: three header bytes, the id, the value and
        // two closing bytes make 9, and 0x03 0xE8 is 1000.
        if (f[2] == 3 && f.size() == 9 && f[3] == 0x03 && f[4] == 0xE8) ++writes;
    }
    EXPECT_EQ(writes, 1);  // acknowledged before any resend
}

TEST_F(E2eTest, SecondClientChangeArrivesAsType37) {
    start_udp(quiet_options());
    ASSERT_TRUE(run_until([] { return link_state().online == 1; }, 3000));
    SimClient* other = sim_client_open(sim_udp_port(sim));
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(sim_client_write(other, 2000, 0x1234, 1000));
    ASSERT_TRUE(run_until([] { return param_get(2000) == 0x1234; }, 2000));
    EXPECT_GE(e2e().remote_changes, 1);
    EXPECT_GE(frames_of(37), 1);  // echoed back to the mixer
    // The writer does not get its own change back.
    uint8_t buf[FRAME_MAX];
    // A return of 0 means that no type-37 frame came within 100 ms.
    EXPECT_EQ(sim_client_wait(other, 37, buf, sizeof buf, 100), 0);
    // A change on the mixer itself goes to every recent client.
    sim_remote_change(sim, 2001, 0x0042);
    EXPECT_TRUE(run_until([] { return param_get(2001) == 0x0042; }, 2000));
    EXPECT_GT(sim_client_wait(other, 37, buf, sizeof buf, 500), 0);
    sim_client_close(other);
}

// One fault mix per run, in percent apart from delay_ms. The name becomes part of the test's name,
// where GoogleTest accepts only letters, digits and underscores.
struct Faults {
    const char* name;
    int drop_out;
    int drop_in;
    int garbage;
    uint32_t delay_ms;
};

class E2eFaultTest : public E2eTest, public ::testing::WithParamInterface<Faults> {};

TEST_P(E2eFaultTest, TablesConverge) {
    SimOptions o = quiet_options();
    o.drop_out_percent = GetParam().drop_out;
    o.drop_in_percent = GetParam().drop_in;
    o.garbage_percent = GetParam().garbage;
    o.delay_ms = GetParam().delay_ms;
    o.seed = 7;
    start_udp(o);
    ASSERT_TRUE(run_until([] { return link_state().online == 1; }, 8000));
    // Items that ran out of tries are read again, as a reconnect would.
    int rounds = 0;
    // The first round uses the read that starts when the link comes up; later ones request
    // everything again. The loop ends as soon as the tables agree, or after five rounds.
    while (rounds < 5) {
        ++rounds;
        if (rounds > 1) request_all_params();
        // A timeout is tolerated in rounds one to four, because the next round reads again. Only
        // in the fifth does it fail the test.
        ASSERT_TRUE(run_until([] { return param_table().read_set.pending == 0 &&
                                          param_table().read_finished_announced; },
                              60000) ||
                    rounds < 5);
        if (mismatches() == 0) break;
    }
    EXPECT_EQ(mismatches(), 0) << "after " << rounds << " rounds";
    SimStats st = sim_stats(sim);
    // Shows that frames really were dropped, so that agreement was not reached over a link without
    // faults.
    if (GetParam().drop_out) {
        EXPECT_GT(st.dropped_out, 0u);
    }
    if (GetParam().drop_in) {
        EXPECT_GT(st.dropped_in, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Lossy, E2eFaultTest,
                         ::testing::Values(Faults{"drop20", 20, 20, 0, 0},
                                           Faults{"garbage_and_delay", 0, 0, 30, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(E2eTest, SceneSaveAndCall) {
    start_udp(quiet_options());
    ASSERT_TRUE(run_until([] { return link_state().online == 1; }, 3000));
    param_write(3000, 0x0111);
    scene_save(3);
    ASSERT_TRUE(run_until([] { return scene_save_succeeded(); }, 3000));
    param_write(3000, 0x0222);
    // The mixer must hold the second value before the scene is called; otherwise finding 0x0111
    // afterwards would not show that the scene restored it.
    ASSERT_TRUE(run_until([this] { return sim_get(sim, 3000) == 0x0222; }, 3000));
    scene_call(3);
    ASSERT_TRUE(run_until([] { return scene_call_succeeded(); }, 3000));
    // Success of the call and the end of the read that follows are separate events, and the
    // comparisons need both.
    ASSERT_TRUE(run_until([] { return param_table().read_finished_announced && !param_table().read_set.pending; },
                          15000));
    EXPECT_EQ(param_get(3000), 0x0111);
    EXPECT_EQ(sim_current_scene(sim), 3);
    EXPECT_EQ(mismatches(), 0);
}

TEST_F(E2eTest, FactoryResetNeedsTheConfiguredCode) {
    SimOptions o = quiet_options();
    o.factory_reset_code = 0x1234;
    start_udp(o);
    ASSERT_TRUE(run_until([] { return link_state().online == 1; }, 3000));
    param_write(1500, 0x0777);
    ASSERT_TRUE(run_until([this] { return sim_get(sim, 1500) == 0x0777; }, 3000));
    send_factory_reset();  // default code: the mixer refuses
    // A refusal leaves no event to wait for, so the loop just runs for 200 ms before the counter
    // is checked.
    run_until([] { return false; }, 200);
    EXPECT_EQ(sim_stats(sim).factory_resets, 0u);
    link_settings().factory_reset_code = 0x1234;
    send_factory_reset();
    // has_event() needs the exact text, so a change to the toast's wording must be made here as
    // well.
    const std::string ok =
        "toast:Factory settings restored successfully!\nThe device will restart automatically.";
    EXPECT_TRUE(run_until([&] { return has_event(ok); }, 2000));
    EXPECT_EQ(sim_stats(sim).factory_resets, 1u);
    EXPECT_EQ(sim_get(sim, 1500), param_default(1500));
    // Neither SetUp() nor TearDown() assigns link_settings(), so the changed code is put back here
    // to keep it out of later tests.
    link_settings() = LinkSettings{};
}

TEST_F(E2eTest, PasswordChangeLockAndUnlock) {
    SimOptions o = quiet_options();
    snprintf(o.password, sizeof o.password, "%s", "pw1");
    start_udp(o);
    ASSERT_TRUE(run_until([] { return link_state().online == 1; }, 3000));
    kv_cmd_change_password("wrong", "pw2");
    ASSERT_TRUE(run_until([&] { return has_event("toast:CHANGE PASSWORD FAIL!"); }, 2000));
    // Succeeding with "pw1" also shows that the failed attempt left the old password in place.
    kv_cmd_change_password("pw1", "pw2");
    ASSERT_TRUE(run_until([&] { return has_event("toast:CHANGE PASSWORD SUCCESS!"); }, 2000));
    char pw[32];
    sim_password_get(sim, pw);
    EXPECT_STREQ(pw, "pw2");
    kv_cmd_change_lock("pw2", true);
    ASSERT_TRUE(run_until([&] { return has_event("lock-open"); }, 3000));
    EXPECT_TRUE(sim_locked(sim));
    kv_cmd_change_lock("pw2", false);
    ASSERT_TRUE(run_until([&] { return has_event("lock-close"); }, 3000));
    kv_cmd_force_lock();
    EXPECT_TRUE(run_until([this] { return sim_locked(sim); }, 2000));
}

TEST_F(E2eTest, DeviceNameQueryAndCommand) {
    SimOptions o = quiet_options();
    snprintf(o.name, sizeof o.name, "%s", "unnamed");
    start_udp(o);
    // Static because the hook lambda has no captures. It outlives the test, hence the clear()
    // before use.
    static std::string label;
    label.clear();
    link_hooks().set_device_name_label = [](const char* t) { label = t; };
    send_query("DEVNAME=");
    ASSERT_TRUE(run_until([] { return label == "QUVAR32"; }, 2000));
    char name[32];
    // The mixer started as "unnamed", so this shows that the replacement name is also written back
    // to it and not just displayed.
    ASSERT_TRUE(run_until([&] {
        sim_device_name_get(sim, name);
        return strcmp(name, "QUVAR32") == 0;
    }, 2000));
}

TEST_F(E2eTest, AnotherModelLocksTheProgramOut) {
    SimOptions o = quiet_options();
    o.device_code = 0xE002;
    start_udp(o);
    ASSERT_TRUE(run_until([] { return run_settings().transport == TRANSPORT_LOCKED_OUT; }, 4000));
    EXPECT_TRUE(has_event("lockout"));
    // Counted after the lockout. The local write and 300 ms of loop turns must then add no frame
    // at the mixer.
    size_t before = sim_stats(sim).frames_in;
    param_write(100, 1);
    run_until([] { return false; }, 300);
    EXPECT_EQ(sim_stats(sim).frames_in, before);
}

TEST_F(E2eTest, TcpDataCenterConnectsResyncsAndReconnects) {
    SimOptions o = quiet_options();
    o.tcp = true;
    sim = sim_start(o);
    ASSERT_NE(sim, nullptr);
    uint16_t port = sim_tcp_port(sim);
    link_endpoints().tcp_port = port;
    run_settings().transport = TRANSPORT_TCP;
    link_open();
    link_timer_start();
    ASSERT_TRUE(run_until([] { return link_tcp_state() == 2; }, 2000));
    ASSERT_TRUE(run_until(full_read_done, 15000));
    EXPECT_EQ(mismatches(), 0);
    // The data center goes away and comes back on the same port.
    sim_stop(sim);
    // Cleared so that TearDown() does not stop the same mixer again if a later step fails.
    sim = nullptr;
    ASSERT_TRUE(run_until([] { return link_tcp_state() == 0; }, 3000));
    // The link still points at the old port, so the new mixer has to listen there.
    o.tcp_port = port;
    sim = sim_start(o);
    ASSERT_NE(sim, nullptr);
    // The test does not call link_open() again; the link must reconnect by itself, which is given
    // more time than the first connection.
    EXPECT_TRUE(run_until([] { return link_tcp_state() == 2; }, 12000));
}

TEST_F(E2eTest, SerialPingAndPongOverAPseudoTerminal) {
    SimOptions o = quiet_options();
    o.pty = true;
    o.ping_interval_ms = 100;
    sim = sim_start(o);
    ASSERT_NE(sim, nullptr);
    run_settings().transport = TRANSPORT_SERIAL;
    // The path of the pseudo terminal exists only once the mixer runs, and it has to be in the
    // settings before the link opens.
    snprintf(run_settings().serial_port, sizeof run_settings().serial_port, "%s", sim_pty_path(sim));
    link_open();
    ASSERT_TRUE(link_serial_open());
    link_timer_start();
    // Several pongs show that the exchange keeps going, not just that one ping was answered.
    ASSERT_TRUE(run_until([this] { return sim_stats(sim).pongs >= 3; }, 3000));
    EXPECT_EQ(link_state().online, 1);  // the ping is a type-6 frame
    ASSERT_TRUE(run_until(full_read_done, 20000));
    EXPECT_EQ(mismatches(), 0);
}

TEST_F(E2eTest, LocalProbeAndWaitForDatacenter) {
    SimOptions o = quiet_options();
    sim = sim_start(o);
    ASSERT_NE(sim, nullptr);
    link_endpoints().probe_port = sim_udp_port(sim);
    link_endpoints().probe_src_port = 0;
    EXPECT_TRUE(local_probe());
    EXPECT_TRUE(wait_for_datacenter());
    // The port is read while the mixer still exists, because sim cannot be asked after sim_stop().
    uint16_t port = sim_udp_port(sim);
    sim_stop(sim);
    sim = nullptr;
    link_endpoints().probe_port = port;  // nothing answers there now
    EXPECT_FALSE(local_probe());
}

}  // namespace
