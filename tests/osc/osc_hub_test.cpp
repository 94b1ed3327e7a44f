/*
 * Drives an OSC hub through encoded packets and checks both the parameter table and the packets it
 * queues in reply. A test sends from made-up peers, moves the clock by hand, calls tick() where
 * time or an outside change must be noticed, and then drains the queue with out(). Peers differ by
 * port or host, which is how the hub tells clients apart for subscriptions, rate limits and slots.
 * Since the queue is emptied by each out(), traffic from a setup step has to be discarded before
 * the step under test. The last test covers SLIP framing without a hub.
 */
#include <cstring>

#include "osc_fixture.h"

namespace {

OscMessage set_db(int ch, float db) {
    OscMessage m = osc_msg("/ch/" + std::to_string(ch) + "/fader/db");
    return osc_add_float(m, db);
}

}  // namespace

TEST_F(OscTest, QueryAnswersTheSenderInTheFormAskedAndAWriteIsNotEchoed) {
    const OscPeer a = peer(7001);
    send(a, set_db(5, -10.0f));
    EXPECT_NEAR(raw_to_display(15, param_get(fader_of(5))), -10.0, 0.05);
    EXPECT_TRUE(out().empty());  // no echo, no error

    // A message without arguments is a query, and the last part of the address picks the form: dB
    // as a float, the raw integer, or the normalised float when no form is named.
    send(a, osc_msg("/ch/5/fader/db"));
    send(a, osc_msg("/ch/5/fader/raw"));
    send(a, osc_msg("/ch/5/fader"));
    auto got = out();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].to.port, 7001);
    EXPECT_EQ(got[0].msg.path, "/ch/5/fader/db");
    ASSERT_EQ(got[0].msg.types(), "f");
    EXPECT_NEAR(got[0].msg.args[0].f, -10.0, 0.05);
    ASSERT_EQ(got[1].msg.types(), "i");
    EXPECT_EQ(got[1].msg.args[0].i, param_get(fader_of(5)));
    ASSERT_EQ(got[2].msg.types(), "f");
    EXPECT_NEAR(got[2].msg.args[0].f, osc_value(fader_of(5), OSC_FORM_NORM), 1e-6);
}

TEST_F(OscTest, BadInputGetsAnErrorAndWritesNothing) {
    const OscPeer a = peer(7001);
    const uint16_t before = param_get(fader_of(5));
    OscMessage typed = osc_msg("/ch/5/fader/db");
    osc_add_string(typed, "loud");
    OscMessage two = set_db(5, -3.0f);
    osc_add_float(two, 1.0f);
    OscMessage unknown = osc_msg("/ch/99/fader");
    osc_add_float(unknown, 0.5f);
    send(a, typed);
    send(a, two);
    send(a, unknown);
    send(a, set_db(5, 40.0f));
    send_raw(a, "garbage!");
    // The explicit length keeps the embedded zeros: 12 bytes of padded address plus 4 of type tag
    // make 16, and the float that ",f" announces is absent.
    send_raw(a, std::string("/ch/5/fader\0,f\0\0\0", 16));  // argument missing
    std::string bundle = osc_encode_bundle({set_db(5, -1.0f)}, 1);
    // The last 4 bytes are the float of the only message. The -1 dB write must not happen, since a
    // broken bundle is refused before anything in it runs.
    send_raw(a, bundle.substr(0, bundle.size() - 4));  // truncated bundle
    const auto got = out();
    ASSERT_EQ(got.size(), 7u);
    // Reasons in the order of sending: a string for a float, one argument too many, no such
    // channel, 40 dB out of range, then three packets that do not decode.
    const char* reasons[] = {"type", "type", "address", "range", "format", "format", "format"};
    for (size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(got[k].msg.path, "/error");
        ASSERT_EQ(got[k].msg.types(), "s");
        // rfind from position 0 is a prefix test, as the address may follow the reason.
        EXPECT_EQ(got[k].msg.args[0].s.rfind(reasons[k], 0), 0u) << got[k].msg.args[0].s;
    }
    EXPECT_EQ(param_get(fader_of(5)), before);
    // An unchanged value is not enough: a refused write must not mark the parameter in write_set
    // either.
    EXPECT_FALSE(tracked_test(param_table().write_set, fader_of(5)));
}

TEST_F(OscTest, SubscribersGetChangesFromAnywhereInTheirFormAtTheirPort) {
    const OscPeer a = peer(7001), b = peer(7002), c = peer(7003);
    OscMessage sub = osc_msg("/subscribe");
    // The integer names the port that changes go to, so this subscriber sends from 7001 and
    // listens on 9101. The one below names none and is served at its sending port, 7003.
    osc_add_int(sub, 9101);
    send(a, sub);
    OscMessage sub_raw = osc_msg("/subscribe");
    osc_add_string(sub_raw, "raw");
    send(c, sub_raw);
    out();

    // No tick is needed here: a write that arrives through the hub reaches the subscribers during
    // receive().
    send(b, set_db(5, -6.0f));  // another OSC client
    auto got = out();
    ASSERT_EQ(got.size(), 2u);
    auto at_a = to_port(got, 9101);
    ASSERT_EQ(at_a.size(), 1u);
    EXPECT_EQ(at_a[0].msg.path, "/ch/5/fader");
    auto at_c = to_port(got, 7003);
    ASSERT_EQ(at_c.size(), 1u);
    EXPECT_EQ(at_c[0].msg.path, "/ch/5/fader/raw");
    EXPECT_EQ(at_c[0].msg.args[0].i, param_get(fader_of(5)));

    // The window, a phone or the mixer: seen at the next tick.
    now += 5;
    // This goes round the hub, which can only find it by looking at the table in tick().
    param_set(fader_of(9), 1000);
    OscTarget t;
    ASSERT_TRUE(osc_parse("/ch/9/name", &t));
    ASSERT_EQ(osc_set_name(t, "Bass"), OSC_OK);
    hub->tick(now);
    got = to_port(out(), 9101);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].msg.path, "/ch/9/fader");
    EXPECT_EQ(got[1].msg.path, "/ch/9/name");
    EXPECT_EQ(got[1].msg.args[0].s, "Bass");

    // Its own change comes back only when it asked for echo; what the link
    // rules moved with it does come back.
    send(a, set_db(6, -6.0f));
    EXPECT_TRUE(to_port(out(), 9101).empty());
    // The argument is a strip index from 0, so 10 is CH11. The tick and out() after it clear away
    // whatever linking itself changed.
    set_link_input(10, true);  // CH11 and CH12
    hub->tick(now);
    out();
    // The sender wrote CH11 and gets no echo of it, but CH12 was moved by the link and is news to
    // it.
    send(a, set_db(11, -11.0f));
    got = to_port(out(), 9101);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg.path, "/ch/12/fader");
    // Appended to the earlier message, so the renewed subscription carries both port 9101 and the
    // echo option.
    osc_add_string(sub, "echo");
    send(a, sub);
    // The clock has not moved since the unechoed CH6 write, so an answer at once also shows that a
    // change kept from its own sender starts no 20 ms hold for it.
    send(a, set_db(6, -7.0f));
    got = to_port(out(), 9101);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg.path, "/ch/6/fader");
}

TEST_F(OscTest, ChangesOfOneParameterAreCoalescedTo20Ms) {
    const OscPeer a = peer(7001), b = peer(7002);
    send(a, osc_msg("/subscribe"));
    out();
    // 20 moves of one fader within 19 ms: the first goes out at once, the
    // last when 20 ms have passed, nothing in between.
    for (int k = 0; k < 20; ++k) {
        // Values run from -30 dB at 0 ms to -11 dB at 19 ms. The table follows each write; only
        // the sending to subscribers is thinned out.
        send(b, set_db(5, -30.0f + k));
        hub->tick(now);
        if (k < 19) now += 1;
    }
    auto got = to_port(out(), 7001);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(osc_value(fader_of(5), OSC_FORM_UNIT), -11.0, 0.05);
    now += 1;  // 20 ms after the first
    hub->tick(now);
    // One message for the 19 held moves, carrying the latest value and not a backlog.
    got = to_port(out(), 7001);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0].msg.args[0].f, osc_value(fader_of(5), OSC_FORM_NORM), 1e-6);
    // The later time is passed without moving now, which stays at the moment CH5 was last sent.
    // The next CH5 write is therefore held, while CH6 goes out.
    hub->tick(now + 100);
    EXPECT_TRUE(out().empty());
    // Another parameter is not held back by the first.
    send(b, set_db(5, -2.0f));
    send(b, set_db(6, -2.0f));
    got = to_port(out(), 7001);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg.path, "/ch/6/fader");
}

TEST_F(OscTest, ASubscriptionLapsesWithoutRenewal) {
    const OscPeer a = peer(7001), b = peer(7002);
    send(a, osc_msg("/subscribe"));
    // Renewed at 9 s, the subscription is still alive at 18 s, which the first one alone would not
    // be. At 19 s, 10 s after the renewal, it is gone.
    now += 9000;
    send(a, osc_msg("/subscribe"));  // renewed
    now += 9000;
    send(b, set_db(5, -6.0f));
    EXPECT_EQ(to_port(out(), 7001).size(), 1u);
    now += 1000;
    hub->tick(now);
    EXPECT_EQ(hub->subscriber_count(), 0);
    send(b, set_db(5, -7.0f));
    EXPECT_TRUE(to_port(out(), 7001).empty());
}

TEST_F(OscTest, BundlesRunAtTheirTimeTag) {
    const OscPeer a = peer(7001);
    // The same conversion as in send_raw, so this is exactly the hub's present time. Half a second
    // is 1 << 31 in 32.32 format.
    const uint64_t at = kNtp + ((uint64_t(now) << 32) / 1000);
    const uint64_t half_second = uint64_t(1) << 31;
    send_raw(a, osc_encode_bundle({set_db(5, -5.0f), set_db(6, -5.0f)}, at + half_second));
    // Time tag 1 is OSC's special value for "immediately", not a moment in the past.
    send_raw(a, osc_encode_bundle({set_db(7, -5.0f)}, 1));  // immediately
    send_raw(a, osc_encode_bundle({set_db(8, -5.0f)}, at - half_second));  // late: at once
    EXPECT_NEAR(osc_value(fader_of(7), OSC_FORM_UNIT), -5.0, 0.05);
    EXPECT_NEAR(osc_value(fader_of(8), OSC_FORM_UNIT), -5.0, 0.05);
    const uint16_t five = param_get(fader_of(5));
    // Due at 500 ms: at 499 nothing may have run, and at 500 both messages of the bundle have.
    hub->tick(now + 499);
    EXPECT_EQ(param_get(fader_of(5)), five);
    hub->tick(now + 500);
    EXPECT_NEAR(osc_value(fader_of(5), OSC_FORM_UNIT), -5.0, 0.05);
    EXPECT_NEAR(osc_value(fader_of(6), OSC_FORM_UNIT), -5.0, 0.05);

    // Two minutes ahead, or too many messages: refused whole.
    const uint16_t nine = param_get(fader_of(9));
    send_raw(a, osc_encode_bundle({set_db(9, -5.0f)}, at + (uint64_t(120) << 32)));
    std::vector<OscMessage> many(OSC_BUNDLE_MAX_MESSAGES + 1, set_db(9, -5.0f));
    send_raw(a, osc_encode_bundle(many, 1));
    // 200 s is past the 120 s tag, so a bundle that had been kept instead of refused would run
    // here and move CH9.
    hub->tick(now + 200000);
    EXPECT_EQ(param_get(fader_of(9)), nine);
    const auto got = out();
    // One error for each refused bundle, not one for each of its messages.
    ASSERT_EQ(count_path(got, "/error"), 2);
}

TEST_F(OscTest, AFloodIsCutByTheRateLimitWithFewErrors) {
    const OscPeer a = peer(7001), b = peer(7002);
    // The clock stands still, so no allowance flows back and exactly the burst is written out of
    // 3000.
    for (int k = 0; k < 3000; ++k) send(a, set_db(5, float(-60 + k % 60)));
    EXPECT_EQ(hub->stats().written, uint64_t(OscLimits().burst));
    auto got = out();
    EXPECT_GE(count_path(got, "/error"), 1);
    // Errors are limited as well: a flood must not be answered by an equal flood of replies.
    EXPECT_LE(count_path(got, "/error"), 20);
    // Another client is not affected, and the flooder recovers with time.
    send(b, set_db(6, -3.0f));
    EXPECT_NEAR(osc_value(fader_of(6), OSC_FORM_UNIT), -3.0, 0.05);
    now += 10;
    send(a, set_db(5, -1.0f));
    EXPECT_NEAR(osc_value(fader_of(5), OSC_FORM_UNIT), -1.0, 0.05);
}

TEST_F(OscTest, OnlyAllowedAddressesAreHeard) {
    const OscPeer stranger = peer(7001, "10.1.2.3");
    const uint16_t before = param_get(fader_of(5));
    send(stranger, set_db(5, -6.0f));
    send(stranger, osc_msg("/ch/5/fader"));
    // Silence, not an error: a host that is not allowed gets no reply, and the client count below
    // shows it takes no slot.
    EXPECT_TRUE(out().empty());
    EXPECT_EQ(param_get(fader_of(5)), before);
    EXPECT_EQ(hub->client_count(), 0);

    RemoteCidr lan;
    ASSERT_TRUE(remote_cidr_parse("10.1.0.0/16", &lan));
    hub->set_allow({lan});
    send(stranger, set_db(5, -6.0f));
    EXPECT_NEAR(osc_value(fader_of(5), OSC_FORM_UNIT), -6.0, 0.05);
    send(peer(7002, "10.2.0.1"), set_db(5, -7.0f));
    send(peer(7003), set_db(5, -7.0f));  // loopback is not on that list
    EXPECT_NEAR(osc_value(fader_of(5), OSC_FORM_UNIT), -6.0, 0.05);
}

TEST_F(OscTest, WhileLockedWritesAreRefused) {
    const OscPeer a = peer(7001);
    param_table().mixer_locked = 1;
    const uint16_t before = param_get(fader_of(5));
    send(a, set_db(5, -6.0f));
    OscMessage call = osc_msg("/scene/call");
    osc_add_int(call, 2);
    send(a, call);
    auto got = out();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].msg.args[0].s, "locked /ch/5/fader/db");
    EXPECT_EQ(got[1].msg.args[0].s, "locked /scene/call");
    EXPECT_EQ(param_get(fader_of(5)), before);
    // The refused call must not stay queued, or it would run after unlocking.
    EXPECT_EQ(scene_call_pending(), 0);
    param_table().mixer_locked = 0;
}

TEST_F(OscTest, MetersAtTheAskedRateUntilUnsubscribedOrLapsed) {
    const OscPeer a = peer(7001);
    OscMessage fast = osc_msg("/meters/subscribe");
    // 50 per second is beyond the accepted rate and gets an error, not a slower stream.
    osc_add_float(fast, 50.0f);
    send(a, fast);
    EXPECT_EQ(count_path(out(), "/error"), 1);
    OscMessage ten = osc_msg("/meters/subscribe");
    osc_add_float(ten, 10.0f);
    send(a, ten);
    int blobs = 0;
    // 200 ticks of 5 ms make one second, so about ten blobs are due at 10 per second. The bounds
    // of 9 and 11 allow for where the first one falls.
    for (int ms = 0; ms < 1000; ms += 5) {
        now += 5;
        hub->tick(now);
        for (auto& g : out()) {
            ASSERT_EQ(g.msg.path, "/meters");
            ASSERT_EQ(g.msg.types(), "b");
            EXPECT_EQ(g.msg.args[0].s.size(), size_t(OSC_METER_BYTES));
            ++blobs;
        }
    }
    EXPECT_GE(blobs, 9);
    // Where each meter sits: CH3 (byte 2), FX2 (byte 33), the third bus (byte 38).
    for (ParamId id = ID_METER_INPUTS; id < ID_METER_INPUTS + 17; ++id) param_store(id, 0x8080);
    // Input and bus words hold two meters, the odd-numbered strip in the low byte; an FX word
    // holds one. A stored 0x80 comes out as 0 in the blob and a stored 0 as 7. CH3 has index 2, so
    // it is the low byte of word 1, and 0x8000 raises it alone.
    for (ParamId id = ID_METER_BUSES; id < ID_METER_BUSES + 9; ++id) param_store(id, 0x8080);
    for (ParamId id = ID_METER_FX; id < ID_METER_FX + 4; ++id) param_store(id, 0x0080);
    param_store(ParamId(ID_METER_INPUTS + 1), 0x8000);  // CH3 at 0
    param_store(ParamId(ID_METER_FX + 1), 0x0000);      // FX2 at 0
    param_store(ParamId(ID_METER_BUSES + 1), 0x8000);   // the third bus at 0
    param_set(param_id_of(BLOCK_BUS, 2, PARAM_FADER), LEVEL_UNITY);
    uint8_t blob[OSC_METER_BYTES];
    osc_meter_blob(blob);
    for (int k = 0; k < OSC_METER_BYTES; ++k) {
        // The blob has 32 inputs, then 4 FX, then the buses: FX2 is 32 + 1 = 33 and the third bus
        // 36 + 2 = 38.
        if (k == 2 || k == 33 || k == 38) {
            EXPECT_EQ(blob[k], 7) << k;
        } else {
            EXPECT_EQ(blob[k], 0) << k;
        }
    }
    EXPECT_LE(blobs, 11);
    // With the second spent above, this is 10.5 s after subscribing. The first tick may still
    // leave something to discard; the next 200 ms would hold two blobs if the stream were alive.
    now += 9500;  // no renewal: the meters stop
    hub->tick(now);
    out();
    now += 200;
    hub->tick(now);
    EXPECT_TRUE(out().empty());
}

TEST_F(OscTest, NamesAnswerOnePageAtATimeAndThePagesWalkTheWholeSpace) {
    const OscPeer a = peer(7001);
    send(a, osc_msg("/subscribe"));  // shows it receives at its port
    out();
    size_t n = 0;
    for (int page = 0; n < osc_all_addresses().size(); ++page) {
        ASSERT_LT(page, 200);
        OscMessage ask = osc_msg("/names");
        // The argument is the index to start from. A reply holds the total, that index and then up
        // to 64 names, so the next request starts at the number of names read so far.
        osc_add_int(ask, int32_t(n));
        now += 20;  // within the rate limit
        send(a, ask);
        const auto got = to_port(out(), 7001);
        ASSERT_EQ(got.size(), 1u);
        ASSERT_EQ(got[0].msg.path, "/names");
        ASSERT_GE(got[0].msg.args.size(), 3u);
        EXPECT_LE(got[0].msg.args.size(), 2u + 64u);
        EXPECT_EQ(size_t(got[0].msg.args[0].i), osc_all_addresses().size());
        EXPECT_EQ(size_t(got[0].msg.args[1].i), n);
        for (size_t k = 2; k < got[0].msg.args.size(); ++k) EXPECT_EQ(got[0].msg.args[k].s, osc_all_addresses()[n++]);
    }
    EXPECT_EQ(n, osc_all_addresses().size());
    OscMessage one = osc_msg("/names");
    // A string asks by prefix: four addresses match, and with the two leading numbers the reply
    // has 6 arguments.
    osc_add_string(one, "/ch/5/eq/1/");
    send(a, one);
    auto got = out();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg.args[0].i, 4);
    EXPECT_EQ(got[0].msg.args.size(), 6u);
    OscMessage past = osc_msg("/names");
    osc_add_int(past, 100000);
    send(a, past);
    got = out();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg.args[0].s, "range /names");
}

// The amplification a forged sender could get: answers to a port that has
// not shown it receives stay within a few times what asked for them.
TEST_F(OscTest, AnswersToAPortThatHasNotShownItReceivesStayWithinAFewTimesTheRequest) {
    auto bytes_to = [&](uint16_t port) {
        size_t n = 0;
        // take() empties the whole queue, so packets to other ports are thrown away here, not kept
        // for a later count.
        for (OscOut& o : hub->take())
            if (o.to.port == port) n += o.packet.size();
        return n;
    };
    const std::string names = osc_encode(osc_msg("/names"));
    // "/names" is padded to 8 bytes and the empty type tag to 4. The limit below is thus 4 * 12 +
    // 64 = 112 bytes.
    ASSERT_EQ(names.size(), 12u);
    send_raw(peer(7001), names);
    EXPECT_LE(bytes_to(7001), 4 * names.size() + 64);

    // A subscription sends its changes to another port of the sender's
    // address; answers to queries do not grow there either.
    OscMessage sub = osc_msg("/subscribe");
    osc_add_int(sub, 9999);
    send(peer(7002), sub);
    send_raw(peer(7002), names);
    EXPECT_LE(bytes_to(9999), 4 * names.size() + 64);

    // A bundle of 64 /names: a few times its own size, not 64 lists.
    const std::string bundle = osc_encode_bundle(std::vector<OscMessage>(64, osc_msg("/names")), 1);
    // 16 bytes of bundle header plus 64 elements of 4 + 12 bytes make 1040, so up to 4160 may come
    // back.
    send_raw(peer(7003), bundle);
    EXPECT_LE(bytes_to(7003), 4 * bundle.size());

    // Small answers are not held back.
    send(peer(7004), osc_msg("/ch/5/fader"));
    send(peer(7004), osc_msg("/ping"));
    const auto got = to_port(out(), 7004);
    EXPECT_EQ(count_path(got, "/ch/5/fader"), 1);
    EXPECT_EQ(count_path(got, "/pong"), 1);
}

TEST_F(OscTest, TheRateLimitCountsWhatAMessageAsksFor) {
    const OscPeer a = peer(7001), b = peer(7002);
    // Shows that the port receives, so that the limit on unproven ports does not hide the rate
    // limit tested here.
    send(a, osc_msg("/subscribe"));
    out();
    // Ten bundles of 64 /names a second for three seconds.
    const std::string bundle = osc_encode_bundle(std::vector<OscMessage>(64, osc_msg("/names")), 1);
    size_t pages = 0;
    for (int k = 0; k < 30; ++k) {
        send_raw(a, bundle);
        pages += size_t(count_path(out(), "/names"));
        now += 100;
    }
    const OscLimits lim;
    // A request for names costs names_cost, not 1. At most the full burst plus three seconds of
    // refill can be spent; the lower bound leaves out the burst and half a second, so the client
    // must still be served at its rate.
    const double most = (lim.burst + lim.rate_per_s * 3.0) / lim.names_cost;
    EXPECT_LE(double(pages), most);
    EXPECT_GE(double(pages), lim.rate_per_s * 2.5 / lim.names_cost);
    // Another client is answered meanwhile.
    send(b, osc_msg("/ping"));
    EXPECT_EQ(count_path(out(), "/pong"), 1);
}
TEST_F(OscTest, OneHostCannotTakeEveryClientSlotAndToolsThatChangePortsAreNotLockedOut) {
    RemoteCidr lan;
    ASSERT_TRUE(remote_cidr_parse("10.0.0.0/24", &lan));
    hub->set_allow({lan});
    // 64 source ports of one host, each subscribed (held for 10 s).
    for (uint16_t p = 0; p < 64; ++p) send(peer(20000 + p, "10.0.0.5"), osc_msg("/subscribe"));
    out();
    EXPECT_LE(hub->client_count(), OscLimits().max_per_host);
    // Another host of the list still gets in.
    send(peer(7001, "10.0.0.6"), osc_msg("/ping"));
    EXPECT_EQ(count_path(out(), "/pong"), 1);
    // A script running oscsend (a new port each time) is never refused.
    for (uint16_t p = 0; p < 200; ++p) {
        // 200 ports in 10 s: a host at its limit must have an old slot of its own reused, not its
        // new port refused.
        now += 50;
        send(peer(30000 + p, "10.0.0.7"), osc_msg("/ping"));
        ASSERT_EQ(count_path(out(), "/pong"), 1) << p;
    }
    EXPECT_LE(hub->client_count(), OscLimits().max_clients);
}

TEST_F(OscTest, MeterSubscriptionsTakeAReplyPort) {
    OscMessage m = osc_msg("/meters/subscribe");
    osc_add_float(m, 10.0f);
    osc_add_int(m, 9102);
    send(peer(7001), m);
    EXPECT_TRUE(out().empty());
    // One period at 10 per second; the subscription itself is not answered, as the empty queue
    // above shows.
    now += 100;
    hub->tick(now);
    const auto got = out();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg.path, "/meters");
    EXPECT_EQ(got[0].to.port, 9102);
    OscMessage bad = osc_msg("/meters/subscribe");
    osc_add_float(bad, 10.0f);
    // Beyond 65535, so no port: it must be refused, not cut down to 16 bits.
    osc_add_int(bad, 70000);
    send(peer(7001), bad);
    auto err = out();
    ASSERT_EQ(err.size(), 1u);
    EXPECT_EQ(err[0].msg.args[0].s, "range /meters/subscribe");
}

// The error texts: "REASON ADDRESS", the reason alone for a broken packet.
TEST_F(OscTest, ErrorTextsAreTheReasonAndTheAddress) {
    const OscPeer a = peer(7001);
    send_raw(a, "garbage!");
    OscMessage raw = osc_msg("/ch/1/pan/raw");
    osc_add_int(raw, 65535);
    send(a, raw);
    OscMessage meter = osc_msg("/p2/raw");
    osc_add_int(meter, 1);
    send(a, meter);
    const auto got = out();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].msg.args[0].s, "format");
    EXPECT_EQ(got[1].msg.args[0].s, "range /ch/1/pan/raw");
    // Either reason will do; what matters is that a meter cannot be written.
    EXPECT_EQ(got[2].msg.args[0].s.rfind("address", 0) == 0 || got[2].msg.args[0].s.rfind("readonly", 0) == 0, true)
        << got[2].msg.args[0].s;
}

TEST(OscPacket, SlipFramesRoundTripAndOversizedFramesAreSkipped) {
    OscMessage msg = osc_msg("/x");
    // 0xC0 and 0xDB are SLIP's end and escape bytes. They appear in the string and in the integer,
    // so both must be escaped to survive.
    std::string p = osc_encode(osc_add_int(osc_add_string(msg, "\xC0\xDB"), 0xC0DB));
    const std::string framed = osc_slip_encode(p) + osc_slip_encode(p);
    OscSlipReader r;
    std::vector<std::string> got;
    for (char ch : framed) {
        const uint8_t b = uint8_t(ch);
        // One byte at a time, so the reader has to keep a half-read frame, or a half-read escape,
        // between calls.
        r.feed(&b, 1, &got);
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], p);
    EXPECT_EQ(got[1], p);
    // Ten bytes over the limit: the reader must skip to the end of that frame and then deliver the
    // next one whole. dropped() counts frames, hence 1.
    const std::string huge = osc_slip_encode(std::string(OSC_PACKET_MAX + 10, 'a')) + osc_slip_encode(p);
    got.clear();
    r.feed(reinterpret_cast<const uint8_t*>(huge.data()), huge.size(), &got);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], p);
    EXPECT_EQ(r.dropped(), 1);
}
