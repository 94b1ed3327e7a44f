/*
 * Drives the remote hub the way phones do: a connection is opened, binds itself to an AUX mix with
 * that mix's PIN, sends JSON messages, and its queued answers are drained and searched. The tests
 * look at both ends of a message, the answer in the queue and the words in the parameter table,
 * since a refusal must leave the table as it was. Time is a plain number moved by hand, which
 * makes rate limits, PIN waits and meter periods exact. Draining empties the queue, so a test
 * drains first when it is about to count or look for new answers.
 */
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "remote/remote_msg.h"
#include "remote_fixture.h"

// A phone on AUX3 tries two foreign words, the neighbour mix's send and the channel's own fader,
// and then its own send. The last write shows that the phone was able to write at all, so the
// first two failed for their scope and not for a bad login.
TEST_F(RemoteTest, Aux3PhoneCannotWriteAux4OrAChannelFader) {
    const int id = bound(kAux3, kPin);
    auto msgs = out(id);
    ASSERT_TRUE(any_has(msgs, "\"t\":\"mix\",\"mix\":3")) << msgs.back();
    const uint16_t aux4 = param_get(in_send(4, kAux4));
    const uint16_t fader = param_get(param_id_of(BLOCK_INPUT, 4, PARAM_FADER));
    say(id, "{\"t\":\"set\",\"id\":" + std::to_string(in_send(4, kAux4)) + ",\"v\":1000}");
    say(id, "{\"t\":\"set\",\"id\":" + std::to_string(param_id_of(BLOCK_INPUT, 4, PARAM_FADER)) + ",\"v\":1000}");
    msgs = out(id);
    // One answer per refused set and nothing else; an accepted set is silent, as the empty queue
    // further down shows.
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_TRUE(any_has(msgs, "\"code\":\"scope\""));
    EXPECT_EQ(param_get(in_send(4, kAux4)), aux4);
    EXPECT_EQ(param_get(param_id_of(BLOCK_INPUT, 4, PARAM_FADER)), fader);
    // The write set marks what goes out to the mixer, so a refused value must leave no mark there
    // either, not just an unchanged word in the table.
    EXPECT_FALSE(tracked_test(param_table().write_set, in_send(4, kAux4)));
    ASSERT_GE(logs.size(), 2u);
    EXPECT_NE(logs.back().find("refused"), std::string::npos);

    say(id, "{\"t\":\"set\",\"id\":" + std::to_string(in_send(4, kAux3)) + ",\"v\":1000}");
    EXPECT_TRUE(out(id).empty());
    // The word can carry flag bits beside the level, so it is masked before the comparison with
    // the plain 1000.
    EXPECT_EQ(param_get(in_send(4, kAux3)) & LEVEL_MASK, 1000);
}

// Two gates stand before a write: a connection on no mix gets "auth", a locked hub gives "locked".
// The same set is sent three times and takes effect the third time, when both gates are open.
TEST_F(RemoteTest, NothingIsWrittenBeforeThePinOrWhileLocked) {
    const int id = hub->open("127.0.0.1", now);
    EXPECT_TRUE(any_has(out(id), "\"t\":\"mixes\""));
    const uint16_t before = param_get(in_send(4, kAux3));
    say(id, "{\"t\":\"set\",\"id\":" + std::to_string(in_send(4, kAux3)) + ",\"v\":1000}");
    EXPECT_TRUE(any_has(out(id), "\"code\":\"auth\""));
    EXPECT_EQ(param_get(in_send(4, kAux3)), before);

    say(id, std::string("{\"t\":\"auth\",\"mix\":3,\"pin\":\"") + kPin + "\"}");
    // Drained here so that the read-only notice looked for next comes from the lock and not from
    // the answer to the login.
    out(id);
    hub->set_locked(true);
    EXPECT_TRUE(any_has(out(id), "\"ro\":true"));
    say(id, "{\"t\":\"set\",\"id\":" + std::to_string(in_send(4, kAux3)) + ",\"v\":1000}");
    EXPECT_TRUE(any_has(out(id), "\"code\":\"locked\""));
    EXPECT_EQ(param_get(in_send(4, kAux3)), before);
    // Unlocking is enough: the connection kept its mix through the lock and needs no second PIN.
    hub->set_locked(false);
    say(id, "{\"t\":\"set\",\"id\":" + std::to_string(in_send(4, kAux3)) + ",\"v\":1000}");
    EXPECT_EQ(param_get(in_send(4, kAux3)) & LEVEL_MASK, 1000);
}

// The PIN is the one other tests bind to AUX4 with, so the refusal comes from the allowed flag
// alone. The connection stays on no mix, which is why its set then gets "auth" and not "scope".
TEST_F(RemoteTest, MixNotAllowedIsRefusedWhateverThePin) {
    settings.mix[kAux4].allowed = false;
    const int id = bound(kAux4, "4444");
    EXPECT_TRUE(any_has(out(id), "\"code\":\"mix\""));
    say(id, "{\"t\":\"set\",\"id\":" + std::to_string(in_send(4, kAux4)) + ",\"v\":5}");
    EXPECT_TRUE(any_has(out(id), "\"code\":\"auth\""));
}

TEST_F(RemoteTest, WrongPinsSlowDownTheirAddressNotTheMixAndThePinIsNeverEchoedOrLogged) {
    const int a = hub->open("127.0.0.2", now);
    for (int i = 0; i < REMOTE_FREE_TRIES; ++i) {
        say(a, "{\"t\":\"auth\",\"mix\":3,\"pin\":\"0000\"}");
        EXPECT_TRUE(any_has(out(a), "\"code\":\"pin\""));
    }
    // Even the right PIN waits now: no answer tells whether it was right.
    say(a, std::string("{\"t\":\"auth\",\"mix\":3,\"pin\":\"") + kPin + "\"}");
    EXPECT_TRUE(any_has(out(a), "\"code\":\"wait\""));
    // The wait is looked up by address and mix together, which lets the steps below find one
    // address waiting on AUX3 while it still logs in to AUX4.
    EXPECT_GT(hub->pin_wait("127.0.0.2", kAux3, now), 0u);
    // The right PIN sent during the wait adds no line here, so the count stays at the number of
    // wrong tries.
    EXPECT_EQ(logs.size(), size_t(REMOTE_FREE_TRIES));  // each wrong PIN is logged
    EXPECT_NE(logs.back().find("wrong PIN for AUX3"), std::string::npos) << logs.back();

    // A musician on another address is not held up by it.
    const int b = hub->open("127.0.0.3", now);
    out(b);
    say(b, std::string("{\"t\":\"auth\",\"mix\":3,\"pin\":\"") + kPin + "\"}");
    EXPECT_TRUE(any_has(out(b), "\"t\":\"mix\",\"mix\":3"));

    // The same address on another mix: free tries of its own, then its
    // address as a whole waits.
    const int c = hub->open("127.0.0.2", now);
    out(c);
    say(c, "{\"t\":\"auth\",\"mix\":4,\"pin\":\"4444\"}");
    EXPECT_TRUE(any_has(out(c), "\"t\":\"mix\",\"mix\":4"));
    const int d = hub->open("127.0.0.2", now);
    out(d);
    for (int i = 0; i < REMOTE_FREE_TRIES; ++i) say(d, "{\"t\":\"auth\",\"mix\":4,\"pin\":\"0000\"}");
    out(d);
    EXPECT_GT(hub->pin_wait("127.0.0.2", kAux4, now), 0u);
    EXPECT_GT(hub->pin_wait("127.0.0.2", kAux3, now), 0u);  // still, for AUX3

    // The longest wait there can be has passed, so the PIN is checked again whatever the count of
    // wrong tries had reached.
    now += REMOTE_WAIT_MAX_MS;
    say(a, std::string("{\"t\":\"auth\",\"mix\":3,\"pin\":\"") + kPin + "\"}");
    EXPECT_TRUE(any_has(out(a), "\"t\":\"mix\",\"mix\":3"));
    EXPECT_EQ(hub->pin_wait("127.0.0.2", kAux3, now), 0u);

    for (const auto& m : seen) EXPECT_EQ(m.find(kPin), std::string::npos) << m;
    for (const auto& l : logs) {
        EXPECT_EQ(l.find(kPin), std::string::npos) << l;
        EXPECT_EQ(l.find("0000"), std::string::npos) << l;
    }
}

// One wrong PIN a minute from one address never locks out anyone, itself
// included: wrong tries are forgotten with time.
TEST_F(RemoteTest, OccasionalWrongPinsAreForgottenAndNeverLockTheMix) {
    // If wrong tries simply added up over the 30 rounds, this address would get "wait" instead of
    // "pin" once its free tries were spent.
    const int pest = hub->open("127.0.0.66", now);
    for (int minute = 0; minute < 30; ++minute) {
        say(pest, "{\"t\":\"auth\",\"mix\":3,\"pin\":\"0000\"}");
        EXPECT_TRUE(any_has(out(pest), "\"code\":\"pin\"")) << minute;
        const int musician = hub->open("127.0.0.7", now);
        out(musician);
        say(musician, std::string("{\"t\":\"auth\",\"mix\":3,\"pin\":\"") + kPin + "\"}");
        ASSERT_TRUE(any_has(out(musician), "\"t\":\"mix\",\"mix\":3")) << minute;
        // Closed in each round, or 30 open connections from one address would run into the hub's
        // connection limits.
        hub->close(musician);
        now += 61000;
    }
    EXPECT_EQ(hub->pin_wait("127.0.0.66", kAux3, now), 0u);
}

// Works on the backoff record directly, without a hub. The free tries cost nothing until the last
// of them fails; that one starts the first wait, and a further failure doubles it.
TEST_F(RemoteTest, WaitDoublesAfterEachFurtherWrongPin) {
    RemoteBackoff b;
    for (int i = 0; i < REMOTE_FREE_TRIES; ++i) {
        EXPECT_EQ(remote_backoff_wait(b, now), 0u);
        remote_backoff_fail(&b, now);
    }
    EXPECT_EQ(remote_backoff_wait(b, now), REMOTE_WAIT_FIRST_MS);
    remote_backoff_fail(&b, now);
    EXPECT_EQ(remote_backoff_wait(b, now), 2 * REMOTE_WAIT_FIRST_MS);
    // The result is the time still left, not the length of the wait, so 500 ms later it is 500
    // less.
    EXPECT_EQ(remote_backoff_wait(b, now + 500), 2 * REMOTE_WAIT_FIRST_MS - 500);
    // Twenty more doublings would make 2^21 times the first wait; the result stops at the maximum
    // instead of growing or wrapping round.
    for (int i = 0; i < 20; ++i) remote_backoff_fail(&b, now);
    EXPECT_EQ(remote_backoff_wait(b, now), REMOTE_WAIT_MAX_MS);
}

// One row of the table below: the raw message and the error code it must be answered with. The
// text is turned into a string by its terminating zero, so a message with a zero inside cannot be
// a row and has a test of its own.
struct BadMsg {
    const char* text;
    const char* code;
};

// Joins the hub fixture with the table, so that each row runs as a separate test on a freshly set
// up hub.
class BadMsgTest : public RemoteTest, public ::testing::WithParamInterface<BadMsg> {};

TEST_P(BadMsgTest, RefusedWithAReasonAndNothingWritten) {
    const int id = bound(kAux3, kPin);
    out(id);
    // A copy of the whole table, not just of the id in the message, so that a write landing on a
    // wrong parameter is caught too.
    std::vector<uint16_t> before(param_table().values, param_table().values + PARAM_COUNT);
    const std::string t = GetParam().text;
    hub->receive(id, t.data(), t.size(), now);
    const auto msgs = out(id);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_NE(msgs[0].find(std::string("\"code\":\"") + GetParam().code + "\""), std::string::npos) << msgs[0];
    EXPECT_TRUE(std::equal(before.begin(), before.end(), param_table().values));
}

// The codes follow the order in which a message can fail. Text that is no JSON object gives
// "json", which covers the valid array as well, and an unknown or non-string t gives "type". A
// field that is absent or of the wrong kind gives "field", such as the id in quotes or the PIN as
// a number. A field of the right kind with an unusable value gives "range": 80.5 is not whole, and
// 1e999 is too large for a double.
INSTANTIATE_TEST_SUITE_P(
    Table, BadMsgTest,
    ::testing::Values(BadMsg{"not json", "json"}, BadMsg{"[1,2]", "json"}, BadMsg{"{\"t\":7}", "type"},
                      BadMsg{"{\"t\":\"format\"}", "type"}, BadMsg{"{\"t\":\"set\",\"id\":\"80\",\"v\":1}", "field"},
                      BadMsg{"{\"t\":\"set\",\"id\":80}", "field"},
                      BadMsg{"{\"t\":\"set\",\"id\":80.5,\"v\":1}", "range"},
                      BadMsg{"{\"t\":\"set\",\"id\":-1,\"v\":1}", "range"},
                      BadMsg{"{\"t\":\"set\",\"id\":5742,\"v\":1}", "range"},
                      BadMsg{"{\"t\":\"set\",\"id\":80,\"v\":16384}", "range"},
                      BadMsg{"{\"t\":\"set\",\"id\":80,\"v\":1e999}", "range"},
                      BadMsg{"{\"t\":\"auth\",\"mix\":15,\"pin\":\"1234\"}", "range"},
                      BadMsg{"{\"t\":\"auth\",\"mix\":3,\"pin\":\"12a4\"}", "range"},
                      BadMsg{"{\"t\":\"auth\",\"mix\":3,\"pin\":1234}", "field"},
                      BadMsg{"", "size"}));

TEST_F(RemoteTest, OversizedAndEmbeddedZeroMessagesAreRefused) {
    const int id = bound(kAux3, kPin);
    out(id);
    // The padding alone is as long as the limit, so the JSON around it takes the message over.
    std::string big = "{\"t\":\"ping\",\"pad\":\"" + std::string(REMOTE_MSG_MAX_BYTES, 'x') + "\"}";
    say(id, big);
    EXPECT_TRUE(any_has(out(id), "\"code\":\"size\""));
    // The length must be given, or the string would end at the first zero and be a valid ping. The
    // 25 bytes are 12 for the ping, the zero, 11 for the second object and the literal's own final
    // zero.
    const std::string zero("{\"t\":\"ping\"}\0{\"t\":\"set\"}", 25);
    say(id, zero);
    EXPECT_TRUE(any_has(out(id), "\"code\":\"json\""));
}

// The clock stands still during the flood, so the token bucket gets no refill and the number of
// sets that land is exact.
TEST_F(RemoteTest, FloodIsCutToTheBurstAnswersFewErrorsAndIsDropped) {
    const int id = bound(kAux3, kPin);
    out(id);
    const std::string set = "{\"t\":\"set\",\"id\":" + std::to_string(in_send(4, kAux3)) + ",\"v\":";
    int applied = 0;
    for (int i = 0; i < 1000 && !hub->wants_close(id); ++i) {
        say(id, set + std::to_string(i % 1000) + "}");
        // Neighbouring rounds send different values, so a refused set is not counted: if 58 was
        // the last to land, the table still reads 58 when 59 is expected.
        if ((param_get(in_send(4, kAux3)) & LEVEL_MASK) == uint16_t(i % 1000)) ++applied;
    }
    const RemoteLimits lim;
    EXPECT_EQ(applied, lim.burst - 1);  // the auth took one token
    EXPECT_TRUE(hub->wants_close(id));
    const auto msgs = out(id);
    // Up to 1000 messages came in; answering each refusal would let a flood produce just as much
    // output.
    EXPECT_LE(msgs.size(), 10u);

    // Another phone is not held up by it.
    const int other = bound(kAux4, "4444");
    out(other);
    say(other, "{\"t\":\"set\",\"id\":" + std::to_string(in_send(4, kAux4)) + ",\"v\":77}");
    EXPECT_EQ(param_get(in_send(4, kAux4)) & LEVEL_MASK, 77);
}

TEST_F(RemoteTest, SteadyRateWithinTheLimitIsNeverRefused) {
    const int id = bound(kAux3, kPin);
    out(id);
    const RemoteLimits lim;
    // Integer division rounds down, which alone could send slightly too fast: at 30 a second it
    // gives 33 ms where 33.3 are needed. One more millisecond keeps the pace under the limit.
    const uint32_t gap = 1000 / lim.rate_per_s + 1;
    // Three times the burst, so the test cannot pass on the initial fill of the bucket; it needs
    // the refill.
    for (int i = 0; i < 3 * lim.burst; ++i) {
        now += gap;
        say(id, "{\"t\":\"ping\"}");
        const auto msgs = out(id);
        ASSERT_EQ(msgs.size(), 1u);
        EXPECT_EQ(msgs[0], "{\"t\":\"pong\"}");
    }
    EXPECT_FALSE(hub->wants_close(id));
}

TEST_F(RemoteTest, ChangesAreCoalescedPerParameterAndEveryPhoneOnTheMixSeesThem) {
    const int a = bound(kAux3, kPin), b = bound(kAux3, kPin, "127.0.0.9"), c = bound(kAux4, "4444");
    // The first tick sends its opening messages, which are drained so that what follows holds
    // changes alone.
    hub->tick(now, true);
    out(a), out(b), out(c);
    // Three moves between two ticks: the phones see the last one only.
    for (uint16_t v : {100, 200, 300}) param_set(in_send(6, kAux3), v);
    const ParamId master = param_id_of(BLOCK_BUS, kAux3, PARAM_FADER);
    const uint16_t was = param_get(master);
    param_store(master, 1234);  // from the mixer, as the data center takes it in
    param_incoming_notify(master, 1234, was, 1);
    // Just 10 ms, well within the meter period, so no meter message joins the single one expected
    // below.
    now += 10;
    hub->tick(now, true);
    for (int id : {a, b}) {
        const auto msgs = out(id);
        ASSERT_EQ(msgs.size(), 1u);
        const std::string& m = msgs[0];
        EXPECT_EQ(m.rfind("{\"t\":\"v\"", 0), 0u) << m;
        // The comma closes the number; without it, id 80 would also match 801.
        const std::string key = "\"id\":" + std::to_string(in_send(6, kAux3)) + ",";
        // First and last match at the same place means the id occurs once. Both searches would
        // also agree on finding nothing, so the next check is needed to show that it is there.
        EXPECT_EQ(m.find(key), m.rfind(key)) << m;
        EXPECT_NE(m.find(key + "\"v\":300"), std::string::npos) << m;
        EXPECT_NE(m.find("\"v\":1234"), std::string::npos) << m;
    }
    EXPECT_TRUE(out(c).empty());  // nothing of AUX4 changed
    now += 10;
    // Nothing changed since the last tick, so a change already sent is not sent again.
    hub->tick(now, true);
    EXPECT_TRUE(out(a).empty());
}

TEST_F(RemoteTest, MetersOnlyWhileOnlineAndTheDropIsAnnounced) {
    const int id = bound(kAux3, kPin);
    hub->tick(now, true);
    auto msgs = out(id);
    EXPECT_TRUE(any_has(msgs, "\"t\":\"link\",\"online\":true"));
    EXPECT_TRUE(any_has(msgs, "\"t\":\"m\""));
    now += 50;
    hub->tick(now, true);
    EXPECT_FALSE(any_has(out(id), "\"t\":\"m\""));  // within the meter period
    now += 60;
    hub->tick(now, false);
    msgs = out(id);
    EXPECT_TRUE(any_has(msgs, "\"online\":false"));
    EXPECT_FALSE(any_has(msgs, "\"t\":\"m\""));
    // Still offline half a second later: the drop is told once, at the tick that sees it, and not
    // repeated.
    now += 500;
    hub->tick(now, false);
    EXPECT_TRUE(out(id).empty());
}

// AUX3 and AUX4 become one mix led by AUX3. At the next tick the phone on AUX3 gets its mix anew,
// while the one on AUX4 loses its mix, gets the list to choose from and must log in again before
// it can write.
TEST_F(RemoteTest, LinkingAnotherAuxReshapesOrReleasesTheMix) {
    const int a3 = bound(kAux3, kPin), a4 = bound(kAux4, "4444");
    hub->tick(now, true);
    out(a3), out(a4);
    set_link_bus(kAux3, true);
    hub->tick(now + 10, true);
    EXPECT_TRUE(any_has(out(a3), "\"t\":\"mix\",\"mix\":3"));  // now the pair
    const auto msgs = out(a4);
    EXPECT_TRUE(any_has(msgs, "\"code\":\"mix\""));
    EXPECT_TRUE(any_has(msgs, "\"t\":\"mixes\""));
    say(a4, "{\"t\":\"set\",\"id\":" + std::to_string(in_send(4, kAux4)) + ",\"v\":5}");
    EXPECT_TRUE(any_has(out(a4), "\"code\":\"auth\""));
}

TEST_F(RemoteTest, ConnectionLimitAndDropByTheEngineer) {
    const RemoteLimits lim;
    std::vector<int> ids;
    // A different address for each, so that the total limit is met and not the one per address.
    for (int i = 0; i < lim.max_clients; ++i) ids.push_back(hub->open("127.0.1." + std::to_string(i + 1), now));
    EXPECT_EQ(hub->open("127.0.0.1", now), -1);
    hub->drop(ids[3]);
    EXPECT_TRUE(hub->wants_close(ids[3]));
    EXPECT_EQ(hub->clients().size(), size_t(lim.max_clients - 1));
    // A drop just marks the connection: it leaves the client list at once and asks to be closed,
    // and close then ends it before a new phone comes in.
    hub->close(ids[3]);
    EXPECT_GE(hub->open("127.0.0.1", now), 0);
}

// Silent connections that never choose a mix cannot keep the phones out:
// each address has a few, and a connection on no mix that says nothing is
// closed after a few seconds.
TEST_F(RemoteTest, SilentConnectionsAreCappedPerAddressAndClosedWhenTheyChooseNoMix) {
    const RemoteLimits lim;
    std::vector<int> silent;
    for (int i = 0; i < 32; ++i) {
        const int id = hub->open("127.0.0.99", now);
        if (id >= 0) silent.push_back(id);
    }
    EXPECT_EQ(silent.size(), size_t(lim.max_per_address));
    const int musician = bound(kAux3, kPin, "127.0.0.5");
    EXPECT_TRUE(any_has(out(musician), "\"t\":\"mix\",\"mix\":3"));
    // A page on the list keeps its connection by its pings.
    const int choosing = hub->open("127.0.0.6", now);
    for (uint32_t t = 0; t < 3 * lim.unbound_ms; t += 1000) {
        now += 1000;
        // A ping at 0, 3000, 6000 ms and so on, so the silence between two of them has to stay
        // shorter than unbound_ms.
        if (t % 3000 == 0) say(choosing, "{\"t\":\"ping\"}");
        hub->tick(now, true);
    }
    for (int id : silent) EXPECT_TRUE(hub->wants_close(id)) << id;
    // This phone was silent all the while too; being on a mix is what exempts it.
    EXPECT_FALSE(hub->wants_close(musician));
    EXPECT_FALSE(hub->wants_close(choosing));
}

TEST_F(RemoteTest, PhoneThatDoesNotReadIsDroppedNotBuffered) {
    const int id = bound(kAux3, kPin);
    const RemoteLimits lim;
    // Each ping queues a pong and none is taken, so five more than the queue holds must overflow
    // it.
    for (size_t i = 0; i < lim.out_queue_max + 5; ++i) {
        now += 1000;  // the limiter is not what stops it
        say(id, "{\"t\":\"ping\"}");
    }
    EXPECT_TRUE(hub->wants_close(id));
    // The backlog is thrown away with the connection, so there is nothing left to send to it.
    EXPECT_TRUE(hub->take(id).empty());
}
