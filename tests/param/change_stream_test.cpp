// The change stream: every change once, with its origin, to every listener.
#include <gtest/gtest.h>

#include <vector>

#include "param/change_stream.h"
#include "param/param_desc.h"
#include "param/strips.h"
#include "param_fixture.h"

namespace {

// Checks that changes to values and names reach each registered listener together with where they
// came from. The fixture registers hear() before a test body runs, and it appends what is
// published to a Heard that the test then inspects. Tests cause changes through the window's
// setters, through a scope that names another origin, or as values from the mixer. They compare
// the stream with hook_log(), which records what the pages and lamps were told, because the two do
// not always hear the same.
struct Heard {
    std::vector<Change> changes;
    int handle = 0;
};

// The context pointer is the Heard given at registration, so one function serves several
// independent logs.
void hear(const Change& c, void* ctx) { static_cast<Heard*>(ctx)->changes.push_back(c); }

class ChangeStreamTest : public ParamTest {
protected:
    void SetUp() override {
        ParamTest::SetUp();
        // Registers after the base setup, so changes made while the fixture is being prepared are
        // not recorded. The listener keeps a pointer to heard.
        heard.handle = change_listen(hear, &heard);
    }
    void TearDown() override {
        // Has to happen while heard still exists, as the stream holds its address.
        change_unlisten(heard.handle);
        ParamTest::TearDown();
    }
    // Leaves out name and scene name changes, keeping the order of publication.
    std::vector<Change> values() const {
        std::vector<Change> out;
        for (const Change& c : heard.changes)
            if (c.kind == CHANGE_VALUE) out.push_back(c);
        return out;
    }
    Heard heard;
};

ParamId in(int instance, int param) { return param_id_of(BLOCK_INPUT, instance, param); }

TEST_F(ChangeStreamTest, AWriteCarriesItsOriginAndWhatTheLinkRulesMovedIsNotTheOriginsOwn) {
    param_write(5056, 1);  // CH1/CH2 linked
    // Drops what setting the link itself published.
    heard.changes.clear();
    {
        // The origin holds until the end of the block, so the write after it counts as the
        // window's again.
        ChangeOriginScope origin(SOURCE_OSC, 7);
        // One write to the second half yields two changes: the link moves the first half to 900
        // too, and that partner is published first.
        param_set(in(1, 12), 900);
    }
    const auto v = values();
    ASSERT_EQ(v.size(), 2u);
    for (const Change& c : v) {
        EXPECT_EQ(c.origin.source, SOURCE_OSC);
        EXPECT_EQ(c.origin.client, 7u);
        EXPECT_EQ(c.value, 900);
        EXPECT_TRUE(c.page);
        EXPECT_FALSE(c.quiet);
    }
    EXPECT_EQ(v[0].id, in(0, 12));
    EXPECT_FALSE(v[0].own);  // the partner, moved by the link
    EXPECT_EQ(v[1].id, in(1, 12));
    EXPECT_TRUE(v[1].own);
    // Nothing was stored here before, so the replaced value is the default.
    EXPECT_EQ(v[1].before, param_default(in(1, 12)));
    // After the scope the origin is the window again.
    param_set(in(5, 12), 100);
    EXPECT_EQ(values().back().origin.source, SOURCE_WINDOW);
}

TEST_F(ChangeStreamTest, QuietWritesReachEveryListenerButNotThePages) {
    param_set_quiet(in(3, 12), 700);
    ASSERT_EQ(values().size(), 1u);
    EXPECT_TRUE(values()[0].quiet);
    // The pages are skipped for a quiet write, although the listener received it.
    EXPECT_TRUE(hook_log().changed.empty());
    EXPECT_EQ(hook_log().indicators.size(), 1u);  // the lamps follow every value
}

TEST_F(ChangeStreamTest, NothingIsPublishedUnderTheLock) {
    // With the lock set, each of the four setters below must stay silent, for values as well as
    // names.
    param_table().mixer_locked = 1;
    param_set(in(0, 12), 5);
    param_write(in(0, 12), 5);
    name_set(0, "Kick");
    scene_name_set(1, "Intro");
    EXPECT_TRUE(heard.changes.empty());
}

TEST_F(ChangeStreamTest, MixerValuesCarryTheValueTheyReplacedAndWhetherAnotherClientChangedThem) {
    // The value is already in the table when the notification comes, so the old value 1200 has to
    // be passed along; it could not be read back.
    param_store(in(0, 12), 1000);
    param_incoming_notify(in(0, 12), 1000, 1200, 1);
    // Leaves out the last argument, which then counts as not changed by another client.
    param_incoming_notify(in(0, 11), 100, 0);
    const auto v = values();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].origin.source, SOURCE_MIXER);
    EXPECT_EQ(v[0].before, 1200);
    EXPECT_TRUE(v[0].remote);
    EXPECT_FALSE(v[0].own);
    EXPECT_FALSE(v[1].remote);
    // The pages hear them as before, with the remote flag.
    ASSERT_EQ(hook_log().changed.size(), 2u);
    EXPECT_EQ(hook_log().changed[0].remote, 1);
    EXPECT_EQ(hook_log().changed[1].remote, 0);
}

TEST_F(ChangeStreamTest, MixerValuesArePublishedWithoutAPageButThePagesAreNotCalled) {
    // Simulates that no page is there to be called. The change is still published, marked with
    // page false.
    hook_log().page = false;
    param_incoming_notify(in(0, 12), 1000, 1200, 1);
    ASSERT_EQ(values().size(), 1u);
    EXPECT_FALSE(values()[0].page);
    EXPECT_TRUE(hook_log().changed.empty());
}

TEST_F(ChangeStreamTest, NamesAndSceneNamesCarryTheirOrigin) {
    // Borrows the lock list of the hook log to note which slots the pages were told about.
    ui_hooks().name_changed = [](int slot, const char*) { hook_log().lock.push_back(uint16_t(slot)); };
    name_set(3, "Snare");  // the window's own editor shows it already
    {
        ChangeOriginScope origin(SOURCE_PHONE, 2);
        name_set(4, "Tom");
        scene_name_set(2, "Verse");
    }
    // Changes arrive in call order, values of both scopes in one stream.
    ASSERT_EQ(heard.changes.size(), 3u);
    EXPECT_EQ(heard.changes[0].kind, CHANGE_NAME);
    EXPECT_EQ(heard.changes[0].index, 3);
    EXPECT_EQ(heard.changes[0].origin.source, SOURCE_WINDOW);
    EXPECT_EQ(heard.changes[1].origin.source, SOURCE_PHONE);
    EXPECT_EQ(heard.changes[1].origin.client, 2u);
    EXPECT_EQ(heard.changes[2].kind, CHANGE_SCENE_NAME);
    EXPECT_EQ(heard.changes[2].index, 2);
    // The pages hear of the name another surface changed, not of their own.
    EXPECT_EQ(hook_log().lock, (std::vector<uint16_t>{4}));
}

// Listeners may come and go while a change is being published.
struct Churn {
    // Handles of this listener and of the one it removes; both are filled in after registration.
    int self = 0;
    int other = 0;
    int calls = 0;
};

void churn_hear(const Change&, void* ctx) {
    auto* c = static_cast<Churn*>(ctx);
    ++c->calls;
    change_unlisten(c->other);  // removes the next listener before it is called
    // Removes the listener that is running at this moment, so publishing has to cope with its list
    // changing under it.
    change_unlisten(c->self);
}

TEST_F(ChangeStreamTest, AListenerMayRemoveItselfAndOthersWhileCalled) {
    Churn churn;
    Heard later;
    // Already includes the fixture's own listener, so the count has to return to this and not to
    // zero.
    const int before = change_listener_count();
    churn.self = change_listen(churn_hear, &churn);
    // Registered after churn, so it would be called later in the same round; its empty log shows
    // that the removal takes effect at once.
    churn.other = change_listen(hear, &later);
    // The first write triggers both removals, and the second finds only the fixture's listener.
    param_write(100, 1);
    param_write(100, 2);
    EXPECT_EQ(churn.calls, 1);
    EXPECT_TRUE(later.changes.empty());
    EXPECT_EQ(change_listener_count(), before);
    EXPECT_EQ(values().size(), 2u);  // the fixture's listener heard both
}

}  // namespace
