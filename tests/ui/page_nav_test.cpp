// Page registry, hosts, containers and navigation rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/run_settings.h"
#include "param/strips.h"
#include "param/ui_hooks.h"
#include "shell/layout.h"
#include "shell/page.h"
#include "shell/shell.h"
#include "shell/text_entry.h"
#include "ui_test_util.h"
#include "window.h"

namespace {

// Runs the page shell with stub pages whose callbacks append "what:type:value" strings to g_log,
// then compares that log with the expected order of calls. The fixture resets the settings, strips
// and registry, registers the stubs, builds the shell and clears the log, so a test sees just the
// calls it causes itself. Each stub page carries its type in a dynamic property that create_page
// sets and log_call reads back. TearDown deletes the root container and clears its pointer, so the
// next SetUp starts without a shell.
std::vector<std::string> g_log;

// A null page is logged as type -1. An argument of 3 passed to a page of type 5 gives "arg:5:3";
// callbacks without a value log 0.
void log_call(const char* what, PageObj page, long v = 0) {
    int type = page ? page->property("test_type").toInt() : -1;
    g_log.push_back(std::string(what) + ":" + std::to_string(type) + ":" + std::to_string(v));
}

// Container pages build a host with their child types, like the real ones.
void create_page(PageObj page, int type) {
    // Set before the first log_call, which reads the type back from the page; otherwise "create"
    // would be logged with type 0.
    page->setProperty("test_type", type);
    log_call("create", page);
    auto* c = new HostContainer(page);
    obj_style_box(c, SIZE_FULL, SIZE_FULL, 0, 0, 0, 0, 0);
    std::vector<int> types;
    if (type == PAGE_HOME) types = {PAGE_BRIEF_CONT, PAGE_EDIT_CONT};
    if (type == PAGE_BRIEF_CONT) types = {PAGE_BRIEF_CHANNEL, PAGE_BRIEF_FADER, PAGE_PLAYER, PAGE_SETTING};
    // Leaf pages end here with an empty container; only home and brief_cont go on to build a host.
    if (types.empty()) return;
    obj_flex(page, FLEX_COLUMN, FLEX_START, FLEX_START, FLEX_START, 0);
    PageHost* h = page_host_create(c, types.data(), int(types.size()));
    container_set_hosts(c, &h, 1);
    // This inner show runs while brief_cont is still being created, so brief_channel is created
    // and entered before brief_cont itself is entered.
    if (type == PAGE_BRIEF_CONT) page_host_show(h, PAGE_BRIEF_CHANNEL, PAGE_NO_ARG);
}
void enter_page(PageObj p) { log_call("enter", p); }
void leave_page(PageObj p) { log_call("leave", p); }
void arg_page(PageObj p, int32_t a) { log_call("arg", p, a); }
// A value has 16 bits, at most 65535, so it never runs into the id part: id 12 with value 34 is
// logged as 1200034.
void param_page(PageObj p, ParamId id, uint16_t v, int) { log_call("param", p, id * 100000L + v); }

PageOps make_ops(int type, bool with_create) {
    PageOps o{};
    o.type = type;
    // The name comes from the entry already in the registry, so page_registry_init must have run
    // first; an empty slot gives "".
    o.name = page_ops(type) ? page_ops(type)->name : "";
    o.create = with_create ? create_page : nullptr;
    o.enter = enter_page;
    o.leave = leave_page;
    o.set_argument = arg_page;
    o.param_changed = param_page;
    return o;
}

// Static storage keeps the addresses given to page_registry_set valid after SetUp returns.
PageOps g_ops[PAGE_TYPE_SLOTS];

class PageNav : public ::testing::Test {
protected:
    void SetUp() override {
        run_settings_reset();
        strips_init();
        page_registry_init();
        for (int t : {1, 2, 3, 4, 5, 14}) {
            g_ops[t] = make_ops(t, true);
            page_registry_set(&g_ops[t]);
        }
        g_ops[15] = make_ops(15, false);  // registered without create
        page_registry_set(&g_ops[15]);
        shell_hooks_install();
        shell_build();
        // shell_build creates and enters pages itself; without this clear those entries would
        // stand in front of every expected log.
        g_log.clear();
    }
    void TearDown() override {
        delete root_container();
        root_container_set(nullptr);
    }
};

TEST(PageRegistry, HoldsAllTwentyOneTypesByName) {
    page_registry_init();
    const std::vector<std::pair<int, std::string>> expected = {
        {1, "home"}, {2, "brief_cont"}, {3, "brief_channel"}, {4, "brief_fader"},
        {5, "edit_cont"}, {6, "edit_input"}, {7, "edit_efx"}, {8, "edit_output"},
        {9, "edit_dca"}, {14, "player"}, {15, "setting"}, {16, "set_scene"},
        {17, "set_copy"}, {19, "set_mute_group"}, {20, "set_phantom_group"},
        {21, "set_record"}, {22, "set_phones"}, {24, "network"}, {25, "signal"},
        {29, "set_sys"}, {31, "factory_mode"}};
    int filled = 0;
    // Each filled slot adds 1, so the total also catches a registered type that the table does not
    // list.
    for (int t = 0; t < PAGE_TYPE_SLOTS; ++t) filled += page_ops(t) != nullptr;
    EXPECT_EQ(filled, 21);
    for (auto& [type, name] : expected) {
        ASSERT_NE(page_ops(type), nullptr) << type;
        EXPECT_EQ(page_ops(type)->type, type);
        EXPECT_EQ(name, page_ops(type)->name);
        EXPECT_EQ(page_ops(type)->create, nullptr);  // no page module installed yet
    }
    EXPECT_EQ(page_ops(10), nullptr);
    EXPECT_EQ(page_ops(32), nullptr);
    EXPECT_EQ(page_ops(-1), nullptr);
}

TEST_F(PageNav, StartUpShowsSlotZeroThroughHomeAndBriefCont) {
    // SetUp has already built a shell and thrown its log away, so it is taken down and built once
    // more with the log kept.
    delete root_container();
    root_container_set(nullptr);
    g_log.clear();
    shell_build();
    // home, brief_cont on bank 0 (which shows brief_channel itself), then slot 0
    EXPECT_EQ(g_log, (std::vector<std::string>{"create:1:0", "enter:1:0", "create:2:0", "create:3:0",
                                               "enter:3:0", "enter:2:0", "arg:2:0", "arg:3:0"}));
    PageRef cur = current_page();
    ASSERT_NE(cur.ops, nullptr);
    // The current page is the outermost one, home, although brief_cont and brief_channel are shown
    // inside it.
    EXPECT_EQ(cur.ops->type, PAGE_HOME);
    EXPECT_EQ(slot_bank(0), 0);
}

TEST_F(PageNav, CurrentPageAgainOnlyPassesTheArgument) {
    // Home is already shown, so it is neither left nor entered again; with PAGE_NO_ARG even the
    // argument call is dropped.
    navigate(PAGE_HOME, 7);
    EXPECT_EQ(g_log, (std::vector<std::string>{"arg:1:7"}));
    g_log.clear();
    navigate(PAGE_HOME, PAGE_NO_ARG);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(PageNav, SwitchLeavesHidesThenEntersAndKeepsPages) {
    PageObj brief = home_navigate(PAGE_BRIEF_CONT, PAGE_NO_ARG);
    ASSERT_NE(brief, nullptr);
    g_log.clear();
    PageObj edit = home_navigate(PAGE_EDIT_CONT, 3);
    ASSERT_NE(edit, nullptr);
    // A new page is built before the old one is left.
    EXPECT_EQ(g_log, (std::vector<std::string>{"create:5:0", "leave:2:0", "enter:5:0", "arg:5:3"}));
    EXPECT_TRUE(brief->isHidden());
    EXPECT_FALSE(edit->isHidden());
    g_log.clear();
    EXPECT_EQ(home_navigate(PAGE_BRIEF_CONT, PAGE_NO_ARG), brief);  // kept, not created again
    EXPECT_EQ(g_log, (std::vector<std::string>{"leave:5:0", "enter:2:0"}));
}

TEST_F(PageNav, IgnoredRequests) {
    struct Case {
        const char* what;
        int index;
        int type;
    } cases[] = {
        {"type not in the host", 0, PAGE_PLAYER},
        {"type without create", 0, PAGE_SETTING},
        {"index beyond the hosts", 1, PAGE_HOME},
        {"negative index", -1, PAGE_HOME},
    };
    PageRef before = current_page();
    for (auto& c : cases) {
        g_log.clear();
        // PAGE_PLAYER has a create function, but home lists only brief_cont and edit_cont, so
        // being registered is not enough. For index 0 the returned page is left unchecked; what
        // counts is that no callback runs and the current page stays.
        PageObj r = container_show(root_container(), c.index, c.type, 1);
        if (c.index != 0) {
            EXPECT_EQ(r, nullptr) << c.what;
        }
        EXPECT_TRUE(g_log.empty()) << c.what;
        EXPECT_EQ(current_page().page, before.page) << c.what;
    }
    // brief_cont lists setting, but setting has no create: still nothing.
    PageObj brief = home_navigate(PAGE_BRIEF_CONT, PAGE_NO_ARG);
    g_log.clear();
    PageRef inner = container_current(container_of(brief), 0);
    container_show(container_of(brief), 0, PAGE_SETTING, 0);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(container_current(container_of(brief), 0).page, inner.page);
}

TEST_F(PageNav, ShowSlotUsesTheSlotsBankOrTheLastOne) {
    int slot = -1;
    // Start-up shows slot 0 on bank 0, so the first slot with a bank above 0 is needed to see the
    // bank change.
    for (int s = 0; s < STRIP_SLOT_COUNT && slot < 0; ++s)
        if (slot_bank(s) > 0) slot = s;
    ASSERT_GE(slot, 0);
    show_slot(slot);
    EXPECT_EQ(last_bank(), slot_bank(slot));
    EXPECT_NE(std::find(g_log.begin(), g_log.end(), "arg:2:" + std::to_string(slot_bank(slot))), g_log.end());
    // The slot number reaches brief_channel last, after brief_cont has been given the bank.
    EXPECT_EQ(g_log.back(), "arg:3:" + std::to_string(slot));
    g_log.clear();
    show_slot(-1);  // no bank: the last one
    EXPECT_EQ(last_bank(), slot_bank(slot));
    EXPECT_NE(std::find(g_log.begin(), g_log.end(), "arg:2:" + std::to_string(slot_bank(slot))), g_log.end());
}

TEST_F(PageNav, ModelReachesTheCurrentPage) {
    ASSERT_TRUE(ui_hooks().has_current_page());
    ui_hooks().param_changed(12, 34, 0);
    // Only home gets the change; brief_channel, nested inside it, logs nothing. The expected entry
    // is "param:1:1200034".
    EXPECT_EQ(g_log, (std::vector<std::string>{"param:1:" + std::to_string(12 * 100000L + 34)}));
}

TEST_F(PageNav, PageSwitchCancelsTextEntry) {
    // The callback is a lambda without captures, so it can only count in a static. The reset on
    // the next line keeps a repeated run from starting with an old count.
    static int delivered = 0;
    delivered = 0;
    QWidget* target = root_container();
    // Even with the flags that accept on an outside touch and allow empty text, a page switch
    // drops the entry and delivers nothing.
    text_entry_open([](QWidget*, int, uint8_t, void*, const char*) { ++delivered; }, nullptr, target, 1,
                    TEXT_ENTRY_OUTSIDE_ACCEPTS | TEXT_ENTRY_EMPTY_OK, nullptr, "abc");
    ASSERT_TRUE(text_entry_pending());
    home_navigate(PAGE_EDIT_CONT, PAGE_NO_ARG);
    EXPECT_FALSE(text_entry_pending());
    text_entry_accept();  // nothing remembered any more
    EXPECT_EQ(delivered, 0);
}

}  // namespace
