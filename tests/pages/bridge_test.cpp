// Meters: the bank page's strip meters and the meter bridge (levels,
// decay, requests only while a mixing page is shown and the link is up,
// linked pairs, labels).
#include "pages_fixture.h"
#include "widgets/channel_strip.h"
#include "widgets/level_meter.h"

namespace {

// Level byte of an input, FX return or bus in its meter word.
void set_level(int block, int instance, int level) {
    ParamId id;
    int byte = 0;
    if (block == BLOCK_INPUT) id = ParamId(ID_METER_INPUTS + instance / 2), byte = instance % 2;
    else if (block == BLOCK_FX) id = ParamId(ID_METER_FX + instance);
    else id = ParamId(ID_METER_BUSES + instance / 2), byte = instance % 2;
    uint16_t w = param_get(id);
    const uint16_t b = uint8_t(int8_t(level));
    w = byte ? uint16_t((w & 0x00FF) | (b << 8)) : uint16_t((w & 0xFF00) | b);
    param_store(id, w);
}

class MeterTest : public PagesTest {
protected:
    void SetUp() override {
        PagesTest::SetUp();
        link_state().online = 1;
        // Silence in every meter word: a level byte of 0 lights 7 segments,
        // and the page's own 100 ms timer may run while a test settles.
        for (int id = 2; id <= 52; ++id) param_store(ParamId(id), 0x8080);
        for (int id = 2820; id <= 2845; ++id) param_store(ParamId(id), 0x8080);
        bridge_reset_for_tests();
    }
    // Each 100 ms tick the mixer reports its meter words again, as it
    // answers the pages' requests.
    static void ticks(int n, bool reports = true) {
        for (int i = 0; i < n; ++i) {
            clock_advance_ms(100);
            if (reports) {
                for (int id = 2; id <= 52; ++id) param_store(ParamId(id), param_get(ParamId(id)));
                for (int id = 2820; id <= 2845; ++id) param_store(ParamId(id), param_get(ParamId(id)));
            }
            bridge_tick();
            brief_channel_meter_tick();
        }
    }
};

// The reports stop (a cable pulled) while the link still counts as up: the
// last levels are no signal any more, and the meters fall within a second
// instead of freezing until the link is given up.
TEST_F(MeterTest, WithoutReportsTheMetersFallWithinASecond) {
    show_bank(0);
    LevelMeter* strip = brief_channel_strip(0)->meter(0);
    LevelMeter* bridge = bridge_meter(bridge_entry_of(BLOCK_INPUT, 0));
    set_level(BLOCK_INPUT, 0, 20);  // 12 segments
    ticks(1);
    ASSERT_EQ(strip->value(), 120);
    ticks(10, false);
    EXPECT_EQ(strip->value(), 0);
    EXPECT_EQ(bridge->value(), 0);
    EXPECT_TRUE(link_state().online);
}

TEST_F(MeterTest, LevelShowsAtOnceAndFallsTenPerTick) {
    show_bank(0);
    LevelMeter* strip = brief_channel_strip(0)->meter(0);
    LevelMeter* bridge = bridge_meter(bridge_entry_of(BLOCK_INPUT, 0));
    set_level(BLOCK_INPUT, 0, 20);  // 12 segments
    ticks(1);
    EXPECT_EQ(strip->value(), 120);
    EXPECT_EQ(bridge->value(), 120);
    set_level(BLOCK_INPUT, 0, -128);  // silence
    for (int k = 1; k <= 12; ++k) {
        ticks(1);
        EXPECT_EQ(strip->value(), 120 - 10 * k) << k;
        EXPECT_EQ(bridge->value(), 120 - 10 * k) << k;
    }
    ticks(1);
    EXPECT_EQ(strip->value(), 0);
    // A louder level while falling shows at once.
    set_level(BLOCK_INPUT, 0, 20);
    ticks(1);
    set_level(BLOCK_INPUT, 0, 0);  // 7 segments
    ticks(3);
    EXPECT_EQ(strip->value(), 90);
    ticks(2);
    EXPECT_EQ(strip->value(), 70);
}

struct LevelCase {
    const char* what;
    int block, instance;
    int level;
    uint16_t bus_fader;  // 0: leave
    int expect;
};

TEST_F(MeterTest, EachBlockReadsItsOwnByte) {
    const LevelCase cases[] = {
        {"input odd byte", BLOCK_INPUT, 7, 5, 0, 90},
        {"FX low byte", BLOCK_FX, 2, -25, 0, 10},
        {"bus at 0 dB", BLOCK_BUS, 3, 4, 1200, 90},
        {"bus post-fader -10 dB", BLOCK_BUS, 3, 4, 1100, 40},
        {"LEFT", BLOCK_BUS, 16, 14, 1200, 120},
        {"DIGI", BLOCK_INPUT, 32, -9, 0, 30},
    };
    for (const auto& c : cases) {
        for (int e = 0; e < BRIDGE_ENTRIES; ++e) bridge_meter(e)->set_value(0);
        if (c.bus_fader) param_store(param_id_of(BLOCK_BUS, c.instance, PARAM_FADER), c.bus_fader);
        set_level(c.block, c.instance, c.level);
        ticks(1);
        EXPECT_EQ(bridge_meter(bridge_entry_of(c.block, c.instance))->value(), c.expect) << c.what;
        set_level(c.block, c.instance, -128);
    }
}

TEST_F(MeterTest, DigiStripShowsBothHalves) {
    show_bank(2);
    ChannelStrip* digi = brief_channel_strip(brief_channel_strip_of_slot(32));
    set_level(BLOCK_INPUT, 32, 14);
    set_level(BLOCK_INPUT, 33, -15);
    ticks(1);
    EXPECT_EQ(digi->meter(0)->value(), 120);
    EXPECT_EQ(digi->meter(1)->value(), 20);
}

TEST_F(MeterTest, RequestsOnlyWhileAMixingPageIsShownAndOnline) {
    struct {
        const char* what;
        bool online;
        int tab;  // tab to show first
        bool expect;
    } cases[] = {
        {"bank page online", true, 0, true},
        {"overview online", true, BRIEF_TAB_FADER, true},
        {"bank page offline", false, 0, false},
        {"settings online", true, BRIEF_TAB_SYSTEM, false},
    };
    test_settings_page(true);
    for (const auto& c : cases) {
        tap(brief_cont_tab(c.tab));
        settle();
        link_state().online = c.online;
        clear_writes();
        clock_advance_ms(100);
        bridge_tick();
        EXPECT_EQ(read_marked(ID_METER_INPUTS), c.expect) << c.what;
        EXPECT_EQ(read_marked(ID_METER_BUSES + 8), c.expect) << c.what;  // LEFT and RIGHT
        EXPECT_EQ(read_marked(ID_METER_FX + 3), c.expect) << c.what;
        EXPECT_FALSE(read_marked(ID_METER_BUSES + 7)) << c.what;  // buses 14 and 15 have no meter
    }
    EXPECT_EQ(pages_brief_shown_type(), PAGE_SETTING);
    EXPECT_FALSE(brief_channel_meter_timer_active());
}

TEST_F(MeterTest, RequestRoundsAreAtLeastFiftyMillisecondsApart) {
    clear_writes();
    clock_advance_ms(100);
    bridge_tick();
    EXPECT_TRUE(read_marked(ID_METER_INPUTS));
    clear_writes();
    clock_advance_ms(30);
    bridge_tick();
    EXPECT_FALSE(read_marked(ID_METER_INPUTS));
    clock_advance_ms(20);
    bridge_tick();
    EXPECT_TRUE(read_marked(ID_METER_INPUTS));
}

TEST_F(MeterTest, OfflineMetersFallToZero) {
    LevelMeter* m = bridge_meter(bridge_entry_of(BLOCK_INPUT, 4));
    set_level(BLOCK_INPUT, 4, 20);
    ticks(1);
    ASSERT_EQ(m->value(), 120);
    ASSERT_EQ(brief_channel_strip(4)->meter(0)->value(), 120);
    // The last level the mixer sent stays in the table, but it is no signal.
    link_state().online = 0;
    ticks(5);
    EXPECT_EQ(m->value(), 70);  // falling as a meter falls
    EXPECT_EQ(brief_channel_strip(4)->meter(0)->value(), 70);
    ticks(12);
    EXPECT_EQ(m->value(), 0);
    EXPECT_EQ(brief_channel_strip(4)->meter(0)->value(), 0);
}

TEST_F(MeterTest, LinkedInputHidesThePartnerAndShowsTheLouder) {
    const int e1 = bridge_entry_of(BLOCK_INPUT, 0), e2 = bridge_entry_of(BLOCK_INPUT, 1);
    EXPECT_FALSE(bridge_meter(e2)->isHidden());
    param_set(ID_INPUT_LINKS, 0x0001);
    set_level(BLOCK_INPUT, 0, -25);
    set_level(BLOCK_INPUT, 1, 5);
    ticks(1);
    settle();
    EXPECT_TRUE(bridge_meter(e2)->isHidden());
    EXPECT_TRUE(bridge_label(e2)->isHidden());
    EXPECT_EQ(bridge_meter(e1)->value(), 90);
    // The remaining meters spread over the freed place.
    EXPECT_GT(bridge_meter(e1 + 2)->x() - bridge_meter(e1)->x(), 0);
    param_set(ID_BUS_LINKS, 1u << 8);  // LEFT and RIGHT
    ticks(1);
    EXPECT_TRUE(bridge_meter(bridge_entry_of(BLOCK_BUS, 17))->isHidden());
    param_set(ID_INPUT_LINKS, 0);
    ticks(1);
    EXPECT_FALSE(bridge_meter(e2)->isHidden());
}

TEST_F(MeterTest, BridgeLabelsAlternateRowsAndCentreUnderTheirMeters) {
    settle();
    const char* expect[] = {"1", "2", "32", "DIGI", "FX1", "FX4", "A1", "A14", "L", "R"};
    const int entries[] = {0, 1, 31, 32, 33, 36, 37, 50, 51, 52};
    for (int k = 0; k < 10; ++k) EXPECT_EQ(bridge_label_text(entries[k]), expect[k]) << k;
    for (int e = 0; e + 1 < BRIDGE_ENTRIES; ++e)
        EXPECT_NE(bridge_label(e)->parentWidget(), bridge_label(e + 1)->parentWidget()) << e;
    for (int e : {0, 32, 52}) {
        const int meter_mid = bridge_meter(e)->x() + bridge_meter(e)->width() / 2;
        const int label_mid = bridge_label(e)->x() + bridge_label(e)->width() / 2;
        EXPECT_NEAR(label_mid, meter_mid, 2) << e;
        EXPECT_EQ(bridge_meter(e)->width(), 12);
    }
    // Evenly spread, inside the row.
    const int gap1 = bridge_meter(1)->x() - bridge_meter(0)->x();
    const int gap2 = bridge_meter(40)->x() - bridge_meter(39)->x();
    EXPECT_NEAR(gap1, gap2, 1);
    EXPECT_LE(bridge_meter(52)->geometry().right(), bridge_meter(52)->parentWidget()->width() - 4);
}

}  // namespace
