// The surface core every remote surface is built on: clients and their
// origin, caps, cost-counted rate limits, locks, writes, and the coalesced
// changes each subscriber hears from the change stream.
#include <gtest/gtest.h>

#include <vector>

#include "core/run_settings.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/strips.h"
#include "param/ui_hooks.h"
#include "remote/surface_core.h"

namespace {

// Takes the channel number as printed, from 1, while the block index counts from 0: fader(11) is
// input 10.
ParamId fader(int ch) { return param_id_of(BLOCK_INPUT, ch - 1, PARAM_FADER); }

// The run settings, UI hooks and parameter table are shared by the whole process, so they are
// reset before each test; otherwise links, names or locks from one test would leak into the next.
class SurfaceCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        run_settings_reset();
        ui_hooks() = UiHooks{};
        param_table_init();
    }
    void TearDown() override { run_settings_reset(); }

    // Collects what the client should be told now. Asking also hands the items out, so a second
    // call returns them again just if they changed since; tests use it to clear a backlog too.
    static std::vector<int> due(SurfaceCore& core, int id, uint32_t now) {
        std::vector<int> items;
        core.due(id, now, &items);
        return items;
    }
    // A watch on everything. With echo the client also hears its own writes; period is the least
    // time in ms between two reports of the same item.
    static SurfaceWatch all(bool echo = false, uint32_t period = 0) {
        SurfaceWatch w;
        w.all = true;
        w.echo = echo;
        w.period_ms = period;
        return w;
    }
    uint32_t now = 1000;
};

TEST_F(SurfaceCoreTest, AClientDoesNotHearItsOwnChangeUnlessItAsksButHearsWhatTheLinkMovedAndEveryoneElse) {
    SurfaceCore core(SOURCE_OSC, SurfaceLimits());
    const int a = core.open("127.0.0.1", now), b = core.open("127.0.0.1", now), e = core.open("127.0.0.1", now);
    core.watch(a, all());
    core.watch(b, all());
    core.watch(e, all(true));
    set_link_input(10, true);  // CH11 and CH12
    // Linking may itself cause changes, so all three queues are emptied before the write under
    // test.
    due(core, a, now), due(core, b, now), due(core, e, now);

    EXPECT_EQ(core.write(a, fader(11), [] { param_set(fader(11), 900); }), SURFACE_OK);
    // The writer knows what it set, but the link moved CH12 on its own, and without this report
    // the client would show a stale partner.
    EXPECT_EQ(due(core, a, now), (std::vector<int>{fader(12)}));  // the partner only
    EXPECT_EQ(due(core, b, now), (std::vector<int>{fader(11), fader(12)}));
    EXPECT_EQ(due(core, e, now), (std::vector<int>{fader(11), fader(12)}));

    // The window, another surface's client with the same number, the mixer.
    param_set(fader(3), 100);
    {
        // The number alone does not make a change the client's own: source and number must both
        // match, so the OSC client hears this one.
        ChangeOriginScope phone(SOURCE_PHONE, uint32_t(a));
        param_set(fader(4), 100);
        name_set(2, "Gtr");
    }
    param_store(fader(5), 77);
    param_incoming_notify(fader(5), 77, 0, 1);
    // The items come in the order they changed, with the name between the faders, not sorted by
    // kind.
    EXPECT_EQ(due(core, a, now), (std::vector<int>{fader(3), fader(4), surface_name_item(2), fader(5)}));
}

TEST_F(SurfaceCoreTest, ItemsAreHandedOutOnceWithTheirLatestValueAtMostOncePerPeriod) {
    SurfaceCore core(SOURCE_OSC, SurfaceLimits());
    const int a = core.open("127.0.0.1", now);
    core.watch(a, all(false, 20));
    for (uint16_t v : {10, 20, 30}) param_set(fader(5), v);
    // Three moves give one item. An item is just an id and carries no value, so whoever sends it
    // reads the table at that moment and gets the latest, 30.
    EXPECT_EQ(due(core, a, now), (std::vector<int>{fader(5)}));
    param_set(fader(5), 40);
    param_set(fader(6), 40);
    // The period runs for each item by itself. CH5 went out at 1000 and is held until 1020, while
    // CH6 had not been sent yet and goes out at once.
    EXPECT_EQ(due(core, a, now + 5), (std::vector<int>{fader(6)}));  // CH5 waits for the period
    EXPECT_TRUE(core.waiting(a));
    EXPECT_EQ(due(core, a, now + 19), std::vector<int>{});
    EXPECT_EQ(due(core, a, now + 20), (std::vector<int>{fader(5)}));
    EXPECT_FALSE(core.waiting(a));
    // A value that arrives as it was is no change.
    param_incoming_notify(fader(5), param_get(fader(5)), param_get(fader(5)), 0);
    EXPECT_EQ(due(core, a, now + 100), std::vector<int>{});
}

TEST_F(SurfaceCoreTest, AClientWatchingItemsHearsOnlyThoseAndNobodyHearsMeters) {
    SurfaceCore core(SOURCE_PHONE, SurfaceLimits());
    const int a = core.open("127.0.0.1", now), b = core.open("127.0.0.1", now);
    SurfaceWatch w;
    w.items = {fader(2), surface_scene_item(3)};
    core.watch(a, w);
    core.watch(b, all());
    param_set(fader(1), 5);
    param_set(fader(2), 5);
    scene_name_set(3, "Verse");
    // A meter value comes in by the same path as a fader move, but must not reach even the client
    // that watches everything.
    param_incoming_notify(ID_METER_INPUTS, 0x1234, 0, 0);
    EXPECT_EQ(due(core, a, now), (std::vector<int>{fader(2), surface_scene_item(3)}));
    EXPECT_EQ(due(core, b, now), (std::vector<int>{fader(1), fader(2), surface_scene_item(3)}));
    core.unwatch(a);
    param_set(fader(2), 6);
    EXPECT_EQ(due(core, a, now), std::vector<int>{});
}

// Half the clients watch everything and half a short list. One change must be heard once and visit
// each of the 20 subscribers once, so the cost does not grow with the size of the table or of a
// watch.
TEST_F(SurfaceCoreTest, AChangeCostsOneVisitPerSubscriberWhateverTheTableHolds) {
    SurfaceCore core(SOURCE_PHONE, SurfaceLimits());
    for (int k = 0; k < 20; ++k) {
        const int id = core.open("127.0.0." + std::to_string(k + 1), now);
        ASSERT_GT(id, 0);
        SurfaceWatch w;
        if (k % 2) w.all = true;
        else w.items = {fader(1), fader(2)};
        core.watch(id, w);
    }
    param_set(fader(1), 321);
    EXPECT_EQ(core.stats().heard, 1u);
    EXPECT_EQ(core.stats().visits, 20u);
    EXPECT_EQ(core.stats().marked, 20u);
}

TEST_F(SurfaceCoreTest, ClientsComeOnlyFromTheAllowListAndWithinTheCapsPerHostAndInAll) {
    SurfaceLimits lim;
    lim.max_clients = 5;
    lim.max_per_host = 2;
    SurfaceCore core(SOURCE_OSC, lim);
    // Refusals have codes of their own, and valid ids are above 0, so one returned number tells
    // both apart.
    EXPECT_EQ(core.open("10.0.0.1", now), SURFACE_REFUSED_ALLOW);
    EXPECT_EQ(core.open("not an address", now), SURFACE_REFUSED_ALLOW);
    const int a = core.open("127.0.0.1", now);
    EXPECT_GT(a, 0);
    EXPECT_GT(core.open("127.0.0.1", now), 0);
    EXPECT_EQ(core.open("127.0.0.1", now), SURFACE_REFUSED_HOST);
    EXPECT_GT(core.open("127.0.0.2", now), 0);
    EXPECT_GT(core.open("127.0.0.2", now), 0);
    EXPECT_GT(core.open("127.0.0.3", now), 0);
    // Two, two and one clients make the total of 5, so a host with no client yet is refused by the
    // overall cap.
    EXPECT_EQ(core.open("127.0.0.4", now), SURFACE_REFUSED_FULL);
    core.close(a);
    EXPECT_EQ(core.count_from("127.0.0.1"), 1);
    EXPECT_GT(core.open("127.0.0.1", now), 0);

    RemoteCidr lan;
    ASSERT_TRUE(remote_cidr_parse("10.0.0.0/8", &lan));
    // The new list replaces the old one, so the loopback address that was accepted until now is
    // refused. An IPv4 address written in its IPv6-mapped form is matched as IPv4.
    core.set_allow({lan});
    EXPECT_TRUE(core.allowed("10.9.8.7"));
    EXPECT_TRUE(core.allowed("::ffff:10.9.8.7"));
    EXPECT_FALSE(core.allowed("127.0.0.1"));
}

TEST_F(SurfaceCoreTest, TheRateLimitCountsWhatAMessageCostsPerClientAndPerHost) {
    SurfaceLimits lim;
    lim.rate_per_s = 100;
    lim.burst = 50;
    lim.host_factor = 2;
    SurfaceCore core(SOURCE_OSC, lim);
    const int a = core.open("127.0.0.1", now);
    EXPECT_TRUE(core.admit(a, 40, now));
    // A message that costs more than is left is refused whole and takes nothing, which is why the
    // 10 after it still fits.
    EXPECT_FALSE(core.admit(a, 20, now));  // 10 left: nothing taken
    EXPECT_TRUE(core.admit(a, 10, now));
    EXPECT_FALSE(core.admit(a, 1, now));
    EXPECT_TRUE(core.admit(a, 1, now + 10));  // 100 a second: one more after 10 ms
    // More clients of one host share the host's bucket (twice a client's).
    const int b = core.open("127.0.0.1", now), c = core.open("127.0.0.1", now);
    EXPECT_TRUE(core.admit(b, 49, now + 10));
    // This client's own bucket is untouched and holds 50, so the refusal can come just from the
    // host's.
    EXPECT_FALSE(core.admit(c, 49, now + 10));  // the host has 100 - 51 - 49 = 0 left
    const int d = core.open("127.0.0.2", now);
    EXPECT_TRUE(core.admit(d, 50, now + 10));  // another host is not held up
    // A client that goes and comes back does not find its host's bucket full.
    core.close(c);
    // The new client starts with a full bucket of its own, but the host's outlives the closed one;
    // otherwise reconnecting would get round the limit.
    const int c2 = core.open("127.0.0.1", now + 10);
    EXPECT_FALSE(core.admit(c2, 10, now + 10));
    EXPECT_TRUE(core.admit(c2, 10, now + 1000));  // refilled with time
}

// Lets the faders of CH2 and CH4 through, going by the id alone.
bool odd_faders_only(void*, int, ParamId id) { return id == fader(2) || id == fader(4); }

TEST_F(SurfaceCoreTest, WritesPassTheScopeAndTheLocksAndCarryTheClientsOrigin) {
    SurfaceCore core(SOURCE_MIDI, SurfaceLimits());
    SurfaceCore::Hooks h;
    h.in_scope = odd_faders_only;
    core.set_hooks(h);
    const int a = core.open("127.0.0.1", now);
    struct Heard {
        std::vector<Change> c;
    } heard;
    // The listener takes a plain function and a context pointer, so the lambda captures nothing
    // and finds its list through ctx.
    const int listen = change_listen([](const Change& c, void* ctx) { static_cast<Heard*>(ctx)->c.push_back(c); }, &heard);
    bool ran = false;
    EXPECT_EQ(core.write(a, fader(1), [&] { ran = true; }), SURFACE_SCOPE);
    // The write itself is the callable, so a refusal has to come before it is run; ran shows that
    // it was not.
    EXPECT_FALSE(ran);
    EXPECT_EQ(core.write(a, fader(2), [] { param_set(fader(2), 44); }), SURFACE_OK);
    ASSERT_EQ(heard.c.size(), 1u);
    EXPECT_EQ(heard.c[0].origin.source, SOURCE_MIDI);
    EXPECT_EQ(heard.c[0].origin.client, uint32_t(a));

    EXPECT_FALSE(core.lock_changed());
    param_table().mixer_locked = 1;  // the lock screen
    EXPECT_EQ(core.lock(), SURFACE_LOCK_MIXER);
    // Tells a change once: the call compares with the state at the previous call and remembers the
    // new one, so the next returns false.
    EXPECT_TRUE(core.lock_changed());
    EXPECT_FALSE(core.lock_changed());
    EXPECT_EQ(core.write(a, fader(2), [&] { ran = true; }), SURFACE_LOCKED);
    param_table().mixer_locked = 0;
    param_table().last_lock_value = 1;  // the mixer's own lock
    // A write tied to no single parameter is held back by the lock as well.
    EXPECT_EQ(core.write(a, PARAM_ID_NONE, [&] { ran = true; }), SURFACE_LOCKED);
    param_table().last_lock_value = 0;
    core.set_engineer_lock(true);
    EXPECT_EQ(core.lock(), SURFACE_LOCK_ENGINEER);
    EXPECT_EQ(core.write(a, fader(2), [&] { ran = true; }), SURFACE_LOCKED);
    EXPECT_FALSE(ran);
    core.set_engineer_lock(false);
    // The last state told was the mixer's lock. The engineer's came and went without a call in
    // between, and what counts is that unlocked differs from that last state.
    EXPECT_TRUE(core.lock_changed());
    EXPECT_EQ(core.lock(), SURFACE_UNLOCKED);
    // Must come before the test ends, because the listener holds a pointer to the local list.
    change_unlisten(listen);
}

TEST_F(SurfaceCoreTest, ASurfaceGoneStopsListening) {
    const int before = change_listener_count();
    {
        SurfaceCore core(SOURCE_CUE, SurfaceLimits());
        // The core starts listening when it is built and stops when it is destroyed; a listener
        // left behind would be called with a core that is gone.
        EXPECT_EQ(change_listener_count(), before + 1);
    }
    EXPECT_EQ(change_listener_count(), before);
}

}  // namespace
