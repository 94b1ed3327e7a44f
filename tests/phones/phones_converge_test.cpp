// Sixteen hand-made phones on different mixes, a thousand random moves by
// the phones and the window, one frame in ten lost each way on the mixer
// link: every phone ends up showing what the window's table holds, and the
// mixer holds the same. Bounded: the moves are counted, the wait is capped.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <QCoreApplication>
#include <QUrl>
#include <QWebSocket>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/run_settings.h"
#include "pages_e2e_util.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "protocol/repair.h"
#include "remote/phone_server.h"
#include "remote/remote_scope.h"
#include "sim.h"

namespace {

constexpr int kPhones = 16;
constexpr int kMoves = 1000;
constexpr int kLossPercent = 10;

// A phone that keeps what it was last told for each id.
struct ModelPhone {
    QWebSocket ws;
    std::map<int, int> shown;  // id -> value
    std::vector<int> ids;      // its mix's ids, in the page's order
    int mix = -1;              // 1-based once bound
    int errors = 0;
    std::string last_error;

    // The handler captures this, so a phone must stay at its address; the test keeps each one
    // behind a unique_ptr.
    explicit ModelPhone(uint16_t port) {
        QObject::connect(&ws, &QWebSocket::textMessageReceived, [this](const QString& m) { take(m.toStdString()); });
        ws.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port)));
    }
    // Keeps the latest value for an id. An object that is missing or lacks a numeric id or value
    // is passed over.
    void value(const cJSON* o) {
        const cJSON* id = cJSON_GetObjectItemCaseSensitive(o, "id");
        const cJSON* v = cJSON_GetObjectItemCaseSensitive(o, "v");
        if (cJSON_IsNumber(id) && cJSON_IsNumber(v)) shown[id->valueint] = v->valueint;
    }
    // Handles the three message types the test needs and ignores the rest. A "mix" message is a
    // full picture, a "v" message carries only changes, and an "error" is counted for the check at
    // the end. The type is copied into a string, and the tree is freed once, after the last
    // branch.
    void take(const std::string& text) {
        cJSON* j = cJSON_Parse(text.c_str());
        if (!j) return;
        const cJSON* t = cJSON_GetObjectItemCaseSensitive(j, "t");
        const std::string type = cJSON_IsString(t) ? t->valuestring : "";
        if (type == "mix") {
            mix = cJSON_GetObjectItemCaseSensitive(j, "mix")->valueint;
            // A new picture replaces the old one entirely; ids left from an earlier mix would
            // otherwise be compared for ever without being updated.
            shown.clear();
            ids.clear();
            for (const char* k : {"master", "on"}) {
                const cJSON* o = cJSON_GetObjectItemCaseSensitive(j, k);
                value(o);
                ids.push_back(cJSON_GetObjectItemCaseSensitive(o, "id")->valueint);
            }
            const cJSON* s = nullptr;
            cJSON_ArrayForEach(s, cJSON_GetObjectItemCaseSensitive(j, "src")) {
                const cJSON* o = cJSON_GetObjectItemCaseSensitive(s, "s");
                value(o);
                ids.push_back(cJSON_GetObjectItemCaseSensitive(o, "id")->valueint);
            }
        } else if (type == "v") {
            const cJSON* o = nullptr;
            cJSON_ArrayForEach(o, cJSON_GetObjectItemCaseSensitive(j, "c")) value(o);
        } else if (type == "error") {
            ++errors;
            last_error = text;
        }
        cJSON_Delete(j);
    }
    // Does not touch shown: the phone displays a value only once the server has reported it, so a
    // lost report shows up as a difference.
    void set(int id, int v) {
        ws.sendTextMessage(QStringLiteral("{\"t\":\"set\",\"id\":%1,\"v\":%2}").arg(id).arg(v));
    }
};

// Highest value a phone may send for id (as the server checks it).
int top_of(ParamId id) {
    const int kind = param_kind(id);
    // Only kinds 15 and 16 carry a level; anything else is treated as a switch with 0 and 1.
    if (kind != 15 && kind != 16) return 1;
    // The maximum is kept as a scaled integer, so it is divided back to display units, as a double
    // to keep the fraction, before the conversion to a raw word.
    return display_to_raw(kind, value_kind(kind).max / double(value_kind(kind).scale));
}

class PhonesConverge : public ::testing::Test {
protected:
    Sim* sim = nullptr;
    std::string cfg;
    void SetUp() override {
        // Sockets and repeats need real time here, unlike tests that step the clock by hand.
        clock_set_manual(false);
        run_settings_reset();
        SimOptions o = sim_loopback_options();
        o.drop_out_percent = kLossPercent;
        o.drop_in_percent = kLossPercent;
        o.seed = 2026;
        sim = sim_start(o);
        ASSERT_NE(sim, nullptr);
        // Cleared before the start, so that a sync reached by an earlier test in this process does
        // not carry over.
        param_table().synced_once = 0;
        ASSERT_TRUE(pages_app_start_synced(sim_udp_port(sim), 60000)) << "no sync with the virtual mixer";
        cfg = std::string(QUVAR_BINARY_DIR) + "/phones_converge.cfg";
        // Points the settings at a file of the test's own in the build directory, before any of
        // them are changed.
        phones_set_settings_path(cfg.c_str());
        RemoteSettings& s = phones_settings();
        s = RemoteSettings();
        // Every mix is opened with the same PIN, since the phones are spread over whichever mixes
        // turn out to be offered.
        for (int a = 0; a < REMOTE_MIX_COUNT; ++a) {
            ASSERT_TRUE(remote_settings_set_pin(&s, a, "2468"));
            s.mix[a].allowed = true;
        }
    }
    void TearDown() override {
        // The server and the application stop before the mixer they talk to, with a few event
        // rounds between to let pending work finish. The path and limits are global, so they are
        // put back for later tests.
        phones_stop();
        pages_app_stop();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        // This runs even if SetUp failed, when there may be no mixer to stop.
        if (sim) sim_stop(sim);
        std::remove(cfg.c_str());
        phones_set_settings_path(nullptr);
        phones_set_limits(RemoteLimits());
    }
};

TEST_F(PhonesConverge, SixteenPhonesAndTheWindowAgreeAfterAThousandMovesUnderFrameLoss) {
    RemoteLimits lim;
    lim.max_per_address = lim.address_factor = lim.max_clients;  // every phone comes from 127.0.0.1
    phones_set_limits(lim);
    // Port 0 lets the system pick a free one; the port actually used is returned, and 0 means
    // failure.
    const uint16_t port = phones_start(QStringLiteral("127.0.0.1"), 0);
    ASSERT_NE(port, 0);
    std::vector<int> mixes;
    for (int a = 0; a < REMOTE_MIX_COUNT; ++a)
        if (remote_mix_offered(a)) mixes.push_back(a);
    ASSERT_GE(mixes.size(), 8u);

    std::vector<std::unique_ptr<ModelPhone>> phones;
    for (int i = 0; i < kPhones; ++i) phones.push_back(std::make_unique<ModelPhone>(port));
    // Wait for all connections first: a message sent on a socket that is not yet open would be
    // lost.
    ASSERT_TRUE(run_until([&] {
        for (auto& p : phones)
            if (p->ws.state() != QAbstractSocket::ConnectedState) return false;
        return true;
    }, 10000));
    for (int i = 0; i < kPhones; ++i) {
        // Deals the mixes out in turn. With 10 offered, phones 0 and 10 would share the first one.
        const int aux = mixes[size_t(i) % mixes.size()];
        phones[i]->ws.sendTextMessage(QStringLiteral("{\"t\":\"auth\",\"mix\":%1,\"pin\":\"2468\"}").arg(aux + 1));
    }
    // A phone's mix stays at -1 until its "mix" message arrives. That message also fills ids,
    // which the moves below pick from.
    ASSERT_TRUE(run_until([&] {
        for (auto& p : phones)
            if (p->mix < 0) return false;
        return true;
    }, 10000));
    std::map<int, int> on_mix;
    for (auto& p : phones) ++on_mix[p->mix];
    EXPECT_EQ(on_mix.size(), std::min<size_t>(mixes.size(), kPhones));

    // The moves: nine in ten by a phone inside its own mix, one in ten by
    // the window on any phone's mix. Events run between them, as in use.
    std::mt19937 rng(7);
    int by_phone = 0, by_window = 0;
    for (int m = 0; m < kMoves; ++m) {
        ModelPhone& p = *phones[rng() % kPhones];
        const ParamId id = ParamId(p.ids[rng() % p.ids.size()]);
        // The + 1 makes the highest permitted value itself reachable.
        const int v = int(rng() % uint32_t(top_of(id) + 1));
        if (rng() % 10 == 0) {
            const int kind = param_kind(id);
            // A level word carries flags in its top two bits. The window writes whole words, so
            // they are kept and only the lower 14 bits change.
            param_set(id, kind == 15 || kind == 16 ? uint16_t((param_get(id) & 0xC000) | v) : uint16_t(v));
            ++by_window;
        } else {
            p.set(id, v);
            ++by_phone;
        }
        // Events run after every fourth move, so up to four moves pile up and can overtake each
        // other's reports.
        if (m % 4 == 3) pages_app_step();
    }
    const int unconfirmed = repair_unconfirmed_count();  // the loss at work (printed)
    // About 900 and 100 are expected; the loose bounds only make sure that both sides really took
    // part.
    EXPECT_GT(by_phone, 800);
    EXPECT_GT(by_window, 50);

    std::string why;
    // True only if, for each id on each phone, the phone shows the window's value and the mixer
    // holds the same word. It stops at the first difference and describes it in why, so a timeout
    // reports the last one seen.
    auto converged = [&] {
        for (size_t i = 0; i < phones.size(); ++i)
            for (int id : phones[i]->ids) {
                const int want = remote_value_of(ParamId(id));
                auto it = phones[i]->shown.find(id);
                if (it == phones[i]->shown.end() || it->second != want) {
                    why = "phone " + std::to_string(i) + " id " + std::to_string(id) + " shows " +
                          (it == phones[i]->shown.end() ? std::string("nothing") : std::to_string(it->second)) +
                          ", window " + std::to_string(want);
                    return false;
                }
                // Compares complete words, so a flag bit that differs counts too, even if the
                // phone's value agrees.
                if (sim_get(sim, ParamId(id)) != param_get(ParamId(id))) {
                    why = "id " + std::to_string(id) + ": mixer " + std::to_string(sim_get(sim, ParamId(id))) +
                          ", window " + std::to_string(param_get(ParamId(id)));
                    return false;
                }
            }
        return true;
    };
    const auto start = std::chrono::steady_clock::now();
    bool ok = false;
    // Checks every 100 ms for at most 60 seconds, with the application running in between so that
    // lost frames can be repeated.
    while (!ok && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
        run_for(100);
        ok = converged();
    }
    EXPECT_TRUE(ok) << why;
    printf("converged after %lld ms (%d phone moves, %d window moves, %d writes unconfirmed after the moves)\n",
           (long long)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count(),
           by_phone, by_window, unconfirmed);
    for (size_t i = 0; i < phones.size(); ++i) {
        // Agreement alone is not enough: a refused move or a dropped connection has to fail the
        // test as well.
        EXPECT_EQ(phones[i]->errors, 0) << i << ": " << phones[i]->last_error;
        EXPECT_EQ(phones[i]->ws.state(), QAbstractSocket::ConnectedState) << i;
    }
}

}  // namespace
