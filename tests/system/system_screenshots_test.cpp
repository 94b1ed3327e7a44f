// Every system page, dialog and popup rendered in "en" and "zh-cn" into
// build/screenshots/system/ for looking at.
#include <QDir>
#include <QTemporaryDir>
#include <cstring>
#include <utility>

#include "core/settings_file.h"

#include "core/i18n.h"
#include "param/ui_hooks.h"
#include "system_fixture.h"
#include "widgets/list_view.h"
#include "window.h"

namespace {

// Shared by the test body and shot(), which takes no directory argument, so it has to be set
// before the first shot() call.
QString g_dir;

// Saves the whole driver window as name_locale.png, so shot("zh-cn", "01_menu") gives
// 01_menu_zh-cn.png and the two languages never overwrite each other. A null window ends only this
// helper, because ASSERT_NE returns from the function it stands in; the test then carries on with
// its next step. A failed save is recorded with its path and does not stop the run either.
void shot(const char* locale, const char* name) {
    settle();
    QWidget* w = driver_window();
    ASSERT_NE(w, nullptr);
    QString path = QStringLiteral("%1/%2_%3.png").arg(g_dir, QLatin1String(name), QLatin1String(locale));
    EXPECT_TRUE(w->grab().save(path, "PNG")) << path.toStdString();
}

void restart_in(const char* locale) {
    pages_app_lang(locale);  // the start-up sets the locale again
    system_pages_reset_for_tests();
    pages_app_stop();
    settle();
    pages_app_start(nullptr, 0);
    settle();
}

class SystemScreens : public SystemTest {
protected:
    // Runs even after a failed assertion. The loop finishes on "zh-cn", so both language settings
    // go back to English before the base class tears down, or later tests in this process could
    // inherit Chinese.
    void TearDown() override {
        pages_app_lang("en");
        locale_set("en");
        SystemTest::TearDown();
    }
};

TEST_F(SystemScreens, EveryPageAndDialog) {
    g_dir = QStringLiteral(QUVAR_BINARY_DIR "/screenshots/system");
    QTemporaryDir cfg;
    // Kept in a named variable so that the pointer handed to settings_set_path stays valid until
    // the path is cleared at the end of the test.
    QByteArray cfg_path = (cfg.path() + "/nativecfg.ini").toUtf8();
    settings_set_path(cfg_path.constData());
    // QPixmap::save does not create missing directories, so this must come before the first
    // picture. An existing directory is fine.
    QDir().mkpath(g_dir);
    for (const char* loc : {"en", "zh-cn"}) {
        restart_in(loc);
        set_link_input(2, true);
        open_system();
        shot(loc, "01_menu");
        open_system(0);
        shot(loc, "02_network_warning");
        tap(net_widget(NET_WARNING_OK));
        network_on_key("APIP", "10.10.10.1");
        network_on_key("DOMAIN", "quvar32.local");
        network_on_key("AP_SSID", "QUVAR32");
        network_on_key("ETH_IP", "192.168.1.37");
        network_on_key("ETH_NETMASK", "255.255.255.0");
        network_on_key("ETH_GATEWAY", "192.168.1.1");
        shot(loc, "03_network_ap");
        network_on_key("WIFI_MODE", "sta");
        network_on_key("WIFI_DHCP", "on");
        network_on_key("STA_SSID", "StudioNet");
        network_on_key("WIFI_STATE", "up");
        shot(loc, "04_network_station");
        tap(net_widget(NET_WIFI_STATE));
        // Three names packed into one buffer, each ended by a zero byte. The count has to be
        // passed along, since strlen would stop after "StudioNet".
        static const char names[] = "StudioNet\0Café Wi-Fi 二楼\0Guest\0";
        network_on_ssid_list(names, 3);
        static_cast<ListView*>(net_widget(NET_SSID_LIST))->select(1);
        shot(loc, "05_network_ssid_list");
        tap(net_widget(NET_SSID_CANCEL));
        network_saved();
        shot(loc, "06_network_saved_popup");
        delete sys_popup_current();
        enter_text(net_widget(NET_LAN_IP), "1.2.3.4\nX=1");
        shot(loc, "07_refused_text_toast");
        toast_hide();
        // Delivered through network_on_key instead of typed with enter_text, so this picture
        // covers the check made on OK. A valid address replaces it before the page is closed.
        network_on_key("ETH_DNS", "8.8.8.8=x");
        tap(net_widget(NET_LAN_OK));
        shot(loc, "07b_refused_field_on_ok");
        toast_hide();
        network_on_key("ETH_DNS", "8.8.8.8");
        tap(sys_widget(SYS_CLOSE));
        open_system(2);
        shot(loc, "08_lock_view");
        tap(sys_widget(SYS_LOCK_PASSWORD));
        enter_text(lock_widget(LOCK_PWD_CURRENT), "1234");
        enter_text(lock_widget(LOCK_PWD_NEW), "5678");
        shot(loc, "09_change_password");
        close_change_password();
        tap(sys_widget(SYS_LOCK_LOCK));
        shot(loc, "10_lock_screen_lock");
        close_lock_screen();
        open_lock_screen(false, false);
        shot(loc, "11_lock_screen_unlock");
        close_lock_screen();
        open_lock_screen(true, true);
        // Moves the clock by the whole give-up time and ticks once by hand, so nothing waits in
        // real time.
        clock_advance_ms(FORCED_LOCK_GIVE_UP_MS);
        forced_lock_tick();
        shot(loc, "11b_forced_lock_not_confirmed");
        toast_hide();
        open_factory_reset();
        shot(loc, "12_reset_question");
        tap(lock_widget(RESET_OK));
        factory_reset_tick();
        factory_reset_tick();
        shot(loc, "13_reset_progress");
        // These ticks come on top of the two above, so the total is FACTORY_RESET_GIVE_UP_S + 2.
        for (int i = 0; i < FACTORY_RESET_GIVE_UP_S; ++i) factory_reset_tick();
        shot(loc, "14_reset_no_answer");
        close_factory_reset();
        tap(sys_widget(SYS_CLOSE));  // the lock view back to the menu
        open_system(3);
        incoming(2533, 4);  // REC1 records input 4, the hidden half of 3/4
        record_refresh_now();
        shot(loc, "15_record_in");
        tap(record_button(1, 2));
        shot(loc, "16_record_out");
        tap(sys_widget(SYS_CLOSE));
        open_system(4);
        shot(loc, "17_phones");
        open_system(5);
        tap(sys_widget(SYS_LANG_EN));
        shot(loc, "18_language");
        open_system(6);
        set_device_name_label("FOH 调音台");
        set_firmware_label("V1.2.7");
        shot(loc, "19_version");
        phones_popup_show();
        shot(loc, "20_phones_popup");
        phones_popup_hide();
        open_setting(3);
        group_pages_select(true, 1);
        shot(loc, "21_mute_group");
        open_setting(4);
        group_pages_select(false, 0);
        shot(loc, "22_phantom_group");
        param_store(2511, 1);
        param_store(2512, 3);
        param_store(2515, 1200);
        // The 1000 is a display value and is converted according to the parameter's kind, while
        // the neighbouring calls store their numbers directly.
        param_store(2513, static_cast<uint16_t>(display_to_raw(param_kind(2513), 1000)));
        param_store(2514, 1100);
        open_setting(5);
        signal_refresh_now();
        tap(signal_widget(4));
        shot(loc, "23_signal");
        open_setting(2);
        // std::pair deduces const char* for each literal, so names of different lengths still
        // share one element type in the list.
        for (auto [i, n] : {std::pair{2, "OH L"}, std::pair{3, "OH R"}, std::pair{4, "Tom 1"}}) {
            name_store(slot_of(BLOCK_INPUT, i), n, int(strlen(n)));
            // The hook is called by hand after the store, and skipped when none is installed.
            if (ui_hooks().name_changed) ui_hooks().name_changed(slot_of(BLOCK_INPUT, i), n);
        }
        tap(copy_page_target(true, 5));
        tap(copy_page_target(true, 2));
        shot(loc, "24_copy");
        // Same page as picture 21, taken again now that inputs 2 to 4 have names.
        open_setting(3);
        group_pages_select(true, 1);
        mute_group_refresh_now();
        shot(loc, "26_mute_group_named");
        open_setting(5);
        tap(signal_widget(5));
        shot(loc, "27_signal_volume");
        // Clears the names with length 0 so that they do not depend on the restart to be gone in
        // the next language's pass.
        for (int i : {2, 3, 4}) name_store(slot_of(BLOCK_INPUT, i), "", 0);
        open_setting(0);
        shot(loc, "25_settings_menu_system");
    }
    // Drops the path while the temporary directory still exists; cfg deletes it on leaving the
    // test.
    settings_set_path(nullptr);
}

}  // namespace
