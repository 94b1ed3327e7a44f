// EQ panel: RESET, FILTER and SLOPE, BYPASS and RTA, handle drags and the
// values that move the curve and the strip thumbnail.
#include <memory>

#include "display/value_format.h"
#include "pages/edit/eq_panel.h"
#include "pages/system/color_picker.h"
#include "panel_fixture.h"
#include "param/param_desc.h"
#include "param/strips.h"
#include "widgets/button.h"
#include "widgets/eq_curve.h"

namespace {

// Checks the equalizer panel in both directions: clicks and handle drags must write the right
// parameters in the right order, and values handed to param_changed must reach the curve, the
// thumbnail and the buttons. shown_panel() builds a panel for one block and instance and settles
// the event queue before a test clicks or reads handle positions. Parameter numbers differ between
// input, FX and bus, so the ids are built from block, instance and number. param_changed returns
// whether the panel took the value, which the tests use to check that foreign ids are refused.
// Tests of writes clear the fixture's log first, so that it holds what the panel wrote.
std::unique_ptr<EqPanel> shown_panel(int block, int instance) {
    auto p = std::make_unique<EqPanel>(nullptr, block);
    p->set_instance(instance);
    p->resize(960, 520);
    p->show();
    panel_settle();
    return p;
}

using EqPanelTest = PanelTest;

TEST_F(EqPanelTest, ResetWritesTheBlocksRangeInAscendingOrder) {
    const struct {
        int block, instance, first, last;
    } kCases[] = {{BLOCK_INPUT, 3, 46, 71}, {BLOCK_FX, 1, 203, 228}, {BLOCK_BUS, 16, 87, 120}};
    for (const auto& c : kCases) {
        auto p = shown_panel(c.block, c.instance);
        // Filling the range with a value other than the defaults makes a parameter that RESET
        // skips show up in the final comparison.
        for (int n = c.first; n <= c.last; ++n) param_store(param_id_of(c.block, c.instance, n), 0x1234);
        log().clear();
        panel_click(p->reset_button());
        std::vector<ParamId> want;
        for (int n = c.first; n <= c.last; ++n) want.push_back(param_id_of(c.block, c.instance, n));
        // The whole list is compared, so a write outside the range, a repeated write or a
        // different order fails as well.
        EXPECT_EQ(ids(), want) << c.block;
        for (ParamId id : want) EXPECT_EQ(param_get(id), param_default(id)) << id;
    }
    // The bus writes 34 parameters: 121..123 carry no descriptor.
    EXPECT_EQ(eq_numbers(BLOCK_BUS).reset_last - eq_numbers(BLOCK_BUS).reset_first + 1, 34);
}

// One code holds characteristic and slope together, even for the high-pass and one higher for the
// low-pass. FILTER changes the characteristic and keeps the slope, as in 9 to 11; SLOPE does the
// reverse, as in 25 to 13, the odd partners of 24 and 12. A code outside the table falls back to 8
// or 9, whichever button is clicked.
TEST_F(EqPanelTest, FilterAndSlopeStepTheTypeCode) {
    const struct {
        int side;  // 0 high-pass, 1 low-pass
        uint16_t code;
        bool slope;
        uint16_t want;
    } kCases[] = {
        {0, 14, true, 20},   // Butterworth 18 dB -> 24 dB
        {0, 14, false, 16},  // Butterworth 18 dB -> Bessel 18 dB
        {0, 24, true, 12},   // Linkwitz-Riley 24 dB -> 12 dB
        {0, 8, true, 20},    // 12 dB -> 24 dB
        {0, 12, false, 8},   // Linkwitz-Riley wraps to Butterworth
        {0, 40, false, 8},   // unknown code: Butterworth 12 dB
        {0, 40, true, 8},
        {1, 41, false, 9},
        {1, 0, true, 9},
        {1, 9, false, 11},
        {1, 25, true, 13},
    };
    auto p = shown_panel(BLOCK_INPUT, 5);
    for (const auto& c : kCases) {
        const ParamId id = param_id_of(BLOCK_INPUT, 5, c.side == 0 ? 48 : 50);
        // The code goes into the table without a param_changed call on the panel, so the click has
        // to step from the stored value and not from what the buttons show.
        param_store(id, c.code);
        log().clear();
        panel_click(c.slope ? p->slope_button(c.side) : p->filter_button(c.side));
        EXPECT_EQ(param_get(id), c.want) << c.side << " " << c.code << " " << c.slope;
        // This must be an ASSERT, because the next line indexes the list and an empty one would be
        // read out of bounds.
        ASSERT_EQ(ids().size(), 1u);
        EXPECT_EQ(ids()[0], id);
    }
}

TEST_F(EqPanelTest, TypeValueShowsCharacteristicAndSlopeAndFiltersBothCurves) {
    auto p = shown_panel(BLOCK_BUS, 2);
    EqCurve thumb(nullptr, nullptr, 0, nullptr, 0);
    eq_thumbnail_setup(&thumb, BLOCK_BUS);
    p->set_thumbnail(&thumb);
    EXPECT_TRUE(p->param_changed(param_id_of(BLOCK_BUS, 2, 89), 14));
    EXPECT_EQ(p->filter_button(0)->text(), QStringLiteral("BUTTER\nWORTH"));
    EXPECT_EQ(p->slope_button(0)->text(), QStringLiteral("18dB"));
    EXPECT_EQ(p->curve()->high_pass()->code, 14);
    EXPECT_EQ(thumb.high_pass()->code, 14);
    EXPECT_TRUE(p->param_changed(param_id_of(BLOCK_BUS, 2, 91), 25));
    EXPECT_EQ(p->filter_button(1)->text(), QStringLiteral("LINKWITZ\n-RILEY"));
    EXPECT_EQ(p->slope_button(1)->text(), QStringLiteral("24dB"));
    EXPECT_EQ(thumb.low_pass()->code, 25);
    // An unknown code shows empty texts.
    p->param_changed(param_id_of(BLOCK_BUS, 2, 89), 40);
    EXPECT_TRUE(p->filter_button(0)->text().isEmpty());
    EXPECT_TRUE(p->slope_button(0)->text().isEmpty());
    // The thumbnail is declared after the panel and is therefore destroyed first, so the panel
    // must let go of it here.
    p->set_thumbnail(nullptr);
}

TEST_F(EqPanelTest, MixerValuesMoveCurveThumbnailAndButtons) {
    auto p = shown_panel(BLOCK_BUS, 4);
    EqCurve thumb(nullptr, nullptr, 0, nullptr, 0);
    eq_thumbnail_setup(&thumb, BLOCK_BUS);
    p->set_thumbnail(&thumb);
    const ParamId freq = param_id_of(BLOCK_BUS, 4, 94 + 4 * 6);  // band 7
    // Bands are four numbers apart and start at 94, so band 7 has its frequency at 118, gain at
    // 119 and q at 120, which is also the last number RESET writes on a bus.
    const ParamId gain = freq + 1, q = freq + 2;
    const uint16_t f_raw = static_cast<uint16_t>(display_to_raw(21, 5000));
    const uint16_t g_raw = static_cast<uint16_t>(display_to_raw(22, -6.5));
    const uint16_t q_raw = static_cast<uint16_t>(display_to_raw(23, 2.5));
    for (auto [id, v] : {std::pair{freq, f_raw}, std::pair{gain, g_raw}, std::pair{q, q_raw}}) {
        param_store(id, v);
        EXPECT_TRUE(p->param_changed(id, v));
    }
    // Bells are indexed from zero, so bell 6 is band 7. Panel curve and thumbnail must hold the
    // same display values after the conversion from raw.
    for (EqCurve* c : {p->curve(), &thumb}) {
        EXPECT_DOUBLE_EQ(eq_band_get_freq(c->bell(6)), 5000);
        EXPECT_DOUBLE_EQ(eq_band_get_gain(c->bell(6)), -6.5);
        EXPECT_DOUBLE_EQ(c->bell(6)->q, 2.5);
    }
    EXPECT_EQ(p->button_of(94 + 24)->text(), QString::fromUtf8(format_value(21, f_raw)));
    EXPECT_EQ(p->button_of(94 + 24)->progress(), value_position(21, f_raw));
    EXPECT_EQ(p->button_of(95 + 24)->text(), QString::fromUtf8(format_value(22, g_raw)));
    // Another channel's value and a hidden band number change nothing.
    EXPECT_FALSE(p->param_changed(param_id_of(BLOCK_BUS, 5, 94), f_raw));
    EXPECT_FALSE(p->param_changed(param_id_of(BLOCK_BUS, 4, 93), 1));
    p->set_thumbnail(nullptr);

    auto fx = shown_panel(BLOCK_FX, 0);
    // Number 226 lies inside the FX range that RESET writes, yet the panel refuses it because it
    // shows four bands. The spectrum switch is refused too, as this panel has no RTA button.
    EXPECT_FALSE(fx->param_changed(param_id_of(BLOCK_FX, 0, 226), 1000));  // band 5 of 4
    EXPECT_FALSE(fx->param_changed(ID_SPECTRUM_ON, 1));
    EXPECT_EQ(fx->rta_button(), nullptr);
    EXPECT_EQ(fx->band_count(), 4);
}

TEST_F(EqPanelTest, DraggingABellWritesFrequencyThenGain) {
    auto p = shown_panel(BLOCK_INPUT, 0);
    EqCurve* c = p->curve();
    EqBand* bell = c->bell(1);
    const QPoint from = c->handle_center(bell);
    const QPoint to(c->plot_rect().left() + c->plot_rect().width() * 3 / 4, c->plot_rect().top() + 10);
    log().clear();
    panel_drag(c, from, to);
    // The last two entries are read below, so the log must hold at least two.
    ASSERT_GE(log().size(), 2u);
    const ParamId freq = param_id_of(BLOCK_INPUT, 0, 57), gain = param_id_of(BLOCK_INPUT, 0, 58);
    const auto& last = log();
    EXPECT_EQ(last[last.size() - 2].id, freq);
    EXPECT_EQ(last.back().id, gain);
    // The stored values are compared with the band's own frequency and gain, converted to raw, so
    // the test does not depend on exact pixel positions.
    EXPECT_EQ(param_get(freq), display_to_raw(21, eq_band_get_freq(bell)));
    EXPECT_EQ(param_get(gain), display_to_raw(22, eq_band_get_gain(bell)));
    EXPECT_GT(eq_band_get_gain(bell), 9.0);  // near the top of the plot
    // Moving a bell must leave its q and the other bands alone.
    for (const auto& n : log()) EXPECT_TRUE(n.id == freq || n.id == gain);
}

TEST_F(EqPanelTest, HighPassDraggedToTheLeftEdgeSwitchesOff) {
    auto p = shown_panel(BLOCK_BUS, 0);
    EqCurve* c = p->curve();
    const QPoint from = c->handle_center(c->high_pass());
    log().clear();
    // The handle is pulled sideways to x 0 at constant height, and the frequency ends at 19.6 both
    // in the table and on the curve.
    panel_drag(c, from, QPoint(0, from.y()));
    const ParamId hpf = param_id_of(BLOCK_BUS, 0, 90);
    ASSERT_FALSE(log().empty());
    EXPECT_EQ(log().back().id, hpf);
    EXPECT_EQ(param_get(hpf), display_to_raw(19, 19.6));
    EXPECT_DOUBLE_EQ(eq_band_get_freq(c->high_pass()), 19.6);
}

// Parameter 46 is an on switch, so BYPASS is checked when it is 0. The clicks test the writing
// side, 1 to 0 and back; the param_changed calls then test the button's look on its own.
TEST_F(EqPanelTest, BypassWritesTheInverseAndFollowsTheValue) {
    auto p = shown_panel(BLOCK_INPUT, 7);
    const ParamId on = param_id_of(BLOCK_INPUT, 7, 46);
    param_store(on, 1);
    panel_click(p->bypass_button());
    EXPECT_EQ(param_get(on), 0);
    panel_click(p->bypass_button());
    EXPECT_EQ(param_get(on), 1);
    p->param_changed(on, 0);
    EXPECT_TRUE(p->bypass_button()->is_checked());
    p->param_changed(on, 1);
    EXPECT_FALSE(p->bypass_button()->is_checked());
}

TEST_F(EqPanelTest, RtaTogglesTheAnalyserAndSelectsTheChannel) {
    auto p = shown_panel(BLOCK_BUS, 3);
    param_store(ID_SPECTRUM_ON, 0);
    // Channel 1 is selected beforehand so that the change to 38 is visible: bus instance 3 plus
    // the offset 35 that buses have in the selection numbering.
    param_store(ID_SELECTED, 1);
    panel_click(p->rta_button());
    EXPECT_EQ(param_get(ID_SPECTRUM_ON), 1);
    EXPECT_TRUE(p->param_changed(ID_SPECTRUM_ON, 1));
    EXPECT_TRUE(p->rta_button()->is_checked());
    EXPECT_EQ(param_get(ID_SELECTED), 3 + 35);
    panel_click(p->rta_button());
    EXPECT_EQ(param_get(ID_SPECTRUM_ON), 0);
}

TEST_F(EqPanelTest, AccentColourTintsTheSpectrumAndColorOpensThePicker) {
    auto p = shown_panel(BLOCK_INPUT, 0);
    EXPECT_TRUE(p->param_changed(ID_SPECTRUM_COLOR, 9));
    // The palette colour is reduced to 5, 6 and 5 bits: 4C, AF and 50 become 9, 43 and 10, which
    // pack to 0x4D6A.
    EXPECT_EQ(p->curve()->spectrum_color(), eq_palette_565(9));
    EXPECT_EQ(eq_palette_565(9), 0x4D6A);   // green 4CAF50
    EXPECT_EQ(eq_palette_565(30), 0xF206);  // out of range: red F44336
    // Without this check, a picker left open earlier would make the check after the click pass.
    EXPECT_EQ(colour_picker_layer(), nullptr);
    panel_click(p->color_button());
    EXPECT_NE(colour_picker_layer(), nullptr);
    close_colour_picker();
    // Settling runs deferred deletions, so the closed picker does not linger into the next test.
    panel_settle();
}

}  // namespace
