// A screen that never lies: lost writes are read back (and sent again when
// they never arrived), lost reads are asked again, unacknowledged writes are
// marked, and the undo history hears of other clients' changes.
#include "link_fixture.h"
#include "param/param_desc.h"
#include "param/undo.h"
#include "protocol/pumps.h"
#include "protocol/repair.h"

namespace {

struct PageLog {
    std::vector<std::pair<ParamId, uint16_t>> changed;
};
PageLog& page_log() {
    static PageLog l;
    return l;
}

class RepairTest : public LinkTest {
public:
    using LinkTest::dispatch;
    using LinkTest::pass;

protected:
    void SetUp() override {
        LinkTest::SetUp();
        page_log() = PageLog{};
        page_exists();
        ui_hooks().param_changed = [](ParamId id, uint16_t v, int) { page_log().changed.push_back({id, v}); };
        link_state().online = 1;
        link_state().prev_online = 1;
        datacenter_step();
    }
    // Pump passes until the write of id has run out of tries.
    void lose_write(ParamId id) {
        for (int i = 0; i < 40 && tracked_test(param_table().write_set, id); ++i) pass();
        ASSERT_FALSE(tracked_test(param_table().write_set, id));
        pass();
    }
    // Identifiers of the last type-6 request sent.
    std::vector<ParamId> last_read() {
        auto reads = sent_of(6);
        std::vector<ParamId> ids;
        if (reads.empty()) return ids;
        const Bytes& f = reads.back();
        for (size_t i = 3; i + 1 < f.size() - 2; i += 2) ids.push_back(static_cast<ParamId>((f[i] << 8) | f[i + 1]));
        return ids;
    }
    int writes_of(ParamId id, uint16_t v) {
        int n = 0;
        for (const Bytes& f : sent_of(3)) n += f == make_frame(3, pair_bytes(id, v));
        return n;
    }
    bool notified(ParamId id, uint16_t v) {
        for (auto& c : page_log().changed)
            if (c.first == id && c.second == v) return true;
        return false;
    }
};

TEST_F(RepairTest, WriteThatNeverArrivedIsSentAgainAfterTheReadBack) {
    const uint16_t base = param_get(100);
    param_write(100, 5);
    lose_write(100);
    EXPECT_EQ(writes_of(100, 5), 4);
    EXPECT_EQ(last_read(), std::vector<ParamId>{100});
    EXPECT_TRUE(param_unconfirmed(100));
    // The mixer still holds the value from before: the write never arrived.
    dispatch(make_frame(6, pair_bytes(100, base)));
    EXPECT_EQ(param_get(100), 5);
    pass();
    EXPECT_EQ(writes_of(100, 5), 5);
    dispatch(make_frame(3, pair_bytes(100, 5)));
    pass();
    EXPECT_FALSE(param_unconfirmed(100));
    EXPECT_TRUE(repair_settled());
    EXPECT_EQ(repair_stats().rewrites, 1u);
}

TEST_F(RepairTest, DragWhoseLastStepWasLostIsSentAgain) {
    // A drag: 5 goes out and lands (its acknowledgement no longer matches the
    // table, which already holds 6), then 6 is lost for good.
    param_write(100, 5);
    pass();
    param_write(100, 6);
    dispatch(make_frame(3, pair_bytes(100, 5)));
    lose_write(100);
    // The mixer holds our own older step: the newest one is sent again.
    dispatch(make_frame(6, pair_bytes(100, 5)));
    EXPECT_EQ(param_get(100), 6);
    pass();
    EXPECT_EQ(writes_of(100, 6), 5);
    dispatch(make_frame(3, pair_bytes(100, 6)));
    pass();
    EXPECT_FALSE(param_unconfirmed(100));
    EXPECT_EQ(repair_stats().rewrites, 1u);
    EXPECT_EQ(repair_stats().reverted, 0u);
}

TEST_F(RepairTest, ReadBackDecidesWhatTheScreenShows) {
    struct Case {
        const char* what;
        uint16_t mixer;
        uint16_t shown;
        uint32_t RepairStats::*counter;
    } cases[] = {
        {"acknowledgement lost, write landed", 5, 5, &RepairStats::late_acks},
        {"the mixer holds a third value", 77, 77, &RepairStats::reverted},
    };
    for (const Case& c : cases) {
        SetUp();
        param_write(200, 5);
        lose_write(200);
        page_log().changed.clear();
        dispatch(make_frame(6, pair_bytes(200, c.mixer)));
        pass();
        EXPECT_EQ(param_get(200), c.shown) << c.what;
        EXPECT_TRUE(notified(200, c.shown)) << c.what;
        EXPECT_FALSE(param_unconfirmed(200)) << c.what;
        EXPECT_EQ(writes_of(200, 5), 4) << c.what;  // nothing sent again
        EXPECT_EQ(repair_stats().*c.counter, 1u) << c.what;
        EXPECT_TRUE(repair_settled()) << c.what;
    }
}

TEST_F(RepairTest, AfterThreeRoundsTheMixersValueWins) {
    const uint16_t base = param_get(300);
    param_write(300, 9);
    for (int round = 0; round <= REPAIR_REWRITES; ++round) {
        lose_write(300);
        dispatch(make_frame(6, pair_bytes(300, base)));
        pass();
    }
    EXPECT_EQ(param_get(300), base);
    EXPECT_FALSE(param_unconfirmed(300));
    EXPECT_EQ(repair_stats().rewrites, uint32_t(REPAIR_REWRITES));
    EXPECT_EQ(repair_stats().reverted, 1u);
}

TEST_F(RepairTest, AfterAnOutageTheMixersStateIsNotOverwritten) {
    const uint16_t base = param_get(400);
    param_write(400, 3);
    link_state().online = 0;
    lose_write(400);
    link_state().online = 1;
    dispatch(make_frame(6, pair_bytes(400, base)));
    pass();
    EXPECT_EQ(param_get(400), base);  // compared, not trusted
    EXPECT_EQ(writes_of(400, 3), 4);
    EXPECT_TRUE(repair_settled());
}

TEST_F(RepairTest, UnacknowledgedWriteIsMarkedUntilAcknowledged) {
    const ParamId id = param_id_of(BLOCK_INPUT, 4, PARAM_FADER);
    param_write(id, 1100);
    pass();
    EXPECT_FALSE(param_unconfirmed(id));  // a normal round trip shows nothing
    page_log().changed.clear();
    for (int i = 0; i < (int)REPAIR_MARK_MS / 20 + 1; ++i) pass();
    EXPECT_TRUE(param_unconfirmed(id));
    EXPECT_TRUE(param_unconfirmed_strip(BLOCK_INPUT, 4));
    EXPECT_FALSE(param_unconfirmed_strip(BLOCK_INPUT, 5));
    EXPECT_TRUE(notified(id, 1100));  // the page redraws with the mark
    page_log().changed.clear();
    dispatch(make_frame(3, pair_bytes(id, 1100)));
    pass();
    EXPECT_FALSE(param_unconfirmed(id));
    EXPECT_FALSE(param_unconfirmed_strip(BLOCK_INPUT, 4));
    EXPECT_TRUE(notified(id, 1100));
}

TEST_F(RepairTest, ReplyToAnOlderReadDoesNotOverwriteANewerWrite) {
    param_request(500);
    pass();
    param_write(500, 42);
    page_log().changed.clear();
    dispatch(make_frame(6, pair_bytes(500, 7)));
    EXPECT_EQ(param_get(500), 42);
    ASSERT_FALSE(page_log().changed.empty());
    EXPECT_EQ(page_log().changed.back().second, 42);
    pass();
    EXPECT_EQ(sent_of(3).back(), make_frame(3, pair_bytes(500, 42)));
}

TEST_F(RepairTest, ReadThatRanOutOfTriesIsAskedAgainWhileOnline) {
    link_state().online = 0;
    param_request(600);
    for (int i = 0; i < 40; ++i) pass();
    ASSERT_FALSE(tracked_test(param_table().read_set, 600));
    EXPECT_EQ(repair_owed_count(), 1);
    EXPECT_EQ(sent_of(6).size(), 4u);  // nobody listens: not asked again
    link_state().online = 1;
    for (int i = 0; i < (int)REPAIR_PERIOD_MS / 20 + 1; ++i) pass();
    EXPECT_GE(sent_of(6).size(), 5u);
    EXPECT_EQ(last_read(), std::vector<ParamId>{600});
    dispatch(make_frame(6, pair_bytes(600, 1)));
    EXPECT_EQ(repair_owed_count(), 0);
}

TEST_F(RepairTest, OtherClientsChangesAreRespectedByUndo) {
    clock_advance_ms(1000);
    param_set(700, 11);
    clock_advance_ms(UNDO_MERGE_MS + 1);
    param_set(701, 12);
    clock_advance_ms(UNDO_MERGE_MS + 1);
    param_set(702, 13);
    dispatch(make_frame(3, pair_bytes(700, 11)));
    // Another client moves 702 (type 37); the mixer reports 701 changed
    // while nothing of ours was outstanding (type 6 after a reconnect).
    dispatch(make_frame(37, pair_bytes(702, 99)));
    dispatch(make_frame(3, pair_bytes(701, 12)));
    dispatch(make_frame(6, pair_bytes(701, 98)));
    EXPECT_EQ(undo_undo(), UNDO_SKIPPED);
    EXPECT_EQ(param_get(702), 99);
    EXPECT_EQ(undo_undo(), UNDO_SKIPPED);
    EXPECT_EQ(param_get(701), 98);
    EXPECT_EQ(undo_undo(), UNDO_DONE);
    EXPECT_EQ(param_get(700), param_default(700));
}

TEST_F(RepairTest, NameWriteThatRanOutOfTriesIsReadBack) {
    name_set(5, "Vox");
    for (int i = 0; i < 40 && tracked_test(param_table().name_write, 5); ++i) pass();
    pass();
    ASSERT_FALSE(sent_of(46).empty());
    EXPECT_EQ(sent_of(46).back(), make_frame(46, Bytes{5}));
    EXPECT_FALSE(repair_settled());
    Bytes reply{5};
    for (char c : std::string("CH6")) reply.push_back(static_cast<uint8_t>(c));
    dispatch(make_frame(46, reply));
    EXPECT_STREQ(name_get(5), "CH6");  // the mixer's name, not ours
    pass();
    EXPECT_TRUE(repair_settled());
    EXPECT_EQ(repair_stats().lost_names, 1u);
    // Our name was not someone else's work: undo still puts the old one back.
    EXPECT_EQ(undo_undo(), UNDO_DONE);
    EXPECT_STREQ(name_get(5), "");
}

TEST_F(RepairTest, NameChangedElsewhereIsNotUndone) {
    name_set(6, "Bass");
    pass();
    dispatch(make_frame(47, Bytes{6}));
    Bytes reply{6};
    for (char c : std::string("Bass DI")) reply.push_back(static_cast<uint8_t>(c));
    dispatch(make_frame(46, reply));
    EXPECT_EQ(undo_undo(), UNDO_SKIPPED);
    EXPECT_STREQ(name_get(6), "Bass DI");
}

TEST_F(RepairTest, SceneCallsAndResetsClearTheHistory) {
    struct Case {
        const char* what;
        void (*act)(RepairTest*);
    } cases[] = {
        {"scene call acknowledged",
         [](RepairTest* t) {
             scene_call(2);
             t->pass();
             t->dispatch(make_frame(1, Bytes{2}));
         }},
        {"another client called a scene", [](RepairTest* t) { t->dispatch(make_frame(37, pair_bytes(4927, 5))); }},
        {"factory reset", [](RepairTest*) { send_factory_reset(); }},
    };
    for (const Case& c : cases) {
        SetUp();
        param_set(800, 1);
        ASSERT_TRUE(undo_can_undo());
        c.act(this);
        EXPECT_FALSE(undo_can_undo()) << c.what;
    }
}

TEST_F(RepairTest, UnansweredSceneCallKeepsTheHistory) {
    param_set(800, 1);
    scene_call(2);
    for (int i = 0; i < 250; ++i) pass();
    EXPECT_EQ(scene_call_pending(), 0);
    EXPECT_TRUE(undo_can_undo());
}

}  // namespace

TEST_F(RepairTest, HeartbeatWordsOfASilentMixerAreLeftToTheHeartbeat) {
    // The mixer stops answering these words for 5 s while the link is up:
    // only the heartbeat asks for its words, about four reads a second each.
    // Requests of one identifier in the type-6 frames sent so far.
    auto reads_of = [this](ParamId id) {
        int n = 0;
        for (const Bytes& f : sent_of(6))
            for (size_t i = 3; i + 3 < f.size(); i += 2) n += ((f[i] << 8) | f[i + 1]) == id;
        return n;
    };
    const int pumps_per_tick = LINK_TIMER_PERIOD_MS / 20;
    for (int tick = 0; tick < 5; ++tick) {
        link_note_type6();  // its last answer is recent: the link stays up
        link_timer_tick();
        for (int i = 0; i < pumps_per_tick; ++i) pass();
    }
    for (ParamId id : {ParamId(1), ParamId(5080), ParamId(5085), ParamId(5093)}) {
        EXPECT_GT(reads_of(id), 0) << id;
        EXPECT_LE(reads_of(id), 5 * 4) << id;
    }
    EXPECT_LE(reads_of(5081), 5 * 4 * 2);  // the heartbeat asks it twice
    EXPECT_EQ(repair_stats().rerequests, 0u);
}

TEST_F(RepairTest, LostWriteOfAHeartbeatWordIsSettledByTheHeartbeat) {
    const uint16_t base = param_get(1);
    param_write(1, base ^ 1);
    lose_write(1);
    for (int i = 0; i < 40; ++i) pass();
    EXPECT_EQ(repair_stats().rerequests, 0u);
    // The heartbeat's reply finds the old value: the write is sent again.
    dispatch(make_frame(6, pair_bytes(1, base)));
    pass();
    EXPECT_EQ(writes_of(1, base ^ 1), 5);
    dispatch(make_frame(3, pair_bytes(1, base ^ 1)));
    pass();
    EXPECT_TRUE(repair_settled());
}
