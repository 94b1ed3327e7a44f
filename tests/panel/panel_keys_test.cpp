// Panel keys, hand-moved faders and encoders.
#include "panel_fixture.h"
#include "param/undo.h"

namespace {

using KeyTest = PanelTest;

// Tells whether a key or fader queued the parameter for sending, beyond changing its value in the
// table.
bool write_marked(ParamId id) { return tracked_test(param_table().write_set, id); }

TEST_F(KeyTest, LayerKeysChooseTheBankAndItsLamps) {
    // Indexed by layer. The first lamp belongs to the layer key itself, 83 + layer; the others lie
    // in 94 to 102.
    const std::vector<int> layer_lamps[] = {
        {83, 96, 99, 102},
        {84, 95, 98, 101},
        {85, 94, 97, 100},
        {86, 94, 96, 97, 99, 100, 102},
        {87, 94, 95, 97, 98, 100, 101},
    };
    for (uint16_t latch : {uint16_t(0), KEY_LATCH_FLAG}) {
        // Counts down from 4 because the panel starts in layer 0: this way each press really
        // changes the layer, also when the second latch round begins.
        for (int layer = 4; layer >= 0; --layer) {
            SCOPED_TRACE(testing::Message() << "layer " << layer << " latch " << latch);
            clear_records();
            panel_key_event(static_cast<uint16_t>(49 + layer) | latch);
            EXPECT_EQ(panel_layer(), layer);
            EXPECT_EQ(panel_layer_page_argument(), layer);
            EXPECT_EQ(calls(), std::vector<std::string>{"home " + std::to_string(layer)});
            // The two lamp ranges are read apart and joined, since the lamps between them, 88 to
            // 93, do not belong to the layer display.
            std::vector<int> got = lit(83, 87);
            for (int l : lit(94, 102)) got.push_back(l);
            EXPECT_EQ(got, layer_lamps[layer]);
        }
    }
}

TEST_F(KeyTest, LayerKeySendsTheNewBanksFaders) {
    // Both flags are needed, or the key would change the layer without marking a fader.
    run_settings().take_over_panel = 1;
    param_table().read_finished = 1;
    // Layer 1 begins at input 14, so input 15 sits at position 1. Its top bit is dropped and fader
    // 1 gets 900.
    param_store(fader_id(BLOCK_INPUT, 15), 0x8000 | 900);
    panel_key_event(50);
    EXPECT_TRUE(tracked_test(panel_fader_set(), 1));
    EXPECT_EQ(panel_fader_get(1), 900);
    EXPECT_TRUE(tracked_test(panel_fader_set(), PANEL_FADER_LEFT));
    EXPECT_TRUE(tracked_test(panel_fader_set(), PANEL_FADER_RIGHT));
}

// A mute key is 17 plus the position in the bank: in layer 2, code 25 is position 8, input 32, and
// code 21 is position 4, FX 0. Codes 31 and 32 stand outside the banks and reach buses 16 and 17.
TEST_F(KeyTest, MuteKeysToggleTheStripOfTheCurrentLayer) {
    struct Case {
        int layer;
        uint16_t code;
        int block;
        int instance;
    } cases[] = {
        {0, 18, BLOCK_INPUT, 1},  {1, 17, BLOCK_INPUT, 14}, {2, 25, BLOCK_INPUT, 32}, {2, 21, BLOCK_FX, 0},
        {3, 30, BLOCK_BUS, 13},   {0, 31, BLOCK_BUS, 16},   {4, 32, BLOCK_BUS, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        panel_set_layer(c.layer);
        const ParamId id = on_id(c.block, c.instance);
        param_store(id, 1);
        panel_key_event(c.code);
        EXPECT_EQ(param_get(id), 0);
        EXPECT_TRUE(write_marked(id));
        // The latched report toggles just like the plain one, so the value goes 1, 0, 1.
        panel_key_event(c.code | KEY_LATCH_FLAG);
        EXPECT_EQ(param_get(id), 1);
    }
}

// Main send keys count from 33: code 37 in layer 2 is position 4, FX 0. Codes 47 and 48 act on
// buses 16 and 17.
TEST_F(KeyTest, MainSendKeysToggleOnTheFirstSendLevel) {
    struct Case {
        int layer;
        uint16_t code;
        int block;
        int instance;
        // The parameter whose level decides whether the send counts as on. For bus 17 it is the
        // one after ID_RIGHT_MAIN_SEND, so send_id would look at the wrong place.
        ParamId judged;
    } cases[] = {
        {0, 34, BLOCK_INPUT, 1, send_id(BLOCK_INPUT, 1)},
        {2, 37, BLOCK_FX, 0, send_id(BLOCK_FX, 0)},
        {3, 46, BLOCK_BUS, 13, send_id(BLOCK_BUS, 13)},
        {0, 47, BLOCK_BUS, 16, ID_LEFT_MAIN_SEND},
        {0, 48, BLOCK_BUS, 17, ID_RIGHT_MAIN_SEND + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        panel_set_layer(c.layer);
        // Level 0 is not live, so the first press has to switch the send on and the second off.
        param_store(c.judged, 0);
        panel_key_event(c.code);
        EXPECT_TRUE(level_is_live(param_get(c.judged)));
        panel_key_event(c.code);
        EXPECT_FALSE(level_is_live(param_get(c.judged)));
    }
}

TEST_F(KeyTest, KeysWithoutAStripGoToThePage) {
    struct Case {
        int layer;
        uint16_t code;
    } cases[] = {
        {2, 10},  // position 9 of a 9-entry bank
        {2, 27},
        {4, 17},  // a DCA has no mute key here
        {4, 40},
        {0, 62},
        {0, 94},
        {0, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        clear_records();
        // Write marks of the previous case would make the last check fail, so they are cleared
        // before the key is sent.
        clear_tracking();
        panel_set_layer(c.layer);
        panel_key_event(c.code);
        EXPECT_EQ(calls(), std::vector<std::string>{"page key " + std::to_string(c.code)});
        EXPECT_FALSE(param_table().write_set.pending);
    }
}

// Select keys are 1 plus the position, so code 3 means input 2. As that strip is already being
// edited, the key goes back to its slot; another strip is opened for editing. In both cases the
// page gets the key afterwards, without the latch bit.
TEST_F(KeyTest, SelectKeyOpensTheStripOrReturnsToItsBank) {
    fake().edited = {BLOCK_INPUT, 2};
    panel_key_event(3);
    EXPECT_EQ(calls(), (std::vector<std::string>{"slot 2", "page key 3"}));
    clear_records();
    panel_key_event(4 | KEY_LATCH_FLAG);
    EXPECT_EQ(calls(), (std::vector<std::string>{"edit 1,3", "page key 4"}));
    clear_records();
    panel_key_event(16);
    EXPECT_EQ(calls(), (std::vector<std::string>{"edit 3,17", "page key 16"}));
    // The fake's open_edit only records the call, so input 2 is still the edited strip and its
    // lamp is 35 + 3 * 2 = 41.
    EXPECT_TRUE(led_get(35 + 3 * 2));  // lamps recomputed for the edited strip
}

// The top bit turns a scene key into a save. The rest, less the latch bit, is the key: 0x8037 is
// key 55, and 55 - 54 gives scene index 1, logged as scene 2 because the log counts from one.
TEST_F(KeyTest, SceneSaveKey) {
    struct Case {
        uint16_t code;
        bool accept;
        std::string call;
        std::string log;
    } cases[] = {
        {0x8037, true, "save 1", "save scene 2\n"},
        {0xC036, true, "save 0", "save scene 1\n"},
        {0x803B, false, "save 5", "save scene 6\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Clears the lamp state between cases, so the refused save, which expects no blink, does
        // not start with the blink of the accepted one before it.
        panel_lamps_reset();
        clear_records();
        fake().accept_scene = c.accept;
        param_store(ID_CURRENT_SCENE, 4);
        led_refresh_all();
        panel_key_event(c.code);
        EXPECT_EQ(calls(), std::vector<std::string>{c.call});
        EXPECT_EQ(fake().log, c.log);
        EXPECT_EQ(scene_blink_running(), c.accept);
        // An accepted save starts the blink with lamp 91 dark; a refused one leaves it lit for
        // current scene 4. The log line is written either way.
        EXPECT_EQ(led_get(91), !c.accept);
    }
}

TEST_F(KeyTest, SceneKeyLockStopsSceneKeysOnly) {
    fake().scene_lock = true;
    led_refresh_all();
    // Lets the timer started by the refresh run out. If it were still running, the check below
    // could not show that a locked key starts none.
    advance(LED_TIMER_MS);
    // A plain, a latched, the last and a save code: the lock has to stop each form of scene key.
    for (uint16_t code : {uint16_t(55), uint16_t(54 | KEY_LATCH_FLAG), uint16_t(59), uint16_t(0x8037)}) {
        SCOPED_TRACE(code);
        clear_records();
        panel_key_event(code);
        EXPECT_EQ(fake().log, "scene key is locked!\n");
        EXPECT_TRUE(calls().empty());
        EXPECT_FALSE(scene_blink_running());
        EXPECT_FALSE(led_timer_running());
    }
    clear_records();
    // A layer key still works under the scene key lock, and without the log line.
    panel_key_event(50);
    EXPECT_EQ(panel_layer(), 1);
    EXPECT_TRUE(fake().log.empty());
}

// The lamp follows the latch bit of the report, on when it is set and off when it is clear, while
// the action takes place on both.
TEST_F(KeyTest, LatchBitIsEchoedAndTheActionRunsOnEveryReport) {
    struct Case {
        uint16_t key;
        int lamp;
    } cases[] = {{60, 120}, {61, 121}, {64, 124}, {67, 1}, {68, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        panel_key_event(c.key | KEY_LATCH_FLAG);
        EXPECT_TRUE(led_get(c.lamp));
        panel_key_event(c.key);
        EXPECT_FALSE(led_get(c.lamp));
    }
    // Keys 67 and 68 sent PREVIOUS and NEXT on both reports.
    std::vector<int> ops;
    // The opcode is byte 5, the third byte after the three header bytes.
    for (const Bytes& f : sent_of(FRAME_MEDIA_COMMAND)) ops.push_back(f[5]);
    EXPECT_EQ(ops, (std::vector<int>{MEDIA_OP_PREVIOUS, MEDIA_OP_PREVIOUS, MEDIA_OP_NEXT, MEDIA_OP_NEXT}));
}

TEST_F(KeyTest, GlobalMuteUnmuteAndSendsOff) {
    struct Channel {
        int block;
        int count;
    } channels[] = {{BLOCK_INPUT, 33}, {BLOCK_BUS, 18}, {BLOCK_FX, 4}};
    // Key 61 mutes the channels listed above, 33 inputs, 18 buses and 4 FX, and key 64 switches
    // them on again.
    panel_key_event(61);
    for (const Channel& c : channels)
        for (int i = 0; i < c.count; ++i) EXPECT_EQ(param_get(on_id(c.block, i)), 0) << c.block << "/" << i;
    // 55 parameters change here, yet they must be undone together.
    EXPECT_EQ(undo_count(), 1);  // one key press, one undo step
    panel_key_event(64 | KEY_LATCH_FLAG);
    for (const Channel& c : channels)
        for (int i = 0; i < c.count; ++i) EXPECT_EQ(param_get(on_id(c.block, i)), 1) << c.block << "/" << i;
    // The sends are switched on first, so that key 60 has something to switch off.
    for (const Channel& c : channels)
        for (int i = 0; i < c.count; ++i) set_main_send_on(c.block, i, true);
    set_main_send_on(BLOCK_DCA, 0, true);
    panel_key_event(60);
    for (const Channel& c : channels)
        for (int i = 0; i < c.count; ++i) {
            // Bus 17 is judged by its own parameter, as in the main send key test.
            const ParamId id = c.block == BLOCK_BUS && i == 17 ? ID_RIGHT_MAIN_SEND + 1 : send_id(c.block, i);
            EXPECT_FALSE(level_is_live(param_get(id))) << c.block << "/" << i;
        }
    EXPECT_TRUE(level_is_live(param_get(send_id(BLOCK_DCA, 0))));  // DCAs keep their send
}

// The channel on the edit page is tried first. If it has no target for the key, the selected strip
// is tried: key 78 means nothing for FX 1, so the jump goes to input 5. With no target in either,
// nothing is called, not even the page key. A jump text holds block, instance and parameter
// number.
TEST_F(KeyTest, JumpKeysUseTheEditedPageThenTheSelection) {
    struct Case {
        const char* name;
        PanelChannel edited;
        PanelChannel selected;
        bool linked;
        uint16_t code;
        std::vector<std::string> calls;
    } cases[] = {
        {"FX page", {BLOCK_FX, 1}, {}, false, 79, {"jump 2,1,206"}},
        {"FX page has no 78: selection", {BLOCK_FX, 1}, {BLOCK_INPUT, 5}, false, 78, {"jump 1,5,8"}},
        {"bus selected", {}, {BLOCK_BUS, 2}, false, 90, {"jump 3,2,82"}},
        {"input page", {BLOCK_INPUT, 7}, {BLOCK_BUS, 2}, false, 93, {"jump 1,7,42"}},
        {"nothing selected", {}, {}, false, 85, {}},
        {"DCA has no targets", {BLOCK_DCA, 0}, {}, false, 79, {}},
        {"pan of a linked input", {}, {BLOCK_INPUT, 4}, true, 81, {}},
        {"pan of a single input", {}, {BLOCK_INPUT, 4}, false, 81, {"jump 1,4,11"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_records();
        fake().edited = c.edited;
        fake().selected = c.selected;
        // Set in each case, so the link made for one case is undone before the next one expects
        // the pan jump of a single input.
        set_link_input(4, c.linked);
        panel_key_event(c.code);
        EXPECT_EQ(calls(), c.calls);
    }
}

TEST_F(KeyTest, EqualiserResetAndToggles) {
    fake().edited = {BLOCK_BUS, 2};
    // Moves each value one off its default. The range runs one past the end of the reset, so that
    // 121 can show where the reset stops.
    for (int n = 87; n <= 121; ++n) {
        const ParamId id = param_id_of(BLOCK_BUS, 2, n);
        param_store(id, static_cast<uint16_t>(param_default(id) + 1));
    }
    panel_key_event(82);
    for (int n = 87; n <= 120; ++n) {
        const ParamId id = param_id_of(BLOCK_BUS, 2, n);
        EXPECT_EQ(param_get(id), param_default(id)) << n;
    }
    // The 34 parameters from 87 to 120 make up one undo step.
    EXPECT_EQ(undo_count(), 1);
    const ParamId after = param_id_of(BLOCK_BUS, 2, 121);
    EXPECT_EQ(param_get(after), param_default(after) + 1);

    fake().edited = {BLOCK_INPUT, 3};
    const ParamId eq = param_id_of(BLOCK_INPUT, 3, 46);
    param_store(eq, 1);
    clear_records();
    // Key 83 toggles parameter 46 and also jumps to it. Its lamp shows the off state, so it lights
    // when the value becomes 0.
    panel_key_event(83);
    EXPECT_EQ(param_get(eq), 0);
    EXPECT_EQ(calls(), std::vector<std::string>{"jump 1,3,46"});
    EXPECT_TRUE(led_get(LAMP_EQ_OFF));

    const ParamId comp = param_id_of(BLOCK_INPUT, 3, 39);
    param_store(comp, 0);
    panel_key_event(88);
    EXPECT_EQ(param_get(comp), 1);
    EXPECT_TRUE(led_get(LAMP_COMP));

    // With no edit page open, the toggle has to fall back to the selected strip.
    fake().edited = {};
    fake().selected = {BLOCK_INPUT, 6};
    const ParamId p2 = param_id_of(BLOCK_INPUT, 6, 2);
    param_store(p2, 0);
    panel_key_event(89);
    EXPECT_EQ(param_get(p2), 1);
    EXPECT_TRUE(led_get(LAMP_INPUT_P2));
}

// Key 66 depends on what is playing: Bluetooth has one opcode for both directions, the player gets
// pause or play according to its state, and USB audio gets nothing. Keys 67 and 68 send their
// command even with no device.
TEST_F(KeyTest, MediaKeys) {
    struct Case {
        int device;
        int state;
        uint16_t code;
        int opcode;  // -1: nothing sent
    } cases[] = {
        {MEDIA_DEV_BLUETOOTH, MEDIA_STATE_PLAYING, 66, MEDIA_OP_BT_PLAY_PAUSE},
        {MEDIA_DEV_PLAYER, MEDIA_STATE_PLAYING, 66, MEDIA_OP_PAUSE},
        {MEDIA_DEV_PLAYER, MEDIA_STATE_IDLE, 66, MEDIA_OP_PLAY},
        {MEDIA_DEV_USB_AUDIO, MEDIA_STATE_PLAYING, 66, -1},
        {MEDIA_DEV_NONE, 0, 67, MEDIA_OP_PREVIOUS},
        {MEDIA_DEV_NONE, 0, 68, MEDIA_OP_NEXT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " device " << c.device);
        clear_records();
        media_status().play_device = c.device;
        media_status().play_state = c.state;
        panel_key_event(c.code);
        auto frames = sent_of(FRAME_MEDIA_COMMAND);
        ASSERT_EQ(frames.size(), c.opcode < 0 ? 0u : 1u);
        // When nothing was sent there is no first frame to read.
        if (c.opcode >= 0) {
            EXPECT_EQ(frames[0][5], c.opcode);
        }
    }
}

TEST_F(KeyTest, PageKeys) {
    struct Case {
        uint16_t code;
        bool disk;
        std::vector<std::string> calls;
    } cases[] = {
        {69, false, {"player 2"}},        {70, false, {}},      {70, true, {"player 5"}},
        {71, false, {"player 6"}},        {75, false, {"settings"}}, {63, false, {"lock screen 11"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        clear_records();
        // Key 70 opens the player only with a disk present, so the flag is set anew for each case.
        media_status().disk_present = c.disk;
        panel_key_event(c.code);
        EXPECT_EQ(calls(), c.calls);
    }
}

// The first press pins the phones view and shows it. The fake then reports it as pinned, so the
// second press hides it; no unpin call is expected, yet the lamp goes out.
TEST_F(KeyTest, PhonesKeyPinsAndHides) {
    panel_key_event(74);
    EXPECT_EQ(calls(), (std::vector<std::string>{"pin on", "phones show"}));
    EXPECT_TRUE(led_get(LAMP_PHONES));
    clear_records();
    panel_key_event(74);
    EXPECT_EQ(calls(), std::vector<std::string>{"phones hide"});
    EXPECT_FALSE(led_get(LAMP_PHONES));
}

// A selected input is brought into view by its slot first, then the page gets the key. An input
// already on the edit page needs no slot call. Input 32 and a bus are dropped without even a page
// key.
TEST_F(KeyTest, Key77ShowsTheFocusedInput) {
    struct Case {
        const char* name;
        PanelChannel edited;
        PanelChannel selected;
        std::vector<std::string> calls;
    } cases[] = {
        {"selected input", {}, {BLOCK_INPUT, 3}, {"slot 3", "page key 77"}},
        {"edited input", {BLOCK_INPUT, 3}, {}, {"page key 77"}},
        {"digital pair", {}, {BLOCK_INPUT, 32}, {}},
        {"bus", {BLOCK_BUS, 1}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_records();
        fake().edited = c.edited;
        fake().selected = c.selected;
        panel_key_event(77);
        EXPECT_EQ(calls(), c.calls);
    }
}

// Faders below 14 follow the layer: fader 8 in layer 2 is input 32. Faders 14 and 15 are LEFT and
// RIGHT whatever the layer. A number without a strip must write nothing.
TEST_F(KeyTest, FaderEventsWriteTheStripOfTheLayer) {
    struct Case {
        int layer;
        int fader;
        ParamId id;  // PARAM_ID_NONE: ignored
    } cases[] = {
        {2, 9, PARAM_ID_NONE},  // a 9-entry bank has no position 9
        {2, 8, fader_id(BLOCK_INPUT, 32)},
        {0, 3, fader_id(BLOCK_INPUT, 3)},
        {4, 0, fader_id(BLOCK_DCA, 0)},
        {0, 14, ID_LEFT_FADER},
        {3, 15, ID_RIGHT_FADER},
        {0, 16, PARAM_ID_NONE},
        {0, 50, PARAM_ID_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "layer " << c.layer << " fader " << c.fader);
        clear_tracking();
        panel_set_layer(c.layer);
        panel_fader_event(c.fader, 777);
        if (c.id == PARAM_ID_NONE) {
            EXPECT_FALSE(param_table().write_set.pending);
        } else {
            // Only the level part is compared, since a fader event leaves the two top bits of the
            // stored value alone.
            EXPECT_EQ(param_get(c.id) & LEVEL_MASK, 777);
            EXPECT_TRUE(write_marked(c.id));
        }
    }
}

// The result takes its two top bits from the stored value and the lower 14 from the event: 0x4000
// | 7 with event 0xFFFF gives 0x4000 | 0x3FFF = 0x7FFF.
TEST_F(KeyTest, FaderEventKeepsTheTopBitsAndIsNotSentBack) {
    struct Case {
        uint16_t current;
        uint16_t event;
        uint16_t result;
    } cases[] = {
        {0x8000 | 500, 0x4000 | 1200, 0x8000 | 1200},
        {0x4000 | 7, 0xFFFF, 0x7FFF},
        {0xC000, 0x8000 | 3, 0xC003},
        {1200, 0, 0},
    };
    // Without take-over no motor fader is marked, and the check on the partner would fail.
    run_settings().take_over_panel = 1;
    // Links inputs 2 and 3, so moving fader 3 also writes input 2.
    set_link_input(2, true);
    const ParamId id = fader_id(BLOCK_INPUT, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        panel_faders_reset();
        param_store(id, c.current);
        panel_fader_event(3, c.event);
        EXPECT_EQ(param_get(id), c.result);
        // The fader under the user's hand already stands at this level and must not be driven by
        // its own event.
        EXPECT_FALSE(tracked_test(panel_fader_set(), 3));
        // The linked partner's motor fader follows.
        EXPECT_TRUE(tracked_test(panel_fader_set(), 2));
        EXPECT_EQ(panel_fader_get(2), c.result & LEVEL_MASK);
    }
}

// The value is a signed 16-bit count: 0xFFFF is -1 and 0xFFFE is -2. Encoders 1 and 2 use only its
// sign, so 3 gives a single step up and 0x8000 a single step down. Other encoders pass the full
// count to the page, and 0 does nothing.
TEST_F(KeyTest, Encoders) {
    param_store(ID_LAMP_LEVEL, 5);
    param_store(ID_PHONES_LEVEL, 1000);
    struct Case {
        int encoder;
        uint16_t value;
        ParamId stepped;  // PARAM_ID_NONE: no step
        int direction;
        std::vector<std::string> calls;
    } cases[] = {
        {1, 0, PARAM_ID_NONE, 0, {}},
        {0, 0, PARAM_ID_NONE, 0, {}},
        {1, 3, ID_PHONES_LEVEL, 1, {"phones show"}},
        {1, 0xFFFF, ID_PHONES_LEVEL, -1, {"phones show"}},
        {2, 1, ID_LAMP_LEVEL, 1, {}},
        {2, 0x8000, ID_LAMP_LEVEL, -1, {}},
        {0, 0xFFFE, PARAM_ID_NONE, 0, {"page enc 0,-2"}},
        {7, 4, PARAM_ID_NONE, 0, {"page enc 7,4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "encoder " << c.encoder << " value " << c.value);
        clear_records();
        clear_tracking();
        uint16_t expect = 0;
        if (c.stepped != PARAM_ID_NONE) {
            // Worked out before the event, because the stored level moves on from case to case.
            expect = static_cast<uint16_t>(step_value(c.stepped, c.direction, 0));
            // At the end of its range a step would change nothing and the case would prove
            // nothing.
            ASSERT_NE(expect, param_get(c.stepped));
        }
        panel_encoder_event(c.encoder, c.value);
        EXPECT_EQ(calls(), c.calls);
        if (c.stepped != PARAM_ID_NONE) {
            EXPECT_EQ(param_get(c.stepped), expect);
        }
        else EXPECT_FALSE(param_table().write_set.pending);
    }
    // Without a page the encoders do nothing.
    fake().page = false;
    clear_records();
    const uint16_t before = param_get(ID_PHONES_LEVEL);
    panel_encoder_event(1, 1);
    panel_encoder_event(0, 1);
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(param_get(ID_PHONES_LEVEL), before);
}

TEST_F(KeyTest, LockIgnoresKeysFadersAndEncoders) {
    // Each round turns on just one of the three lock sources, so each has to be enough by itself.
    for (int how = 0; how < 3; ++how) {
        SCOPED_TRACE(how == 0 ? "host" : how == 1 ? "table flag" : "the mixer's lock state");
        fake().locked = how == 0;
        param_table().mixer_locked = how == 1;
        param_table().last_lock_value = how == 2;
        clear_records();
        clear_tracking();
        // Key 18 would toggle this to 0 if the lock let it through.
        param_store(on_id(BLOCK_INPUT, 1), 1);
        panel_key_event(50);
        panel_key_event(18);
        panel_key_event(0x8037);
        panel_key_event(74);
        panel_fader_event(0, 500);
        panel_fader_event(PANEL_FADER_LEFT, 500);
        panel_encoder_event(1, 1);
        panel_encoder_event(0, 1);
        EXPECT_EQ(panel_layer(), 0);
        EXPECT_TRUE(calls().empty());
        EXPECT_TRUE(fake().log.empty());
        EXPECT_FALSE(param_table().write_set.pending);
        EXPECT_EQ(param_get(on_id(BLOCK_INPUT, 1)), 1);
        EXPECT_FALSE(led_get(LAMP_PHONES));
    }
}

// Id 1 carries a key code, 2 + n a move of fader n and 53 + n a turn of encoder n; id 200 is
// ignored. The pairs are handled in order: key 50 first selects layer 1, so fader 3 then writes
// input 14 + 3 = 17, not input 3.
TEST_F(KeyTest, PanelEventsArriveThroughTheDispatcher) {
    const Bytes f = make_frame(96, {{1, 50}, {2 + 3, 640}, {53 + 4, 1}, {200, 1}});
    datacenter_dispatch(f.data(), static_cast<int>(f.size()));
    EXPECT_EQ(panel_layer(), 1);
    EXPECT_EQ(param_get(fader_id(BLOCK_INPUT, 17)) & LEVEL_MASK, 640);
    EXPECT_EQ(calls(), (std::vector<std::string>{"home 1", "page enc 4,1"}));
}

}  // namespace
