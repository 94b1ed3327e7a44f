// Motor faders: values taken from writes and received values, the pump
// with its retries and the mixer's acknowledgements.
#include "panel_fixture.h"

namespace {

// The two flags set here are the ones panel_faders_send checks before it marks a fader, so a test
// starts ready to send and has to switch one off to see nothing happen.
class FaderTest : public PanelTest {
protected:
    void SetUp() override {
        // The base SetUp resets the run settings and the parameter table, so it has to run before
        // the two flags are set.
        PanelTest::SetUp();
        run_settings().take_over_panel = 1;
        param_table().read_finished = 1;
    }
    // Fader pairs of the type-99 frames sent so far (lamp pairs left out).
    static std::vector<std::vector<Pair>> fader_frames() {
        std::vector<std::vector<Pair>> out;
        for (const Bytes& f : sent_of(FRAME_PANEL)) {
            std::vector<Pair> pairs;
            for (const Pair& p : pairs_of(f))
                if (p.first >= PANEL_FADER_PAIR_BASE && p.first < PANEL_FADER_PAIR_BASE + PANEL_FADER_COUNT)
                    pairs.push_back(p);
            // A frame that held only lamp pairs adds nothing, so the size of the result counts
            // fader frames.
            if (!pairs.empty()) out.push_back(pairs);
        }
        return out;
    }
    // Feeds a frame of the panel's own type back in through the dispatcher, the way the mixer's
    // echo of the levels arrives.
    static void ack(const std::vector<Pair>& pairs) {
        const Bytes f = make_frame(FRAME_PANEL, pairs);
        datacenter_dispatch(f.data(), static_cast<int>(f.size()));
    }
};

TEST_F(FaderTest, FadersSendGoesOutAsOneFrameOfLevels) {
    panel_set_layer(2);
    for (int i = 0; i < 9; ++i) {
        StripRef s;
        ASSERT_TRUE(bank_entry(2, i, &s));
        // Bit 0x4000 lies above the level and must not reach the motor: position 8 stores 0x406C
        // and the frame has to carry 108.
        param_store(fader_id(s.block, s.instance), static_cast<uint16_t>(0x4000 | (100 + i)));
    }
    param_store(ID_LEFT_FADER, 0x8000 | 1200);
    param_store(ID_RIGHT_FADER, 1100);
    panel_faders_send();
    panel_pump();
    auto frames = fader_frames();
    ASSERT_EQ(frames.size(), 1u);
    // Layer 2 fills positions 0 to 8 only, so no pairs are expected for 9 to 13. The vectors are
    // compared in order, so LEFT and RIGHT must come last.
    std::vector<Pair> expect;
    for (int i = 0; i < 9; ++i) expect.emplace_back(PANEL_FADER_PAIR_BASE + i, 100 + i);
    expect.emplace_back(PANEL_FADER_PAIR_BASE + 14, 1200);
    expect.emplace_back(PANEL_FADER_PAIR_BASE + 15, 1100);
    EXPECT_EQ(frames[0], expect);
}

TEST_F(FaderTest, FadersSendNeedsTheReadAndTakeOver) {
    struct Case {
        bool read_finished;
        bool take_over;
        bool marked;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.read_finished << c.take_over);
        // Drops the marks of the case before; otherwise the first case would leave pending set for
        // the two that expect nothing.
        panel_faders_reset();
        param_table().read_finished = c.read_finished;
        run_settings().take_over_panel = c.take_over;
        panel_faders_send();
        EXPECT_EQ(panel_fader_set().pending != 0, c.marked);
        EXPECT_EQ(tracked_test(panel_fader_set(), PANEL_FADER_LEFT), c.marked);
    }
}

TEST_F(FaderTest, WrittenAndReceivedFaderValuesMoveTheirMotorFader) {
    struct Case {
        const char* name;
        int layer;
        ParamId id;
        uint16_t value;
        int fader;  // -1: none
    } cases[] = {
        {"input in layer 0", 0, fader_id(BLOCK_INPUT, 5), 0xC123, 5},
        {"same input in layer 1", 1, fader_id(BLOCK_INPUT, 5), 0x0123, -1},
        {"bus in layer 3", 3, fader_id(BLOCK_BUS, 13), 900, 13},
        {"LEFT", 4, ID_LEFT_FADER, 0x8000 | 1000, PANEL_FADER_LEFT},
        {"RIGHT", 2, ID_RIGHT_FADER, 1000, PANEL_FADER_RIGHT},
        {"not a fader", 0, on_id(BLOCK_INPUT, 5), 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel_faders_reset();
        // Choosing the layer with this call marks no fader, which the cases with -1 rely on. A
        // layer key, by contrast, does mark the new bank.
        panel_set_layer(c.layer);
        param_set(c.id, c.value);  // through the model's write hook
        bool any = false;
        for (int f = 0; f < PANEL_FADER_COUNT; ++f) any = any || tracked_test(panel_fader_set(), f);
        EXPECT_EQ(any, c.fader >= 0);
        if (c.fader >= 0) {
            EXPECT_TRUE(tracked_test(panel_fader_set(), c.fader));
            // The top bits are cut off: 0xC123 becomes 0x0123, a level of 291.
            EXPECT_EQ(panel_fader_get(c.fader), c.value & LEVEL_MASK);
        }
    }
    // A received type-37 value moves it as well; without take-over nothing does.
    panel_faders_reset();
    panel_set_layer(0);
    const Bytes f = make_frame(37, {{fader_id(BLOCK_INPUT, 6), 0x4000 | 321}});
    datacenter_dispatch(f.data(), static_cast<int>(f.size()));
    EXPECT_TRUE(tracked_test(panel_fader_set(), 6));
    EXPECT_EQ(panel_fader_get(6), 321);
    panel_faders_reset();
    run_settings().take_over_panel = 0;
    panel_fader_value(fader_id(BLOCK_INPUT, 6), 1);
    EXPECT_FALSE(panel_fader_set().pending);
}

TEST_F(FaderTest, EqualAckClearsAndUnansweredFadersAreRetried) {
    param_store(fader_id(BLOCK_INPUT, 0), 500);
    param_store(fader_id(BLOCK_INPUT, 1), 600);
    panel_fader_value(fader_id(BLOCK_INPUT, 0), 500);
    panel_fader_value(fader_id(BLOCK_INPUT, 1), 600);
    panel_pump();
    ASSERT_EQ(fader_frames().size(), 1u);
    // Fader 0 gets back the 500 it was sent and is done. Fader 1 gets 601 for its 600, which does
    // not count as an answer, so it stays marked.
    ack({{PANEL_FADER_PAIR_BASE + 0, 500}, {PANEL_FADER_PAIR_BASE + 1, 601}});
    EXPECT_FALSE(tracked_test(panel_fader_set(), 0));
    EXPECT_TRUE(tracked_test(panel_fader_set(), 1));
    fake().frames.clear();
    std::vector<int> passes;
    // Thirty passes reach beyond pass 24, where a fourth retry would fall, so the loop also shows
    // that the tries stop.
    for (int pass = 1; pass <= 30; ++pass) {
        const size_t before = fader_frames().size();
        panel_pump();
        auto frames = fader_frames();
        if (frames.size() > before) {
            EXPECT_EQ(frames.back(), (std::vector<Pair>{{PANEL_FADER_PAIR_BASE + 1, 600}}));
            passes.push_back(pass);
        }
    }
    // Three more tries six passes apart, then the fader is given up.
    EXPECT_EQ(passes, (std::vector<int>{6, 12, 18}));
    EXPECT_FALSE(tracked_test(panel_fader_set(), 1));
    EXPECT_EQ(panel_fader_set().pending, 0);
}

TEST_F(FaderTest, PumpRunsFromTheDataCenterStep) {
    panel_fader_value(ID_LEFT_FADER, 1200);
    clock_advance_ms(20);
    // Only the data center is stepped; the frame below can go out only if that step runs the pump.
    datacenter_step();
    ASSERT_EQ(fader_frames().size(), 1u);
    EXPECT_EQ(fader_frames()[0], (std::vector<Pair>{{PANEL_FADER_PAIR_BASE + 14, 1200}}));
}

}  // namespace
