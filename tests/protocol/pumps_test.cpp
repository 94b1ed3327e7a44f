// Pumps: ageing, batching, scene call and save retries, one-shot requests.
#include "link_fixture.h"
#include "protocol/pumps.h"
#include "protocol/systext.h"

namespace {

using PumpTest = LinkTest;

// Reads the i-th id of a read request, whose payload is bare 2-byte ids from byte 3 on; id 59 lies
// in bytes 121 and 122. There is no range check, and in a frame of pairs the steps would be wrong.
uint16_t id_at(const Bytes& f, int i) { return static_cast<uint16_t>((f[3 + 2 * i] << 8) | f[4 + 2 * i]); }

TEST_F(PumpTest, RetryByteAgeing) {
    // The low three bits count down the waiting passes and bits 3 to 5 hold the tries left. 0x20
    // is 4 tries with no wait, so it is due and becomes 0x1D: 3 tries and a wait of 5. The last
    // try leaves both at 0 and reports exhaustion.
    struct Case {
        RetryByte before;
        bool due;
        RetryByte after;
        bool exhausted;
    } cases[] = {
        {0x20, true, 0x1D, false},   // 4 tries, due: 3 tries, countdown 5
        {0x1D, false, 0x1C, false},  // waiting
        {0x08, true, 0x00, true},    // last try
        {0xC8, true, 0xC0, true},    // bits 6-7 kept
        {0xE3, false, 0xE2, false},
    };
    for (const Case& c : cases) {
        RetryByte b = c.before;
        bool ex = false;
        EXPECT_EQ(retry_age(b, &ex), c.due) << int(c.before);
        EXPECT_EQ(b, c.after) << int(c.before);
        EXPECT_EQ(ex, c.exhausted) << int(c.before);
    }
}

TEST_F(PumpTest, UnansweredWriteIsSentFourTimesSixPassesApart) {
    param_write(100, 5);
    std::vector<int> passes;
    for (int i = 0; i < 40; ++i) {
        // Remembering the count before the pass lets the loop tie each new frame to the pass that
        // sent it.
        size_t before = sent().size();
        pass();
        for (size_t k = before; k < sent().size(); ++k) {
            if (sent()[k][2] == 3) {
                EXPECT_EQ(sent()[k], make_frame(3, pair_bytes(100, 5)));
                passes.push_back(i);
            }
        }
    }
    // Sending sets the countdown to 5. Passes 1 to 5 bring it to 0 and pass 6 finds it due again,
    // which gives 0, 6, 12 and 18 for the four tries.
    EXPECT_EQ(passes, (std::vector<int>{0, 6, 12, 18}));
    EXPECT_FALSE(tracked_test(param_table().write_set, 100));
    EXPECT_EQ(param_table().write_set.pending, 0);
    EXPECT_EQ(param_get(100), 5);  // the mirror keeps the local value
}

TEST_F(PumpTest, NewWritesGoOutInTheStepTheyAreMadeWhateverIsInFlight) {
    // An empty pass first, so that the steps that follow fall between two scheduled pump passes.
    pass();
    clock_advance_ms(1);  // 19 ms before the next pump pass
    param_write(100, 5);
    datacenter_step();
    ASSERT_EQ(sent_of(3).size(), 1u);
    // A second write while the first is in flight does not wait for the pass.
    clock_advance_ms(1);
    param_write(101, 6);
    datacenter_step();
    ASSERT_EQ(sent_of(3).size(), 2u);
    // The second frame holds 101 alone: a fresh write does not drag along the one still waiting
    // for its answer.
    EXPECT_EQ(sent_of(3)[1], make_frame(3, pair_bytes(101, 6)));
    // A newer value of a parameter in flight goes out at once too.
    clock_advance_ms(1);
    // Parameter 100 still waits for an answer to the value 5. The new value must not wait for that
    // countdown.
    param_write(100, 9);
    datacenter_step();
    ASSERT_EQ(sent_of(3).size(), 3u);
    EXPECT_EQ(sent_of(3)[2], make_frame(3, pair_bytes(100, 9)));
    // Values written twice between steps go out once, the newer one.
    clock_advance_ms(1);
    param_write(102, 1);
    param_write(102, 2);
    datacenter_step();
    ASSERT_EQ(sent_of(3).size(), 4u);
    EXPECT_EQ(sent_of(3)[3], make_frame(3, pair_bytes(102, 2)));
}

TEST_F(PumpTest, ManyNewWritesGoOutAFewFramesPerStep) {
    pass();
    clock_advance_ms(1);
    // Five full batches are queued at once, more than one step may send.
    for (int id = 1000; id < 1000 + 5 * PUMP_BATCH; ++id) param_write(static_cast<ParamId>(id), 7);
    datacenter_step();
    EXPECT_EQ(sent_of(3).size(), size_t(PUMP_FRESH_FRAMES));
    clock_advance_ms(1);
    datacenter_step();
    // The second step adds exactly one frame, so the batches held back follow without waiting for
    // the next 20 ms pass.
    EXPECT_EQ(sent_of(3).size(), size_t(PUMP_FRESH_FRAMES + 1));
    for (const Bytes& f : sent_of(3)) EXPECT_EQ(f.size(), 5u + PUMP_BATCH * 4);
}

TEST_F(PumpTest, AcknowledgedWriteIsNotSentAgain) {
    param_write(100, 5);
    pass();
    // The acknowledgement is a frame of the same type with the same pair. Twenty more passes reach
    // well beyond the sixth, where a resend would be due.
    dispatch(make_frame(3, pair_bytes(100, 5)));
    for (int i = 0; i < 20; ++i) pass();
    EXPECT_EQ(sent_of(3).size(), 1u);
}

TEST_F(PumpTest, WritesAreBatchedSixtyPairsPerFrame) {
    for (int id = 1000; id < 1100; ++id) param_write(static_cast<ParamId>(id), 7);
    pass();
    Bytes first = sent_of(3).at(0);
    // Cuts off the 3 bytes in front and the 2 check bytes, so the payload just sent goes back as
    // the answer and releases those sixty writes.
    dispatch(make_frame(3, Bytes(first.begin() + 3, first.end() - 2)));  // the mixer's ack
    pass();
    auto w = sent_of(3);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].size(), 5u + 60 * 4);
    EXPECT_EQ(w[1].size(), 5u + 40 * 4);
}

TEST_F(PumpTest, ResendsWaitForTheTwentyMsPass) {
    param_write(100, 5);
    datacenter_step();  // first step: last pump tick 0, so the pumps run
    ASSERT_EQ(sent_of(3).size(), 1u);
    // Unanswered: the resend comes on the pass schedule, not with every step
    // (steps run whenever a frame arrives or another value is written).
    for (int i = 0; i < 5 * 20; ++i) {
        // The steps come every millisecond, but 100 ms contain five passes only, one short of the
        // resend. The 40 ms after that take in the sixth pass at 120 ms and stay far from the next
        // one at 240 ms.
        clock_advance_ms(1);
        datacenter_step();
    }
    EXPECT_EQ(sent_of(3).size(), 1u);
    for (int i = 0; i < 40; ++i) {
        clock_advance_ms(1);
        datacenter_step();
    }
    EXPECT_EQ(sent_of(3).size(), 2u);
}

TEST_F(PumpTest, SeventyReadsGoAsSixtyThenTen) {
    // The range includes both ends, which makes 70 parameters.
    param_request_range(1000, 1069);
    datacenter_step();
    Bytes answer;
    for (int id = 1000; id < 1060; ++id) {
        Bytes q = pair_bytes(static_cast<uint16_t>(id), 0);
        answer.insert(answer.end(), q.begin(), q.end());
    }
    // Answers the first sixty ids with pairs. That clears their marks and leaves room for the
    // remaining ten in the next step.
    dispatch(make_frame(6, answer));
    datacenter_step();
    auto r = sent_of(6);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].size(), 5u + 60 * 2);
    EXPECT_EQ(id_at(r[0], 0), 1000);
    EXPECT_EQ(id_at(r[0], 59), 1059);
    EXPECT_EQ(r[1].size(), 5u + 10 * 2);
    EXPECT_EQ(id_at(r[1], 0), 1060);
}

TEST_F(PumpTest, LockStateIsRequestedFirst) {
    // Marked before 5092 and with the lower id, so neither order explains why the lock state comes
    // first in the frame.
    param_request(10);
    param_request(5092);
    datacenter_step();
    auto r = sent_of(6);
    ASSERT_EQ(r.size(), 1u);
    ASSERT_EQ(r[0].size(), 5u + 2 * 2);
    EXPECT_EQ(id_at(r[0], 0), 5092);
    EXPECT_EQ(id_at(r[0], 1), 10);
}

TEST_F(PumpTest, ReadPendingClearsAfterTheLastTry) {
    param_request(10);
    int steps = 0;
    // The clock stands still here; pending reads are pumped with each step all the same. The bound
    // of 100 steps stops a mark that would not clear.
    while (param_table().read_set.pending && steps < 100) {
        datacenter_step();
        ++steps;
    }
    EXPECT_EQ(sent_of(6).size(), 4u);
    EXPECT_EQ(param_table().read_set.pending, 0);
}

TEST_F(PumpTest, FullReadTakesNinetySixRequestsWhenAnswered) {
    page_exists();
    request_all_params();
    size_t seen = 0;
    int steps = 0;
    while (param_table().read_set.pending && steps++ < 300) {
        datacenter_step();
        // seen runs on across the steps, so a request is answered once. Frames of other types are
        // passed over.
        for (; seen < sent().size(); ++seen) {
            const Bytes& f = sent()[seen];
            if (f[2] != 6) continue;
            Bytes pairs;
            // A request has 5 bytes of framing; the rest is ids of two bytes, which are sent back
            // as pairs with the value 1.
            for (size_t i = 0; i + 1 < f.size() - 5; i += 2) {
                Bytes q = pair_bytes(id_at(f, static_cast<int>(i / 2)), 1);
                pairs.insert(pairs.end(), q.begin(), q.end());
            }
            dispatch(make_frame(6, pairs));
        }
    }
    auto r = sent_of(6);
    // 95 full requests cover 5700 ids and 96 cover 5760 at most, so the count leaves no room for
    // part-filled requests along the way. The sum below confirms that no id was requested twice or
    // left out.
    EXPECT_EQ(r.size(), 96u);
    size_t ids = 0;
    for (const Bytes& f : r) ids += (f.size() - 5) / 2;
    EXPECT_EQ(ids, static_cast<size_t>(PARAM_COUNT));
    EXPECT_EQ(param_table().read_finished, 1);
}

TEST_F(PumpTest, UnansweredReadsBlockFurtherRequestsForSixPasses) {
    request_all_params();
    for (int i = 0; i < 6; ++i) datacenter_step();
    EXPECT_EQ(sent_of(6).size(), 1u);  // the first 60 are waiting and fill the pass limit
    // The first step set the countdown to 5, so steps two to six just count and the seventh sends
    // the same sixty again.
    datacenter_step();
    EXPECT_EQ(sent_of(6).size(), 2u);  // resent
}

// Lets one pair of tests run for scene call and scene save: how to start it, how to ask whether it
// is pending, and the frame type that serves as both request and reply.
struct SceneCase {
    const char* name;
    void (*start)(int);
    int (*pending)();
    uint8_t type;
};

class SceneRetryTest : public LinkTest, public ::testing::WithParamInterface<SceneCase> {};

TEST_P(SceneRetryTest, UnansweredRequestIsSentThreeTimesTwoSecondsApart) {
    const SceneCase& c = GetParam();
    c.start(2);
    std::vector<int> passes;
    // 400 passes are 8 s, long enough for a fourth request, which would fall on pass 303, to be
    // noticed.
    for (int i = 0; i < 400; ++i) {
        size_t before = sent().size();
        pass();
        for (size_t k = before; k < sent().size(); ++k) {
            if (sent()[k][2] == c.type) {
                EXPECT_EQ(sent()[k], make_frame(c.type, Bytes{2}));
                passes.push_back(i);
            }
        }
    }
    // Passes are 20 ms apart, so 101 of them are 2020 ms between two tries.
    EXPECT_EQ(passes, (std::vector<int>{0, 101, 202}));
    EXPECT_EQ(c.pending(), 0);
}

TEST_P(SceneRetryTest, ReplyEndsTheRetries) {
    const SceneCase& c = GetParam();
    c.start(2);
    pass();
    dispatch(make_frame(c.type, Bytes{2}));
    // Runs past passes 101 and 202, where an unanswered request would be repeated.
    for (int i = 0; i < 250; ++i) pass();
    EXPECT_EQ(sent_of(c.type).size(), 1u);
    EXPECT_EQ(c.pending(), 0);
}

INSTANTIATE_TEST_SUITE_P(CallAndSave, SceneRetryTest,
                         ::testing::Values(SceneCase{"call", scene_call, scene_call_pending, 1},
                                           SceneCase{"save", scene_save, scene_save_pending, 17}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PumpTest, NamePumpsSendOneFramePerPass) {
    request_names();
    pass();
    pass();
    auto r = sent_of(46);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0], make_frame(46, Bytes{0}));
    EXPECT_EQ(r[1], make_frame(46, Bytes{1}));
    name_set(3, "Vox");
    scene_name_set(2, "Intro");
    request_scene_names();
    // One pass serves the separate name queues side by side: a name write, a scene name write and
    // a scene name read leave together.
    pass();
    EXPECT_EQ(sent_of(47).back(), make_frame(47, Bytes{3, 'V', 'o', 'x'}));
    EXPECT_EQ(sent_of(16).back(), make_frame(16, Bytes{2, 'I', 'n', 't', 'r', 'o'}));
    EXPECT_EQ(sent_of(4).back(), make_frame(4, Bytes{1}));
}

TEST_F(PumpTest, NameReadPumpReachesTheSecondWord) {
    ParamTable& t = param_table();
    // Marks the index 59 alone, so the pump has to search past the empty marks of 0 to 58.
    tracked_mark(t.name_read, 59);
    pass();
    ASSERT_EQ(sent_of(46).size(), 1u);
    EXPECT_EQ(sent_of(46)[0], make_frame(46, Bytes{59}));
    // The reply names the same index, which clears the mark and, as it was the last one, the
    // pending flag after the next pass.
    dispatch(make_frame(46, Bytes{59, 'x'}));
    pass();
    EXPECT_EQ(t.name_read.pending, 0);
}

TEST_F(PumpTest, OneShotRequests) {
    // An empty expectation means that nothing may be sent: slot 59 is still valid, slot 60 is
    // refused.
    struct Case {
        void (*send)();
        Bytes expect;
    } cases[] = {
        {request_identify, Bytes{0x80, 0x04, 0x00, 0x00, 0x25, 0x68}},
        {request_spectrum, make_frame(70, Bytes{0x00, 0x1F})},
        {[] { send_direct_write(7, 0x1234); }, make_frame(3, pair_bytes(7, 0x1234))},
        {send_factory_reset, make_frame(3, pair_bytes(55, 0x5AA5))},
        {[] {
             // A configured code replaces the default one, which the case before has checked. The
             // setting stays in force for the later cases until it is reset after the loop.
             link_settings().factory_reset_code = 0x1111;
             send_factory_reset();
         },
         make_frame(3, pair_bytes(55, 0x1111))},
        {[] { scene_data_read(3, 0x0102, 60); }, make_frame(90, Bytes{3, 60, 1, 2})},
        {[] { scene_store(4); }, make_frame(92, Bytes{4})},
        {[] { scene_slot_read(4, 59); }, make_frame(93, Bytes{4, 59})},
        {[] { scene_slot_write(4, 60); }, Bytes{}},
        {[] { scene_title_read(5); }, make_frame(106, Bytes{5})},
    };
    for (const Case& c : cases) {
        sent().clear();
        c.send();
        if (c.expect.empty()) {
            EXPECT_TRUE(sent().empty());
        } else {
            ASSERT_EQ(sent().size(), 1u);
            EXPECT_EQ(sent()[0], c.expect);
        }
    }
    link_settings() = LinkSettings{};
    EXPECT_TRUE(param_table().write_set.pending == 0);  // direct writes are not tracked
}

TEST_F(PumpTest, SceneDataWriteCarriesTheBuffer) {
    SceneBuffer& b = datacenter().scene;
    b.data[5740] = 0x0102;
    b.data[5741] = 0x0304;
    scene_data_write(1, 5740, 3);
    ASSERT_EQ(sent().size(), 1u);
    // Scene 1, three values, first position 5740 (0x166C), then the values high byte first. The
    // third position, 5742, goes out as zero.
    EXPECT_EQ(sent()[0], make_frame(91, Bytes{1, 3, 0x16, 0x6C, 1, 2, 3, 4, 0, 0}));
    EXPECT_EQ(datacenter().transfer.written_first, 5740);
}

TEST_F(PumpTest, CommandsOver249BytesAreNotSent) {
    // Sits right on the limit: 250 characters return -1 and send nothing, 249 are accepted.
    EXPECT_EQ(send_command(std::string(250, 'A').c_str()), -1);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(send_command(std::string(249, 'A').c_str()), 0);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0][2], 58);
}

TEST_F(PumpTest, PrintWritesListsEveryPair) {
    run_settings().print_writes = 1;
    param_write(100, 0x10);
    param_write(101, 0x20);
    pass();
    // Both writes travel in one frame, so the heading appears once, with a line for each pair
    // giving the value in hex and decimal.
    EXPECT_EQ(logged(),
              "##\n  ID_UNDEF(100) --> hex: 0010    dec: 16\n  ID_UNDEF(101) --> hex: 0020    dec: 32\n");
}

}  // namespace
