// The copy tool in the running program: the badge comes and goes with the
// armed source, and the data center clears the busy flag once every write is gone.
#include "pages/edit/copy_tool_ui.h"
#include "panel_fixture.h"
#include "param/channel_copy.h"
#include "protocol/datacenter.h"

namespace {

using CopyUiTest = PanelTest;

TEST_F(CopyUiTest, BadgeFollowsTheArmedSource) {
    copy_reset();
    copy_begin(BLOCK_BUS, 4);
    QWidget* badge = copy_ui_badge();
    ASSERT_NE(badge, nullptr);
    // It sits on an editor's COPY button; without an editor on screen there
    // is none to sit on (the editor's tests show it there).
    EXPECT_FALSE(badge->isVisible());
    copy_cancel();
    panel_settle();
    EXPECT_EQ(copy_ui_badge(), nullptr);
}

TEST_F(CopyUiTest, DataCenterClearsBusyWhenTheWriteSetEmpties) {
    copy_reset();
    clear_tracking();
    copy_input(5, 2);
    ASSERT_TRUE(copy_busy());
    int steps = 0;
    bool seen_pending = false;
    while (copy_busy() && steps < 2000) {
        seen_pending = seen_pending || param_table().write_set.pending;
        clock_advance_ms(20);
        datacenter_step();
        ++steps;
    }
    EXPECT_TRUE(seen_pending);
    EXPECT_FALSE(copy_busy());
    EXPECT_FALSE(param_table().write_set.pending);
}

}  // namespace
