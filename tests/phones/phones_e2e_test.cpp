// Hand-made phones (Qt WebSocket clients) against the program's phone server
// and the virtual mixer, all on 127.0.0.1: what a phone bound to AUX3 may
// and may not change, wrong PINs, bad messages, and changes made elsewhere
// reaching the phone.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/run_settings.h"
#include "pages_e2e_util.h"
#include "param/param_desc.h"
#include "remote/phone_server.h"
#include "sim.h"
#include "sim_client.h"

namespace {

// Zero-based mix indexes. Messages carry the index plus one, so kAux3 travels as "mix":3.
constexpr int kAux3 = 2, kAux4 = 3;
constexpr const char* kPin = "2580";

// The sends of an input start at 13, one per aux, so in_send(4, kAux3) asks for 13 + 2 = 15 of
// input instance 4.
ParamId in_send(int instance, int aux) { return param_id_of(BLOCK_INPUT, instance, 13 + aux); }

// Keeps every text message in arrival order, so a test can search all that was received or count
// repeated answers. The handlers capture this, so the object must stay where it was built.
struct Phone {
    QWebSocket ws;
    std::vector<std::string> got;
    bool closed = false;

    // The handlers are connected before open(), so that even the first message is recorded. open()
    // only starts the connection; it completes while events are being processed.
    explicit Phone(uint16_t port) {
        QObject::connect(&ws, &QWebSocket::textMessageReceived,
                         [this](const QString& m) { got.push_back(m.toStdString()); });
        QObject::connect(&ws, &QWebSocket::disconnected, [this] { closed = true; });
        ws.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port)));
    }
    void say(const std::string& m) { ws.sendTextMessage(QString::fromStdString(m)); }
    // A plain substring search in the raw JSON, so the needles depend on the server's key order
    // and on it writing no spaces.
    bool has(const std::string& needle) const {
        for (const auto& m : got)
            if (m.find(needle) != std::string::npos) return true;
        return false;
    }
    // A message that came earlier also counts, since has() looks through everything received so
    // far. Where the same answer is expected several times, the tests count matches instead.
    bool wait_for(const std::string& needle, int ms = 5000) {
        return run_until([&] { return has(needle); }, ms);
    }
    // Waits for the connection before sending, and succeeds only when the mix message for the
    // requested mix arrives. A refusal therefore shows up as false after the 5 second timeout.
    bool auth(int aux, const char* pin) {
        if (!run_until([&] { return ws.state() == QAbstractSocket::ConnectedState; }, 5000)) return false;
        say("{\"t\":\"auth\",\"mix\":" + std::to_string(aux + 1) + ",\"pin\":\"" + pin + "\"}");
        return wait_for("\"t\":\"mix\",\"mix\":" + std::to_string(aux + 1));
    }
    // Sends without waiting for an outcome; the caller looks for it in the mixer's values or in a
    // refusal message.
    void set(ParamId id, int v) { say("{\"t\":\"set\",\"id\":" + std::to_string(id) + ",\"v\":" + std::to_string(v) + "}"); }
};

class PhonesE2E : public ::testing::Test {
protected:
    Sim* sim = nullptr;
    uint16_t mixer_port = 0, phones_port = 0;
    std::string cfg;

    // The order matters: the virtual mixer must run before the program can sync with it, and the
    // phone settings must be in place before the server starts. A failed ASSERT skips the test
    // body, but TearDown still runs.
    void SetUp() override {
        clock_set_manual(false);
        run_settings_reset();
        SimOptions o = sim_loopback_options();
        sim = sim_start(o);
        ASSERT_NE(sim, nullptr);
        mixer_port = sim_udp_port(sim);
        param_table().synced_once = 0;
        ASSERT_TRUE(pages_app_start_synced(mixer_port)) << "no sync with the virtual mixer";
        run_for(500);
        cfg = std::string(QUVAR_BINARY_DIR) + "/phones_e2e.cfg";
        phones_set_settings_path(cfg.c_str());
        RemoteSettings& s = phones_settings();
        // Starts from default settings, so no PIN or permission of an earlier test is left.
        s = RemoteSettings();
        ASSERT_TRUE(remote_settings_set_pin(&s, kAux3, kPin));
        ASSERT_TRUE(remote_settings_set_pin(&s, kAux4, "9999"));
        s.mix[kAux3].allowed = s.mix[kAux4].allowed = true;
        // Port 0 lets the system choose a free port; the returned number is the one the phones
        // connect to.
        phones_port = phones_start(QStringLiteral("127.0.0.1"), 0);
        ASSERT_NE(phones_port, 0);
    }
    // Stops things in the reverse order of SetUp, with the mixer last. sim is still null if SetUp
    // failed before starting it.
    void TearDown() override {
        phones_stop();
        pages_app_stop();
        settle_events();
        if (sim) sim_stop(sim);
        std::remove(cfg.c_str());
    }
    // Handling one event can queue another, hence several rounds.
    static void settle_events() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
};

TEST_F(PhonesE2E, Aux3PhoneMovesItsSendOnTheMixerAndNothingElse) {
    Phone p(phones_port);
    ASSERT_TRUE(p.auth(kAux3, kPin));
    const ParamId aux4_send = in_send(4, kAux4), fader = param_id_of(BLOCK_INPUT, 4, PARAM_FADER);
    const ParamId aux4_master = param_id_of(BLOCK_BUS, kAux4, PARAM_FADER);
    // Whole 16-bit words are remembered, so the comparisons at the end also notice a change in the
    // bits outside the level.
    const uint16_t was4 = sim_get(sim, aux4_send), was_fader = sim_get(sim, fader), was_m = sim_get(sim, aux4_master);
    // The new level differs from the present one, otherwise a write that slipped through would go
    // unnoticed: 700 becomes 800, anything else becomes 700.
    p.set(aux4_send, (was4 & LEVEL_MASK) == 700 ? 800 : 700);
    p.set(fader, (was_fader & LEVEL_MASK) == 700 ? 800 : 700);
    p.set(aux4_master, 100);
    // Waits for one refusal per forbidden write. Counting is needed because has() would be content
    // with the first.
    ASSERT_TRUE(run_until([&] {
        int n = 0;
        for (auto& m : p.got) n += m.find("\"code\":\"scope\"") != std::string::npos;
        return n == 3;
    }, 5000));

    // Its own send goes to the mixer; by then the refused writes would have too.
    const ParamId mine = in_send(4, kAux3);
    const int want = (sim_get(sim, mine) & LEVEL_MASK) == 900 ? 950 : 900;
    p.set(mine, want);
    EXPECT_TRUE(run_until([&] { return (sim_get(sim, mine) & LEVEL_MASK) == want; }, 5000));
    // Gives a late write time to reach the mixer before the old values are compared.
    run_for(300);
    EXPECT_EQ(sim_get(sim, aux4_send), was4);
    EXPECT_EQ(sim_get(sim, fader), was_fader);
    EXPECT_EQ(sim_get(sim, aux4_master), was_m);
}

TEST_F(PhonesE2E, ChangeBySecondClientReachesEveryPhoneOnTheMix) {
    Phone a(phones_port), b(phones_port), other_mix(phones_port);
    ASSERT_TRUE(a.auth(kAux3, kPin));
    ASSERT_TRUE(b.auth(kAux3, kPin));
    ASSERT_TRUE(other_mix.auth(kAux4, "9999"));
    const ParamId id = in_send(4, kAux3);
    const uint16_t v = (param_get(id) & LEVEL_MASK) == 1000 ? 1010 : 1000;
    SimClient* c = sim_client_open(mixer_port);
    ASSERT_NE(c, nullptr);
    // Keeps the two top bits and replaces the rest: with 0x8000 set and level 1000 the word
    // written is 0x83E8.
    ASSERT_TRUE(sim_client_write(c, id, uint16_t((param_get(id) & 0xC000) | v), 2000));
    // The closing comma makes the value match exactly, so 1000 is not found in 10000.
    const std::string want = "\"id\":" + std::to_string(id) + ",\"v\":" + std::to_string(v) + ",";
    EXPECT_TRUE(a.wait_for(want));
    EXPECT_TRUE(b.wait_for(want));
    EXPECT_FALSE(other_mix.has("\"id\":" + std::to_string(id) + ","));
    sim_client_close(c);
}

TEST_F(PhonesE2E, WrongPinsAreSlowedDown) {
    Phone p(phones_port);
    ASSERT_TRUE(run_until([&] { return p.ws.state() == QAbstractSocket::ConnectedState; }, 5000));
    // All wrong PINs go out without waiting for answers; the loop below then expects one "pin"
    // answer for each.
    for (int i = 0; i < REMOTE_FREE_TRIES; ++i) p.say("{\"t\":\"auth\",\"mix\":3,\"pin\":\"1111\"}");
    ASSERT_TRUE(run_until([&] {
        int n = 0;
        for (auto& m : p.got) n += m.find("\"code\":\"pin\"") != std::string::npos;
        return n == REMOTE_FREE_TRIES;
    }, 5000));
    // Even the right PIN must now be answered with "wait" and must not open the mix.
    p.say(std::string("{\"t\":\"auth\",\"mix\":3,\"pin\":\"") + kPin + "\"}");
    EXPECT_TRUE(p.wait_for("\"code\":\"wait\""));
    EXPECT_FALSE(p.has("\"t\":\"mix\",\"mix\":3"));
    for (auto& m : p.got) EXPECT_EQ(m.find(kPin), std::string::npos);
}

TEST_F(PhonesE2E, MalformedAndOversizedMessagesWriteNothingAndSpareTheOthers) {
    Phone bad(phones_port), good(phones_port);
    ASSERT_TRUE(bad.auth(kAux3, kPin));
    ASSERT_TRUE(good.auth(kAux3, kPin));
    const ParamId id = in_send(4, kAux3);
    const uint16_t was = sim_get(sim, id);
    bad.say("{\"t\":\"set\",\"id\":" + std::to_string(id) + ",\"v\":\"loud\"}");
    EXPECT_TRUE(bad.wait_for("\"code\":\"field\""));
    bad.say("{{{{");
    EXPECT_TRUE(bad.wait_for("\"code\":\"json\""));
    // The length is given because the data starts with a zero byte, which would end a plain C
    // string at once.
    bad.ws.sendBinaryMessage(QByteArray("\x00\x01\x02", 3));
    // Beyond the size limit the server closes the connection.
    bad.say("{\"t\":\"set\",\"pad\":\"" + std::string(64 * 1024, 'x') + "\"}");
    EXPECT_TRUE(run_until([&] { return bad.closed; }, 5000));
    run_for(300);
    EXPECT_EQ(sim_get(sim, id), was);

    // The second phone shares the mix with the closed one, so its write shows that the server
    // still serves the others.
    const int want = (was & LEVEL_MASK) == 600 ? 650 : 600;
    good.set(id, want);
    EXPECT_TRUE(run_until([&] { return (sim_get(sim, id) & LEVEL_MASK) == want; }, 5000));
}

// Returns the raw answer, headers included, as received until the server closes the connection or
// 5 seconds pass; an empty string means no connection.
std::string http_get(uint16_t port, const char* path) {
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    std::string got;
    bool closed = false;
    QObject::connect(&s, &QTcpSocket::readyRead, [&] { got += s.readAll().toStdString(); });
    QObject::connect(&s, &QTcpSocket::disconnected, [&] { closed = true; });
    if (!run_until([&] { return s.state() == QAbstractSocket::ConnectedState; }, 5000)) return "";
    s.write(QByteArray("GET ") + path + " HTTP/1.1\r\nHost: phone\r\n\r\n");
    run_until([&] { return closed; }, 5000);
    return got;
}

TEST_F(PhonesE2E, PageAndSocketShareThePort) {
    const std::string page = http_get(phones_port, "/");
    // rfind from position 0 can only match at the very start, so this is a prefix test.
    EXPECT_EQ(page.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << page.substr(0, 80);
    EXPECT_NE(page.find("<meta name=\"viewport\""), std::string::npos);
    // The path is sent exactly as written, since no client library shortens the ".." first.
    EXPECT_EQ(http_get(phones_port, "/../etc/passwd").rfind("HTTP/1.1 404", 0), 0u);
    Phone p(phones_port);
    // The list of mixes must come without any auth having been sent.
    ASSERT_TRUE(p.wait_for("\"t\":\"mixes\""));
    EXPECT_TRUE(p.has("\"mix\":3"));
}

}  // namespace
