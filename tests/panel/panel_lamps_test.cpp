// Lamps: the computation rules, the 50 ms lamp frames, the refresh timer
// after a value change and the scene blink.
#include "panel_fixture.h"

namespace {

using LampTest = PanelTest;

// Checks how panel lamps are computed from mixer, page and media state, and how they reach the
// mixer. Lamps are bits in 16-bit words: a change marks the word and starts a timer, whose expiry
// sends the marked words as pairs of word address and value. Mixer values arrive through receive()
// and start a second, slower timer that recomputes the lamps, so a change passes two delays before
// a frame leaves. A full refresh recomputes everything, while an update leaves some lamps on. The
// tests run on simulated time moved by advance() and read the recorded frames back.
TEST_F(LampTest, LampsAreComputedButSentOnlyWithLocalDeviceOrTakeOver) {
    struct Case {
        bool local_device;
        bool take_over;
        bool sent;
    } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.local_device << c.take_over);
        // Records from the previous combination would otherwise count as frames of this one.
        clear_records();
        run_settings().local_device = c.local_device;
        run_settings().take_over_panel = c.take_over;
        led_refresh_all();
        EXPECT_TRUE(led_get(LAMP_ALWAYS_A));
        EXPECT_TRUE(led_get(LAMP_ALWAYS_B));
        // Stopping one millisecond short and then adding the last one pins the send to exactly
        // LED_TIMER_MS.
        advance(LED_TIMER_MS - 1);
        EXPECT_TRUE(sent_of(PANEL_FRAME_TYPE).empty());
        advance(1);
        auto frames = sent_of(PANEL_FRAME_TYPE);
        // Either flag alone is enough to send, and both together still give a single frame.
        ASSERT_EQ(frames.size(), c.sent ? 1u : 0u);
        // Either way the words are no longer waiting and the timer is gone.
        for (int k = 0; k < 8; ++k) EXPECT_FALSE(led_word_changed(k)) << k;
        EXPECT_FALSE(led_timer_running());
        if (!c.sent) continue;
        std::vector<Pair> expect;
        // A full refresh sends words 0 to 7 in ascending order, which covers lamps 0 to 127,
        // whether or not a lamp in them is lit.
        for (int k = 0; k < 8; ++k) expect.emplace_back(LED_PAIR_BASE + k, led_word(k));
        EXPECT_EQ(pairs_of(frames[0]), expect);
    }
}

TEST_F(LampTest, WordsBeyondOneFrameGoOutInTheNextFrame) {
    run_settings().take_over_panel = 1;
    // Lights one lamp per word, at a different bit each time, so a swapped or shifted word would
    // show. For k = 3 this is lamp 51, which makes word 3 equal to 1 << 3 = 8.
    for (int k = 0; k < LED_WORDS; ++k) led_set(16 * k + k % 16, true);
    advance(LED_TIMER_MS);
    auto frames = sent_of(PANEL_FRAME_TYPE);
    ASSERT_EQ(frames.size(), 1u);
    auto first = pairs_of(frames[0]);
    ASSERT_EQ(first.size(), static_cast<size_t>(LED_PAIRS_PER_FRAME));
    // The first word that did not fit keeps its mark, and the timer runs on to carry it.
    EXPECT_TRUE(led_word_changed(LED_PAIRS_PER_FRAME));
    EXPECT_TRUE(led_timer_running());
    advance(LED_TIMER_MS);
    frames = sent_of(PANEL_FRAME_TYPE);
    ASSERT_EQ(frames.size(), 2u);
    auto all = first;
    for (const Pair& p : pairs_of(frames[1])) all.push_back(p);
    ASSERT_EQ(all.size(), static_cast<size_t>(LED_WORDS));
    // Both frames joined must give each word once, in order, without a gap or repeat at the frame
    // boundary.
    for (int k = 0; k < LED_WORDS; ++k) EXPECT_EQ(all[k], Pair(LED_PAIR_BASE + k, 1 << (k % 16))) << k;
    EXPECT_FALSE(led_timer_running());
    advance(LED_TIMER_MS);
    // A further period adds no frame, because no word is marked any more.
    EXPECT_EQ(sent_of(PANEL_FRAME_TYPE).size(), 2u);
}

TEST_F(LampTest, OnlyChangedLampsAreMarkedByUpdate) {
    led_refresh_all();
    // Lets the refresh go out first, so that the marks and the timer seen below can only come from
    // the calls that follow.
    advance(LED_TIMER_MS);
    // The lamp is already on, so setting it again must neither mark its word nor start the timer.
    led_set_if_changed(LAMP_ALWAYS_A, true);
    EXPECT_FALSE(led_word_changed(0));
    EXPECT_FALSE(led_timer_running());
    led_set_if_changed(LAMP_PHONES, true);
    EXPECT_TRUE(led_word_changed(0));
    EXPECT_TRUE(led_timer_running());
}

// One row of the rule table: setup puts the program into a state, on and off list lamps that must
// be lit or dark. Lamps in neither list are not checked, so a row states only what its rule
// decides.
struct LampCase {
    const char* name;
    void (*setup)();
    std::vector<int> on;
    std::vector<int> off;
};

// Strip lamps come in threes by position: 35 + 3 * i for select, 36 + 3 * i for main send and 37 +
// 3 * i for mute. Position 14 gives 77 to 79 for bus 16, and position 15 gives 80 to 82 for bus
// 17.
TEST_F(LampTest, RefreshAllComputesEveryRule) {
    const LampCase cases[] = {
        {"edited input selects its strip", [] { fake().edited = {BLOCK_INPUT, 3}; }, {35 + 3 * 3}, {35, 77, 80}},
        {"selected linked input lights both halves",
         [] {
             // Links inputs 4 and 5. Selecting 5 then lights 47 and 50, while 53 of input 6 stays
             // dark.
             set_link_input(4, true);
             fake().selected = {BLOCK_INPUT, 5};
         },
         {35 + 3 * 4, 35 + 3 * 5},
         {35 + 3 * 6}},
        {"edited page wins over selection",
         [] {
             // Both pages name a strip, and only the edited one counts: 38 is lit and 41 is not.
             fake().edited = {BLOCK_INPUT, 1};
             fake().selected = {BLOCK_INPUT, 2};
         },
         {35 + 3 * 1},
         {35 + 3 * 2}},
        {"bus 16 edited", [] { fake().edited = {BLOCK_BUS, 16}; }, {77}, {80}},
        {"bus 17 selected", [] { fake().selected = {BLOCK_BUS, 17}; }, {80}, {77}},
        {"locked: lamp 123 and no channel lamps",
         [] {
             // The lock wins over the edited input: 44 and 103 stay dark although the state below
             // would light them, while 8 and 21 remain on.
             fake().locked = true;
             fake().edited = {BLOCK_INPUT, 3};
             param_store(param_id_of(BLOCK_INPUT, 3, 1), 1);
         },
         {123, 8, 21},
         {35 + 3 * 3, 103}},
        {"input phantom, p2, compressor; equaliser on",
         [] {
             fake().edited = {BLOCK_INPUT, 2};
             param_store(param_id_of(BLOCK_INPUT, 2, 1), 1);
             param_store(param_id_of(BLOCK_INPUT, 2, 2), 1);
             param_store(param_id_of(BLOCK_INPUT, 2, 39), 1);
             // Lamp 109 works the other way round from its neighbours: it is dark while this value
             // is 1 and lit when it is 0, as the next row shows.
             param_store(param_id_of(BLOCK_INPUT, 2, 46), 1);
         },
         {103, 115, 114},
         {109}},
        {"input equaliser off",
         [] {
             fake().edited = {BLOCK_INPUT, 2};
             param_store(param_id_of(BLOCK_INPUT, 2, 1), 0);
             param_store(param_id_of(BLOCK_INPUT, 2, 46), 0);
         },
         {109},
         {103}},
        {"FX equaliser off in layer 2",
         [] {
             // The select lamp goes by position in the current layer, not by instance: in layer 2,
             // FX 0 stands at position 4 and lights 35 + 12 = 47. The layer lamp is 83 + 2 = 85.
             panel_set_layer(2);
             fake().edited = {BLOCK_FX, 0};
             param_store(param_id_of(BLOCK_FX, 0, 203), 0);
         },
         {109, 35 + 3 * 4, 85},
         {103, 115, 114}},
        {"bus compressor, equaliser on, layer 3",
         [] {
             panel_set_layer(3);
             fake().edited = {BLOCK_BUS, 3};
             param_store(param_id_of(BLOCK_BUS, 3, 78), 1);
             param_store(param_id_of(BLOCK_BUS, 3, 87), 1);
         },
         {114, 35 + 3 * 3},
         {109, 103}},
        {"settings page before player page",
         [] {
             // Both flags are set on purpose, to show that the settings lamp 7 suppresses the
             // player lamp 3.
             fake().settings = true;
             fake().player = true;
         },
         {7},
         {3}},
        {"player page", [] { fake().player = true; }, {3}, {7}},
        {"phones pinned", [] { fake().pinned = true; }, {6}, {}},
        {"bluetooth playing",
         [] {
             media_status().play_device = MEDIA_DEV_BLUETOOTH;
             media_status().play_state = MEDIA_STATE_PLAYING;
         },
         {0, 5},
         {4}},
        {"USB disk paused",
         [] {
             media_status().play_device = MEDIA_DEV_PLAYER;
             media_status().play_state = MEDIA_STATE_IDLE;
         },
         {},
         {0, 4, 5}},
        {"recording",
         [] {
             media_status().play_device = MEDIA_DEV_RECORDER;
             media_status().play_state = MEDIA_STATE_RECORDING;
         },
         {4},
         {0, 5}},
        {"current scene 3", [] { param_store(ID_CURRENT_SCENE, 3); }, {90}, {88, 89, 91, 92, 93}},
        {"strip mute and main send",
         [] {
             // The mute lamp is lit when the on value is 0, so input 5 lights 37 + 15 = 52.
             param_store(param_id_of(BLOCK_INPUT, 5, PARAM_ON), 0);
             param_store(param_id_of(BLOCK_INPUT, 5, PARAM_MAIN_SEND), 1200);
             param_store(param_id_of(BLOCK_INPUT, 6, PARAM_ON), 1);
             // The low bits equal those of input 5, but bit 0x4000 is set, and that alone keeps
             // send lamp 54 dark.
             param_store(param_id_of(BLOCK_INPUT, 6, PARAM_MAIN_SEND), 0x4000 | 1200);
         },
         {37 + 3 * 5, 36 + 3 * 5},
         {37 + 3 * 6, 36 + 3 * 6}},
        {"DCA layer has no mute or send lamps",
         [] {
             panel_set_layer(4);
             // On an input strip these values would light both the mute and the send lamp; here
             // they must have no effect at any position.
             for (int i = 0; i < 8; ++i) {
                 param_store(param_id_of(BLOCK_DCA, i, PARAM_ON), 0);
                 param_store(param_id_of(BLOCK_DCA, i, PARAM_MAIN_SEND), 1200);
             }
         },
         {87},
         {36, 37, 36 + 3 * 7, 37 + 3 * 7}},
        {"main buses",
         [] {
             param_store(on_id(BLOCK_BUS, 16), 0);
             // The left side reads its first send word, the right side its second, so the two need
             // different ids.
             param_store(ID_LEFT_MAIN_SEND, 1200);
             param_store(on_id(BLOCK_BUS, 17), 1);
             param_store(ID_RIGHT_MAIN_SEND, 1200);  // the first word does not count
             param_store(ID_RIGHT_MAIN_SEND + 1, 0);
         },
         {79, 78},
         {82, 81}},
        {"bus 17 second send word", [] { param_store(ID_RIGHT_MAIN_SEND + 1, 1200); }, {81}, {}},
    };
    for (const LampCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Parameters, media state, page state and layer all go back to their start values, so no
        // row depends on the one before it.
        param_table_init();
        media_reset();
        fake() = FakeUi{};
        panel_set_layer(0);
        c.setup();
        // Needs the full refresh: an update would leave select lamps of the previous row lit.
        led_refresh_all();
        for (int lamp : c.on) EXPECT_TRUE(led_get(lamp)) << lamp;
        for (int lamp : c.off) EXPECT_FALSE(led_get(lamp)) << lamp;
        // Exactly one layer lamp of 83..87.
        EXPECT_EQ(lit(83, 87), std::vector<int>{83 + panel_layer()});
    }
}

// Shows the difference between the two ways to recompute. Moving the edited page from input 3 to
// input 4 leaves lamp 44 lit after an update, and only a full refresh clears it.
TEST_F(LampTest, UpdateKeepsOnOnlyLampsAndRefreshAllClearsThem) {
    fake().edited = {BLOCK_INPUT, 3};
    param_store(on_id(BLOCK_INPUT, 3), 0);
    led_refresh_all();
    ASSERT_TRUE(led_get(35 + 9));
    ASSERT_TRUE(led_get(37 + 9));
    fake().edited = {BLOCK_INPUT, 4};
    param_store(on_id(BLOCK_INPUT, 3), 1);
    led_update();
    EXPECT_TRUE(led_get(35 + 9));   // select lamps only go on in an update
    EXPECT_TRUE(led_get(35 + 12));
    EXPECT_FALSE(led_get(37 + 9));  // mute lamps follow their state
    led_refresh_all();
    EXPECT_FALSE(led_get(35 + 9));
    EXPECT_TRUE(led_get(35 + 12));
}

// A value the mixer sent, as the dispatcher takes it in.
void receive(ParamId id, uint16_t value) {
    // Has to be read before the store overwrites it, since the notification carries both the new
    // and the replaced value.
    const uint16_t before = param_get(id);
    param_store(id, value);
    param_incoming_notify(id, value, before, 0);
}

TEST_F(LampTest, ChannelChangeUpdatesLampsFiftyMillisecondsLater) {
    // Without the takeover or a local device the refresh timer would not start.
    run_settings().take_over_panel = 1;
    param_store(on_id(BLOCK_INPUT, 0), 1);
    led_refresh_all();
    // Flushes the frame of the full refresh, so the one frame counted at the end belongs to the
    // received values.
    advance(LED_TIMER_MS);
    clear_records();
    ASSERT_FALSE(led_get(37));
    receive(on_id(BLOCK_INPUT, 0), 0);
    EXPECT_TRUE(panel_refresh_pending());
    receive(on_id(BLOCK_INPUT, 1), 0);  // a burst runs one update
    // The second value must not restart the delay: the update is due LED_REFRESH_MS after the
    // first one.
    advance(LED_REFRESH_MS - 1);
    EXPECT_FALSE(led_get(37));
    advance(1);
    EXPECT_TRUE(led_get(37));
    EXPECT_TRUE(led_get(37 + 3));
    EXPECT_FALSE(panel_refresh_pending());
    // The update only marks the word; the frame follows one lamp period later.
    advance(LED_TIMER_MS);
    auto frames = sent_of(PANEL_FRAME_TYPE);
    ASSERT_EQ(frames.size(), 1u);
    // Lamps 37 and 40 are bits 5 and 8 of word 2 (lamps 32 to 47), so a single pair carries both.
    EXPECT_EQ(pairs_of(frames[0]), (std::vector<Pair>{{LED_PAIR_BASE + 2, led_word(2)}}));
}

// The last row repeats the first without the takeover, so the flag alone makes the difference.
TEST_F(LampTest, RefreshTimerOnlyForChannelBlocksWhileLampsAreSent) {
    struct Case {
        const char* name;
        bool take_over;
        ParamId id;
        bool starts;
    } cases[] = {
        {"input", true, on_id(BLOCK_INPUT, 0), true},
        {"FX", true, on_id(BLOCK_FX, 1), true},
        {"bus", true, on_id(BLOCK_BUS, 2), true},
        {"DCA", true, on_id(BLOCK_DCA, 3), true},
        {"mute group", true, param_id_of(BLOCK_MUTE_GROUP, 0, 0), false},
        {"current scene", true, ID_CURRENT_SCENE, false},
        {"lamps not sent", false, on_id(BLOCK_INPUT, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops a refresh still pending from the row before, which would make the rows that expect
        // none fail.
        panel_lamps_reset();
        run_settings().take_over_panel = c.take_over;
        receive(c.id, 1);
        EXPECT_EQ(panel_refresh_pending(), c.starts);
    }
}

TEST_F(LampTest, SceneBlinkEndsWithTheCurrentSceneLamp) {
    param_store(ID_CURRENT_SCENE, 3);
    led_refresh_all();
    ASSERT_EQ(lit(88, 93), std::vector<int>{90});
    // Key 55 recalls index 1, whose lamp is 89, while the current scene 3 has lamp 90. The two
    // differ, so the blinking lamp and the final lamp can be told apart.
    panel_key_event(55);
    EXPECT_EQ(calls(), std::vector<std::string>{"call 1"});
    EXPECT_TRUE(scene_blink_running());
    // The key darkens the whole scene row at once; the first tick then lights lamp 89.
    EXPECT_TRUE(lit(88, 93).empty());
    std::vector<bool> states;
    for (int t = 0; t < SCENE_BLINK_TICKS; ++t) {
        advance(SCENE_BLINK_MS);
        // The last tick ends the blink and brings back the current scene lamp, so it is not part
        // of the on and off pattern.
        if (t < SCENE_BLINK_TICKS - 1) {
            states.push_back(led_get(89));
            // Also catches lamp 90 coming on during the blink, because the count would then be one
            // too high.
            EXPECT_EQ(lit(88, 93).size(), states.back() ? 1u : 0u);
        }
        if (t == 3) {
            // Keys wait for the blink; a value change does not light the scene lamp.
            panel_key_event(50);
            EXPECT_EQ(panel_layer(), 0);
            led_update();
        }
    }
    // Even ticks light the lamp and odd ticks darken it, beginning with lit at tick 0.
    for (size_t t = 0; t < states.size(); ++t) EXPECT_EQ(states[t], t % 2 == 0) << t;
    EXPECT_FALSE(scene_blink_running());
    // The current scene value was not changed here, so the row returns to 87 + 3 = 90.
    EXPECT_EQ(lit(88, 93), std::vector<int>{90});
    EXPECT_EQ(calls(), std::vector<std::string>{"call 1"});
    // The same key that was ignored during the blink works again and switches to layer 1.
    panel_key_event(50);
    EXPECT_EQ(panel_layer(), 1);
}

TEST_F(LampTest, RefusedSceneKeyDoesNotBlink) {
    fake().accept_scene = false;
    param_store(ID_CURRENT_SCENE, 2);
    led_refresh_all();
    panel_key_event(54);
    EXPECT_FALSE(scene_blink_running());
    // A refused recall leaves the row untouched: the lamp of scene 2 was never cleared.
    EXPECT_EQ(lit(88, 93), std::vector<int>{89});
}

}  // namespace
