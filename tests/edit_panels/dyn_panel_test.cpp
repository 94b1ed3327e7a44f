// Gate and compressor panels: plot drags, the decay factor, the release
// that follows attack x decay, the ON toggles and the strip thumbnails.
#include <memory>

#include "display/value_format.h"
#include "pages/edit/dyn_panel.h"
#include "panel_fixture.h"
#include "param/param_desc.h"
#include "widgets/button.h"
#include "widgets/dynamics_graph.h"
#include "widgets/envelope_graph.h"

namespace {

// Drives the gate and compressor panels with stored values and synthesized mouse events, then
// checks the parameter writes, button texts and plots that follow. shown() binds a panel to one
// instance, gives it a size and settles the event queue, so that tests read plot points from a
// laid-out widget. set_value() brings a value in from outside the panel, while drags and clicks go
// the other way and end in the parameter table. Tests of writes clear the fixture's log after
// their set-up. Thumbnails have no parent widget, so a test detaches its thumbnail before deleting
// it, while the panel is still alive.
template <class P, class... A>
std::unique_ptr<P> shown(int instance, A... args) {
    auto p = std::make_unique<P>(nullptr, args...);
    p->set_instance(instance);
    p->resize(700, 420);
    p->show();
    panel_settle();
    return p;
}

// The table is written before the panel is told, so a panel that looks the parameter up while
// handling the change finds the new value. The result of param_changed is dropped here; a test
// that needs it calls the panel directly.
void set_value(EditPanel* p, ParamId id, uint16_t v) {
    param_store(id, v);
    p->param_changed(id, v);
}

using DynPanelTest = PanelTest;

// The rows sit on both sides of the midpoints between the factors 2, 4, 6, 8, 16 and 32. With an
// attack of 10, releases of 119 and 121 give ratios 11.9 and 12.1 around the midpoint 12, hence 8
// and 16. A ratio of exactly 5 goes to the lower factor 4, ratios beyond the ends stop at 2 and
// 32, and a zero attack yields 2.
TEST(GateDecay, NearestFactorOfReleaseOverAttack) {
    const struct {
        double release, attack;
        int want;
    } kCases[] = {{20, 10, 2}, {29, 10, 2}, {31, 10, 4}, {50, 10, 4}, {51, 10, 6},  {75, 10, 8},
                  {119, 10, 8}, {121, 10, 16}, {239, 10, 16}, {241, 10, 32}, {9000, 10, 32}, {1, 10, 2},
                  {100, 0, 2}};
    for (const auto& c : kCases) EXPECT_EQ(gate_decay_factor(c.release, c.attack), c.want) << c.release;
}

// The release is not set directly: it is attack times decay, so a change of either must reach both
// plots. Here 10 x 2 gives 20, 20 x 2 gives 40 and 20 x 16 gives 320.
TEST_F(DynPanelTest, GateAttackChangeMovesTheReleaseOfBothPlots) {
    auto p = shown<GatePanel>(2);
    EnvelopeGraph* thumb = gate_thumbnail_create(nullptr);
    p->set_thumbnail(thumb);
    set_value(p.get(), param_id_of(BLOCK_INPUT, 2, GATE_DECAY), 2);
    set_value(p.get(), param_id_of(BLOCK_INPUT, 2, GATE_ATTACK), 10);
    EXPECT_DOUBLE_EQ(p->graph()->release(), 20);
    EXPECT_DOUBLE_EQ(thumb->release(), 20);
    set_value(p.get(), param_id_of(BLOCK_INPUT, 2, GATE_ATTACK), 20);
    EXPECT_DOUBLE_EQ(p->graph()->release(), 40);
    EXPECT_DOUBLE_EQ(thumb->release(), 40);
    EXPECT_EQ(p->button_of(GATE_DECAY)->text(), QStringLiteral("x2"));
    EXPECT_EQ(p->button_of(GATE_ATTACK)->text(), QString::fromUtf8(format_value(6, 20)));
    set_value(p.get(), param_id_of(BLOCK_INPUT, 2, GATE_DECAY), 16);
    EXPECT_DOUBLE_EQ(thumb->release(), 320);
    EXPECT_EQ(p->button_of(GATE_DECAY)->text(), QStringLiteral("x16"));
    p->set_thumbnail(nullptr);
    delete thumb;
}

// Switching the gate off greys the panel's plot, but the thumbnail keeps its enabled look and
// still takes the threshold that arrives while the gate is off.
TEST_F(DynPanelTest, GateOffDisablesThePanelPlotWhileTheThumbnailFollows) {
    auto p = shown<GatePanel>(0);
    EnvelopeGraph* thumb = gate_thumbnail_create(nullptr);
    p->set_thumbnail(thumb);
    set_value(p.get(), param_id_of(BLOCK_INPUT, 0, GATE_ON), 0);
    EXPECT_FALSE(p->graph()->enabled_look());
    EXPECT_FALSE(p->on_button()->is_checked());
    EXPECT_EQ(p->on_button()->text(), QStringLiteral("OFF"));
    set_value(p.get(), param_id_of(BLOCK_INPUT, 0, GATE_THRESHOLD), display_to_raw(5, -35));
    EXPECT_DOUBLE_EQ(thumb->threshold(), -35);
    EXPECT_TRUE(thumb->enabled_look());
    // A disabled plot cannot be dragged.
    log().clear();
    panel_drag(p->graph(), p->graph()->point(1), p->graph()->point(1) + QPoint(5, -20));
    EXPECT_TRUE(log().empty());
    // The ON button has to keep working while the plot is disabled, or the gate could not be
    // switched on again from here.
    panel_click(p->on_button());
    EXPECT_EQ(param_get(param_id_of(BLOCK_INPUT, 0, GATE_ON)), 1);
    p->set_thumbnail(nullptr);
    delete thumb;
}

// Point 3 is the release handle, and its x is a sum along the time axis: attack 100, hold 500 and
// release 1000 put the target at 1600 ms. The ratio 10 lies between 8 and 16 and is nearer to 8.
// Being 2 below the midpoint 12, it leaves room for pixel rounding.
TEST_F(DynPanelTest, DraggingTheGateReleaseWritesFourParametersWithTheNearestDecay) {
    auto p = shown<GatePanel>(4);
    set_value(p.get(), param_id_of(BLOCK_INPUT, 4, GATE_ON), 1);
    set_value(p.get(), param_id_of(BLOCK_INPUT, 4, GATE_ATTACK), 100);
    set_value(p.get(), param_id_of(BLOCK_INPUT, 4, GATE_DECAY), 2);
    set_value(p.get(), param_id_of(BLOCK_INPUT, 4, GATE_HOLD), 500);
    set_value(p.get(), param_id_of(BLOCK_INPUT, 4, GATE_THRESHOLD), display_to_raw(5, -40));
    EnvelopeGraph* g = p->graph();
    const QPoint from = g->point(3);
    // Release to about 1000 ms: 10 x the attack, nearest factor 8.
    const QPoint to(g->px_x(100 + 500 + 1000), from.y());
    log().clear();
    // A press and a single move are sent by hand because panel_drag adds a move through the
    // midpoint, which could log further writes and break the exact comparison of ids.
    panel_mouse(g, QEvent::MouseButtonPress, from);
    panel_mouse(g, QEvent::MouseMove, to);
    // The order matters twice: it is the expected order of the writes, and the checks below pick
    // parameters by index, with the decay at 3.
    const std::vector<ParamId> want = {param_id_of(BLOCK_INPUT, 4, GATE_THRESHOLD),
                                       param_id_of(BLOCK_INPUT, 4, GATE_ATTACK),
                                       param_id_of(BLOCK_INPUT, 4, GATE_HOLD),
                                       param_id_of(BLOCK_INPUT, 4, GATE_DECAY)};
    EXPECT_EQ(ids(), want);
    EXPECT_EQ(param_get(want[3]), 8);
    EXPECT_EQ(param_get(want[1]), 100);
    EXPECT_EQ(param_get(want[2]), 500);
    EXPECT_EQ(param_get(want[0]), display_to_raw(5, -40));
    panel_mouse(g, QEvent::MouseButtonRelease, to);
}

TEST_F(DynPanelTest, DraggingTheGateAttackPointMovesAttackAndThreshold) {
    auto p = shown<GatePanel>(1);
    set_value(p.get(), param_id_of(BLOCK_INPUT, 1, GATE_ON), 1);
    set_value(p.get(), param_id_of(BLOCK_INPUT, 1, GATE_ATTACK), 150);
    set_value(p.get(), param_id_of(BLOCK_INPUT, 1, GATE_DECAY), 4);
    set_value(p.get(), param_id_of(BLOCK_INPUT, 1, GATE_THRESHOLD), display_to_raw(5, -40));
    EnvelopeGraph* g = p->graph();
    const QPoint from = g->point(1);
    // Far right and above the top: attack and threshold stop at their kinds' maxima.
    panel_drag(g, from, QPoint(g->width(), -50));
    EXPECT_EQ(param_get(param_id_of(BLOCK_INPUT, 1, GATE_ATTACK)), 200);
    EXPECT_DOUBLE_EQ(param_display(param_id_of(BLOCK_INPUT, 1, GATE_THRESHOLD)), 0);
    // With factor 4 the release goes from 600 to 800 ms as the attack goes from 150 to 200. Had it
    // stayed at 600, the ratio would have dropped to 3, midway between 2 and 4.
    EXPECT_EQ(param_get(param_id_of(BLOCK_INPUT, 1, GATE_DECAY)), 4);  // release moved along
}

// Input and bus use different parameter numbers for the same controls, so the test takes them from
// comp_numbers and runs the same steps on both blocks.
TEST_F(DynPanelTest, DraggingTheCompressorWritesThresholdThenRatio) {
    for (int block : {BLOCK_INPUT, BLOCK_BUS}) {
        auto p = shown<CompPanel>(3, block);
        const CompNumbers& n = comp_numbers(block);
        DynamicsGraph* thumb = comp_thumbnail_create(nullptr);
        p->set_thumbnail(thumb);
        set_value(p.get(), param_id_of(block, 3, n.on), 1);
        set_value(p.get(), param_id_of(block, 3, n.threshold), display_to_raw(10, -20));
        set_value(p.get(), param_id_of(block, 3, n.ratio), display_to_raw(12, 2));
        DynamicsGraph* g = p->graph();
        const QPoint from = g->point(1);
        const QPoint to(g->px_x(-40), from.y());
        log().clear();
        panel_mouse(g, QEvent::MouseButtonPress, from);
        panel_mouse(g, QEvent::MouseMove, to);
        const ParamId thr = param_id_of(block, 3, n.threshold), ratio = param_id_of(block, 3, n.ratio);
        EXPECT_EQ(ids(), (std::vector<ParamId>{thr, ratio})) << block;
        // The target x is a whole pixel, so the threshold is compared with a tolerance of 0.5. The
        // ratio is written along with it but must keep its value of 2.
        EXPECT_NEAR(param_display(thr), -40, 0.5);
        EXPECT_EQ(param_get(ratio), display_to_raw(12, 2));
        panel_mouse(g, QEvent::MouseButtonRelease, to);
        // The echo moves both plots.
        p->param_changed(thr, param_get(thr));
        EXPECT_DOUBLE_EQ(thumb->threshold(), param_display(thr));
        // The ratio handle: pulled down to the threshold's level gives the largest ratio.
        const QPoint r = g->point(2);
        // The handle position was read after the threshold moved, since a point taken earlier
        // would belong to the old curve.
        panel_drag(g, r, QPoint(r.x(), g->px_y(param_display(thr))));
        EXPECT_DOUBLE_EQ(param_display(ratio), 41);
        p->param_changed(ratio, param_get(ratio));
        EXPECT_DOUBLE_EQ(thumb->ratio(), 41);
        p->set_thumbnail(nullptr);
        delete thumb;
    }
}

TEST_F(DynPanelTest, CompressorValuesShowOnButtonsAndOnToggle) {
    auto p = shown<CompPanel>(9, BLOCK_BUS);
    const CompNumbers& n = comp_numbers(BLOCK_BUS);
    set_value(p.get(), param_id_of(BLOCK_BUS, 9, n.on), 1);
    EXPECT_TRUE(p->on_button()->is_checked());
    EXPECT_EQ(p->on_button()->text(), QStringLiteral("ON"));
    EXPECT_TRUE(p->graph()->enabled_look());
    const uint16_t att = static_cast<uint16_t>(display_to_raw(11, 25));
    set_value(p.get(), param_id_of(BLOCK_BUS, 9, n.attack), att);
    EXPECT_EQ(p->button_of(n.attack)->text(), QString::fromUtf8(format_value(11, att)));
    const uint16_t mk = static_cast<uint16_t>(display_to_raw(14, 6));
    set_value(p.get(), param_id_of(BLOCK_BUS, 9, n.makeup), mk);
    EXPECT_DOUBLE_EQ(p->graph()->makeup(), 6);
    EXPECT_EQ(p->param_of(p->button_of(n.ratio)), param_id_of(BLOCK_BUS, 9, 79));
    // The instance matches but the block does not, so the bus panel must refuse the value and
    // return false.
    EXPECT_FALSE(p->param_changed(param_id_of(BLOCK_INPUT, 9, 40), 300));
    panel_click(p->on_button());
    EXPECT_EQ(param_get(param_id_of(BLOCK_BUS, 9, n.on)), 0);
}

}  // namespace
