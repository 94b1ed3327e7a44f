// Dispatcher: every received message type, including replies to ignore.
#include "link_fixture.h"
#include "protocol/pumps.h"

namespace {

// What the hooks of a test reported. last_int starts at -1, a value no hook here reports, so -1
// means that none has set it.
struct Rec {
    std::vector<std::string> calls;
    std::string last_text;
    int last_int = -1;
    uint16_t last_color = 0;
};
// The hook lambdas capture nothing, so they reach the record through this one static object.
Rec& rec() {
    static Rec r;
    return r;
}
void note(const std::string& s) { rec().calls.push_back(s); }

class DispatchTest : public LinkTest {
protected:
    // The record outlives a test, so it is emptied each time, after the link itself has been set
    // up.
    void SetUp() override {
        LinkTest::SetUp();
        rec() = Rec{};
    }
};

// An acknowledgement carries the value it confirms. With 1200 in the table a reply of 1200 ends
// the write; with 1100 the same reply belongs to an older value, and the write must stay pending.
TEST_F(DispatchTest, WriteAckRemovesOnlyMatchingValues) {
    struct Case {
        uint16_t table;
        uint16_t reply;
        bool cleared;
    } cases[] = {{1200, 1200, true}, {1100, 1200, false}};
    for (const Case& c : cases) {
        param_write(10, c.table);
        ASSERT_TRUE(tracked_test(param_table().write_set, 10));
        Bytes f = make_frame(3, pair_bytes(10, c.reply));
        dispatch(f);
        EXPECT_EQ(!tracked_test(param_table().write_set, 10), c.cleared) << c.table;
        // Clears the mark that the mismatching case leaves behind.
        tracked_ack(param_table().write_set, 10);
    }
}

// One frame holds two pairs: 200 is stored and leaves the read set, 6000 is skipped without
// harming the first. Parameter 300 was requested but not answered, so it stays in the set.
TEST_F(DispatchTest, ValuesAreStoredAndLeaveTheReadSet) {
    param_request(200);
    param_request(300);
    Bytes p = pair_bytes(200, 0x1234);
    Bytes q = pair_bytes(6000, 7);  // beyond the table: skipped
    p.insert(p.end(), q.begin(), q.end());
    dispatch(make_frame(6, p));
    EXPECT_EQ(param_get(200), 0x1234);
    EXPECT_FALSE(tracked_test(param_table().read_set, 200));
    EXPECT_TRUE(tracked_test(param_table().read_set, 300));
    EXPECT_EQ(link_state().online, 1);
    // Exact equality needs a clock that does not advance between the dispatch and this line.
    EXPECT_EQ(link_state().last_type6_ms, clock_ms());
}

TEST_F(DispatchTest, PingOnUdpIsNotAnsweredButSetsOnline) {
    dispatch(Bytes{0x80, 0x05, 0x06, 0x00, 0x00, 0x13, 0xC5});
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(link_state().online, 1);
}

// The same frame as in the UDP test; only the transport differs. The second byte counts the bytes
// after it: 5 in the ping of 7 bytes, 7 in the pong of 9.
TEST_F(DispatchTest, PingOnSerialIsAnsweredWithPong) {
    run_settings().transport = TRANSPORT_SERIAL;
    dispatch(Bytes{0x80, 0x05, 0x06, 0x00, 0x00, 0x13, 0xC5});
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0], (Bytes{0x80, 0x07, 0x06, 0x00, 0x00, 0x00, 0x00, 0x7F, 0x13}));
    // Another 7-byte type-6 frame on serial is not answered.
    dispatch(make_frame(6, Bytes{0x00, 0x01}));
    // The total is still 1 because the list was not emptied after the pong.
    EXPECT_EQ(sent().size(), 1u);
}

TEST_F(DispatchTest, SceneNameReplies) {
    page_exists();
    ui_hooks().scene_name_changed = [](int n, const char* name) {
        rec().last_int = n;
        rec().last_text = name;
    };
    request_scene_names();
    dispatch(make_frame(4, Bytes{17, 'X'}));  // scene 17: nothing
    EXPECT_EQ(rec().last_int, -1);
    std::string forty(40, 'a');
    // The payload is the scene number followed by the name without a terminator. Of the 40
    // characters 31 are kept.
    Bytes p{3};
    p.insert(p.end(), forty.begin(), forty.end());
    dispatch(make_frame(4, p));
    EXPECT_EQ(std::string(scene_name_get(3)), std::string(31, 'a'));
    EXPECT_EQ(rec().last_int, 3);
    // Scene numbers start at 1 and the tracked entries at 0, so the reply for scene 3 clears entry
    // 2, while entry 1, scene 2, is still awaited.
    EXPECT_FALSE(tracked_test(param_table().scene_name_read, 2));
    EXPECT_TRUE(tracked_test(param_table().scene_name_read, 1));
}

// Name slots count from 0, unlike scenes, so the reply for slot 5 clears entry 5.
TEST_F(DispatchTest, NameRepliesCutAndIgnoreBadSlots) {
    page_exists();
    ui_hooks().name_changed = [](int s, const char*) { rec().last_int = s; };
    link_hooks().bank_names_refresh_later = [] { note("bank"); };
    request_names();
    std::string forty(40, 'n');
    Bytes p{5};
    p.insert(p.end(), forty.begin(), forty.end());
    dispatch(make_frame(46, p));
    EXPECT_EQ(std::string(name_get(5)), std::string(31, 'n'));
    EXPECT_FALSE(tracked_test(param_table().name_read, 5));
    EXPECT_EQ(rec().last_int, 5);
    EXPECT_TRUE(rec().calls.empty());  // slot 5 is an input: no bank refresh
    // Slot 40 does ask for a bank refresh, and it becomes the last slot reported. The bad slot 60
    // must leave that 40 in place.
    dispatch(make_frame(46, Bytes{40, 'B'}));
    EXPECT_EQ(rec().calls.size(), 1u);
    dispatch(make_frame(46, Bytes{60, 'Z'}));  // no such slot
    EXPECT_EQ(rec().last_int, 40);
}

// Replies for scenes 3 and 0 leave the call of scene 2 pending. The matching reply ends it, drops
// the queued writes and marks the parameters for reading, since the mixer now holds the values of
// another scene.
TEST_F(DispatchTest, SceneCallReplyMustMatchThePendingCall) {
    scene_call(2);
    dispatch(make_frame(1, Bytes{3}));
    EXPECT_EQ(scene_call_pending(), 2);
    EXPECT_FALSE(scene_call_succeeded());
    dispatch(make_frame(1, Bytes{0}));
    EXPECT_EQ(scene_call_pending(), 2);
    // Queued before the matching reply, so that the checks below can see it being dropped and
    // parameter 100 being read instead.
    param_write(100, 9);
    dispatch(make_frame(1, Bytes{2}));
    EXPECT_EQ(scene_call_pending(), 0);
    EXPECT_TRUE(scene_call_succeeded());
    EXPECT_NE(logged().find("call scene 2 success!\n"), std::string::npos);
    EXPECT_FALSE(tracked_test(param_table().write_set, 100));
    EXPECT_TRUE(tracked_test(param_table().read_set, 100));
    EXPECT_TRUE(tracked_test(param_table().read_set, 2));  // meter words too (no call pending now)
    EXPECT_EQ(param_table().read_set.pending, 1);
}

TEST_F(DispatchTest, SceneSaveReplyEndsTheSave) {
    scene_save(4);
    dispatch(make_frame(17, Bytes{9}));  // the number is not compared
    EXPECT_EQ(scene_save_pending(), 0);
    EXPECT_TRUE(scene_save_succeeded());
    EXPECT_NE(logged().find("save scene success!\n"), std::string::npos);
}

// The frame must go back byte for byte, besides being stored and passed to the page.
TEST_F(DispatchTest, RemoteValuesAreEchoedAndNotified) {
    page_exists();
    ui_hooks().param_changed = [](ParamId id, uint16_t v, int remote) {
        // Packs both arguments into one number: parameter 700 with remote = 1 gives 7001.
        rec().last_int = id * 10 + remote;
        rec().last_color = v;
    };
    Bytes f = make_frame(37, pair_bytes(700, 0x0ABC));
    dispatch(f);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0], f);
    EXPECT_EQ(param_get(700), 0x0ABC);
    EXPECT_EQ(rec().last_int, 7001);
    EXPECT_EQ(rec().last_color, 0x0ABC);
    EXPECT_EQ(link_state().online, 0);  // only type 6 keeps the link online
}

// Only code 0xE001 together with type 0x27 is accepted; a difference in either one locks the
// program out. A short reply decides nothing, even with a foreign code.
TEST_F(DispatchTest, IdentifyRepliesOfAnotherModelLockOut) {
    struct Case {
        uint16_t code;
        uint8_t type;
        bool full_length;
        bool locked;
    } cases[] = {
        {0xE001, 0x27, true, false},
        {0xE002, 0x27, true, true},
        {0xE001, 0x28, true, true},
        {0xE002, 0x27, false, false},  // shorter than 10 bytes: ignored
    };
    for (const Case& c : cases) {
        // Every case needs a fresh link, so the loop calls SetUp and TearDown itself, in addition
        // to the calls gtest makes. Both must therefore bear being run twice in a row.
        SetUp();
        link_hooks().lockout_show = [](const char* text) { rec().last_text = text; };
        // A non-zero address, so that the zero expected after a lockout is a real change.
        link_set_peer(0x0100007F);
        // The code is sent high byte first, so 0xE002 becomes 0xE0, 0x02. These four bytes make a
        // frame of 9 bytes; the fifth brings it to the 10 that are needed.
        Bytes p{0, static_cast<uint8_t>(c.code >> 8), static_cast<uint8_t>(c.code), c.type};
        if (c.full_length) p.push_back(0);
        dispatch(make_frame(0, p));
        EXPECT_EQ(run_settings().transport == TRANSPORT_LOCKED_OUT, c.locked) << std::hex << c.code;
        if (c.locked) {
            EXPECT_EQ(run_settings().heartbeat_enabled, 0);
            EXPECT_EQ(run_settings().disable_reconnect, 1);
            EXPECT_EQ(run_settings().disable_online_lock, 1);
            EXPECT_EQ(link_state().peer_addr, 0u);
            EXPECT_EQ(rec().last_text.rfind("Your device is experiencing connection issues.", 0), 0u);
            // Nothing is sent any more.
            sent().clear();
            request_identify();
            EXPECT_EQ(sent().size(), 1u);  // handed to link_send, which drops it for kind 5
        }
        TearDown();
    }
}

TEST_F(DispatchTest, NameWriteAcknowledgements) {
    scene_name_set(3, "Intro");
    name_set(7, "Vox");
    // Neither 0 nor 33 names a valid scene, so no entry may be cleared by them. Scene 3 then
    // clears entry 2, counted from 0.
    dispatch(make_frame(16, Bytes{0}));
    dispatch(make_frame(16, Bytes{33}));
    EXPECT_TRUE(tracked_test(param_table().scene_name_write, 2));
    dispatch(make_frame(16, Bytes{3}));
    EXPECT_FALSE(tracked_test(param_table().scene_name_write, 2));
    // The same for names, whose slots count from 0: 64 is out of range and 7 clears entry 7.
    dispatch(make_frame(47, Bytes{64}));
    EXPECT_TRUE(tracked_test(param_table().name_write, 7));
    dispatch(make_frame(47, Bytes{7}));
    EXPECT_FALSE(tracked_test(param_table().name_write, 7));
}

// A name changed here while the start-up read of the names is under way:
// the mixer's answer to the earlier read must not undo the change (nor send
// the old name back); once the change is acknowledged, answers count again.
TEST_F(DispatchTest, NameChangedHereOutlivesAnOlderAnswer) {
    // The reads are requested before the changes, so each name has a read and a write pending at
    // the same time.
    request_names();
    request_scene_names();
    name_set(7, "Vox");
    scene_name_set(3, "Intro");
    dispatch(make_frame(46, Bytes{7, 'O', 'l', 'd'}));
    dispatch(make_frame(4, Bytes{3, 'S', 'c', 'e', 'n', 'e', '3'}));
    EXPECT_STREQ(name_get(7), "Vox");
    EXPECT_STREQ(scene_name_get(3), "Intro");
    EXPECT_FALSE(tracked_test(param_table().name_read, 7));  // the read is answered
    EXPECT_TRUE(tracked_test(param_table().name_write, 7));  // the change still goes out
    EXPECT_TRUE(tracked_test(param_table().scene_name_write, 2));
    // These acknowledgements end the pending writes. From here on nothing protects the local
    // names, and the next answers replace them.
    dispatch(make_frame(47, Bytes{7}));
    dispatch(make_frame(16, Bytes{3}));
    dispatch(make_frame(46, Bytes{7, 'K', 'e', 'y', 's'}));  // renamed on the mixer since
    dispatch(make_frame(4, Bytes{3, 'E', 'n', 'd'}));
    EXPECT_STREQ(name_get(7), "Keys");
    EXPECT_STREQ(scene_name_get(3), "End");
}

// The first byte is the number of names the mixer claims, but the terminators decide: a claim of 5
// with two complete names gives 2, and an unfinished "BC" at the end is not counted.
TEST_F(DispatchTest, SsidListCountsOnlyTerminatedNames) {
    link_hooks().network_on_ssid_list = [](const char* names, int count) {
        rec().last_int = count;
        rec().last_text = names;
    };
    struct Case {
        Bytes payload;
        int count;
    } cases[] = {
        {{2, 'A', 0, 'B', 'C', 0}, 2},
        {{5, 'A', 0, 'B', 'C', 0}, 2},
        {{2, 'A', 0, 'B', 'C'}, 1},
        {{0}, 0},
    };
    for (const Case& c : cases) {
        dispatch(make_frame(56, c.payload));
        EXPECT_EQ(rec().last_int, c.count);
    }
}

TEST_F(DispatchTest, TextAnswersGoToTheirHandlers) {
    link_hooks().set_firmware_label = [](const char* t) { rec().last_text = t; };
    link_hooks().toast_show = [](const char* t, uint16_t color, uint32_t, bool, int) {
        rec().calls.push_back(t);
        rec().last_color = color;
    };
    // The answer is text with one KEY=value per line; only the value of FW_VER reaches the label.
    dispatch(make_frame(57, text_bytes("FW_VER=1.2.7\nFW_BUILD=x\n")));
    EXPECT_EQ(rec().last_text, "1.2.7");
    dispatch(make_frame(58, text_bytes("CMD=CHGPWD\nRESULT=OK\n")));
    ASSERT_EQ(rec().calls.size(), 1u);
    EXPECT_EQ(rec().calls[0], "CHANGE PASSWORD SUCCESS!");
    EXPECT_EQ(rec().last_color, 0x07E0);
}

TEST_F(DispatchTest, SpectrumStaysWithinItsBands) {
    uint8_t* bands = param_table().spectrum;
    // The payload is the first band, the count and then the levels. Five levels from band 29 on
    // would run past the end: 11 and 12 land in bands 29 and 30, and band 0 shows that the rest
    // does not wrap round.
    dispatch(make_frame(70, Bytes{29, 5, 11, 12, 13, 14, 15}));
    EXPECT_EQ(bands[29], 11);
    EXPECT_EQ(bands[30], 12);
    EXPECT_EQ(bands[0], 0);
    // 31 levels are announced but only two follow, so bands 0 and 1 change and band 2 keeps its
    // zero.
    dispatch(make_frame(70, Bytes{0, 31, 1, 2}));  // count larger than the frame
    EXPECT_EQ(bands[0], 1);
    EXPECT_EQ(bands[1], 2);
    EXPECT_EQ(bands[2], 0);
}

// A reply counts only if it repeats both the scene and the first index of the request; otherwise
// data_read stays 0 and the caller goes on waiting.
TEST_F(DispatchTest, SceneDataNeedsTheRightSceneAndFirst) {
    scene_data_read(5, 120, 2);
    SceneTransfer& x = datacenter().transfer;
    dispatch(make_frame(90, Bytes{5, 2, 0, 121, 0, 1, 0, 2}));  // other first
    EXPECT_EQ(x.data_read, 0);
    dispatch(make_frame(90, Bytes{6, 2, 0, 120, 0, 1, 0, 2}));  // other scene
    EXPECT_EQ(x.data_read, 0);
    // Scene, count, then the first index and the words, high byte first: 0, 120 is index 120, and
    // 0x12, 0x34 is stored as 0x1234.
    dispatch(make_frame(90, Bytes{5, 2, 0, 120, 0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(x.data_read, 1);
    EXPECT_EQ(datacenter().scene.data[120], 0x1234);
    EXPECT_EQ(datacenter().scene.data[121], 0x5678);
}

// Each transfer step has its own flag, set only by a reply that names what was asked for: scene
// and first index for data, the scene alone for storing and titles, scene and slot for names. In
// most steps a wrong reply comes first, to show that the flag stays 0.
TEST_F(DispatchTest, SceneTransferAcknowledgements) {
    SceneTransfer& x = datacenter().transfer;
    scene_data_write(2, 60, 1);
    dispatch(make_frame(91, Bytes{2, 1, 0, 61}));
    EXPECT_EQ(x.data_written, 0);
    dispatch(make_frame(91, Bytes{2, 1, 0, 60}));
    EXPECT_EQ(x.data_written, 1);
    scene_store(2);
    dispatch(make_frame(92, Bytes{3}));
    EXPECT_EQ(x.stored, 0);
    dispatch(make_frame(92, Bytes{2}));
    EXPECT_EQ(x.stored, 1);
    scene_slot_read(2, 7);
    dispatch(make_frame(93, Bytes{2, 8, 'x'}));
    EXPECT_EQ(x.slot_read, 0);
    // The name comes without a terminator; the stored copy must have one, since it is compared as
    // a C string.
    dispatch(make_frame(93, Bytes{2, 7, 'G', 't', 'r'}));
    EXPECT_EQ(x.slot_read, 1);
    EXPECT_STREQ(datacenter().scene.names[7], "Gtr");
    scene_slot_write(2, 9);
    dispatch(make_frame(94, Bytes{2, 9}));
    EXPECT_EQ(x.slot_written, 1);
    scene_title_read(2);
    dispatch(make_frame(106, Bytes{2, 'S', 'h', 'o', 'w'}));
    EXPECT_EQ(x.title_read, 1);
    EXPECT_STREQ(datacenter().scene.scene_name, "Show");
    scene_title_write(2);
    dispatch(make_frame(107, Bytes{1}));
    EXPECT_EQ(x.title_written, 0);
    dispatch(make_frame(107, Bytes{2}));
    EXPECT_EQ(x.title_written, 1);
}

// One frame carries several pairs of control and value. Control 1 is a key with its number as the
// value, 2 to 52 are faders 0 to 50, and 53 to 103 are encoders 0 to 50. The pairs at the edges of
// each range check the subtraction, and 104 lies beyond the last.
TEST_F(DispatchTest, PanelEventsAreEchoedAndRouted) {
    link_hooks().panel_key_event = [](uint16_t k) { note("key" + std::to_string(k)); };
    link_hooks().panel_fader_event = [](int f, uint16_t v) {
        note("fader" + std::to_string(f) + "=" + std::to_string(v));
    };
    link_hooks().panel_encoder_event = [](int e, uint16_t v) {
        note("enc" + std::to_string(e) + "=" + std::to_string(v));
    };
    Bytes p;
    for (auto [c, v] : {std::pair<int, int>{1, 67}, {2, 100}, {52, 5}, {53, 1}, {103, 2}, {104, 9}}) {
        Bytes q = pair_bytes(static_cast<uint16_t>(c), static_cast<uint16_t>(v));
        p.insert(p.end(), q.begin(), q.end());
    }
    Bytes f = make_frame(96, p);
    // The whole frame is echoed once, not once per pair, and it still holds the pair for 104 that
    // no hook receives.
    dispatch(f);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0], f);
    EXPECT_EQ(rec().calls,
              (std::vector<std::string>{"key67", "fader0=100", "fader50=5", "enc0=1", "enc50=2"}));
}

// These hooks get the complete frame, not just its payload: byte 2 is the type, and the length
// includes five bytes around the payload, so 4 payload bytes give 9 and 3 give 8.
TEST_F(DispatchTest, PanelAckAndMediaStatusGoToTheirHooks) {
    link_hooks().panel_ack = [](const uint8_t* f, int n) { note("ack" + std::to_string(f[2]) + ":" + std::to_string(n)); };
    link_hooks().media_status = [](const uint8_t* f, int n) { note("media" + std::to_string(f[2]) + ":" + std::to_string(n)); };
    dispatch(make_frame(99, pair_bytes(104, 1)));
    dispatch(make_frame(113, Bytes{1, 2, 3}));
    EXPECT_EQ(rec().calls, (std::vector<std::string>{"ack99:9", "media113:8"}));
}

// The payload is a well-formed pair for parameter 10, so a type handled by mistake would change
// the table or send an answer.
TEST_F(DispatchTest, UnknownTypesAreIgnored) {
    uint16_t before = param_get(10);
    dispatch(make_frame(200, pair_bytes(10, 1)));
    dispatch(make_frame(5, pair_bytes(10, 1)));
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(param_get(10), before);
}

// The lock screen follows changes between zero and non-zero in parameter 5092, whichever message
// type brings them. Going from 1 to 2 is no such change. Unlocking closes the screen first and
// then refreshes the LEDs and the faders.
TEST_F(DispatchTest, LockWatcherOpensAndClosesTheLockScreen) {
    page_exists();
    link_hooks().open_lock_screen = [](bool forced, bool lock) {
        note(std::string("open") + (forced ? "F" : "f") + (lock ? "L" : "l"));
    };
    link_hooks().close_lock_screen = [] { note("close"); };
    link_hooks().led_refresh_all = [] { note("leds"); };
    link_hooks().panel_faders_send = [] { note("faders"); };
    dispatch(make_frame(6, pair_bytes(5092, 1)));
    dispatch(make_frame(37, pair_bytes(5092, 2)));  // still locked: no second open
    dispatch(make_frame(6, pair_bytes(5092, 0)));
    EXPECT_EQ(rec().calls, (std::vector<std::string>{"openfl", "close", "leds", "faders"}));
}

// The end of reading is announced only if read_finished is set when the pending flag falls. The
// first round lacks it and stays silent; the arrival of parameter 5741 sets it for the second.
TEST_F(DispatchTest, ReadFinishedIsAnnouncedOnceWhenReadsEnd) {
    page_exists();
    link_hooks().led_refresh_all = [] { note("leds"); };
    ParamTable& t = param_table();
    // The flag is raised by hand with no parameter requested, so the next step finds nothing left
    // to read.
    t.read_set.pending = 1;
    datacenter_step();  // pump finds the set empty
    EXPECT_EQ(t.read_set.pending, 0);
    EXPECT_TRUE(sent_of(57).empty());  // read-finished not set: nothing announced
    dispatch(make_frame(6, pair_bytes(5741, 0)));
    EXPECT_EQ(t.read_finished, 1);
    t.read_set.pending = 1;
    datacenter_step();
    // The extra step would repeat the announcement if it were not tied to the moment the flag
    // falls; two queries and one LED refresh show that it happened once.
    datacenter_step();
    EXPECT_NE(logged().find("read finished!\n"), std::string::npos);
    auto q = sent_of(57);
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(payload_text(q[0]), "DEVNAME=");
    EXPECT_EQ(payload_text(q[1]), "CMD=SCENEKEYLOCK\nSCENEKEYLOCK=\n");
    EXPECT_EQ(t.name_read.pending, 1);
    EXPECT_EQ(rec().calls, std::vector<std::string>{"leds"});
}

// The hook needs the write set to go from pending to empty. Sending alone is not enough; the
// acknowledgement empties the set, one pass notices that, and the pass after it reports the
// change.
TEST_F(DispatchTest, WritesDoneClearTheChannelCopyBusyFlag) {
    link_hooks().channel_copy_busy_clear = [] { note("copy-done"); };
    param_write(300, 1);
    pass();  // sent once, still pending
    EXPECT_TRUE(rec().calls.empty());
    dispatch(make_frame(3, pair_bytes(300, 1)));
    pass();  // pump finds the set empty
    pass();  // falling edge seen
    EXPECT_EQ(rec().calls, std::vector<std::string>{"copy-done"});
}

}  // namespace
