// Radio groups, stacked panels, size follower and click events.
#include <gtest/gtest.h>

#include <vector>

#include "shell/follow.h"
#include "shell/layout.h"
#include "shell/obj.h"
#include "shell/radio_group.h"
#include "shell/stack.h"
#include "ui_test_util.h"
#include "window.h"

namespace {

// Exercises radio groups, stacked panels, the size follower and click events on real Box widgets
// placed on the active screen. Tabs builds a row of boxes and counts the value-changed events of
// each, while handler keeps its last arguments and a call count in globals; together they tell a
// selection made by code from one made by a click. Tests that click set the clock to manual first
// and back at the end, because the length of a press decides what kind of click it is.
struct Tabs {
    Box* parent;
    std::vector<Box*> tabs;
    std::vector<int> value_events;
    Tabs(int n) {
        parent = new Box(screen_active());
        parent->setGeometry(0, 0, 400, 60);
        obj_flex(parent, FLEX_ROW, FLEX_START, FLEX_CENTER, FLEX_START, 4);
        value_events.assign(n, 0);
        for (int i = 0; i < n; ++i) {
            auto* b = new Box(parent);
            obj_style_box(b, 80, 40, 0, 255, 0x3186, 4, 0);
            // The callback keeps this and the index, so a Tabs object must stay where it was
            // built, and value_events must already have its full size.
            obj_add_value_changed(b, [this, i](QWidget*) { ++value_events[i]; });
            tabs.push_back(b);
        }
        parent->show();
    }
    // Qt deletes the child boxes together with their parent. Groups made from them are deleted
    // earlier, inside each test.
    ~Tabs() { delete parent; }
    QWidget* const* objs() { return reinterpret_cast<QWidget* const*>(tabs.data()); }
};

RadioGroup* g_last_group = nullptr;
QWidget* g_last_obj = nullptr;
int g_handler_calls = 0;
// The call count is never reset here, so each test sets it to 0 before the step it measures.
void handler(RadioGroup* g, QWidget* o) {
    g_last_group = g;
    g_last_obj = o;
    ++g_handler_calls;
}

TEST(RadioGroup, SelectChecksOneAndSendsValueChangedWithoutHandler) {
    Tabs t(3);
    RadioGroup* g = radio_group_create(t.objs(), 3);
    radio_group_set_handler(g, handler);
    g_handler_calls = 0;
    radio_group_select(g, t.tabs[1]);
    EXPECT_TRUE(t.tabs[1]->checked());
    EXPECT_EQ(radio_group_selected(g), t.tabs[1]);
    EXPECT_EQ(t.value_events, (std::vector<int>{0, 1, 0}));
    radio_group_select(g, t.tabs[1]);  // already selected: nothing
    EXPECT_EQ(t.value_events, (std::vector<int>{0, 1, 0}));
    radio_group_select(g, t.tabs[2]);
    EXPECT_FALSE(t.tabs[1]->checked());
    EXPECT_TRUE(t.tabs[2]->checked());
    // Moving the selection sends an event to both boxes: tab 1 is unchecked and goes from 1 to 2,
    // tab 2 is checked and goes from 0 to 1.
    EXPECT_EQ(t.value_events, (std::vector<int>{0, 2, 1}));
    // Selecting from code changes the checks and sends events but never calls the handler; only a
    // click does.
    EXPECT_EQ(g_handler_calls, 0);
    radio_group_delete(g);
}

TEST(RadioGroup, ShortClickSelectsThenCallsTheHandler) {
    clock_set_manual(true);
    Tabs t(3);
    RadioGroup* g = radio_group_create(t.objs(), 3);
    radio_group_set_handler(g, handler);
    int data = 5;
    radio_group_set_user_data(g, &data);
    EXPECT_EQ(radio_group_user_data(g), &data);
    g_handler_calls = 0;
    click_obj(t.tabs[0]);
    EXPECT_EQ(g_handler_calls, 1);
    EXPECT_EQ(g_last_group, g);
    EXPECT_EQ(g_last_obj, t.tabs[0]);
    EXPECT_TRUE(t.tabs[0]->checked());
    // A press held for exactly LONG_PRESS_MS already counts as long, so the selection stays on tab
    // 0.
    click_obj(t.tabs[2], LONG_PRESS_MS);  // a long press is not a short click
    EXPECT_EQ(g_handler_calls, 1);
    EXPECT_TRUE(t.tabs[0]->checked());
    radio_group_delete(g);
    click_obj(t.tabs[2]);  // handlers removed with the group
    EXPECT_EQ(g_handler_calls, 1);
    clock_set_manual(false);
}

TEST(RadioGroup, ReplaceFillsEmptyPlacesAndEmptyListClears) {
    clock_set_manual(true);
    Tabs t(4);
    QWidget* first[3] = {t.tabs[0], nullptr, t.tabs[1]};
    RadioGroup* g = radio_group_create(first, 3);
    radio_group_set_handler(g, handler);
    QWidget* more[4] = {t.tabs[3], t.tabs[2], t.tabs[3], t.tabs[3]};
    // Places 0 and 2 are taken and keep their objects. Place 1 is empty and gets the new list's
    // entry 1, tab 2; place 3 is beyond the old count and gets entry 3, tab 3. The entries at 0
    // and 2 are ignored.
    radio_group_replace(g, more, 4);
    EXPECT_EQ(radio_group_count(g), 4);
    EXPECT_EQ(radio_group_member(g, 0), t.tabs[0]);  // kept
    EXPECT_EQ(radio_group_member(g, 1), t.tabs[2]);  // empty place filled
    EXPECT_EQ(radio_group_member(g, 2), t.tabs[1]);  // kept
    EXPECT_EQ(radio_group_member(g, 3), t.tabs[3]);  // grown
    g_handler_calls = 0;
    // The click shows that an object put in by replace is wired to the handler like one given at
    // creation.
    click_obj(t.tabs[2]);
    EXPECT_EQ(g_handler_calls, 1);
    radio_group_replace(g, nullptr, 0);
    EXPECT_EQ(radio_group_count(g), 0);
    EXPECT_EQ(radio_group_selected(g), nullptr);
    // The object itself still exists, but clearing the list has disconnected it from the group.
    click_obj(t.tabs[2]);
    EXPECT_EQ(g_handler_calls, 1);
    radio_group_delete(g);
    clock_set_manual(false);
}

TEST(Stack, ShowsExactlyOnePanel) {
    QWidget* s = stack_create(screen_active());
    Box* p[3];
    for (auto& b : p) {
        b = new Box(screen_active());
        b->style.bg = QColor(255, 0, 0);
        b->style.radius = 5;
    }
    EXPECT_EQ(stack_add(s, p[0]), 0);
    EXPECT_EQ(stack_add(s, p[1]), 1);
    EXPECT_EQ(stack_add(s, p[2]), 2);
    EXPECT_EQ(stack_add(screen_active(), p[2]), -1);  // not a stack
    EXPECT_EQ(p[0]->parentWidget(), s);                // reparented
    EXPECT_EQ(p[0]->style.bg.alpha(), 0);              // background and radius removed
    EXPECT_EQ(p[0]->style.radius, 0);
    for (auto* b : {p[1], p[2]}) b->hide();
    EXPECT_EQ(stack_visible_index(s), 0);
    stack_show_index(s, 2);
    EXPECT_EQ(stack_visible_index(s), 2);
    EXPECT_EQ(stack_visible(s), p[2]);
    EXPECT_TRUE(p[0]->isHidden());
    // Valid indexes are 0 to 2 here; anything higher leaves the visible panel as it was.
    stack_show_index(s, 3);  // beyond the count: ignored
    EXPECT_EQ(stack_visible_index(s), 2);
    stack_show(s, p[1]);
    EXPECT_EQ(stack_visible_index(s), 1);
    EXPECT_EQ(stack_count(s), 3);
    // The panels were reparented to the stack, so this deletes them too.
    delete s;
}

TEST(Follower, TakesTheReferenceSizeAfterOneDeferredCall) {
    Box ref(screen_active());
    Box a(screen_active()), b(screen_active());
    Follower* f = follow_create(&ref);
    follow_add(f, &a, FOLLOW_WIDTH);
    follow_add(f, &b, FOLLOW_WIDTH | FOLLOW_HEIGHT);
    ref.show();  // a hidden object reports no size change until it is shown
    a.resize(10, 10);
    b.resize(10, 10);
    ref.resize(200, 50);
    EXPECT_EQ(a.width(), 10);  // deferred
    process_events();
    // Follower a takes the width only and keeps its height of 10; b takes both. Until events are
    // processed neither one changes.
    EXPECT_EQ(a.size(), QSize(200, 10));
    EXPECT_EQ(b.size(), QSize(200, 50));
}

TEST(Click, LeavingTheObjectLosesThePress) {
    clock_set_manual(true);
    Box b(screen_active());
    b.setGeometry(0, 0, 50, 50);
    b.show();
    int clicks = 0, longs = 0;
    obj_add_click(&b, CLICK_CLICKED, [&](QWidget*) { ++clicks; });
    int id = obj_add_click(&b, CLICK_LONG_PRESSED, [&](QWidget*) { ++longs; });
    mouse_to(&b, QEvent::MouseButtonPress, QPoint(10, 10));
    // The box is 50 by 50, so (80, 80) is outside it and the press is dropped before the release
    // arrives.
    mouse_to(&b, QEvent::MouseMove, QPoint(80, 80));
    mouse_to(&b, QEvent::MouseButtonRelease, QPoint(80, 80));
    EXPECT_EQ(clicks, 0);
    click_obj(&b, LONG_PRESS_MS + 10);
    // A long press replaces the click rather than adding to it.
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(longs, 1);
    // The id removes this one listener; the click listener on the same box goes on working.
    obj_remove_click(&b, id);
    click_obj(&b, 10);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(longs, 1);
    clock_set_manual(false);
}

}  // namespace
