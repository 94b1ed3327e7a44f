// System pages against the virtual mixer over UDP on 127.0.0.1: rename the
// device, scan and join a Wi-Fi network, change the password, lock and
// unlock, factory reset with and without an answer, apply a record routing.
#include <chrono>
#include <cstring>
#include <string>

#include "core/i18n.h"
#include "sim.h"
#include "sim_system.h"
#include "pages_e2e_util.h"
#include "system_fixture.h"
#include "widgets/list_view.h"
#include "widgets/routing_matrix.h"
#include "param/channel_copy.h"

namespace {

// Reads a setting from the simulated mixer itself, so a test can tell what arrived there from what
// the page merely shows.
std::string net_of(Sim* s, const char* key) {
    char v[64];
    sim_net_get(s, key, v);
    return v;
}

// Runs the real pages against a simulated mixer. There is no SetUp(): each test calls start()
// itself because the options differ, and it must do so before it touches a page.
class SystemE2E : public ::testing::Test {
protected:
    Sim* sim = nullptr;

    void start(SimOptions o) {
        // These tests wait for real packets and timers, so the clock must run by itself here.
        clock_set_manual(false);
        run_settings_reset();
        // Port 0 lets the system choose a free port, and sim_udp_port() below tells the pages
        // which one it was. Runs side by side do not collide that way.
        o.udp_port = 0;
        o.discoverable = false;
        o.live_meters = false;
        sim = sim_start(o);
        ASSERT_NE(sim, nullptr);
        pages_app_start("127.0.0.1", sim_udp_port(sim));
        // Being online is not enough. The parameter table must have been read in full as well, or
        // a test could compare or change values that are still on their way.
        ASSERT_TRUE(run_until([] { return link_state().online && param_table().read_finished; }, 30000));
        toast_hide();
    }
    void TearDown() override {
        // The pages go before the simulator, so they do not see the link drop during teardown. sim
        // is null if it failed to start or if the test stopped it itself.
        system_pages_reset_for_tests();
        pages_app_stop();
        settle();
        if (sim) sim_stop(sim);
    }
    // action counts from the first menu button. A negative one opens the tab without choosing a
    // page.
    static void open_system(int action) {
        tap(test_system_tab());
        settle();
        if (action >= 0) tap(sys_widget(SYS_MENU_BUTTON0 + action));
        settle();
    }
};

TEST_F(SystemE2E, RenameTheDevice) {
    start(SimOptions{});
    open_system(6);
    // The simulator's own name has to appear first, which shows that the page has read the device
    // before the new name is typed.
    EXPECT_TRUE(run_until([] { return static_cast<Label*>(sys_widget(SYS_DEVICE_NAME))->text() == "QUVAR32-SIM"; }, 3000));
    // The name mixes ASCII and Chinese: 12 bytes and two characters of 3 bytes each make 18 in
    // UTF-8, so it fits the 32-byte buffer and must come back unchanged.
    enter_text(sys_widget(SYS_DEVICE_NAME), "Stage Right 舞台");
    char name[32] = "";
    EXPECT_TRUE(run_until([&] {
        sim_device_name_get(sim, name);
        return std::string(name) == "Stage Right 舞台";
    }, 3000));
    // A name with a line break never reaches the mixer.
    enter_text(sys_widget(SYS_DEVICE_NAME), "x\nLOCK=OFF");
    // That nothing is sent cannot be awaited as an event, so the test gives a wrong packet 300 ms
    // to arrive and then expects the earlier name.
    run_for(300);
    sim_device_name_get(sim, name);
    EXPECT_STREQ(name, "Stage Right 舞台");
}

TEST_F(SystemE2E, ScanAndChooseAWifiNetwork) {
    start(SimOptions{});
    open_system(0);
    tap(net_widget(NET_WARNING_OK));
    // The address comes from the mixer, so seeing it means that the page has been filled.
    EXPECT_TRUE(run_until([] { return net_text(NET_LAN_IP) == "192.168.1.37"; }, 3000));
    tap(net_widget(NET_TAB_STA));
    tap(net_widget(NET_WIFI_STATE));
    tap(net_widget(NET_SSID_REFRESH));
    auto* list = static_cast<ListView*>(net_widget(NET_SSID_LIST));
    // The list fills when the scan answer arrives. The pointer is taken before that, and the items
    // are read only after the count matches.
    ASSERT_TRUE(run_until([&] { return list->count() == sim_system_scan_count(); }, 3000));
    EXPECT_STREQ(list->item(1)->text, "Café Wi-Fi 二楼");
    // The name with a line break is refused on this side.
    list->select(2);
    tap(net_widget(NET_SSID_OK));
    run_for(300);
    EXPECT_EQ(net_of(sim, "STA_SSID"), "");
    tap(net_widget(NET_WIFI_STATE));
    // Entry 1 is the network whose name was compared above. Name and password must both reach the
    // mixer, spaces and accents included.
    list->select(1);
    enter_text(net_widget(NET_SSID_KEY), "backstage!");
    tap(net_widget(NET_SSID_OK));
    EXPECT_TRUE(run_until([&] { return net_of(sim, "STA_SSID") == "Café Wi-Fi 二楼"; }, 3000));
    EXPECT_EQ(net_of(sim, "STA_KEY"), "backstage!");
    EXPECT_TRUE(run_until([] { return sys_popup_current() != nullptr; }, 3000));  // "Configuration saved!"
    // Shown again, the page reads the mixer's state: joined, station mode.
    tap(sys_widget(SYS_CLOSE));
    open_system(0);
    EXPECT_TRUE(run_until([] { return net_wifi_state_up(); }, 3000));
    EXPECT_TRUE(static_cast<SysButton*>(net_widget(NET_TAB_STA))->is_checked());
}

// What the network page says, in both languages, typed on the keyboard: a
// short AP password is refused with the popup, a gateway that is not an
// address names the field, and the mixer's answer to LAN OK shows
// "Configuration saved!".
class NetworkE2E : public SystemE2E, public ::testing::WithParamInterface<const char*> {
protected:
    void TearDown() override {
        // The pages stop first and the language changes after that. Later tests compare English
        // text, so it must be put back even when a check here fails.
        SystemE2E::TearDown();
        pages_app_lang("en");
        locale_set("en");
    }
};

TEST_P(NetworkE2E, RefusalsAndTheSavedAnswerAreShown) {
    pages_app_lang(GetParam());
    start(SimOptions{});
    // Expected texts go through tr() as well, so one test body holds for both languages.
    auto t = [](const char* text) { return std::string(tr(text)); };
    open_system(0);
    tap(net_widget(NET_WARNING_OK));
    ASSERT_TRUE(run_until([] { return net_text(NET_LAN_IP) == "192.168.1.37"; }, 3000));
    // Sends key presses through the window instead of using enter_text(). The tap gives the field
    // the entry, and Return finishes it.
    auto type_into = [](NetWidget w, const char* text) {
        tap(net_widget(w));
        settle();
        window_type(net_widget(w), text);
        window_key(net_widget(w), Qt::Key_Return);
        settle();
    };

    // Five characters, under the minimum of eight. The popup must appear and the mixer must keep
    // its old key.
    type_into(NET_AP_KEY, "short");
    tap(net_widget(NET_AP_OK));
    EXPECT_EQ(popup_shown_text().toStdString(), t("Password must be at least 8 characters!"));
    run_for(300);
    EXPECT_EQ(net_of(sim, "AP_KEY"), "12345678");  // nothing went out

    // Wrong in two ways: three numbers instead of four, and 300 is above 255. The field must fall
    // back to the address it had.
    type_into(NET_LAN_GATEWAY, "300.1.1");
    EXPECT_EQ(toast_text().toStdString(),
              t("Gateway:") + " " + t("Not an address: four numbers from 0 to 255 with dots between them."));
    EXPECT_EQ(net_text(NET_LAN_GATEWAY).toStdString(), "192.168.1.1");

    type_into(NET_LAN_IP, "192.168.1.50");
    tap(net_widget(NET_LAN_OK));
    EXPECT_TRUE(run_until([] { return sys_popup_current() != nullptr; }, 3000));
    EXPECT_EQ(popup_shown_text().toStdString(), t("Configuration saved!\nTake effect after reboot!"));
    EXPECT_EQ(net_of(sim, "ETH_IP"), "192.168.1.50");
    // LAN OK was pressed after the refused gateway, so this shows that the mixer still has the old
    // one and that the bad text was not sent along.
    EXPECT_EQ(net_of(sim, "ETH_GATEWAY"), "192.168.1.1");
}

// Test names in GoogleTest may not contain a hyphen, so "zh-cn" becomes zh_cn. The first letter is
// enough to tell the two values apart.
INSTANTIATE_TEST_SUITE_P(BothLanguages, NetworkE2E, ::testing::Values("en", "zh-cn"),
                         [](const auto& info) { return std::string(info.param[0] == 'e' ? "en" : "zh_cn"); });

TEST_F(SystemE2E, ChangePasswordThenLockAndUnlock) {
    start(SimOptions{});
    open_system(2);
    tap(sys_widget(SYS_LOCK_PASSWORD));
    enter_text(lock_widget(LOCK_PWD_NEW), "s3cret");
    enter_text(lock_widget(LOCK_PWD_CONFIRM), "s3cret");
    tap(lock_widget(LOCK_PWD_CHANGE));
    EXPECT_TRUE(run_until([] { return toast_text() == "CHANGE PASSWORD SUCCESS!"; }, 3000));
    // The toast alone is the page's word for it, so the password is also read from the mixer.
    char pwd[32];
    sim_password_get(sim, pwd);
    EXPECT_STREQ(pwd, "s3cret");
    EXPECT_FALSE(lock_widget(LOCK_PWD_LAYER)->isVisible());
    toast_hide();

    tap(sys_widget(SYS_LOCK_LOCK));
    EXPECT_EQ(lock_text(LOCK_SCREEN_BUTTON), "Lock");
    // Locking asks for the password too. A wrong one must leave the mixer unlocked, and the toast
    // is then hidden so that it is not taken for a later answer.
    enter_text(lock_widget(LOCK_SCREEN_FIELD), "wrong");
    tap(lock_widget(LOCK_SCREEN_BUTTON));
    EXPECT_TRUE(run_until([] { return toast_text() == "fail!"; }, 3000));
    EXPECT_FALSE(sim_locked(sim));
    toast_hide();
    enter_text(lock_widget(LOCK_SCREEN_FIELD), "s3cret");
    tap(lock_widget(LOCK_SCREEN_BUTTON));
    // Both sides are awaited: the mixer has to be locked and the screen has to know it. Only then
    // does the button read "Unlock" and Cancel disappear.
    ASSERT_TRUE(run_until([&] { return sim_locked(sim) && lock_screen_locked(); }, 3000));
    EXPECT_EQ(lock_text(LOCK_SCREEN_BUTTON), "Unlock");
    EXPECT_FALSE(lock_widget(LOCK_SCREEN_CANCEL)->isVisible());

    enter_text(lock_widget(LOCK_SCREEN_FIELD), "s3cret");
    tap(lock_widget(LOCK_SCREEN_BUTTON));
    EXPECT_TRUE(run_until([&] { return !sim_locked(sim) && !lock_widget(LOCK_SCREEN_LAYER)->isVisible(); }, 3000));
    EXPECT_FALSE(lock_screen_locked());
}

// The password typed on the keyboard as a user types it: the keys reach the
// window, which hands them to the box. Under the lock only that box takes them.
TEST_F(SystemE2E, LockAndUnlockWithThePasswordTypedOnTheKeyboard) {
    SimOptions o;
    // The password is part of the simulator's options, so it must be written before start(). The
    // field is a fixed buffer, and snprintf ends it with a zero.
    snprintf(o.password, sizeof o.password, "gig123");
    start(o);
    open_system(2);
    tap(sys_widget(SYS_LOCK_LOCK));
    // The same keys are typed twice. The first pass locks and the second unlocks, and the button's
    // text at the top of each pass proves which state it starts from.
    for (const char* word : {"Lock", "Unlock"}) {
        SCOPED_TRACE(word);
        ASSERT_EQ(lock_text(LOCK_SCREEN_BUTTON).toStdString(), word);
        QWidget* field = lock_widget(LOCK_SCREEN_FIELD);
        tap(field);
        settle();
        window_type(field, "gig123");
        window_key(field, Qt::Key_Return);
        settle();
        // Six characters typed, six stars shown: each key arrived once and the password itself is
        // not visible.
        EXPECT_EQ(lock_text(LOCK_SCREEN_FIELD).toStdString(), "******");
        tap(lock_widget(LOCK_SCREEN_BUTTON));
        if (!strcmp(word, "Lock")) {
            ASSERT_TRUE(run_until([&] { return sim_locked(sim) && lock_screen_locked(); }, 3000));
            // Nothing else takes keys now: undo and typing without the box do nothing.
            const uint32_t writes = sim_stats(sim).writes;
            window_key(field, Qt::Key_Z, Qt::ControlModifier);
            window_type(field, "x");
            run_for(200);
            EXPECT_EQ(sim_stats(sim).writes, writes);
        }
    }
    EXPECT_TRUE(run_until([&] { return !sim_locked(sim) && !lock_widget(LOCK_SCREEN_LAYER)->isVisible(); }, 3000));
    EXPECT_FALSE(lock_screen_locked());
}

// Unlocked from the mixer's side while the password box is open: the box
// goes with the lock screen. The lock screen covers the headers, so it shows
// the link itself: online, then OFFLINE once the mixer is gone.
TEST_F(SystemE2E, LockScreenShowsTheLinkAndTakesItsBoxAlongWhenTheMixerUnlocks) {
    start(SimOptions{});
    open_system(2);
    sim_remote_change(sim, PARAM_LOCK_STATE, 1);
    // The pointer is tested first, as the layer may not exist before the first lock. The later
    // waits can leave that out because the layer has been seen by then.
    ASSERT_TRUE(run_until([] { return lock_widget(LOCK_SCREEN_LAYER) && lock_widget(LOCK_SCREEN_LAYER)->isVisible(); }, 3000));
    EXPECT_TRUE(lock_widget(LOCK_SCREEN_LINK)->isVisible());
    EXPECT_FALSE(lock_widget(LOCK_SCREEN_LINK_TEXT)->isVisible());
    tap(lock_widget(LOCK_SCREEN_FIELD));
    settle();
    ASSERT_TRUE(entry_visible());
    // Typed without Return, so an entry is still pending when the mixer unlocks. That is the case
    // in which a box could be left behind.
    window_type(lock_widget(LOCK_SCREEN_FIELD), "half");
    sim_remote_change(sim, PARAM_LOCK_STATE, 0);
    ASSERT_TRUE(run_until([] { return !lock_widget(LOCK_SCREEN_LAYER)->isVisible(); }, 3000));
    settle();
    EXPECT_FALSE(entry_visible()) << "a password box stays over the page";
    EXPECT_FALSE(text_entry_pending());

    sim_remote_change(sim, PARAM_LOCK_STATE, 1);
    ASSERT_TRUE(run_until([] { return lock_widget(LOCK_SCREEN_LAYER)->isVisible(); }, 3000));
    sim_stop(sim);
    // Set to null because TearDown() stops the simulator if the pointer is still set, and it must
    // not be stopped twice.
    sim = nullptr;
    // UDP gives no sign that the other side has gone. The loss is noticed only by silence, so this
    // wait is longer than the others.
    EXPECT_TRUE(run_until([] { return !link_state().online; }, 8000));
    settle();
    EXPECT_TRUE(lock_widget(LOCK_SCREEN_LINK_TEXT)->isVisible());
    EXPECT_EQ(lock_text(LOCK_SCREEN_LINK_TEXT).toStdString(), "OFFLINE");
}

// No system page is opened here, so the lock screen must come up over whatever is shown when
// another client locks the mixer.
TEST_F(SystemE2E, LockChangedByAnotherClientCoversTheScreen) {
    start(SimOptions{});
    sim_remote_change(sim, PARAM_LOCK_STATE, 1);
    EXPECT_TRUE(run_until([] { return lock_widget(LOCK_SCREEN_LAYER) && lock_widget(LOCK_SCREEN_LAYER)->isVisible(); }, 3000));
    sim_remote_change(sim, PARAM_LOCK_STATE, 0);
    EXPECT_TRUE(run_until([] { return !lock_widget(LOCK_SCREEN_LAYER)->isVisible(); }, 3000));
}

TEST_F(SystemE2E, FactoryResetWithAnAnswer) {
    SimOptions o;
    // The answer is held back for 1500 ms, long enough for the progress text to reach "(1)" before
    // the reset ends and the layer closes.
    o.factory_reset_answer_ms = 1500;
    start(o);
    open_system(1);
    tap(lock_widget(RESET_OK));
    EXPECT_TRUE(run_until([] { return lock_text(RESET_PROGRESS).contains("(1)"); }, 3000));
    EXPECT_TRUE(lock_widget(RESET_LAYER)->isVisible());
    EXPECT_TRUE(run_until([] { return !lock_widget(RESET_LAYER)->isVisible(); }, 5000));
    EXPECT_EQ(sim_stats(sim).factory_resets, 1u);
    EXPECT_TRUE(toast_text().startsWith("Factory settings restored successfully!"));
}

TEST_F(SystemE2E, FactoryResetWithoutAnAnswerGivesUp) {
    SimOptions o;
    o.factory_reset_silent = true;
    start(o);
    open_system(1);
    tap(lock_widget(RESET_OK));
    EXPECT_TRUE(run_until([&] { return sim_stats(sim).factory_resets == 1; }, 3000));
    // The request has arrived but no answer will come. After 1.5 s the layer must still be up,
    // without a close button, since the wait is not over.
    run_for(1500);
    EXPECT_TRUE(lock_widget(RESET_LAYER)->isVisible());
    EXPECT_FALSE(lock_widget(RESET_CLOSE)->isVisible());
    // The remaining seconds of the wait, ticked here instead of waited for.
    for (int i = 0; i < FACTORY_RESET_GIVE_UP_S; ++i) factory_reset_tick();
    EXPECT_TRUE(lock_widget(RESET_CLOSE)->isVisible());
    tap(lock_widget(RESET_CLOSE));
    EXPECT_FALSE(lock_widget(RESET_LAYER)->isVisible());
}

TEST_F(SystemE2E, ApplyARecordRouting) {
    start(SimOptions{});
    open_system(3);
    RoutingMatrix* in = record_matrix(0);
    // The parameter is 2533 plus the recording channel's index, and its value is the source's
    // index plus one. assign(0, 4) gives 2533 = 5 and assign(4, 0) gives 2537 = 1. assign(31,
    // rows() - 2) gives 2564 = 33, so the matrix has 34 sources.
    in->assign(0, 4);  // REC1 from input 5
    in->assign(4, 0);  // REC5 from input 1
    in->assign(31, in->rows() - 2);  // REC32 from L
    tap(record_button(0, 0));
    EXPECT_TRUE(run_until([&] { return sim_get(sim, 2533) == 5 && sim_get(sim, 2537) == 1 && sim_get(sim, 2564) == 33; }, 3000));
    // The mixer having the values is one half. The program must also have no write pending any
    // more.
    EXPECT_TRUE(run_until([] { return !param_table().write_set.pending; }, 3000));
}

class CopyE2E : public SystemE2E {
protected:
    void open_copy() {
        copy_reset();
        tap(test_system_tab());
        settle();
        setting_select(2);
        settle();
    }
    // The page's status once the copy is over (its timer runs every second).
    static bool copy_over() {
        QString s = copy_page_status(true);
        return s == "COPY FINISHED!" || s == "COPY FAILED!";
    }
};

TEST_F(CopyE2E, CopyAChannelWithTheLinkUp) {
    start(SimOptions{});
    open_copy();
    ParamId gain_src = param_id_of(BLOCK_INPUT, 2, 0);
    param_set(gain_src, 33);
    // The copy starts only when the mixer has the source value and no write is pending, so the 33
    // found on channel 9 afterwards comes from the copy.
    ASSERT_TRUE(run_until([&] { return sim_get(sim, gain_src) == 33 && !param_table().write_set.pending; }, 3000));
    copy_page_set_source(true, 2);
    tap(copy_page_target(true, 9));
    tap(copy_page_button(true));
    ASSERT_TRUE(run_until(copy_over, 5000));
    EXPECT_EQ(copy_page_status(true), "COPY FINISHED!");
    EXPECT_EQ(sim_get(sim, param_id_of(BLOCK_INPUT, 9, 0)), 33);
}

TEST_F(CopyE2E, CopyAChannelWithTheLinkDown) {
    start(SimOptions{});
    open_copy();
    ParamId gain_src = param_id_of(BLOCK_INPUT, 2, 0);
    param_store(gain_src, 41);
    // The stall must begin before the copy button is tapped. The copy then has to report failure
    // by itself within the 5 s allowed below.
    sim_stall(sim, 4000);  // the mixer hears nothing while the writes are tried
    copy_page_set_source(true, 2);
    tap(copy_page_target(true, 11));
    tap(copy_page_button(true));
    ASSERT_TRUE(run_until(copy_over, 5000));
    EXPECT_EQ(copy_page_status(true), "COPY FAILED!");
}

}  // namespace
