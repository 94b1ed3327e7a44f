// Settings menu entries, titles and the factory entry; factory menu writes.
#include "pages/scenes/scenes_pages.h"
#include "pages/scenes/set_scene.h"
#include "pages/system/factory_mode.h"
#include "pages/system/setting.h"
#include "pages_fixture.h"
#include "protocol/link_hooks.h"
#include "scenes_test_shell.h"

namespace {

class SettingTest : public PagesTest {
protected:
    void TearDown() override {
        // The toast and the page's state would outlive the test, and several tests here check that
        // no toast is showing, so both are cleared before the base teardown.
        test_toast_hide();
        set_scene_reset_for_tests();
        PagesTest::TearDown();
    }
    static void open_settings() {
        tap(brief_cont_tab(BRIEF_TAB_SYSTEM));
        settle();
        ASSERT_NE(setting_entry(0), nullptr);
    }
    static int visible_entries() {
        int n = 0;
        // Asks whether the entry itself is hidden within its menu. Plain isVisible() would also
        // depend on the menu and its window being on the screen.
        for (int i = 0; i < SETTING_ENTRIES; ++i) n += setting_entry(i)->isVisibleTo(setting_entry(i)->parentWidget());
        return n;
    }
};

ParamId in(int ch, int p) { return param_id_of(BLOCK_INPUT, ch, p); }

}  // namespace

TEST_F(SettingTest, SixEntriesNormallyInTheirOrder) {
    open_settings();
    const char* want[] = {"SYSTEM", "SCENE", "COPY", "MUTE GROUP", "PHANTOM GROUP", "SIGNAL", "FACTORY MODE"};
    for (int i = 0; i < SETTING_ENTRIES; ++i) EXPECT_EQ(setting_entry_text(i), QString::fromUtf8(want[i])) << i;
    EXPECT_EQ(visible_entries(), 6);
    // Entry 0 when its page is built in, else the first entry that has one,
    // without a warning.
    int first = 0;
    while (!scenes_page_available(setting_entry_type(first))) ++first;
    EXPECT_EQ(setting_selected_entry(), first);
    EXPECT_EQ(setting_shown_type(), setting_entry_type(first));
    EXPECT_FALSE(test_toast_visible());
}

TEST_F(SettingTest, ShiftAtStartShowsTheFactoryEntry) {
    // Has to be set before the menu opens, so that the seventh entry is there from the start; the
    // test above counts six without it.
    run_settings().shift_at_start = 1;
    open_settings();
    EXPECT_EQ(visible_entries(), 7);
    EXPECT_TRUE(setting_entry(6)->isVisibleTo(setting_entry(6)->parentWidget()));
    tap(setting_entry(6));
    settle();
    EXPECT_EQ(setting_shown_type(), 31);
    EXPECT_EQ(setting_title_text(), QStringLiteral("FACTORY MODE"));
    EXPECT_TRUE(setting_title_bar()->isVisibleTo(setting_title_bar()->parentWidget()));
    ASSERT_NE(factory_mode_button(0), nullptr);
    // In English the page reads in English (its Chinese words are the
    // Chinese locale's).
    EXPECT_EQ(factory_mode_button(0)->text(), QStringLiteral("ALL LEVELS TO 0dB"));
    EXPECT_EQ(factory_mode_button(1)->text(), QStringLiteral("ALL LEVELS OFF"));
}

TEST_F(SettingTest, LabelsAndTitlesOfThePageTypes) {
    // Types 19, 20, 25 and 31 have a title equal to their label; the others listed have an empty
    // one. Type 3 shows what an unknown type gets: "UNDEF" and no title.
    struct Case {
        int type;
        const char* label;
        const char* title;
    } cases[] = {{16, "SCENE", ""},        {17, "COPY", ""},
                 {19, "MUTE GROUP", "MUTE GROUP"}, {20, "PHANTOM GROUP", "PHANTOM GROUP"},
                 {25, "SIGNAL", "SIGNAL"}, {26, "LAMP", ""},
                 {29, "SYSTEM", ""},       {31, "FACTORY MODE", "FACTORY MODE"},
                 {3, "UNDEF", ""}};
    for (const Case& c : cases) {
        EXPECT_STREQ(setting_label_of(c.type), c.label) << c.type;
        EXPECT_STREQ(setting_title_of(c.type), c.title) << c.type;
    }
}

TEST_F(SettingTest, SceneEntryShowsTheScenesPageWithoutTitleBar) {
    open_settings();
    tap(setting_entry(1));
    settle();
    EXPECT_EQ(setting_shown_type(), 16);
    EXPECT_EQ(setting_selected_entry(), 1);
    EXPECT_FALSE(setting_title_bar()->isVisibleTo(setting_title_bar()->parentWidget()));
    // The menu remembers the entry: back to the banks and in again.
    tap(brief_cont_tab(0));
    settle();
    // open_settings taps only the tab and no entry, so finding entry 1 selected below means that
    // the menu kept it.
    open_settings();
    EXPECT_EQ(setting_selected_entry(), 1);
    EXPECT_EQ(setting_shown_type(), 16);
}

TEST_F(SettingTest, EntryWhosePageIsNotBuiltSaysSo) {
    open_settings();
    tap(setting_entry(1));
    settle();
    test_toast_hide();
    for (int e : {0, 2, 3, 4, 5}) {
        // Which pages are built in can differ, so entries that have one are skipped. That also
        // keeps page 16 on the screen for the last check of each round.
        if (setting_entry_type(e) && scenes_page_available(setting_entry_type(e))) continue;
        test_toast_hide();
        tap(setting_entry(e));
        settle();
        EXPECT_TRUE(test_toast_visible()) << e;
        EXPECT_EQ(test_toast_text(), "This page is not available yet!");
        EXPECT_EQ(setting_shown_type(), 16) << "the last page stays";
    }
}

TEST_F(SettingTest, HeaderRefreshesThePanelLamps) {
    // Static, so that the lambda in the hook can count without capturing anything. It is set to 0
    // by hand because a static keeps its value when the test is repeated.
    static int refreshed = 0;
    refreshed = 0;
    open_settings();
    // Hooked in after the menu is open, so a refresh during opening would not be counted, and
    // taken out again at the end for the tests that follow.
    link_hooks().led_refresh_all = [] { ++refreshed; };
    tap(setting_header());
    EXPECT_EQ(refreshed, 1);
    link_hooks().led_refresh_all = nullptr;
}

TEST_F(SettingTest, HookedPagesGetTheValuesThroughTheMenu) {
    open_settings();
    tap(setting_entry(1));
    settle();
    incoming(4927, 9);  // reaches set_scene through home, brief_cont and setting
    EXPECT_EQ(set_scene_selected(), 9);
}

// ---- factory menu ----

TEST_F(SettingTest, AllTo0dBWritesEveryFaderAndSendAndKeepsPairs) {
    set_link_input(4, true);   // inputs 5/6 linked
    set_link_bus(2, true);     // aux 3/4 linked
    param_store(in(4, 13), 0x8000 | 50);  // a post-fader send on the left
    param_store(in(5, 13), 70);           // pre-fader on the right
    param_store(param_id_of(BLOCK_FX, 1, 185), 0x8000 | 3);
    // Storing the start values may leave write marks. They are cleared here, so the marks checked
    // in the loop come from factory_levels_set alone.
    clear_writes();
    factory_levels_set(FACTORY_LEVEL_0DB);
    for (int ch = 0; ch < 34; ++ch) {
        EXPECT_EQ(param_get(in(ch, PARAM_FADER)), 1200) << ch;
        // The top bit of a send is its routing flag and the low 15 bits are the level, so the flag
        // is masked off before comparing.
        for (int p = 33; p <= 36; ++p) EXPECT_EQ(param_get(in(ch, p)) & 0x7FFF, 1200) << ch << "." << p;
        EXPECT_TRUE(write_marked(in(ch, PARAM_FADER))) << ch;
    }
    // Values 13 to 26 are checked on the first 32 inputs only, while the fader and values 33 to 36
    // above are checked on all 34.
    for (int ch = 0; ch < 32; ++ch)
        for (int p = 13; p <= 26; ++p) EXPECT_EQ(param_get(in(ch, p)) & 0x7FFF, 1200) << ch << "." << p;
    EXPECT_EQ(param_get(in(4, 13)), 0x8000 | 1200);  // the routing flag stays
    // The left half of this linked pair has the flag and the right half has not. Each keeps its
    // own: 0x8000 | 50 becomes 0x8000 | 1200, and 70 becomes plain 1200.
    EXPECT_EQ(param_get(in(5, 13)), 1200);
    EXPECT_EQ(param_get(param_id_of(BLOCK_FX, 1, 185)), 0x8000 | 1200);
    for (int fx = 0; fx < 4; ++fx) EXPECT_EQ(param_get(param_id_of(BLOCK_FX, fx, PARAM_FADER)), 1200);
    for (int b = 0; b < 14; ++b) EXPECT_EQ(param_get(param_id_of(BLOCK_BUS, b, PARAM_FADER)), 1200) << b;
    for (int d = 0; d < 8; ++d) EXPECT_EQ(param_get(param_id_of(BLOCK_DCA, d, PARAM_FADER)), 1200) << d;
    EXPECT_EQ(param_get(ID_LEFT_FADER), 1200);
    EXPECT_EQ(param_get(ID_RIGHT_FADER), 1200);
    // Links untouched.
    EXPECT_TRUE(link_of(BLOCK_INPUT, 5));
    // The link was set through bus 2 and is read at its partner, bus 3.
    EXPECT_TRUE(link_of(BLOCK_BUS, 3));
}

TEST_F(SettingTest, AllOffWritesZeroEverywhereIncludingHiddenChannels) {
    set_link_input(4, true);
    // Every fader starts at a level other than 0, so a 0 afterwards must have been written and
    // cannot be a default.
    for (int ch = 0; ch < 34; ++ch) param_store(in(ch, PARAM_FADER), 1100);
    param_store(in(5, 20), 0x8000 | 900);
    factory_levels_set(FACTORY_LEVEL_OFF);
    for (int ch = 0; ch < 34; ++ch) EXPECT_EQ(param_get(in(ch, PARAM_FADER)), 0) << ch;
    // 0x8000 | 900 ends as 0x8000: the level drops to 0 and the routing flag stays.
    EXPECT_EQ(param_get(in(5, 20)), 0x8000);
    for (int b = 0; b < 14; ++b) EXPECT_EQ(param_get(param_id_of(BLOCK_BUS, b, PARAM_FADER)), 0) << b;
}

TEST_F(SettingTest, LinkedPairIsNotBrokenByItsSecondHalf) {
    // Through the link rule the second half's write would reach the first
    // half too: the pair must end at the same level on both sides.
    set_link_input(0, true);
    factory_levels_set(FACTORY_LEVEL_0DB);
    EXPECT_EQ(param_get(in(0, PARAM_FADER)), 1200);
    EXPECT_EQ(param_get(in(1, PARAM_FADER)), 1200);
    // Buses carry links of their own, so the same is tried with the first bus pair.
    set_link_bus(0, true);
    factory_levels_set(FACTORY_LEVEL_0DB);
    EXPECT_EQ(param_get(param_id_of(BLOCK_BUS, 0, PARAM_FADER)), 1200);
    EXPECT_EQ(param_get(param_id_of(BLOCK_BUS, 1, PARAM_FADER)), 1200);
}

TEST_F(SettingTest, FactoryButtonsWriteAndTellTheShownPage) {
    static int notified = 0;
    notified = 0;
    run_settings().shift_at_start = 1;
    open_settings();
    tap(setting_entry(6));
    settle();
    // The old hook is kept and put back at the end. The counting one goes in only after the page
    // is open, so it sees just what the buttons cause.
    auto old = ui_hooks().param_changed;
    ui_hooks().param_changed = [](ParamId, uint16_t, int) { ++notified; };
    tap(factory_mode_button(1));
    EXPECT_EQ(param_get(in(3, PARAM_FADER)), 0);
    // Each of the 34 inputs has one fader and 18 sends, 13 to 26 and 33 to 36, which makes 34 +
    // 612 = 646 calls. Buses, DCAs and effects come on top, hence greater and not equal.
    EXPECT_GT(notified, 34 + 34 * 18);  // every fader and send was told
    tap(factory_mode_button(0));
    EXPECT_EQ(param_get(in(3, PARAM_FADER)), 1200);
    ui_hooks().param_changed = old;
}
