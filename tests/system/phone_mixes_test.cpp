// The engineer's side of the phone page, clicked through the window: on/off
// and port, per-mix allowed and PIN, the phones on each mix with DROP, the
// lock of every phone, the address and its QR code. Phones are hand-made
// WebSocket clients on 127.0.0.1.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebSocket>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/i18n.h"
#include "core/settings_file.h"
#include "remote/phone_server.h"
#include "remote/remote_scope.h"
#include "shell/page_open.h"
#include "system_fixture.h"
#include "window.h"

namespace {

// Zero-based mix indexes: index 2 is the mix that clients and labels call 3, and index 4 is AUX5.
// Phone::auth() adds the one before it sends.
constexpr int kAux3 = 2, kAux5 = 4;

// Runs the event loop until done (sockets need real time; nothing here
// waits for the program's clock).
template <class F>
bool pump_until(F done, int ms = 5000) {
    // This is real time, not the program's clock. The loop gives up with false once ms have
    // passed, so callers must check the result unless a later check covers it.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        // Events run before the test, so even a condition that already holds gets one pass of the
        // loop. processEvents returns early when nothing is queued, so this polls rather than
        // sleeps. A done that returns false turns the function into a plain wait of ms.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (done()) return true;
    }
    return false;
}

// Port 0 lets the system pick an unused port. The listener is closed again before the return
// because the phone server has to bind the same number. A result of 0 means that listening failed.
uint16_t free_port() {
    QTcpServer s;
    if (!s.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0)) return 0;
    uint16_t p = s.serverPort();
    s.close();
    return p;
}

// A client that keeps the text messages it receives, in order, and remembers a disconnect. Its
// state changes only while the event loop runs, so tests read it inside or after pump_until().
struct Phone {
    QWebSocket ws;
    std::vector<std::string> got;
    // Set by the disconnected signal and not cleared again, so a phone stands for one connection.
    // A test that reconnects makes a new Phone.
    bool closed = false;
    explicit Phone(uint16_t port) {
        // The handlers are connected before open(), so no message can slip past them. open()
        // returns at once, and auth() does the waiting for the connection.
        QObject::connect(&ws, &QWebSocket::textMessageReceived, [this](const QString& m) { got.push_back(m.toStdString()); });
        QObject::connect(&ws, &QWebSocket::disconnected, [this] { closed = true; });
        ws.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port)));
    }
    // A plain substring search over the whole history. The pattern must match the server's key
    // order and spacing exactly, and an old message still counts as a match later on.
    bool has(const std::string& s) const {
        for (auto& m : got)
            if (m.find(s) != std::string::npos) return true;
        return false;
    }
    // Waits for the socket to connect, sends the PIN and waits for the mix message. auth(kAux3,
    // "2580") sends mix 3 and returns true once a message containing "t":"mix","mix":3 has
    // arrived. A refused PIN shows up as false after the timeout.
    bool auth(int aux, const char* pin) {
        if (!pump_until([&] { return ws.state() == QAbstractSocket::ConnectedState; })) return false;
        ws.sendTextMessage(QStringLiteral("{\"t\":\"auth\",\"mix\":%1,\"pin\":\"%2\"}").arg(aux + 1).arg(QLatin1String(pin)));
        return pump_until([&] { return has("\"t\":\"mix\",\"mix\":" + std::to_string(aux + 1)); });
    }
};

// Reads a button or a label through one call. Another kind of widget, or a null pointer, gives an
// empty string, so a comparison with real text fails instead of crashing.
QString text_of(QWidget* w) {
    if (auto* b = dynamic_cast<SysButton*>(w)) return b->text();
    if (auto* l = dynamic_cast<Label*>(w)) return l->text();
    return QString();
}

std::string file_text(const std::string& path) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// Each test gets its own settings file in a temporary directory and starts from default settings,
// unlocked. The tests then work through the view's widgets and compare three places: the widgets,
// the live settings and the saved file.
class PhoneMixesTest : public SystemTest {
protected:
    QTemporaryDir dir;
    std::string cfg;
    void SetUp() override {
        SystemTest::SetUp();
        // cfg is a member, so the pointer handed over on the next line stays valid until
        // TearDown() takes it back.
        cfg = (dir.path() + "/phones.cfg").toStdString();
        phones_set_settings_path(cfg.c_str());
        // The settings and the lock outlive a single test, so both are reset here. Otherwise a PIN
        // or an allowed mix from one test would show up in the next.
        phones_settings() = RemoteSettings();
        phones_set_locked(false);
    }
    void TearDown() override {
        // The server stops and its events are handled while the pages still exist. The path is
        // cleared before the temporary directory goes, which happens only when the fixture is
        // destroyed.
        phones_stop();
        settle();
        phones_set_locked(false);
        phones_set_settings_path(nullptr);
        SystemTest::TearDown();
    }
    static QWidget* w(PhoneMixesWidget which, int index = 0) { return phone_mixes_widget(which, index); }
    static void open_view() { open_system(7); }
    // Port and on, through the view.
    uint16_t switch_on() {
        // PHM_ON is a toggle, so this must be called with the server off. It returns the port the
        // server really has, or 0 if it did not start, which callers check before they connect.
        const uint16_t port = free_port();
        enter_text(w(PHM_PORT), std::to_string(port).c_str());
        tap(w(PHM_ON));
        settle();
        return phones_server() ? phones_server()->port() : 0;
    }
    void set_pin(int aux, const char* pin) { enter_text(w(PHM_MIX_PIN, aux), pin); }
};

TEST_F(PhoneMixesTest, ReachedFromTheSystemMenuAndByPageName) {
    open_view();
    EXPECT_EQ(sys_shown_view(), 7);
    ASSERT_NE(w(PHM_ON), nullptr);
    EXPECT_TRUE(w(PHM_ON)->isVisible());
    open_setting(2);  // another page of the settings menu first
    EXPECT_FALSE(w(PHM_ON)->isVisible());
    EXPECT_EQ(page_open_check("phone_mixes"), nullptr);
    EXPECT_TRUE(page_open_by_name("phone_mixes", 0));
    settle();
    // Opening by name has to move the settings menu too, away from the page chosen above and back
    // to its first entry, and not just show the view.
    EXPECT_EQ(setting_selected_entry(), 0);
    EXPECT_EQ(sys_shown_view(), 7);
    EXPECT_TRUE(w(PHM_MIX_PIN, 0)->isVisible());
}

// A PIN is 4 to 8 digits; anything else is refused with the reason and
// changes nothing. What is stored is the salted hash, never the digits, and
// the field never shows them.
TEST_F(PhoneMixesTest, PinEntryTakesFourToEightDigitsAndKeepsOnlyTheHash) {
    open_view();
    // 4 and 8 digits are the ends of the range, 3 and 9 lie just outside it. The last case has
    // four full-width digits: digits to Unicode, but refused here.
    struct Case {
        const char* typed;
        bool taken;
    } cases[] = {
        {"2580", true}, {"13572468", true}, {"123", false}, {"123456789", false},
        {"12a4", false}, {"", false},      {"12 34", false}, {"０１２３", false},
    };
    // The last PIN that was taken. The cases share one mix and run in order, so after "13572468"
    // each refused entry must leave that PIN working. The table therefore has to begin with a case
    // that is taken.
    const char* current = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Clears the toast of the case before, so that a toast seen below can only come from this
        // entry.
        toast_hide();
        set_pin(kAux3, c.typed);
        const RemoteSettings& s = phones_settings();
        if (c.taken) {
            current = c.typed;
            EXPECT_FALSE(toast_visible());
        } else {
            EXPECT_TRUE(toast_text().contains(QStringLiteral("4 to 8 digits"))) << toast_text().toStdString();
        }
        ASSERT_NE(current, nullptr);
        EXPECT_TRUE(remote_settings_check_pin(s, kAux3, current));
        if (!c.taken && c.typed[0]) {
            EXPECT_FALSE(remote_settings_check_pin(s, kAux3, c.typed));
        }
        EXPECT_EQ(text_of(w(PHM_MIX_PIN, kAux3)), QStringLiteral("PIN SET"));
        // The neighbour is never given a PIN, so this fails if an entry lands on the wrong mix.
        EXPECT_EQ(text_of(w(PHM_MIX_PIN, kAux5)), QStringLiteral("NO PIN"));
        const std::string saved = file_text(cfg);
        EXPECT_EQ(saved.find(current), std::string::npos);
        // A refused PIN must end the entry as well, so that nothing is left open when the next
        // case types.
        EXPECT_FALSE(text_entry_pending());
    }
    // It survives a restart: the file alone opens the mix.
    RemoteSettings again;
    ASSERT_TRUE(remote_settings_load(cfg.c_str(), &again));
    EXPECT_TRUE(remote_settings_check_pin(again, kAux3, "13572468"));
    EXPECT_FALSE(remote_settings_check_pin(again, kAux3, "2580"));
}

// The same tap is tried twice. Without a PIN it is refused with a toast and the button stays at
// NO; once a PIN is set it switches the mix on and saves it.
TEST_F(PhoneMixesTest, AllowedNeedsAPinAndIsSaved) {
    open_view();
    tap(w(PHM_MIX_ALLOWED, kAux5));
    settle();
    EXPECT_TRUE(toast_text().contains(QStringLiteral("PIN"))) << toast_text().toStdString();
    EXPECT_FALSE(phones_settings().mix[kAux5].allowed);
    EXPECT_EQ(text_of(w(PHM_MIX_ALLOWED, kAux5)), QStringLiteral("NO"));
    set_pin(kAux5, "4455");
    tap(w(PHM_MIX_ALLOWED, kAux5));
    settle();
    EXPECT_TRUE(phones_settings().mix[kAux5].allowed);
    EXPECT_TRUE(static_cast<SysButton*>(w(PHM_MIX_ALLOWED, kAux5))->is_checked());
    EXPECT_EQ(text_of(w(PHM_MIX_ALLOWED, kAux5)), QStringLiteral("YES"));
    RemoteSettings again;
    ASSERT_TRUE(remote_settings_load(cfg.c_str(), &again));
    EXPECT_TRUE(again.mix[kAux5].allowed);
    EXPECT_FALSE(again.mix[kAux3].allowed);
}

// A linked pair is one row, named for both halves; its second half has none.
TEST_F(PhoneMixesTest, LinkedPairIsOneRow) {
    // Linking index 4 joins it with index 5, so row 4 carries the name AUX5/AUX6 and row 5 hides.
    // The refresh is called directly, so the checks do not depend on when the view next updates
    // itself.
    set_link_bus(4, true);
    open_view();
    phone_mixes_refresh_now();
    EXPECT_TRUE(w(PHM_MIX_ROW, 4)->isVisible());
    EXPECT_FALSE(w(PHM_MIX_ROW, 5)->isVisible());
    EXPECT_EQ(text_of(w(PHM_MIX_NAME, 4)), QStringLiteral("AUX5/AUX6"));
    set_link_bus(4, false);
    phone_mixes_refresh_now();
    EXPECT_TRUE(w(PHM_MIX_ROW, 5)->isVisible());
}

TEST_F(PhoneMixesTest, PortAndOnOffStartAndStopTheServer) {
    open_view();
    EXPECT_EQ(phones_server(), nullptr);
    EXPECT_FALSE(w(PHM_QR)->isVisible());
    // 80 is below the range, 65536 is one above it and would become 0 in 16 bits, "80a" is only
    // partly a number, and the last is empty. The stored port must stay at its default through all
    // four.
    for (const char* bad : {"80", "65536", "80a", ""}) {
        SCOPED_TRACE(bad);
        toast_hide();
        enter_text(w(PHM_PORT), bad);
        EXPECT_TRUE(toast_text().contains(QStringLiteral("1024 to 65535")));
        EXPECT_EQ(phones_settings().port, REMOTE_DEFAULT_PORT);
    }
    const uint16_t port = switch_on();
    ASSERT_NE(port, 0);
    EXPECT_EQ(phones_settings().port, port);
    EXPECT_TRUE(phones_settings().enabled);
    EXPECT_EQ(text_of(w(PHM_ON)), QStringLiteral("ON"));
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    EXPECT_EQ(text_of(w(PHM_URL)), url);
    EXPECT_TRUE(w(PHM_QR)->isVisible());
    EXPECT_FALSE(static_cast<Image*>(w(PHM_QR))->image().isNull());
    // The page is really served there.
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(pump_until([&] { return s.state() == QAbstractSocket::ConnectedState; }));
    s.write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    QByteArray answer;
    // The answer can arrive in pieces, so they are collected until the closing tag is seen. The
    // result is not checked here because the status line is compared right after.
    pump_until([&] {
        answer += s.readAll();
        return answer.contains("</html>");
    });
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.left(40).toStdString();
    RemoteSettings saved;
    ASSERT_TRUE(remote_settings_load(cfg.c_str(), &saved));
    EXPECT_TRUE(saved.enabled);
    EXPECT_EQ(saved.port, port);

    // A new port while on moves the server there.
    const uint16_t port2 = free_port();
    // The checks follow without another tap on PHM_ON: entering the port is enough to restart the
    // server, and the address shown has to follow it.
    enter_text(w(PHM_PORT), std::to_string(port2).c_str());
    ASSERT_NE(phones_server(), nullptr);
    EXPECT_EQ(phones_server()->port(), port2);
    EXPECT_EQ(text_of(w(PHM_URL)), QStringLiteral("http://127.0.0.1:%1/").arg(port2));

    tap(w(PHM_ON));
    settle();
    EXPECT_EQ(phones_server(), nullptr);
    EXPECT_EQ(text_of(w(PHM_ON)), QStringLiteral("OFF"));
    EXPECT_FALSE(w(PHM_QR)->isVisible());
    QTcpSocket t;
    t.connectToHost(QStringLiteral("127.0.0.1"), port2);
    // connectToHost leaves UnconnectedState as it begins, so coming back to it means that the
    // attempt found no server to stay connected to.
    EXPECT_TRUE(pump_until([&] { return t.state() == QAbstractSocket::UnconnectedState; }));
    ASSERT_TRUE(remote_settings_load(cfg.c_str(), &saved));
    EXPECT_FALSE(saved.enabled);
}

TEST_F(PhoneMixesTest, PortInUseIsRefusedWithTheReason) {
    // This listener lives to the end of the test and keeps the port taken, so the server cannot
    // bind it. The failed start must leave enabled false, and the toast must name the port.
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    open_view();
    enter_text(w(PHM_PORT), std::to_string(other.serverPort()).c_str());
    tap(w(PHM_ON));
    settle();
    EXPECT_EQ(phones_server(), nullptr);
    EXPECT_FALSE(phones_settings().enabled);
    EXPECT_TRUE(toast_text().contains(QString::number(other.serverPort()))) << toast_text().toStdString();
}

// Phones per mix, and DROP closes only the one it stands beside.
TEST_F(PhoneMixesTest, ConnectedPhonesPerMixWithDrop) {
    open_view();
    // The PINs come first, since a mix without one cannot be allowed.
    set_pin(kAux3, "2580");
    set_pin(kAux5, "5555");
    tap(w(PHM_MIX_ALLOWED, kAux3));
    tap(w(PHM_MIX_ALLOWED, kAux5));
    const uint16_t port = switch_on();
    ASSERT_NE(port, 0);
    // Two phones on AUX3 and one on AUX5, so that DROP can be seen to spare both the other phone
    // on its own mix and the phone on another mix.
    Phone a(port), b(port), c(port);
    ASSERT_TRUE(a.auth(kAux3, "2580"));
    ASSERT_TRUE(b.auth(kAux3, "2580"));
    ASSERT_TRUE(c.auth(kAux5, "5555"));
    phone_mixes_refresh_now();
    EXPECT_EQ(text_of(w(PHM_MIX_COUNT, kAux3)), QStringLiteral("2"));
    EXPECT_EQ(text_of(w(PHM_MIX_COUNT, kAux5)), QStringLiteral("1"));
    EXPECT_EQ(text_of(w(PHM_MIX_COUNT, 0)), QStringLiteral("0"));

    // Tapping a mix name chooses whose phones are listed. With two phones on AUX3, rows 0 and 1
    // have a DROP button and row 2 has none.
    tap(w(PHM_MIX_NAME, kAux3));
    settle();
    EXPECT_TRUE(text_of(w(PHM_PHONES_TITLE)).contains(QString::fromUtf8(remote_mix_name(kAux3))));
    EXPECT_TRUE(w(PHM_PHONE_DROP, 0)->isVisible());
    EXPECT_TRUE(w(PHM_PHONE_DROP, 1)->isVisible());
    EXPECT_FALSE(w(PHM_PHONE_DROP, 2)->isVisible());
    EXPECT_EQ(text_of(w(PHM_PHONE_ADDRESS, 0)), QStringLiteral("127.0.0.1"));
    tap(w(PHM_PHONE_DROP, 0));
    settle();
    // The order of the list is not fixed by this test, so either phone may be the one in row 0.
    ASSERT_TRUE(pump_until([&] { return a.closed || b.closed; }));
    // A fixed wait of 200 ms: if DROP closed the second phone too, its disconnect has time to
    // arrive before the check.
    pump_until([] { return false; }, 200);
    EXPECT_NE(a.closed, b.closed);  // exactly one of them
    EXPECT_FALSE(c.closed);
    phone_mixes_refresh_now();
    EXPECT_EQ(text_of(w(PHM_MIX_COUNT, kAux3)), QStringLiteral("1"));
    EXPECT_FALSE(w(PHM_PHONE_DROP, 1)->isVisible());

    // This mix has no phones, so the list must lose its last DROP button and show PHM_PHONES_MORE.
    tap(w(PHM_MIX_NAME, 0));
    settle();
    EXPECT_FALSE(w(PHM_PHONE_DROP, 0)->isVisible());
    EXPECT_TRUE(w(PHM_PHONES_MORE)->isVisible());

    // A new PIN sends the phones that came in with the old one away; taking
    // the mix back from phones returns them to the list.
    set_pin(kAux5, "6666");
    EXPECT_TRUE(pump_until([&] { return c.closed; }));
    Phone d(port);
    ASSERT_TRUE(d.auth(kAux3, "2580"));
    // Allowed is already on, so this tap turns it off. The mix had two phones, the one DROP left
    // and d. d gets a message with code "mix", and the count falls to 0.
    tap(w(PHM_MIX_ALLOWED, kAux3));
    settle();
    EXPECT_TRUE(pump_until([&] { return d.has("\"code\":\"mix\""); }));
    phone_mixes_refresh_now();
    EXPECT_EQ(text_of(w(PHM_MIX_COUNT, kAux3)), QStringLiteral("0"));
}

// Locked, a bound phone's writes are refused and nothing changes; unlocked,
// the same write goes through.
TEST_F(PhoneMixesTest, LockAllPhonesMakesThemReadOnly) {
    open_view();
    set_pin(kAux3, "2580");
    tap(w(PHM_MIX_ALLOWED, kAux3));
    const uint16_t port = switch_on();
    ASSERT_NE(port, 0);
    Phone p(port);
    ASSERT_TRUE(p.auth(kAux3, "2580"));
    tap(w(PHM_LOCK));
    settle();
    EXPECT_TRUE(phones_locked());
    EXPECT_TRUE(static_cast<SysButton*>(w(PHM_LOCK))->is_checked());
    EXPECT_TRUE(pump_until([&] { return p.has("\"t\":\"lock\",\"ro\":true"); }));
    // The send level from one input to AUX3: 13 + 2 gives parameter 15 of the block. The level is
    // only part of the value, so each read goes through LEVEL_MASK.
    const ParamId send = param_id_of(BLOCK_INPUT, 4, 13 + kAux3);
    const int before = param_get(send) & LEVEL_MASK;
    // The target must differ from the present level, or a refused write and a successful one would
    // look alike. It is 900, or 950 if the level already is 900.
    const int want = before == 900 ? 950 : 900;
    const std::string set = "{\"t\":\"set\",\"id\":" + std::to_string(send) + ",\"v\":" + std::to_string(want) + "}";
    p.ws.sendTextMessage(QString::fromStdString(set));
    // The refusal is awaited before the level is read. Without that, an unchanged level could just
    // mean that the message had not arrived yet.
    EXPECT_TRUE(pump_until([&] { return p.has("\"code\":\"locked\""); }));
    EXPECT_EQ(param_get(send) & LEVEL_MASK, before);
    tap(w(PHM_LOCK));
    settle();
    EXPECT_FALSE(phones_locked());
    p.ws.sendTextMessage(QString::fromStdString(set));
    EXPECT_TRUE(pump_until([&] { return (param_get(send) & LEVEL_MASK) == want; }));
}

// The view in both languages, with phones on two mixes and a refused PIN.
TEST_F(PhoneMixesTest, Screenshots) {
    const QString shots = QStringLiteral(QUVAR_BINARY_DIR "/screenshots/system");
    QDir().mkpath(shots);
    QTemporaryDir ini;
    const QByteArray ini_path = (ini.path() + "/nativecfg.ini").toUtf8();
    // Settings go to a temporary file while the languages are switched. ini_path outlives the
    // loop, and the path is cleared at the end before the directory is removed.
    settings_set_path(ini_path.constData());
    for (const char* loc : {"en", "zh-cn"}) {
        // The language is set before the pages are stopped and started again, so the window that
        // is grabbed was started in that language.
        pages_app_lang(loc);
        system_pages_reset_for_tests();
        phones_stop();
        pages_app_stop();
        settle();
        pages_app_start(nullptr, 0);
        settle();
        phones_settings() = RemoteSettings();
        set_link_bus(0, true);
        // 9 is the length of "Drums IEM" in bytes. Bus slot 2 is AUX3, so the name must appear
        // both in remote_mix_name() and in the row's label.
        name_store(slot_of(BLOCK_BUS, 2), "Drums IEM", 9);
        EXPECT_EQ(QString::fromUtf8(remote_mix_name(kAux3)), QStringLiteral("Drums IEM"));
        open_view();
        set_pin(0, "1111");
        set_pin(kAux3, "2580");
        tap(w(PHM_MIX_ALLOWED, 0));
        tap(w(PHM_MIX_ALLOWED, kAux3));
        const uint16_t port = switch_on();
        ASSERT_NE(port, 0);
        Phone a(port), b(port), c(port);
        ASSERT_TRUE(a.auth(kAux3, "2580"));
        ASSERT_TRUE(b.auth(kAux3, "2580"));
        ASSERT_TRUE(c.auth(0, "1111"));
        tap(w(PHM_MIX_NAME, kAux3));
        EXPECT_EQ(text_of(w(PHM_MIX_NAME, kAux3)), QStringLiteral("AUX3  Drums IEM"));
        tap(w(PHM_LOCK));
        phone_mixes_refresh_now();
        settle();
        QWidget* win = driver_window();
        ASSERT_NE(win, nullptr);
        EXPECT_TRUE(win->grab().save(QStringLiteral("%1/30_phone_mixes_%2.png").arg(shots, QLatin1String(loc)), "PNG"));
        // Two digits are too few, so the second picture shows the view with the refusal on it.
        set_pin(kAux5, "12");
        EXPECT_TRUE(toast_visible());
        EXPECT_TRUE(win->grab().save(QStringLiteral("%1/31_phone_mixes_pin_refused_%2.png").arg(shots, QLatin1String(loc)), "PNG"));
        toast_hide();
        // This tap unlocks again. Together with the link and the name it is undone here, so that
        // the second language starts from the same state as the first.
        tap(w(PHM_LOCK));
        set_link_bus(0, false);
        name_store(slot_of(BLOCK_BUS, 2), "", 0);
    }
    // The loop ends in Chinese, so English is put back for the tests that follow.
    pages_app_lang("en");
    locale_set("en");
    settings_set_path(nullptr);
}

}  // namespace
