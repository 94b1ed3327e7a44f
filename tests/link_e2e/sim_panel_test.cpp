// The virtual mixer's control panel against a bare UDP client on 127.0.0.1:
// lamps and motor faders driven with type-99 pairs, fader pairs sent back,
// key/fader/encoder events as type-96 frames, and the --panel commands.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "protocol/frame.h"
#include "sim.h"
#include "sim_client.h"
#include "sim_panel.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Pairs = std::vector<std::pair<uint16_t, uint16_t>>;

// Each pair becomes four bytes, control first and both halves big-endian: control 16 with value
// 1200 gives 00 10 04 B0.
Bytes payload_of(const Pairs& pairs) {
    Bytes p;
    for (auto [control, value] : pairs) {
        p.push_back(static_cast<uint8_t>(control >> 8));
        p.push_back(static_cast<uint8_t>(control));
        p.push_back(static_cast<uint8_t>(value >> 8));
        p.push_back(static_cast<uint8_t>(value));
    }
    return p;
}

Bytes frame(uint8_t type, const Bytes& payload) {
    uint8_t buf[FRAME_MAX];
    // frame_build returns the full frame length, so only those n bytes are copied and whole frames
    // can be compared with ==.
    int n = frame_build(buf, sizeof buf, type, payload.data(), static_cast<int>(payload.size()));
    return Bytes(buf, buf + n);
}

Bytes frame(uint8_t type, const Pairs& pairs) { return frame(type, payload_of(pairs)); }

// One lamp word carries 16 lamps, lowest bit first: lamp n is bit n % 16 of word n / 16.
uint16_t lamp(int word) { return static_cast<uint16_t>(SIM_PANEL_LAMP_FIRST + word); }
uint16_t motor(int fader) { return static_cast<uint16_t>(SIM_PANEL_MOTOR_FIRST + fader); }

class SimPanelTest : public ::testing::Test {
protected:
    Sim* sim = nullptr;
    SimClient* client = nullptr;

    void start(bool no_ack = false) {
        SimOptions o = sim_loopback_options();
        // Live meters would put unrequested frames into what sync() collects and break the exact
        // frame counts.
        o.live_meters = false;
        o.panel_no_ack = no_ack;
        sim = sim_start(o);
        ASSERT_NE(sim, nullptr);
        client = sim_client_open(sim_udp_port(sim));
        ASSERT_NE(client, nullptr);
    }

    void TearDown() override {
        sim_client_close(client);
        sim_stop(sim);
    }

    void send(const Bytes& f) { sim_client_send(client, f.data(), static_cast<int>(f.size())); }

    // Everything the mixer sent this client up to its answer to a read
    // request sent now: it handles one client's datagrams in order, so
    // whatever it answers to earlier frames arrives before that answer.
    std::vector<Bytes> sync() {
        // The read request is only a marker. It also makes the client known to the mixer, which
        // sends panel events only to clients it has heard from.
        send(frame(6, Bytes{0, 0}));
        std::vector<Bytes> got;
        uint8_t buf[FRAME_MAX];
        for (;;) {
            // Takes the next frame of whatever type; a result of 0 means nothing came within 2 s,
            // which is reported as a failure instead of looping forever.
            int n = sim_client_wait(client, -1, buf, sizeof buf, 2000);
            if (n == 0) {
                ADD_FAILURE() << "no answer to the read request";
                return got;
            }
            // Byte 2 is the frame type. The type-6 answer ends the wait and is left out of the
            // result, so an empty result means the mixer sent nothing else of interest.
            if (buf[2] == 6) return got;
            if (buf[2] != 113) got.emplace_back(buf, buf + n);  // media reports are not ours
        }
    }
};

TEST_F(SimPanelTest, DrivenLampsAndFadersAreRecordedAndTheFaderPairsComeBack) {
    start();
    send(frame(99, Pairs{{lamp(0), 0x0101},
                         {motor(0), 1200},
                         {lamp(1), 0x0020},
                         {motor(14), 0x3FFF},
                         {lamp(7), 0x1000},
                         {motor(50), 0}}));
    std::vector<Bytes> got = sync();
    // One frame with mixed pairs gets a single answer, holding the fader pairs alone in the order
    // they were sent.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], frame(99, Pairs{{motor(0), 1200}, {motor(14), 0x3FFF}, {motor(50), 0}}));

    // 0x0101 in word 0 lights 0 and 8, 0x0020 in word 1 lights 16 + 5 = 21, and 0x1000 in word 7
    // lights 112 + 12 = 124.
    const std::set<int> lit = {0, 8, 21, 124};
    for (int n = 0; n < SIM_PANEL_LAMPS; ++n) EXPECT_EQ(sim_panel_lamp(sim, n), lit.count(n) == 1) << n;
    EXPECT_EQ(sim_panel_lamp_word(sim, 0), 0x0101);
    EXPECT_EQ(sim_panel_lamp_word(sim, 7), 0x1000);
    // Word 101 is one past the last and reads as 0.
    EXPECT_EQ(sim_panel_lamp_word(sim, 101), 0);
    // A fader that was never driven reads -1, which keeps it apart from fader 50, driven to 0.
    // Fader 51 does not exist and reads -1 as well.
    const std::pair<int, int> positions[] = {{0, 1200}, {14, 0x3FFF}, {50, 0}, {1, -1}, {15, -1}, {51, -1}};
    for (auto [f, pos] : positions) EXPECT_EQ(sim_panel_fader_pos(sim, f), pos) << f;

    SimPanelStats st = sim_panel_stats(sim);
    EXPECT_EQ(st.type99_frames, 1u);
    EXPECT_EQ(st.lamp_pairs, 3u);
    EXPECT_EQ(st.fader_pairs, 3u);
    EXPECT_EQ(st.ignored_pairs, 0u);
    EXPECT_EQ(st.acks_sent, 1u);
    // A stamp of 0 stands for no lamp change so far, and the first lamp frame sets both stamps
    // together.
    EXPECT_NE(st.last_lamp_change_ms, 0u);
    EXPECT_EQ(st.last_lamp_frame_ms, st.last_lamp_change_ms);

    // The same word again is a lamp frame but no change; lamps alone get no answer.
    send(frame(99, Pairs{{lamp(0), 0x0101}}));
    EXPECT_TRUE(sync().empty());
    SimPanelStats again = sim_panel_stats(sim);
    EXPECT_EQ(again.last_lamp_change_ms, st.last_lamp_change_ms);
    EXPECT_GE(again.last_lamp_frame_ms, st.last_lamp_frame_ms);
    EXPECT_EQ(again.acks_sent, 1u);

    // Newer values replace older ones.
    send(frame(99, Pairs{{lamp(0), 0x0001}, {motor(0), 800}}));
    got = sync();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], frame(99, Pairs{{motor(0), 800}}));
    // A lamp word is replaced whole, not merged: going from 0x0101 to 0x0001 keeps lamp 0 and
    // turns lamp 8 off.
    EXPECT_TRUE(sim_panel_lamp(sim, 0));
    EXPECT_FALSE(sim_panel_lamp(sim, 8));
    EXPECT_EQ(sim_panel_fader_pos(sim, 0), 800);
    EXPECT_GE(sim_panel_stats(sim).last_lamp_change_ms, st.last_lamp_change_ms);
}

TEST_F(SimPanelTest, MalformedPairsAreIgnored) {
    start();
    const std::pair<uint16_t, uint16_t> bad[] = {
        {0, 5},                 // no such control
        {103, 1},               // an event control (last encoder)
        {155, 1},               // past the last motor fader
        {156, 1},               // before the first lamp word
        {lamp(101), 0xFFFF},    // past the last lamp word
        {0xFFFF, 0xFFFF},
        {motor(0), 0x4000},     // a level above 14 bits
        {motor(50), 0xC000},
    };
    int i = 0;
    for (auto [control, value] : bad) {
        SCOPED_TRACE(control);
        // Each round uses a new level, 100 to 107, so an answer left over from an earlier round
        // cannot pass for this one.
        const Pairs good = {{motor(3), static_cast<uint16_t>(100 + i++)}};
        // The bad pair goes first to show that the mixer skips it and still handles the pair
        // behind it.
        send(frame(99, Pairs{{control, value}, good[0]}));
        std::vector<Bytes> got = sync();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], frame(99, good));
    }
    // A part pair at the end is dropped without a count.
    Bytes odd = payload_of({{motor(4), 9}});
    // These two bytes are a control without a value, so the payload length is no longer a multiple
    // of four.
    odd.push_back(0x00);
    odd.push_back(0x9D);
    send(frame(99, odd));
    std::vector<Bytes> got = sync();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], frame(99, Pairs{{motor(4), 9}}));

    for (int w = 0; w < SIM_PANEL_LAMP_WORDS; ++w) EXPECT_EQ(sim_panel_lamp_word(sim, w), 0) << w;
    // Faders 0 and 50 were sent levels above 0x3FFF; they stay undriven, so such a level is
    // neither clamped nor masked.
    EXPECT_EQ(sim_panel_fader_pos(sim, 0), -1);
    EXPECT_EQ(sim_panel_fader_pos(sim, 50), -1);
    // i is 8 after the loop, so the last good level was 107.
    EXPECT_EQ(sim_panel_fader_pos(sim, 3), 100 + i - 1);
    SimPanelStats st = sim_panel_stats(sim);
    // Only the eight whole bad pairs are counted, and a refused lamp pair does not set the lamp
    // frame stamp either.
    EXPECT_EQ(st.ignored_pairs, std::size(bad));
    EXPECT_EQ(st.lamp_pairs, 0u);
    EXPECT_EQ(st.last_lamp_frame_ms, 0u);
}

TEST_F(SimPanelTest, EventsReachTheClientAsType96Frames) {
    start();
    // Must come before the first sync(), because that call's read request is what introduces the
    // client.
    EXPECT_EQ(sim_panel_key(sim, 50), 0);  // no client heard from yet
    EXPECT_TRUE(sync().empty());

    // Control 1 is a key with the key number as value, fader f is control 2 + f and encoder e is
    // control 53 + e. So fader 14 at 1200 is 00 10 04 B0, and encoder 2 turned by -1 is 00 37 FF
    // FF, the step in two's complement.
    struct Case {
        const char* name;
        std::function<int(Sim*)> act;
        Bytes payload;
    } cases[] = {
        {"scene save key", [](Sim* s) { return sim_panel_key(s, 0x8037); }, {0x00, 0x01, 0x80, 0x37}},
        {"layer key", [](Sim* s) { return sim_panel_key(s, 50); }, {0x00, 0x01, 0x00, 0x32}},
        {"fader 0", [](Sim* s) { return sim_panel_fader(s, 0, 0); }, {0x00, 0x02, 0x00, 0x00}},
        {"fader 14", [](Sim* s) { return sim_panel_fader(s, 14, 1200); }, {0x00, 0x10, 0x04, 0xB0}},
        {"fader 50", [](Sim* s) { return sim_panel_fader(s, 50, 0x3FFF); }, {0x00, 0x34, 0x3F, 0xFF}},
        {"encoder 0 up", [](Sim* s) { return sim_panel_encoder(s, 0, 3); }, {0x00, 0x35, 0x00, 0x03}},
        {"encoder 2 down", [](Sim* s) { return sim_panel_encoder(s, 2, -1); }, {0x00, 0x37, 0xFF, 0xFF}},
        {"encoder 50", [](Sim* s) { return sim_panel_encoder(s, 50, -32768); }, {0x00, 0x67, 0x80, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.act(sim), 1);
        std::vector<Bytes> got = sync();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], frame(96, c.payload));
    }

    // Indexes just outside 0 to 50 and the first level beyond 14 bits: the call returns 0 and no
    // frame goes out.
    const std::function<int(Sim*)> refused[] = {
        [](Sim* s) { return sim_panel_fader(s, -1, 0); },
        [](Sim* s) { return sim_panel_fader(s, 51, 0); },
        [](Sim* s) { return sim_panel_fader(s, 0, 0x4000); },
        [](Sim* s) { return sim_panel_encoder(s, -1, 1); },
        [](Sim* s) { return sim_panel_encoder(s, 51, 1); },
    };
    for (const auto& act : refused) EXPECT_EQ(act(sim), 0);
    EXPECT_TRUE(sync().empty());
    // Neither the refused calls nor the key pressed before a client was known add to the count.
    EXPECT_EQ(sim_panel_stats(sim).type96_frames, std::size(cases));
}

TEST_F(SimPanelTest, RawEventsGoSixtyTwoPairsToAFrameAndTheEchoIsTakenQuietly) {
    start();
    // Makes the client known, otherwise the events below would have nobody to go to.
    sync();
    std::vector<uint16_t> raw;
    Pairs first, second;
    for (int i = 0; i < 70; ++i) {
        // Controls run from 0 to 207 and values start at 0xA000, beyond any fader level, to show
        // that raw events pass through without range checks.
        const uint16_t control = static_cast<uint16_t>(i * 3);  // outside 1..103 too
        const uint16_t value = static_cast<uint16_t>(0xA000 + i);
        raw.insert(raw.end(), {control, value});
        (i < SIM_PANEL_MAX_PAIRS ? first : second).emplace_back(control, value);
    }
    // The count argument is in pairs, not words: 70 pairs are 140 words. They split into 62 and 8,
    // and the result is the two frames sent.
    EXPECT_EQ(sim_panel_events(sim, raw.data(), 70), 2);
    std::vector<Bytes> got = sync();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], frame(96, first));
    EXPECT_EQ(got[1], frame(96, second));

    // The program sends every event frame back unchanged: no answer, no change.
    send(got[0]);
    EXPECT_TRUE(sync().empty());
    SimPanelStats st = sim_panel_stats(sim);
    EXPECT_EQ(st.type96_echoes, 1u);
    EXPECT_EQ(st.type99_frames, 0u);
}

TEST_F(SimPanelTest, WithoutAcknowledgementFaderPairsStayUnanswered) {
    start(true);
    const Bytes drive = frame(99, Pairs{{motor(5), 700}, {lamp(2), 0x0008}});
    send(drive);
    EXPECT_TRUE(sync().empty());
    // Only the answer is suppressed; the fader position and lamp 2 * 16 + 3 = 35 are still
    // recorded.
    EXPECT_EQ(sim_panel_fader_pos(sim, 5), 700);
    EXPECT_TRUE(sim_panel_lamp(sim, 35));
    EXPECT_EQ(sim_panel_stats(sim).acks_sent, 0u);

    // The setting can change while the mixer runs, and the very next fader frame is answered.
    sim_panel_set_no_ack(sim, false);
    send(drive);
    std::vector<Bytes> got = sync();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], frame(99, Pairs{{motor(5), 700}}));
    EXPECT_EQ(sim_panel_stats(sim).acks_sent, 1u);
}

TEST_F(SimPanelTest, PanelCommands) {
    start();
    EXPECT_EQ(sim_panel_command(sim, "lamps"), "lamps: none");
    EXPECT_EQ(sim_panel_command(sim, "faders"), "faders: none");
    EXPECT_EQ(sim_panel_command(sim, "key 1"), "no client heard from in the last 10 s");
    // From here on the mixer has heard from the client, so the same kind of command succeeds.
    sync();

    // Numbers may be decimal or hex, encoder steps may carry a sign, and spaces in front or a
    // newline at the end do no harm. "fader 0x32 0x3FFF" is fader 50, hence control 52 = 0x34.
    struct Case {
        const char* line;
        Bytes payload;
    } sent[] = {
        {"key 0x8037", {0x00, 0x01, 0x80, 0x37}},
        {"key 60\n", {0x00, 0x01, 0x00, 0x3C}},
        {"  fader 14 1200", {0x00, 0x10, 0x04, 0xB0}},
        {"fader 0x32 0x3FFF", {0x00, 0x34, 0x3F, 0xFF}},
        {"enc 1 -2", {0x00, 0x36, 0xFF, 0xFE}},
        {"enc 0x2 +1", {0x00, 0x37, 0x00, 0x01}},
    };
    for (const Case& c : sent) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(sim_panel_command(sim, c.line), "sent to 1 client");
        std::vector<Bytes> got = sync();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], frame(96, c.payload));
    }

    // Covers the first value past each limit (fader 51, level 16384, key 65536, step 32768) as
    // well as missing, extra and half-numeric arguments.
    const char* refused[] = {"fader 51 0", "fader 1 16384", "fader 1", "key", "key 0x", "key 65536",
                             "key 12abc", "key -1", "key 1 2", "enc 1", "enc 1 32768", "bogus", "lamps 1"};
    for (const char* line : refused) EXPECT_EQ(sim_panel_command(sim, line)[0], '?') << line;
    // A blank line is not an error: its reply is empty and has no question mark.
    EXPECT_EQ(sim_panel_command(sim, " \n"), "");
    EXPECT_TRUE(sync().empty());

    send(frame(99, Pairs{{lamp(0), 0x0005}, {lamp(7), 0x1000}, {motor(2), 300}, {motor(40), 16383}}));
    // Waits until the mixer has handled the frame; without it the commands below could still see
    // the old state.
    sync();
    // 0x0005 lights lamps 0 and 2, and 0x1000 in word 7 lights 124. The fader list names only
    // faders that have been driven.
    EXPECT_EQ(sim_panel_command(sim, "lamps"), "lamps: 0 2 124");
    EXPECT_EQ(sim_panel_command(sim, "faders"), "faders: 2=300 40=16383");
}

}  // namespace
