// System pages: menu and sub-views, device name, network and Wi-Fi, password,
// lock and factory reset, recording routing and headphone monitoring.
#include <QTemporaryDir>
#include <QTest>
#include <cstring>

#include "core/settings_file.h"
#include "display/value_format.h"
#include "input.h"
#include "param/undo.h"
#include "window.h"
#include "param/param_desc.h"
#include "protocol/datacenter.h"
#include "param/channel_copy.h"
#include "param/ui_hooks.h"
#include "protocol/systext.h"
#include "protocol/write_watch.h"
#include "shell/page.h"
#include "shell/page_open.h"
#include "system_fixture.h"
#include "widgets/button.h"
#include "widgets/fader.h"
#include "widgets/list_view.h"
#include "widgets/routing_matrix.h"

namespace {

// ---- system page ----

TEST_F(SystemTest, SystemTabShowsTheMenuAndAsksForNameAndFirmware) {
    // Called with no action, open_system stops at the menu, so no sub-view is chosen and
    // sys_shown_view reports -1.
    open_system();
    ASSERT_NE(sys_widget(SYS_MENU), nullptr);
    EXPECT_TRUE(sys_widget(SYS_MENU)->isVisible());
    EXPECT_EQ(sys_shown_view(), -1);
    auto q = sent_texts(57);
    // The three queries travel in one type 57 frame, joined by line breaks. The comparison is with
    // the whole payload, so splitting the keys over several frames or changing their order would
    // fail here.
    EXPECT_NE(std::find(q.begin(), q.end(), "DEVNAME=\nFW_VER=\nFW_BUILD="), q.end());
    // Hands the answer straight to the receiving function, in the place of a reply over the link.
    // The values are checked on sub-view 6, which is opened only afterwards, so an answer that
    // comes early must not be lost.
    systext_on_query_answer("DEVNAME=Stage Left\nFW_VER=V1.2.7\nFW_BUILD=1\n");
    open_system(6);
    EXPECT_EQ(sys_shown_view(), 6);
    EXPECT_EQ(static_cast<Label*>(sys_widget(SYS_DEVICE_NAME))->text(), QStringLiteral("Stage Left"));
    EXPECT_EQ(static_cast<Label*>(sys_widget(SYS_FIRMWARE))->text(), QStringLiteral("V1.2.7"));
    tap(sys_widget(SYS_CLOSE));
    settle();
    EXPECT_EQ(sys_shown_view(), -1);
}

// The start option --page: each settings page through its menu entry, and
// network, recording and headphones through the system page's menu.
TEST_F(SystemTest, PageByNameOpensThroughTheMenusThatLeadThere) {
    // A row with a view of 0 or more is checked by the system page's sub-view, with PAGE_SET_SYS
    // as the shown page. A row with -1 is checked by its page type instead. For "network", entry 0
    // must be selected and view 0 shown; for "signal", entry 5 and PAGE_SIGNAL.
    struct Case {
        const char* name;
        int entry;  // of the settings menu
        int view;   // of the system page, -1: its menu or another page
        int type;
    } cases[] = {
        {"network", 0, 0, PAGE_NETWORK},           {"signal", 5, -1, PAGE_SIGNAL},
        {"set_record", 0, 3, PAGE_SET_RECORD},     {"set_mute_group", 3, -1, PAGE_SET_MUTE_GROUP},
        {"set_phones", 0, 4, PAGE_SET_PHONES},     {"set_copy", 2, -1, PAGE_SET_COPY},
        {"set_sys", 0, -1, PAGE_SET_SYS},         {"phone_mixes", 0, 7, PAGE_PHONE_MIXES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null result means the name is accepted; the check comes before the page is opened.
        EXPECT_EQ(page_open_check(c.name), nullptr);
        EXPECT_TRUE(page_open_by_name(c.name, 0));
        settle();
        EXPECT_EQ(setting_selected_entry(), c.entry);
        // Goes through the whole settings menu, so that the entry left by the previous case must
        // have lost its mark as well.
        for (int e = 0; e < SETTING_ENTRIES; ++e)
            EXPECT_EQ(static_cast<Button*>(setting_entry(e))->is_checked(), e == c.entry) << e;
        if (c.view >= 0) {
            EXPECT_EQ(setting_shown_type(), PAGE_SET_SYS);
            EXPECT_EQ(sys_shown_view(), c.view);
        } else {
            EXPECT_EQ(setting_shown_type(), c.type);
        }
    }
    // The loop ended on "phone_mixes", so this also covers coming back to the network view from
    // another view of the same page.
    EXPECT_TRUE(page_open_by_name("network", 0));
    settle();
    EXPECT_TRUE(net_widget(NET_LAN_IP)->isVisible());
}

// Maps the top left corner of w into outer's coordinates and asks whether the whole rectangle
// fits. Touching the edge still counts as inside. QWidget::mapTo needs outer to be an ancestor of
// w.
bool inside(QWidget* w, QWidget* outer) {
    return outer->rect().contains(QRect(w->mapTo(outer, QPoint(0, 0)), w->size()));
}

// Nothing is cut at the edges: the system menu has its three columns, the
// group pages' buttons and the network warning fit their boxes.
TEST_F(SystemTest, MenusButtonsAndWarningFitTheirBoxes) {
    open_system();
    settle();
    QWidget* menu = sys_widget(SYS_MENU);
    for (int a = 0; a < 7; ++a) EXPECT_TRUE(inside(sys_widget(SYS_MENU_BUTTON0 + a), menu)) << a;
    // Button 2 on the same height as button 0, and button 3 below them, together mean that a row
    // holds exactly three buttons.
    EXPECT_EQ(sys_widget(SYS_MENU_BUTTON0 + 2)->y(), sys_widget(SYS_MENU_BUTTON0)->y());
    EXPECT_GT(sys_widget(SYS_MENU_BUTTON0 + 3)->y(), sys_widget(SYS_MENU_BUTTON0)->y());
    // The network view opens for the first time in this test, which is when its warning appears; a
    // second opening would not show it.
    open_system(0);
    settle();
    QWidget* warning = net_widget(NET_WARNING);
    ASSERT_TRUE(warning->isVisible());
    // The warning's box is reached through its OK button, so OK has to stay a direct child of that
    // box.
    QWidget* box = net_widget(NET_WARNING_OK)->parentWidget();
    EXPECT_TRUE(inside(box, warning));
    for (QWidget* child : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) EXPECT_TRUE(inside(child, box));
    for (int entry : {3, 4}) {
        open_setting(entry);
        settle();
        for (bool all : {true, false}) {
            SysButton* b = entry == 3 ? mute_all_button(all) : phantom_all_button(all);
            // Compares with the widget two levels above the button. Another container put between
            // them would change what this line measures.
            EXPECT_TRUE(inside(b, b->parentWidget()->parentWidget())) << entry << all;
        }
    }
}

// The limit counts UTF-8 bytes, not characters. Ten of the Chinese characters take 10 x 3 = 30
// bytes and pass, while eleven take 33 and are refused, although both are far shorter in
// characters than the 31 digits that pass. Line breaks, tabs and '=' are refused because the
// command is made of KEY=value lines: "a\nLOCK=OFF" would otherwise carry a second setting.
TEST_F(SystemTest, DeviceNameOverThirtyOneBytesOrUnsafeIsRefusedWithAReason) {
    open_system(6);
    QWidget* name = sys_widget(SYS_DEVICE_NAME);
    struct Case {
        const char* typed;
        const char* sent;  // null: refused, nothing sent
    } cases[] = {
        {"FOH Mixer", "DEVNAME=FOH Mixer"},
        {"0123456789012345678901234567890", "DEVNAME=0123456789012345678901234567890"},  // 31 bytes
        {"前前前前前前前前前前", "DEVNAME=前前前前前前前前前前"},                           // 30 bytes
        // Longer names are not cut behind the user's back.
        {"01234567890123456789012345678901", nullptr},
        {"前前前前前前前前前前前", nullptr},
        {"a\nLOCK=OFF", nullptr},
        {"a=b", nullptr},
        {"tab\there", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        // The frames and the toast are both cleared for each case; a command or a message left by
        // the case before would satisfy the checks below.
        sent_frames().frames.clear();
        toast_hide();
        QString before = static_cast<Label*>(name)->text();
        enter_text(name, c.typed);
        auto cmds = sent_texts(58);
        if (c.sent) {
            ASSERT_EQ(cmds.size(), 1u) << c.typed;
            EXPECT_EQ(cmds[0], c.sent);
            // Skips the 8 characters of "DEVNAME=" to get the bare name, which the page must show
            // at once, without an answer from the mixer.
            EXPECT_EQ(static_cast<Label*>(name)->text().toUtf8().toStdString(), std::string(c.sent + 8));
        } else {
            EXPECT_TRUE(cmds.empty()) << c.typed;
            EXPECT_FALSE(toast_text().isEmpty()) << c.typed;  // the user is told why
            // strlen counts bytes, as the limit does, so this picks the 32 digits and the 33-byte
            // Chinese name. The other refused inputs only need to give some reason.
            if (strlen(c.typed) > 31) {
                EXPECT_EQ(toast_text(), QStringLiteral("Too long: at most 31 bytes.")) << c.typed;
            }
            EXPECT_EQ(static_cast<Label*>(name)->text(), before);
        }
    }
}

TEST_F(SystemTest, LanguageChoiceWritesTheSettingAndShowsTheNotice) {
    QTemporaryDir dir;
    QByteArray path = (dir.path() + "/nativecfg.ini").toUtf8();
    // Points the settings at a file in a temporary directory, so the test does not touch the
    // user's own. The path and the directory both live until the end of the test, after the path
    // has been reset.
    settings_set_path(path.constData());
    open_system(5);
    EXPECT_FALSE(sys_widget(SYS_RESTART_NOTICE)->isVisible());
    tap(sys_widget(SYS_LANG_EN));
    settle();
    // Room for the longest value read here, "zh-cn", which takes 6 bytes with its terminator.
    char v[16];
    settings_read("LANG", v, sizeof v);
    EXPECT_STREQ(v, "en");
    EXPECT_TRUE(sys_widget(SYS_RESTART_NOTICE)->isVisible());
    EXPECT_TRUE(static_cast<SysButton*>(sys_widget(SYS_LANG_EN))->is_checked());
    tap(sys_widget(SYS_LANG_ZH));
    settle();
    settings_read("LANG", v, sizeof v);
    EXPECT_STREQ(v, "zh-cn");
    // The two language buttons exclude each other: choosing one has to release the other.
    EXPECT_FALSE(static_cast<SysButton*>(sys_widget(SYS_LANG_EN))->is_checked());
    // Ends the redirection before the directory is deleted, so later tests do not read or write a
    // path that is gone.
    settings_set_path(nullptr);
}

TEST_F(SystemTest, PhonesPopupHidesAfterItsTimeUnlessPinned) {
    phones_popup_show();
    ASSERT_NE(phones_popup(), nullptr);
    EXPECT_TRUE(phones_popup()->isVisible());
    EXPECT_TRUE(phones_popup_text().startsWith(QStringLiteral("Phone: ")));
    // Runs the popup's time-out by hand, so the test does not have to wait in real time.
    phones_popup_timer_fire();
    EXPECT_FALSE(phones_popup()->isVisible());
    phones_popup_show();
    phones_popup_pin(true);
    EXPECT_TRUE(phones_popup_pinned());
    // Hiding the popup explicitly works on a pinned one too and drops the pin, so the next showing
    // starts unpinned.
    phones_popup_hide();
    EXPECT_FALSE(phones_popup()->isVisible());
    EXPECT_FALSE(phones_popup_pinned());
}

// ---- network ----

class NetworkTest : public SystemTest {
protected:
    // Leaves each test on the network view with the first-time warning confirmed, as it would
    // otherwise cover the page. The frames are cleared last, because opening the view already
    // sends queries that the tests must not count.
    void SetUp() override {
        SystemTest::SetUp();
        open_system(0);
        tap(net_widget(NET_WARNING_OK));
        settle();
        sent_frames().frames.clear();
    }
};

TEST_F(NetworkTest, OpeningAsksForTheConfiguration) {
    tap(sys_widget(SYS_CLOSE));
    // The second opening in this test has to ask again: the three type 57 frames counted below all
    // come from it, since SetUp cleared those of the first.
    open_system(0);
    EXPECT_EQ(sent_texts(57).size(), 3u);
    EXPECT_FALSE(net_widget(NET_WARNING)->isVisible());  // once per run
}

// network_on_key takes one key and value as the mixer reports them. WIFI_MODE selects the visible
// half of the page, and the Wi-Fi state widget belongs to the station half only. The order
// matters: the mode is set first, then the fields of that half are read.
TEST_F(NetworkTest, ReportedKeysFillThePage) {
    network_on_key("WIFI_MODE", "ap");
    EXPECT_TRUE(static_cast<SysButton*>(net_widget(NET_TAB_AP))->is_checked());
    EXPECT_TRUE(net_widget(NET_AP_VIEW)->isVisible());
    EXPECT_FALSE(net_widget(NET_WIFI_STATE)->isVisible());
    network_on_key("DOMAIN", "");
    EXPECT_EQ(net_text(NET_AP_URL), QStringLiteral("URL: "));
    network_on_key("DOMAIN", "quvar32.local");
    EXPECT_EQ(net_text(NET_AP_URL), QStringLiteral("URL: http://quvar32.local/"));
    network_on_key("AP_KEY", "topsecret");  // never shown
    EXPECT_FALSE(net_text(NET_AP_KEY).contains(QStringLiteral("topsecret")));
    network_on_key("WIFI_MODE", "sta");
    EXPECT_TRUE(net_widget(NET_STA_VIEW)->isVisible());
    EXPECT_TRUE(net_widget(NET_WIFI_STATE)->isVisible());
    network_on_key("WIFI_STATE", "up");
    EXPECT_TRUE(net_wifi_state_up());
    network_on_key("WIFI_STATE", "down");
    EXPECT_FALSE(net_wifi_state_up());
    network_on_key("ETH_DHCP", "on");
    EXPECT_TRUE(static_cast<SysButton*>(net_widget(NET_LAN_DHCP))->is_checked());
    network_on_key("ETH_DHCP", "off");
    EXPECT_FALSE(static_cast<SysButton*>(net_widget(NET_LAN_DHCP))->is_checked());
}

// An accepted address is put in the field first, so a refusal shows as a field that still reads
// 10.0.0.7. The refused ones are a part above 255, three parts in place of four, a leading zero,
// and text after a complete address.
TEST_F(NetworkTest, AddressFieldsTakeOnlyStrictAddresses) {
    QWidget* ip = net_widget(NET_LAN_IP);
    enter_text(ip, "10.0.0.7");
    EXPECT_EQ(net_text(NET_LAN_IP), QStringLiteral("10.0.0.7"));
    for (const char* bad : {"192.168.1.256", "1.2.3", "01.2.3.4", "1.2.3.4 x"}) {
        enter_text(ip, bad);
        EXPECT_EQ(net_text(NET_LAN_IP), QStringLiteral("10.0.0.7")) << bad;
    }
    // The refusals above may have left a toast, which would make the check after the next entry
    // pass by itself.
    toast_hide();
    // Sent unchecked, this would end the address line early and add a setting of its own to the
    // command, switching DHCP on.
    enter_text(ip, "1.2.3.4\nETH_DHCP=on");
    EXPECT_EQ(net_text(NET_LAN_IP), QStringLiteral("10.0.0.7"));
    EXPECT_FALSE(toast_text().isEmpty());
    tap(net_widget(NET_LAN_OK));
    auto c = sent_texts(58);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0], "ETH_DHCP=off\nETH_IP=10.0.0.7\nETH_NETMASK=0.0.0.0\nETH_GATEWAY=0.0.0.0\nETH_DNS=8.8.8.8\n");
}

TEST_F(NetworkTest, DhcpOnZeroesAndDisablesTheAddresses) {
    enter_text(net_widget(NET_LAN_IP), "10.0.0.7");
    tap(net_widget(NET_LAN_DHCP));
    settle();
    for (NetWidget w : {NET_LAN_IP, NET_LAN_MASK, NET_LAN_GATEWAY, NET_LAN_DNS}) {
        EXPECT_EQ(net_text(w), QStringLiteral("0.0.0.0"));
        EXPECT_FALSE(obj_is_clickable(net_widget(w)));
    }
}

TEST_F(NetworkTest, ApKeyNeedsEightToSixtyThreeCharactersAndIsWipedAfterSending) {
    enter_text(net_widget(NET_AP_SSID), "Stage");
    // Seven characters, one short of the minimum. The field shows one star per character, so the
    // length can be checked without the key being visible.
    enter_text(net_widget(NET_AP_KEY), "1234567");
    EXPECT_EQ(net_text(NET_AP_KEY), QStringLiteral("*******"));
    tap(net_widget(NET_AP_OK));
    EXPECT_TRUE(sent_texts(58).empty());
    // The refusal is told in a popup. It need not be closed here: the next tap removes it through
    // wait_out_modal_toast.
    ASSERT_NE(sys_popup_current(), nullptr);
    enter_text(net_widget(NET_AP_KEY), "12345678");
    tap(net_widget(NET_AP_OK));
    auto c = sent_texts(58);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0], "WIFI_MODE=ap\nAP_SSID=Stage\nAP_KEY=12345678\n");
    EXPECT_EQ(net_text(NET_AP_KEY), QString());  // the key is gone from the page
    // Captured frames pile up until they are cleared; the accepted command above would still be
    // found when the 64-character key is checked.
    sent_frames().frames.clear();
    // One character over the upper limit of 63.
    enter_text(net_widget(NET_AP_KEY), std::string(64, 'k').c_str());
    tap(net_widget(NET_AP_OK));
    EXPECT_TRUE(sent_texts(58).empty());
}

// The key and the SSID are typed into the same text box, so each opening has to set the echo mode
// anew. Otherwise the key would be readable after a plain field, or the SSID hidden after a key.
TEST_F(NetworkTest, PasswordTypingIsMasked) {
    tap(net_widget(NET_AP_KEY));
    settle();
    ASSERT_NE(entry_widget(), nullptr);
    EXPECT_EQ(entry_widget()->echoMode(), QLineEdit::Password);
    test_text_entry_type("12345678");
    EXPECT_TRUE(entry_widget()->text().isEmpty());  // nothing left in the box
    tap(net_widget(NET_AP_SSID));
    settle();
    EXPECT_EQ(entry_widget()->echoMode(), QLineEdit::Normal);
    // Closes the entry opened for the SSID, which nothing was typed into.
    text_entry_cancel();
}

// Covers the station panel from the scan to the join: no selection sends nothing, a name that
// cannot be written on one line is refused with a toast, and a good name goes out with its key and
// is copied to the page.
TEST_F(NetworkTest, ScanAndJoinRefusesANameWithALineBreak) {
    network_on_key("WIFI_MODE", "sta");
    tap(net_widget(NET_WIFI_STATE));
    EXPECT_TRUE(net_widget(NET_SSID_PANEL)->isVisible());
    tap(net_widget(NET_SSID_REFRESH));
    ASSERT_EQ(sent_frames().frames.size(), 1u);
    // The scan request has no payload. Its type, 0x38 or 56, is at index 2, where sent_texts looks
    // for it, and five bytes is the shortest frame that sent_texts accepts.
    EXPECT_EQ(sent_frames().frames[0], (std::vector<uint8_t>{0x80, 0x03, 0x38, 0x0A, 0x71}));
    // The names follow each other, each ended by a zero byte, and the count is passed separately.
    // The third contains a line break and must stay one entry, so the list has to show three.
    static const char names[] = "Net A\0Café 二楼\0Bad\nNAME=x\0";
    network_on_ssid_list(names, 3);
    auto* list = static_cast<ListView*>(net_widget(NET_SSID_LIST));
    ASSERT_EQ(list->count(), 3);
    sent_frames().frames.clear();
    // OK without a selection closes the panel like a cancel and must not send a join with an empty
    // name.
    tap(net_widget(NET_SSID_OK));  // nothing selected
    EXPECT_TRUE(sent_frames().frames.empty());
    EXPECT_FALSE(net_widget(NET_SSID_PANEL)->isVisible());

    tap(net_widget(NET_WIFI_STATE));
    // Index 2 is the name with the line break. Its second line, "NAME=x", would become a setting
    // of its own if the name were put into the command.
    list->select(2);
    tap(net_widget(NET_SSID_OK));
    EXPECT_TRUE(sent_texts(58).empty());
    EXPECT_FALSE(toast_text().isEmpty());

    tap(net_widget(NET_WIFI_STATE));
    // The UTF-8 name has to come out byte for byte, accent, space and Chinese characters included.
    // The key is wiped from the panel once the command is sent.
    list->select(1);
    enter_text(net_widget(NET_SSID_KEY), "longenough");
    tap(net_widget(NET_SSID_OK));
    auto c = sent_texts(58);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0], "WIFI_MODE=sta\nSTA_SSID=Café 二楼\nSTA_KEY=longenough\n");
    EXPECT_EQ(net_text(NET_STA_SSID), QStringLiteral("Café 二楼"));
    EXPECT_EQ(net_text(NET_SSID_KEY), QString());
}

// The values come in through network_on_key and not by typing, so they reach the fields without
// the check made on entry. That leaves the check behind OK to catch them, and its toast must name
// the field.
TEST_F(NetworkTest, OkNamesTheAddressFieldItCannotSend) {
    struct Case {
        bool station;
        const char* key;
        std::string value;
        const char* toast;
    } cases[] = {
        {false, "ETH_DNS", "8.8.8.8=x", "DNS: The character '=' is not allowed."},
        {false, "ETH_IP", std::string(64, '1'), "IP address: Too long: at most 15 bytes."},
        {true, "WIFI_GATEWAY", "10.0.0.1\x1b[2J", "Gateway: Line breaks and control characters are not allowed."},
        {true, "WIFI_NETMASK", "255.255.255.255/24", "Subnet mask: Too long: at most 15 bytes."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        network_on_key(c.key, c.value.c_str());
        // Brings up the half of the page that holds the OK button used below; the frames are
        // cleared only after this tap.
        tap(net_widget(c.station ? NET_TAB_STA : NET_TAB_AP));
        sent_frames().frames.clear();
        toast_hide();
        tap(net_widget(c.station ? NET_STA_OK : NET_LAN_OK));
        EXPECT_TRUE(sent_texts(58).empty());
        EXPECT_EQ(toast_text(), QString::fromUtf8(c.toast));
        // Replaces the bad value by a good one. This shows that the refusal does not stick, and it
        // keeps this field from being the one that is refused in the next case.
        network_on_key(c.key, "10.0.0.9");
        toast_hide();
        tap(net_widget(c.station ? NET_STA_OK : NET_LAN_OK));
        EXPECT_EQ(sent_texts(58).size(), 1u);  // a good value goes out again
    }
}

// A key typed for one network must not be sent to another. Each way of leaving the panel is
// followed by a join to the first network, and an empty STA_KEY in that command proves that the
// key is gone from the buffer and not just from the display.
TEST_F(NetworkTest, SsidKeyIsWipedHoweverThePanelCloses) {
    static const char names[] = "Net A\0Bad\nNAME=x\0";
    network_on_key("WIFI_MODE", "sta");
    auto* list = static_cast<ListView*>(net_widget(NET_SSID_LIST));
    // The four ways are cancel, a touch near the layer's corner, OK on a refused name, and closing
    // the whole page. SetUp has already confirmed the warning, so reopening the page in the last
    // one does not bring it up over the panel.
    network_on_ssid_list(names, 2);
    // Each way out, then OK with the first network: the key typed before is gone.
    const std::function<void()> leave[] = {
        [] { tap(net_widget(NET_SSID_CANCEL)); },
        [] { tap_at(net_widget(NET_SSID_PANEL), QPoint(4, 4)); },  // a touch outside the panel
        [list] {
            list->select(1);
            tap(net_widget(NET_SSID_OK));  // refused name
        },
        [] {
            tap(sys_widget(SYS_CLOSE));
            open_system(0);  // the page shown again
        },
    };
    int k = 0;
    for (const auto& way : leave) {
        SCOPED_TRACE(k++);
        tap(net_widget(NET_WIFI_STATE));
        enter_text(net_widget(NET_SSID_KEY), "longenough");
        EXPECT_EQ(net_text(NET_SSID_KEY), QStringLiteral("**********"));
        way();
        EXPECT_EQ(net_text(NET_SSID_KEY), QString());
        tap(net_widget(NET_WIFI_STATE));
        list->select(0);
        sent_frames().frames.clear();
        tap(net_widget(NET_SSID_OK));
        auto c = sent_texts(58);
        ASSERT_EQ(c.size(), 1u);
        // An empty key is accepted for a station join, unlike the access point, where fewer than 8
        // characters are refused.
        EXPECT_EQ(c[0], "WIFI_MODE=sta\nSTA_SSID=Net A\nSTA_KEY=\n");
    }
}

// The key is wiped on both kinds of refusal: when it is too short itself, and when it is good but
// the SSID is not.
TEST_F(NetworkTest, RefusedApKeyIsNotKept) {
    enter_text(net_widget(NET_AP_SSID), "Stage");
    enter_text(net_widget(NET_AP_KEY), "1234567");
    tap(net_widget(NET_AP_OK));
    EXPECT_EQ(net_text(NET_AP_KEY), QString());
    network_on_key("AP_SSID", "a=b");  // an SSID that cannot be sent
    enter_text(net_widget(NET_AP_KEY), "12345678");
    tap(net_widget(NET_AP_OK));
    EXPECT_TRUE(sent_texts(58).empty());
    EXPECT_EQ(net_text(NET_AP_KEY), QString());
    // With a good SSID the command could go out now if the 8-character key had been kept. As the
    // field is empty, OK is refused once more for the missing key.
    network_on_key("AP_SSID", "Stage");
    tap(net_widget(NET_AP_OK));  // the earlier key is not sent with the good SSID
    EXPECT_TRUE(sent_texts(58).empty());
}

TEST_F(NetworkTest, SavedAnswerShowsTheGreenPopup) {
    // An echoed setting with no RESULT line is enough to count as saved and raise the popup.
    systext_on_command_answer("ETH_IP=10.0.0.7\n");
    ASSERT_NE(sys_popup_current(), nullptr);
}

// ---- password, lock, factory reset ----

TEST_F(SystemTest, ChangePasswordRulesAndWipe) {
    // Sub-view 2 leads to the password layer. A refused entry leaves its buffer empty, a mismatch
    // sends nothing, and the layer stays open after sending until the mixer answers with
    // RESULT=OK.
    open_system(2);
    tap(sys_widget(SYS_LOCK_PASSWORD));
    ASSERT_TRUE(lock_widget(LOCK_PWD_LAYER)->isVisible());
    // Nine characters are refused as a whole. Cutting them to eight would set a password the user
    // does not know, hence the buffer length of 0.
    enter_text(lock_widget(LOCK_PWD_NEW), "123456789");
    EXPECT_EQ(toast_text(), QStringLiteral("Password length must not exceed 8 characters."));
    EXPECT_EQ(lock_buffer_len(LOCK_PWD_NEW), 0);
    enter_text(lock_widget(LOCK_PWD_NEW), "ab cd");
    EXPECT_EQ(toast_text(), QStringLiteral("Password cannot contain spaces."));
    enter_text(lock_widget(LOCK_PWD_NEW), "12345678");
    EXPECT_EQ(lock_text(LOCK_PWD_NEW), QStringLiteral("********"));
    enter_text(lock_widget(LOCK_PWD_CONFIRM), "12345670");
    tap(lock_widget(LOCK_PWD_CHANGE));
    EXPECT_EQ(toast_text(), QStringLiteral("Passwords do not match. Please try again."));
    EXPECT_TRUE(sent_texts(58).empty());
    // Only the confirmation is typed again, so the new password must have survived the mismatch.
    enter_text(lock_widget(LOCK_PWD_CONFIRM), "12345678");
    tap(lock_widget(LOCK_PWD_CHANGE));
    auto c = sent_texts(58);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0], "CMD=CHGPWD\nPWD=\nNEWPWD=12345678");  // empty current password still sent
    // The three buffers are wiped as soon as the command is sent, before any answer arrives.
    for (LockWidget f : {LOCK_PWD_CURRENT, LOCK_PWD_NEW, LOCK_PWD_CONFIRM}) EXPECT_EQ(lock_buffer_len(f), 0);
    systext_on_command_answer("CMD=CHGPWD\nRESULT=OK\n");
    EXPECT_FALSE(lock_widget(LOCK_PWD_LAYER)->isVisible());
}

TEST_F(SystemTest, LockScreenFromTheMixerOffersOnlyUnlock) {
    // The lock comes as a parameter value from the mixer, not from a key on this device. The
    // screen therefore has no cancel: the only way out is an unlock the mixer agrees to.
    incoming(PARAM_LOCK_STATE, 1, 1);
    ASSERT_NE(lock_widget(LOCK_SCREEN_LAYER), nullptr);
    EXPECT_TRUE(lock_widget(LOCK_SCREEN_LAYER)->isVisible());
    EXPECT_FALSE(lock_widget(LOCK_SCREEN_CANCEL)->isVisible());
    EXPECT_EQ(lock_text(LOCK_SCREEN_BUTTON), QStringLiteral("Unlock"));
    EXPECT_TRUE(lock_screen_locked());
    enter_text(lock_widget(LOCK_SCREEN_FIELD), "pw");
    EXPECT_EQ(lock_text(LOCK_SCREEN_FIELD), QStringLiteral("**"));
    tap(lock_widget(LOCK_SCREEN_BUTTON));
    auto c = sent_texts(58);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0], "CMD=CHGLOCK\nPWD=pw\nLOCK=OFF");
    EXPECT_EQ(lock_buffer_len(LOCK_SCREEN_FIELD), 0);
    // Sending the password does not open the screen. The lock state is marked to be read again,
    // and the screen closes only when the mixer reports 0, as it does on the next line.
    EXPECT_TRUE(read_marked(PARAM_LOCK_STATE));
    incoming(PARAM_LOCK_STATE, 0, 1);
    EXPECT_FALSE(lock_widget(LOCK_SCREEN_LAYER)->isVisible());
    EXPECT_FALSE(lock_screen_locked());
}

TEST_F(SystemTest, ForcedLockIsSentOnce) {
    // The second call stands for the lock key pressed again while the first request is still
    // unanswered.
    open_lock_screen(true, true);
    open_lock_screen(true, true);
    auto c = sent_texts(58);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0], "CMD=FORCELOCK\nLOCK=ON");
}

// Locks in two ways, by the mixer's report and by the lock key, and tries each route to a change:
// shortcuts, wheel, undo and redo calls, a parameter, a name and a scene. Value, write mark, name
// and history must stay as they were, and undo must work again after the unlock.
TEST_F(SystemTest, LockedMixerTakesNoWriteFromKeysUndoWheelOrNames) {
    const ParamId fader = param_id_of(BLOCK_INPUT, 0, PARAM_FADER);
    undo_reset();
    param_set(fader, 1000);
    // Two changes of one parameter within UNDO_MERGE_MS would be merged into one undo step. One
    // millisecond more gives the two steps that the counts below rely on.
    clock_advance_ms(UNDO_MERGE_MS + 1);
    param_set(fader, 1100);
    ASSERT_EQ(undo_count(), 2);
    // Static so that the lambda can reach it without a capture. It is set to 0 separately because
    // a static keeps its value if the test is run again in the same process.
    static int wheel_turns;
    wheel_turns = 0;
    input_set_encoder_sink([](int, int) { ++wheel_turns; });
    const std::string name_before = name_get(0);
    for (int how = 0; how < 2; ++how) {
        SCOPED_TRACE(how ? "screen locked by the lock key" : "mixer reports its lock");
        if (how == 0) incoming(PARAM_LOCK_STATE, 1, 1);
        else open_lock_screen(true, true);
        settle();
        // Cleared after the lock is in place, so a mark found later can only come from the
        // attempts below.
        clear_writes();
        QTest::keyClick(driver_window(), Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(driver_window(), Qt::Key_Y, Qt::ControlModifier);
        QTest::keyClick(driver_window(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        // An angle delta of 240 is two notches of a usual wheel, which reports 120 for each.
        QWheelEvent wheel(QPointF(10, 10), driver_window()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 240),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(driver_window(), &wheel);
        settle();
        EXPECT_EQ(undo_undo(), UNDO_NOTHING);
        EXPECT_EQ(undo_redo(), UNDO_NOTHING);
        param_set(fader, 1200);
        name_set(0, "Kick");
        scene_call(3);
        EXPECT_EQ(param_get(fader), 1100);
        EXPECT_FALSE(write_marked(fader));
        EXPECT_EQ(name_get(0), name_before);
        EXPECT_EQ(scene_call_pending(), 0);
        EXPECT_EQ(wheel_turns, 0);
        EXPECT_EQ(undo_count(), 2);  // the history waits for the unlock
        // Each lock is released the way it was made; a lock left over would hide what the second
        // pass tests.
        if (how == 0) incoming(PARAM_LOCK_STATE, 0, 1);
        else close_lock_screen();
        settle();
    }
    input_set_encoder_sink(nullptr);
    // Takes back the step from 1000 to 1100. That the value is 1000 also shows that the refused
    // 1200 never entered the history.
    QTest::keyClick(driver_window(), Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(param_get(fader), 1000);  // unlocked, undo works again
    EXPECT_TRUE(write_marked(fader));
}

// Types into the real line edit key by key, since this is about what the widget itself remembers.
// Both ends of an entry are covered: Return, which passes the password on, and Escape, which drops
// it.
TEST_F(SystemTest, PasswordLeavesNothingInTheTextBox) {
    for (Qt::Key end : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(end == Qt::Key_Return ? "confirmed" : "cancelled");
        incoming(PARAM_LOCK_STATE, 1, 1);
        tap(lock_widget(LOCK_SCREEN_FIELD));
        settle();
        QLineEdit* box = entry_widget();
        ASSERT_NE(box, nullptr);
        QTest::keyClicks(box, "s3cret");
        // The text must still be complete afterwards: the shortcut neither removes characters from
        // the password nor starts an undo.
        QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);  // no undo inside a password either
        EXPECT_EQ(box->text(), QStringLiteral("s3cret"));
        QTest::keyClick(box, end);
        settle();
        if (end == Qt::Key_Return) {
            tap(lock_widget(LOCK_SCREEN_BUTTON));
            auto c = sent_texts(58);
            ASSERT_EQ(c.size(), 1u);
            EXPECT_EQ(c[0], "CMD=CHGLOCK\nPWD=s3cret\nLOCK=OFF");
        }
        EXPECT_TRUE(box->text().isEmpty());
        // An undo history that survived the clearing would let the next plain entry bring the
        // password back in readable form, so the box is switched to Normal and undo is then tried.
        box->setEchoMode(QLineEdit::Normal);  // as the next plain entry would have it
        EXPECT_FALSE(box->isUndoAvailable());
        box->undo();
        EXPECT_TRUE(box->text().isEmpty());
        // Unlocks, so that the second pass can lock again and open a fresh entry.
        incoming(PARAM_LOCK_STATE, 0, 1);
        sent_frames().frames.clear();
    }
}

TEST_F(SystemTest, LockKeyWhileLockedClearsTheTypedPassword) {
    open_lock_screen(true, true);
    enter_text(lock_widget(LOCK_SCREEN_FIELD), "pw");
    EXPECT_EQ(lock_text(LOCK_SCREEN_FIELD), QStringLiteral("**"));
    sent_frames().frames.clear();
    // The request for the lock has already been sent, so pressing the key again only resets the
    // screen: the typed text goes, and no second FORCELOCK follows.
    open_lock_screen(true, true);
    EXPECT_EQ(lock_text(LOCK_SCREEN_FIELD), QString());
    EXPECT_EQ(lock_buffer_len(LOCK_SCREEN_FIELD), 0);
    EXPECT_TRUE(sent_texts(58).empty());  // nothing more is sent
}

TEST_F(SystemTest, UnconfirmedForcedLockGivesUpAndCloses) {
    open_lock_screen(true, true);
    // Checks both sides of the limit. One millisecond before it the screen stays, and exactly at
    // FORCED_LOCK_GIVE_UP_MS it closes. The manual clock only moves the time; forced_lock_tick
    // does the comparing.
    clock_advance_ms(FORCED_LOCK_GIVE_UP_MS - 1);
    forced_lock_tick();
    EXPECT_TRUE(lock_widget(LOCK_SCREEN_LAYER)->isVisible());
    clock_advance_ms(1);
    forced_lock_tick();
    EXPECT_FALSE(lock_widget(LOCK_SCREEN_LAYER)->isVisible());
    EXPECT_FALSE(lock_screen_locked());
    EXPECT_EQ(toast_text(), QStringLiteral("The mixer did not confirm the lock."));
    // Confirmed by the mixer: the screen stays for the unlock.
    toast_hide();
    open_lock_screen(true, true);
    // The mixer's report turns the request into a real lock, which has no time limit: twice the
    // waiting time must change nothing.
    incoming(PARAM_LOCK_STATE, 1, 1);
    clock_advance_ms(FORCED_LOCK_GIVE_UP_MS * 2);
    forced_lock_tick();
    EXPECT_TRUE(lock_widget(LOCK_SCREEN_LAYER)->isVisible());
    EXPECT_TRUE(lock_screen_locked());
    EXPECT_TRUE(toast_text().isEmpty());
}

TEST_F(SystemTest, FactoryResetWithAnAnswerCloses) {
    open_system();
    tap(sys_widget(SYS_MENU_BUTTON0 + 1));
    ASSERT_TRUE(lock_widget(RESET_LAYER)->isVisible());
    tap(lock_widget(RESET_OK));
    // The OK button disappears once the reset has begun, so the same dialog cannot start it again.
    EXPECT_FALSE(lock_widget(RESET_OK)->isVisible());
    EXPECT_TRUE(lock_text(RESET_PROGRESS).contains(QStringLiteral("(0)")));
    auto w = sent_texts(3);
    ASSERT_EQ(w.size(), 1u);
    // Puts the first two payload bytes together, high byte first, to get parameter 55. The casts
    // to uint8_t matter because char may be signed, and a byte of 0x80 or more would then spread
    // its sign into the upper bits.
    EXPECT_EQ(uint8_t(w[0][0]) << 8 | uint8_t(w[0][1]), 55);
    systext_on_command_answer("CMD=RESET\nRESULT=OK\n");
    EXPECT_FALSE(lock_widget(RESET_LAYER)->isVisible());
}

TEST_F(SystemTest, FactoryResetWithoutAnAnswerGivesUpAndLetsTheUserLeave) {
    open_factory_reset();
    tap(lock_widget(RESET_OK));
    // Starting at 1, the loop makes one tick fewer than the limit. The progress text must then
    // show that count and still offer no way out; the next tick reaches the limit and brings the
    // close button.
    for (int i = 1; i < FACTORY_RESET_GIVE_UP_S; ++i) factory_reset_tick();
    EXPECT_FALSE(lock_widget(RESET_CLOSE)->isVisible());
    EXPECT_TRUE(lock_text(RESET_PROGRESS).contains(QString::number(FACTORY_RESET_GIVE_UP_S - 1)));
    factory_reset_tick();
    EXPECT_TRUE(lock_widget(RESET_CLOSE)->isVisible());
    EXPECT_TRUE(lock_text(RESET_PROGRESS).contains(QStringLiteral("did not answer")));
    tap(lock_widget(RESET_CLOSE));
    EXPECT_FALSE(lock_widget(RESET_LAYER)->isVisible());
}

// ---- recording ----

class RecordTest : public SystemTest {
protected:
    // Tracks 1 to 32 of the recording side are parameters 2533 to 2564, and those of the playback
    // side 2565 to 2596. Zero names no channel, so the columns keep their defaults. The pair is
    // linked before the page is opened, so that the rows are built with it, and the marks are
    // cleared last.
    void SetUp() override {
        SystemTest::SetUp();
        set_link_input(0, true);  // inputs 1 and 2 are a stereo pair
        for (ParamId id = 2533; id <= 2596; ++id) param_store(id, 0);
        open_system(3);
        record_refresh_now();
        clear_writes();
    }
};

TEST_F(RecordTest, LinkedPairHasOneRowAndApplyWritesChannelNumbers) {
    RoutingMatrix* in = record_matrix(0);
    ASSERT_NE(in, nullptr);
    // 32 inputs with one linked pair give 31 rows. Only the recording side adds the main L and R,
    // hence 33 here and 31 on the playback side.
    EXPECT_EQ(in->rows(), 31 + 2);
    EXPECT_EQ(record_matrix(1)->rows(), 31);
    EXPECT_EQ(in->row_name(in->rows() - 2), QStringLiteral("L"));
    // The pair takes row 0, so input 3 moves up to row 1.
    EXPECT_EQ(record_row_of_channel(3), 1);
    in->assign(0, record_row_of_channel(3));  // REC1 takes input 3, REC2 input 1
    in->assign(1, 0);
    in->assign(31, in->rows() - 1);  // REC32 on R
    tap(record_button(0, 0));
    EXPECT_EQ(param_get(2533), 3);
    EXPECT_EQ(param_get(2534), 1);
    // Channel numbers go on after the 32 inputs: 33 is L and 34 is R. Column 31 belongs to
    // parameter 2533 + 31 = 2564.
    EXPECT_EQ(param_get(2564), 34);
    // REC3 was not touched: its patch is not rewritten from the default.
    EXPECT_EQ(param_get(2535), 0);
    EXPECT_FALSE(write_marked(2535));
    EXPECT_EQ(toast_text(), QStringLiteral("Recording settings are active!"));
}

// The tracks' titles are drawn in the matrix's own font: the ink of the last
// title ("32") is as tall as a row's name, not a few pixels.
TEST_F(RecordTest, TrackTitlesAreAsTallAsTheRowNames) {
    RoutingMatrix* m = record_matrix(0);
    ASSERT_NE(m, nullptr);
    settle();
    // As on screen: over the page's background.
    const QImage img = driver_window()->grab(QRect(m->mapTo(driver_window(), QPoint(0, 0)), m->size())).toImage();
    // The corner pixel serves as the background, so nothing may be drawn there. Widget coordinates
    // are used as image pixels, which holds at a device pixel ratio of 1.
    const int bg = qGray(img.pixel(0, 0));
    // Height from the first to the last line holding at least one pixel that differs from the
    // background by more than 80 grey levels. The threshold leaves out faint edges and grid lines
    // of little contrast; an area without ink gives 0.
    auto ink_height = [&](QRect area) {
        int top = -1, bottom = -1;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (std::abs(qGray(img.pixel(x, y)) - bg) > 80) {
                    if (top < 0) top = y;
                    bottom = y;
                    break;
                }
        return top < 0 ? 0 : bottom - top + 1;
    };
    // The areas are derived from cell centres, so the test follows a change of the cell size: step
    // is the distance between rows and cs the distance between columns.
    const QPoint cell = m->cell_center(m->columns() - 1, 0);
    const int step = m->cell_center(m->columns() - 1, 1).y() - cell.y();
    const int cs = cell.x() - m->cell_center(m->columns() - 2, 0).x();
    // The strip above the first row, as wide as the last column less a pixel on each side. It ends
    // just above the row's upper edge, so the grid is not counted as ink.
    const int title = ink_height(QRect(cell.x() - cs / 2 + 1, 0, cs - 2, cell.y() - step / 2 - 1));
    const int grid_left = m->cell_center(0, 0).x() - step / 2;
    // The part left of the grid at the height of the first row, trimmed at the top, bottom and
    // right to keep the cell borders out.
    const int row_name = ink_height(QRect(0, cell.y() - step / 2 + 2, grid_left - 3, step - 4));
    EXPECT_GE(title, row_name - 2) << "title " << title << " px, row name " << row_name << " px";
    // The comparison alone would pass if titles and names were both tiny, so the title needs a
    // minimum height as well.
    EXPECT_GE(title, 9);
}

TEST_F(RecordTest, TwoTracksOnOneChannelAreRefused) {
    RoutingMatrix* in = record_matrix(0);
    // Row 4 is channel 6, a single input. On the row of a linked pair two tracks would be allowed,
    // one for each half.
    in->assign(0, 4);
    in->assign(1, 4);
    uint16_t before = param_get(2533);
    tap(record_button(0, 0));
    EXPECT_EQ(toast_text(), QStringLiteral("ERROR! Channel multiplexing not supported."));
    EXPECT_EQ(param_get(2533), before);
    EXPECT_FALSE(write_marked(2533));
    // The refusal covers the whole APPLY: neither of the two tracks is written, not even the
    // first.
    EXPECT_FALSE(write_marked(2534));
}

TEST_F(RecordTest, ReportedValuesThatNameNoRowAreIgnored) {
    RoutingMatrix* in = record_matrix(0);
    RoutingMatrix* out = record_matrix(1);
    // The rows are noted before the reports come in, so the checks do not depend on what the
    // defaults are.
    int row0 = in->row_of(0), row5 = in->row_of(5), out0 = out->row_of(0);
    incoming(2533, 0);      // zero keeps the column
    incoming(2538, 200);    // out of range
    incoming(2565, 33);     // L does not exist on the playback side
    record_refresh_now();
    EXPECT_EQ(in->row_of(0), row0);
    EXPECT_EQ(in->row_of(5), row5);
    EXPECT_EQ(out->row_of(0), out0);
    // Valid values after the bad ones: 2534 is REC2 and 34 is R, the last row. 2567 is the third
    // playback track, column 2, now fed by channel 5.
    incoming(2534, 34);
    incoming(2567, 5);
    record_refresh_now();
    EXPECT_EQ(in->row_of(1), in->rows() - 1);
    EXPECT_EQ(out->column_of(record_row_of_channel(5)), 2);
}

// With inputs 1 and 2 sharing row 0, row r stands for channel r + 2: row 1 is "3", row 7 is "9"
// and row 30 is "32". Rows 31 and 32 are the main buses, on the recording side only.
TEST_F(RecordTest, RowsAreNamedByChannelAndAPairByBoth) {
    RoutingMatrix* in = record_matrix(0);
    struct Case {
        int row;
        const char* name;
    } cases[] = {{0, "1/2"}, {1, "3"}, {7, "9"}, {30, "32"}, {31, "L"}, {32, "R"}};
    for (const Case& c : cases) EXPECT_EQ(in->row_name(c.row), QString::fromLatin1(c.name)) << c.row;
    EXPECT_EQ(record_matrix(1)->row_name(7), QStringLiteral("9"));
}

TEST_F(RecordTest, TrackOnTheHiddenHalfIsOnThePairsRowAndApplyKeepsIt) {
    RoutingMatrix* in = record_matrix(0);
    RoutingMatrix* out = record_matrix(1);
    // The mixer's patch: track t from input t, except REC1 takes input 2
    // (the hidden half of 1/2) and REC2 the main left.
    for (int t = 0; t < 32; ++t) incoming(ParamId(2533 + t), uint16_t(t + 1));
    for (int t = 0; t < 32; ++t) incoming(ParamId(2565 + t), uint16_t(t + 1));
    incoming(2533, 2);
    incoming(2534, 33);
    record_refresh_now();
    EXPECT_EQ(in->row_of(0), 0);
    EXPECT_EQ(in->row_of(1), in->rows() - 2);
    // Playback tracks 1 and 2 both point at the pair, so two columns share row 0. Reading a
    // column's row works for both of them.
    EXPECT_EQ(out->row_of(0), 0);
    EXPECT_EQ(out->row_of(1), 0);  // playback 2 returns to the pair
    clear_writes();
    // The user swaps REC3 and REC4 and nothing else.
    in->assign(2, record_row_of_channel(4));
    in->assign(3, record_row_of_channel(3));
    tap(record_button(0, 0));
    EXPECT_EQ(toast_text(), QStringLiteral("Recording settings are active!"));
    EXPECT_EQ(param_get(2535), 4);
    EXPECT_EQ(param_get(2536), 3);
    // REC1 is shown on the row of 1/2 but still holds channel 2. Writing back the row's first
    // channel would turn it into 1 without the user having changed anything.
    EXPECT_EQ(param_get(2533), 2);
    for (ParamId id = 2533; id <= 2564; ++id)
        if (id != 2535 && id != 2536) {
            EXPECT_FALSE(write_marked(id)) << id;
        }
    // Untouched, the playback patch is not rewritten by APPLY.
    tap(record_button(1, 2));
    tap(record_button(1, 0));
    EXPECT_EQ(param_get(2566), 2);
    for (ParamId id = 2565; id <= 2596; ++id) EXPECT_FALSE(write_marked(id)) << id;
    tap(record_button(0, 2));  // back to REC IN, where its APPLY is
    // REC2 joins REC1 on the pair: it takes the half that is still free.
    in->assign(1, 0);
    tap(record_button(0, 0));
    // REC1 still holds 2 on the pair, so channel 1 is the free half for REC2.
    EXPECT_EQ(param_get(2534), 1);
    EXPECT_EQ(param_get(2533), 2);
    // A third track on the pair is one too many.
    in->assign(2, 0);
    toast_hide();
    tap(record_button(0, 0));
    EXPECT_EQ(toast_text(), QStringLiteral("ERROR! Channel multiplexing not supported."));
    // REC3 keeps the 4 from the earlier swap, as the refused APPLY writes nothing.
    EXPECT_EQ(param_get(2535), 4);
}

TEST_F(RecordTest, RecoverRestoresTheIdentity) {
    // Moves playback track 1 away from its own row first, so that recovering has something to put
    // back. The change is made on the matrix directly, before its side is shown.
    record_matrix(1)->assign(0, 7);
    tap(record_button(1, 2));
    tap(record_button(1, 1));
    EXPECT_EQ(record_matrix(1)->row_of(0), 0);
}

// ---- headphones ----

TEST_F(SystemTest, HeaderPreSetsEveryEntryOfTheBank) {
    set_link_input(0, true);
    open_system(4);
    ASSERT_NE(phones_header(0, true), nullptr);
    tap(phones_header(0, true));
    for (int i = 0; i < 14; ++i)
        EXPECT_TRUE(flag15_of(param_get(param_id_of(BLOCK_INPUT, i, PARAM_MAIN_SEND)))) << i;
    EXPECT_TRUE(phones_toggle(BLOCK_INPUT, 2, true)->is_checked());
    EXPECT_FALSE(phones_toggle(BLOCK_INPUT, 2, false)->is_checked());
    tap(phones_toggle(BLOCK_INPUT, 2, false));
    EXPECT_FALSE(flag15_of(param_get(param_id_of(BLOCK_INPUT, 2, PARAM_MAIN_SEND))));
    EXPECT_TRUE(phones_toggle(BLOCK_INPUT, 2, false)->is_checked());
    // Bus 16 is the main left. Its send is the separate parameter ID_LEFT_MAIN_SEND and is not
    // reached through param_id_of as the inputs' sends are.
    tap(phones_toggle(BLOCK_BUS, 16, true));
    EXPECT_TRUE(flag15_of(param_get(ID_LEFT_MAIN_SEND)));
}

}  // namespace

namespace {

// ---- groups ----

TEST_F(SystemTest, MuteGroupMemberOfALinkedPairBringsThePartner) {
    // Instances count from 0, so 2 and 3 are inputs 3 and 4. The pair shows one toggle, that of
    // its first half, yet both slots have to join the group; group 0 is not selected and stays
    // empty.
    set_link_input(2, true);  // inputs 3 and 4
    open_setting(3);
    ASSERT_NE(mute_group_button(1), nullptr);
    tap(mute_group_button(1));
    EXPECT_TRUE(mute_group_button(1)->is_checked());
    tap(mute_member_toggle(BLOCK_INPUT, 2));
    EXPECT_TRUE(mute_member(1, slot_of(BLOCK_INPUT, 2)));
    EXPECT_TRUE(mute_member(1, slot_of(BLOCK_INPUT, 3)));
    EXPECT_FALSE(mute_member_toggle(BLOCK_INPUT, 3)->isVisible());
    EXPECT_FALSE(mute_member(0, slot_of(BLOCK_INPUT, 2)));
}

TEST_F(SystemTest, UnmuteClearsEveryMemberOfTheSelectedGroupOnly) {
    open_setting(3);
    tap(mute_group_button(5));
    tap(mute_all_button(true));
    tap(mute_group_button(0));
    tap(mute_all_button(true));
    // The all buttons act on the selected group. Without going back to group 5, the clearing would
    // hit group 0, which was selected last.
    tap(mute_group_button(5));
    tap(mute_all_button(false));
    // Samples slots from inputs, effects and buses, with the two main buses among them, so a
    // clearing that stops at one kind of slot is noticed.
    for (int slot : {slot_of(BLOCK_INPUT, 0), slot_of(BLOCK_INPUT, 32), slot_of(BLOCK_FX, 3), slot_of(BLOCK_BUS, 13),
                     slot_of(BLOCK_BUS, 16), slot_of(BLOCK_BUS, 17)}) {
        EXPECT_FALSE(mute_member(5, slot)) << slot;
        EXPECT_TRUE(mute_member(0, slot)) << slot;
    }
}

TEST_F(SystemTest, MuteSwitchWritesTheGroupParameter) {
    open_setting(3);
    tap(mute_group_switch(2));
    EXPECT_EQ(param_get(param_id_of(BLOCK_MUTE_GROUP, 2, 244)), 1);
    EXPECT_TRUE(write_marked(param_id_of(BLOCK_MUTE_GROUP, 2, 244)));
}

// A report of a changed membership only raises a pending flag, and the page is redrawn later. The
// second report finds the flag already raised and joins the waiting refresh.
TEST_F(SystemTest, BurstOfMembershipChangesGivesOneRefresh) {
    open_setting(3);
    ParamId id = param_id_of(BLOCK_MUTE_GROUP, 0, 245);
    EXPECT_FALSE(mute_group_refresh_pending());
    incoming(id, 0x0001);
    EXPECT_TRUE(mute_group_refresh_pending());
    incoming(id, 0x0003);
    EXPECT_TRUE(mute_group_refresh_pending());
}

TEST_F(SystemTest, PhantomAllOnWithoutAGroupDoesNothing) {
    open_setting(4);
    // Selects no group at all. The ON button must then leave all four groups alone and not fall
    // back to the first.
    group_pages_select(false, -1);
    tap(phantom_all_button(true));
    for (int g = 0; g < 4; ++g) EXPECT_FALSE(phantom_member(g, slot_of(BLOCK_INPUT, 0)));
    tap(phantom_group_button(1));
    tap(phantom_all_button(true));
    for (int i = 0; i < 32; ++i) EXPECT_TRUE(phantom_member(1, slot_of(BLOCK_INPUT, i))) << i;
}

// A phantom group's switch says whether the group's power is on: "ON" on an
// unlit switch read as power on.
TEST_F(SystemTest, PhantomGroupSwitchesSayTheirState) {
    open_setting(4);
    const ParamId sw = param_id_of(BLOCK_PHANTOM_GROUP, 2, 249);
    incoming(sw, 0);
    settle();
    QTest::qWait(80);  // the page's refresh after a report
    EXPECT_EQ(phantom_group_switch(2)->text().toStdString(), "OFF");
    // The user's own tap changes the caption at once, while a report from the mixer shows only
    // after the delayed refresh. That delay runs in real time, so the manual clock cannot shorten
    // it.
    tap(phantom_group_switch(2));
    EXPECT_EQ(param_get(sw), 1);
    EXPECT_EQ(phantom_group_switch(2)->text().toStdString(), "ON");
    incoming(sw, 0);
    QTest::qWait(80);
    EXPECT_EQ(phantom_group_switch(2)->text().toStdString(), "OFF");
}

// Every row of the headphone page is named: the two main buses as well.
TEST_F(SystemTest, HeadphoneRowsOfTheMainBusesAreNamed) {
    open_system(4);
    // Takes the first Label that is a direct child of the toggle's row, which leaves out labels
    // nested deeper. A row without one gives an empty string, so the comparison fails with a
    // readable message.
    auto name_of = [](int bus) {
        QWidget* row = phones_toggle(BLOCK_BUS, bus, true)->parentWidget();
        for (QWidget* w : row->findChildren<QWidget*>())
            if (auto* l = dynamic_cast<Label*>(w); l && l->parentWidget() == row) return l->text().toStdString();
        return std::string();
    };
    EXPECT_EQ(name_of(16), "MAIN L");
    EXPECT_EQ(name_of(17), "MAIN R");
}

// The signal page's hint wraps to two lines in English: its label holds both.
TEST_F(SystemTest, SignalHintIsShownWhole) {
    open_setting(5);
    Label* hint = nullptr;
    for (QWidget* w : driver_window()->findChildren<QWidget*>())
        if (auto* l = dynamic_cast<Label*>(w); l && l->isVisible() && l->text() == "Select Frequency or Volume") hint = l;
    ASSERT_NE(hint, nullptr);
    // Computes the height the text needs when wrapped at the label's own inner width. The 1000 px
    // are only a generous upper bound, so the result is not limited by the label's real height.
    const QRect need = QFontMetrics(hint->font()).boundingRect(QRect(0, 0, hint->contentsRect().width(), 1000),
                                                               Qt::AlignCenter | Qt::TextWordWrap, hint->text());
    EXPECT_GE(hint->contentsRect().height(), need.height()) << "the hint is cut";
}

TEST_F(SystemTest, PhantomMemberOfALinkedPair) {
    set_link_input(2, true);
    open_setting(4);
    tap(phantom_group_button(1));
    tap(phantom_member_toggle(2));
    EXPECT_TRUE(phantom_member(1, slot_of(BLOCK_INPUT, 3)));
}

// ---- signal generator ----

TEST_F(SystemTest, SignalTypeWithTheGeneratorOffIsWrittenButNotSelected) {
    // Parameter 2511 switches the generator and 2512 holds its signal type; widget 0 is the switch
    // and widgets 1 to 3 are the types. A type chosen while the generator is off is stored, but
    // its button is checked only once the generator runs.
    param_store(2511, 0);
    open_setting(5);
    ASSERT_NE(signal_widget(0), nullptr);
    tap(signal_widget(2));
    EXPECT_EQ(param_get(2512), 2);
    EXPECT_FALSE(signal_widget(2)->is_checked());
    tap(signal_widget(0));
    EXPECT_EQ(param_get(2511), 1);
    signal_refresh_now();
    EXPECT_TRUE(signal_widget(2)->is_checked());
    EXPECT_EQ(signal_widget(0)->text(), QStringLiteral("ON"));
}

TEST_F(SystemTest, SignalOffDeselectsTheFrequencyButKeepsTheLevel) {
    param_store(2511, 1);
    open_setting(5);
    tap(signal_widget(4));
    EXPECT_EQ(signal_edit_param(), 2513);
    // The generator is switched off by a report, not by a tap. The frequency loses the slider, so
    // the edited parameter becomes 0, while the level, 2514, can still be selected and written.
    incoming(2511, 0);
    signal_refresh_now();
    EXPECT_EQ(signal_edit_param(), 0);
    EXPECT_FALSE(signal_widget(4)->is_checked());
    tap(signal_widget(5));
    EXPECT_EQ(signal_edit_param(), 2514);
    signal_slider_move(0);
    EXPECT_TRUE(write_marked(2514));
}

// Both values of the generator are moved and written by their notch on
// their own ladder: at the ends and in the middle, the handle sits on the
// value's notch and one notch further writes the next entry of the ladder.
TEST_F(SystemTest, SignalSliderMovesAndWritesByTheValuesNotch) {
    param_store(2511, 1);
    open_setting(5);
    struct Case {
        ParamId id;
        int button;
    } cases[] = {{2513, 4}, {2514, 5}};
    for (const Case& c : cases) {
        const int kind = param_kind(c.id);
        // The ladder lists display values, so each entry is turned into a raw value with the
        // parameter's own kind before it is compared or reported.
        const Ladder l = ladder_of(kind);
        // With more than two entries the first, the middle and the last notch are three different
        // ones.
        ASSERT_GT(l.count, 2) << c.id;
        for (int idx : {0, l.count / 2, l.count - 1}) {
            SCOPED_TRACE(testing::Message() << c.id << " notch " << idx);
            incoming(c.id, uint16_t(display_to_raw(kind, l.entries[idx])));
            tap(signal_widget(c.button));
            ASSERT_EQ(signal_edit_param(), int(c.id));
            ASSERT_NE(signal_slider(), nullptr);
            EXPECT_EQ(signal_slider()->int_value(), idx);
            EXPECT_EQ(signal_slider_text(), QString::fromUtf8(format_param(c.id)));
            // Widgets 4 and 5 are the frequency and level buttons, so subtracting 4 gives position
            // 0 or 1.
            EXPECT_EQ(signal_edit_position(c.button - 4), param_position(c.id));
            // The last notch has none above it, so the step goes down there. With 11 entries, 0
            // moves to 1, 5 to 6 and 10 to 9.
            const int next = idx == l.count - 1 ? idx - 1 : idx + 1;
            signal_slider_move(next);
            EXPECT_EQ(param_get(c.id), uint16_t(display_to_raw(kind, l.entries[next])));
            EXPECT_EQ(signal_slider_text(), QString::fromUtf8(format_param(c.id)));
        }
    }
}

TEST_F(SystemTest, SignalSliderFromMinus30dBAndFrom1kHzMovesOneNotch) {
    param_store(2511, 1);
    // The kinds are written out here: 15 converts the level and 21 the frequency.
    param_store(2514, uint16_t(display_to_raw(15, -30.0)));
    param_store(2513, uint16_t(display_to_raw(21, 1000.0)));
    open_setting(5);
    tap(signal_widget(5));
    signal_slider_move(signal_slider()->int_value() + 1);
    // One notch up from -30 dB is about -28.3 dB. The tolerance allows for the rounding to a raw
    // value.
    EXPECT_NEAR(raw_to_display(15, param_get(2514)), -28.3, 0.05);
    tap(signal_widget(4));
    signal_slider_move(signal_slider()->int_value() - 1);
    const double hz = raw_to_display(21, param_get(2513));
    EXPECT_LT(hz, 1000.0);
    // The lower bound makes sure that it was a single notch; a larger jump down would fall below
    // 940 Hz.
    EXPECT_GT(hz, 940.0);
}

// Dragging the knob past the ends writes the ladder's ends; a touch beside
// the knob writes nothing.
TEST_F(SystemTest, SignalSliderDraggedToItsEnds) {
    param_store(2511, 1);
    param_store(2514, uint16_t(display_to_raw(15, -30.0)));
    open_setting(5);
    tap(signal_widget(5));
    settle();
    Fader* f = signal_slider();
    ASSERT_TRUE(f->isVisible());
    clear_writes();
    // At -30 dB the knob is away from the top, so a press at the top of its travel misses it
    // although it is on the same vertical line.
    const QPoint beside(f->knob_rect().center().x(), f->travel_top());
    send_mouse(f, QEvent::MouseButtonPress, beside);
    send_mouse(f, QEvent::MouseButtonRelease, beside);
    EXPECT_FALSE(write_marked(2514));
    struct End {
        int y;
        double db;
    } ends[] = {{f->travel_top() - 40, 10.0}, {f->travel_bottom() + 40, -120.0}};
    for (const End& e : ends) {
        // Read again for each drag, because the first one leaves the knob at the top and the
        // second has to take hold of it there.
        const QPoint from = f->knob_rect().center();
        send_mouse(f, QEvent::MouseButtonPress, from);
        // A stop halfway makes this a drag with several moves. The last one goes 40 px past the
        // travel, where the value has to stay at the end of the ladder.
        send_mouse(f, QEvent::MouseMove, QPoint(from.x(), (from.y() + e.y) / 2));
        send_mouse(f, QEvent::MouseMove, QPoint(from.x(), e.y));
        send_mouse(f, QEvent::MouseButtonRelease, QPoint(from.x(), e.y));
        EXPECT_DOUBLE_EQ(raw_to_display(15, param_get(2514)), e.db);
    }
}

// Off, the generator still shows its signal and buses (outlined, not
// checked); on, they are checked.
TEST_F(SystemTest, SignalOffStillShowsTheChosenSignalAndBuses) {
    param_store(2511, 0);
    param_store(2512, 3);
    param_store(2515, 1200);
    param_store(2516, 0);
    open_setting(5);
    // With the generator off, the stored choice shows as a border of 3. With it on, the same
    // widgets are checked and the border goes back to 1. Widget 3 is the stored type and widget 6
    // the bus whose feed, 2515, is not 0.
    struct Case {
        int widget;
        bool chosen;
    } cases[] = {{1, false}, {2, false}, {3, true}, {6, true}, {7, false}};
    for (const Case& c : cases) {
        EXPECT_FALSE(signal_widget(c.widget)->is_checked()) << c.widget;
        EXPECT_EQ(signal_widget(c.widget)->style.border_width, c.chosen ? 3 : 1) << c.widget;
    }
    tap(signal_widget(0));
    signal_refresh_now();
    for (const Case& c : cases) {
        EXPECT_EQ(signal_widget(c.widget)->is_checked(), c.chosen) << c.widget;
        EXPECT_EQ(signal_widget(c.widget)->style.border_width, 1) << c.widget;
    }
}

TEST_F(SystemTest, SignalFeedTogglesBetweenOffAndUnity) {
    param_store(2515, 0);
    open_setting(5);
    tap(signal_widget(6));
    EXPECT_EQ(param_get(2515), 1200);
    tap(signal_widget(6));
    EXPECT_EQ(param_get(2515), 0);
    // This button writes 2532, not the 2530 that counting on from 2515 would give. The parameter
    // ids do not follow the button numbers all the way.
    tap(signal_widget(6 + 15));
    EXPECT_EQ(param_get(2532), 1200);
}

}  // namespace

namespace {

// ---- channel copy ----

class CopyPageTest : public SystemTest {
protected:
    void SetUp() override {
        SystemTest::SetUp();
        // The state of a copy is reset before the page opens and again before the base class stops
        // the program, so a copy left running by one test does not reach the next. The marks are
        // cleared last, after the page has been opened.
        copy_reset();
        open_setting(2);
        clear_writes();
    }
    void TearDown() override {
        copy_reset();
        SystemTest::TearDown();
    }
};

TEST_F(CopyPageTest, NothingToCopyWithoutTargetsOrOntoTheSourceAlone) {
    copy_page_set_source(true, 0);
    tap(copy_page_button(true));
    EXPECT_FALSE(copy_busy());
    // Now there is a target, but it is the source itself. Nothing would change, so the copy must
    // not start and no status may appear.
    tap(copy_page_target(true, 0));
    tap(copy_page_button(true));
    EXPECT_FALSE(copy_busy());
    EXPECT_TRUE(copy_page_status(true).isEmpty());
}

TEST_F(CopyPageTest, LinkedTargetTogglesTogether) {
    set_link_input(4, true);
    tap(test_system_tab());
    settle();
    // The page was built in SetUp, before the inputs were linked. Going to another entry and back
    // makes it show the pair as one.
    setting_select(0);
    setting_select(2);
    settle();
    tap(copy_page_target(true, 4));
    EXPECT_TRUE(copy_page_target(true, 5)->is_checked());
    EXPECT_FALSE(copy_page_target(true, 5)->isVisible());
}

// A name that arrives from the mixer while the page is open.
void rename(int block, int instance, const char* name) {
    // Stores the name first and then tells the page through the hook, which may be unset. The hook
    // gets the name as stored, not the argument.
    const int slot = slot_of(block, instance);
    name_store(slot, name, int(strlen(name)));
    if (ui_hooks().name_changed) ui_hooks().name_changed(slot, name_get(slot));
}

// Renames reach the copy, mute-group and phantom-group lists, and a linked
// pair is one entry that names both halves.
TEST_F(CopyPageTest, ListsFollowRenamesAndNameBothHalvesOfAPair) {
    set_link_input(4, true);
    setting_select(0);
    setting_select(2);
    settle();
    rename(BLOCK_INPUT, 3, "Tom 1");
    rename(BLOCK_INPUT, 4, "OH L");
    rename(BLOCK_INPUT, 5, "OH R");
    EXPECT_EQ(copy_page_target(true, 3)->text(), QStringLiteral("Tom 1"));
    EXPECT_EQ(copy_page_target(true, 4)->text(), QStringLiteral("OH L/OH R"));
    EXPECT_FALSE(copy_page_target(true, 5)->isVisible());
    const QStringList sources = copy_page_sources(true);
    EXPECT_TRUE(sources.contains(QStringLiteral("Tom 1")));
    EXPECT_TRUE(sources.contains(QStringLiteral("OH L/OH R")));
    // Whole entries are compared, so "OH L/OH R" does not count as "OH R". The second half must
    // not be offered alone, and the default "CH4" must have given way to "Tom 1".
    EXPECT_FALSE(sources.contains(QStringLiteral("OH R")));
    EXPECT_FALSE(sources.contains(QStringLiteral("CH4")));

    setting_select(3);
    rename(BLOCK_INPUT, 3, "Tom 2");
    // Does the delayed refresh at once, so the list can be read without waiting.
    mute_group_refresh_now();
    EXPECT_EQ(mute_member_toggle(BLOCK_INPUT, 3)->text(), QStringLiteral("Tom 2"));
    EXPECT_EQ(mute_member_toggle(BLOCK_INPUT, 4)->text(), QStringLiteral("OH L/OH R"));
    setting_select(4);
    phantom_group_refresh_now();
    EXPECT_EQ(phantom_member_toggle(4)->text(), QStringLiteral("OH L/OH R"));
    // Names too wide for one line go on two.
    rename(BLOCK_INPUT, 4, "Overhead Left");
    phantom_group_refresh_now();
    // The break comes after the slash, between the two names, so neither of them is split.
    EXPECT_EQ(phantom_member_toggle(4)->text(), QStringLiteral("Overhead Left/\nOH R"));
    // Empties the three names, so that a later test does not find them in the name table.
    for (int i : {3, 4, 5}) name_store(slot_of(BLOCK_INPUT, i), "", 0);
}

TEST_F(CopyPageTest, FinishedOnlyWhenEveryWriteWasAcknowledged) {
    param_store(param_id_of(BLOCK_INPUT, 2, 0), 7);
    copy_page_set_source(true, 2);
    tap(copy_page_target(true, 6));
    tap(copy_page_button(true));
    EXPECT_TRUE(copy_busy());
    EXPECT_EQ(copy_page_status(true), QStringLiteral("COPYING..."));
    EXPECT_TRUE(write_marked(param_id_of(BLOCK_INPUT, 6, 0)));
    copy_page_tick();  // still busy: nothing changes
    EXPECT_EQ(copy_page_status(true), QStringLiteral("COPYING..."));
    // Every write acknowledged, then the write set runs empty.
    for (int id = 0; id < PARAM_COUNT; ++id)
        if (write_marked(id)) {
            // Two records are kept for each write. tracked_ack clears the mark in the write set,
            // and write_watch_ack notes that the mixer took the value. The second is what tells a
            // finished copy from a failed one, since the write set runs empty in both.
            tracked_ack(param_table().write_set, id);
            write_watch_ack(static_cast<ParamId>(id));
        }
    // Ends the busy state by hand; the next tick then sees that the copy is over and decides on
    // its result.
    copy_busy_clear();
    copy_page_tick();
    EXPECT_EQ(copy_page_status(true), QStringLiteral("COPY FINISHED!"));
}

TEST_F(CopyPageTest, DroppedWritesMakeTheCopyFail) {
    copy_page_set_source(false, 0);
    tap(copy_page_target(false, 3));
    tap(copy_page_button(false));
    ASSERT_TRUE(copy_busy());
    // The link is down: the writes run out of tries and are dropped.
    clear_writes();
    copy_busy_clear();
    copy_page_tick();
    EXPECT_EQ(copy_page_status(false), QStringLiteral("COPY FAILED!"));
    EXPECT_TRUE(copy_page_status(true).isEmpty());
}

}  // namespace
