// Colour picker: the selected swatch, APPLY and CANCEL, and any page switch
// closing it without a write.
#include "pages/system/color_picker.h"
#include "panel_fixture.h"
#include "shell/page.h"

namespace {

// Opens the colour picker over a stored accent index, clicks swatches and buttons, and checks the
// parameter, the notification log and whether the layer is gone. Closing takes effect through the
// event loop, so the tests call panel_settle() before they expect a null layer.
constexpr ParamId kAccent = 5076;

using PickerTest = PanelTest;

TEST_F(PickerTest, OpensOnTheStoredIndexAndAnOutOfRangeIndexSelectsRed) {
    param_store(kAccent, 7);
    open_colour_picker();
    ASSERT_NE(colour_picker_layer(), nullptr);
    EXPECT_EQ(colour_picker_selected(), 7);
    close_colour_picker();
    panel_settle();
    EXPECT_EQ(colour_picker_layer(), nullptr);
    param_store(kAccent, 25);
    open_colour_picker();
    EXPECT_EQ(colour_picker_selected(), 0);
    // Opening again changes nothing.
    QWidget* layer = colour_picker_layer();
    open_colour_picker();
    EXPECT_EQ(colour_picker_layer(), layer);
    close_colour_picker();
}

TEST_F(PickerTest, ApplyWritesTheChosenSwatchAndCloses) {
    param_store(kAccent, 2);
    open_colour_picker();
    panel_click(colour_picker_swatch(13));
    EXPECT_EQ(colour_picker_selected(), 13);
    // Emptied after the swatch click, so the single entry expected below comes from APPLY.
    log().clear();
    panel_click(colour_picker_apply());
    EXPECT_EQ(param_get(kAccent), 13);
    ASSERT_EQ(ids().size(), 1u);
    EXPECT_EQ(ids()[0], kAccent);
    panel_settle();
    EXPECT_EQ(colour_picker_layer(), nullptr);
}

TEST_F(PickerTest, CancelClosesWithoutWriting) {
    param_store(kAccent, 2);
    open_colour_picker();
    panel_click(colour_picker_swatch(9));
    log().clear();
    panel_click(colour_picker_cancel());
    panel_settle();
    EXPECT_EQ(colour_picker_layer(), nullptr);
    // Reading the value also catches a write made by the swatch click, whose log entries were
    // cleared.
    EXPECT_EQ(param_get(kAccent), 2);
    EXPECT_TRUE(log().empty());
}

TEST_F(PickerTest, AnyPageSwitchClosesItWithoutWriting) {
    param_store(kAccent, 4);
    open_colour_picker();
    panel_click(colour_picker_swatch(11));
    log().clear();
    home_navigate(PAGE_BRIEF_CONT, 3);
    panel_settle();
    EXPECT_EQ(colour_picker_layer(), nullptr);
    EXPECT_EQ(param_get(kAccent), 4);
    // A page switch may notify about other parameters, so only the accent is looked for instead of
    // demanding an empty log.
    for (const auto& n : log()) EXPECT_NE(n.id, kAccent);
    // And it opens again afterwards.
    open_colour_picker();
    EXPECT_NE(colour_picker_layer(), nullptr);
    show_slot(0);
    panel_settle();
    EXPECT_EQ(colour_picker_layer(), nullptr);
}

}  // namespace
