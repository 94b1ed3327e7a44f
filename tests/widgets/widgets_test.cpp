// List paging, routing matrix, buttons, tiles, header bars, disc animation,
// sends panel, strip elements and the gallery screenshot.
#include <gtest/gtest.h>

#include <QDir>

#include "core/clock.h"
#include "gallery/gallery.h"
#include "mouse.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "widgets/bank_strip.h"
#include "widgets/button.h"
#include "widgets/card.h"
#include "widgets/channel_selector.h"
#include "widgets/channel_strip.h"
#include "widgets/disc.h"
#include "widgets/dynamics_graph.h"
#include "widgets/envelope_graph.h"
#include "widgets/fader.h"
#include "widgets/level_meter.h"
#include "widgets/list_view.h"
#include "widgets/mini_strip.h"
#include "widgets/param_tile.h"
#include "widgets/routing_matrix.h"
#include "widgets/sends_panel.h"
#include "widgets/title_bars.h"
#include "widgets/widget_style.h"

namespace {

// List ----------------------------------------------------------------------

class ListTest : public ::testing::Test {
protected:
    // The list is shown and the pending events are run first, so that the view has its final size
    // before a test counts pages.
    void SetUp() override {
        list.resize(200, 200);
        list.set_row_height(40);  // 5 rows per page
        list.show();
        QApplication::processEvents();
    }
    // Index -1 appends, so a row's text equals its index.
    void fill(int n) {
        for (int i = 0; i < n; ++i) list.insert(-1, QString::number(i).toUtf8().constData(), nullptr);
    }
    ListView list;
};

TEST_F(ListTest, PageDownOnAShortListStaysAtTop) {
    fill(3);
    // Three rows take 120 of the 200 pixels, so there is nothing to scroll to in either direction.
    list.page_down();
    EXPECT_EQ(list.scroll_offset(), 0);
    list.page_up();
    EXPECT_EQ(list.scroll_offset(), 0);
}

TEST_F(ListTest, PagingStopsAtBothEnds) {
    fill(12);  // 480 pixels of rows in a 200-pixel view
    // Offsets are zero or negative. The lowest is 200 - 480 = -280, so the second page down moves
    // only 80 pixels and the third none. The first visible row is -offset / 40: 280 / 40 = 7.
    // Going up, -280 + 200 = -80 shows row 2 first, and the next step stops at 0.
    struct Step {
        bool down;
        int offset;
        int first;
    } steps[] = {{true, -200, 5}, {true, -280, 7}, {true, -280, 7}, {false, -80, 2}, {false, 0, 0}, {false, 0, 0}};
    for (const Step& s : steps) {
        s.down ? list.page_down() : list.page_up();
        EXPECT_EQ(list.scroll_offset(), s.offset);
        EXPECT_EQ(list.first_visible(), s.first);
    }
}

// A view that holds five and a quarter rows: a page is five whole rows, and
// no page starts with a row cut at the top.
TEST_F(ListTest, PagesStartOnAWholeRow) {
    // The bare pixel limit would be 210 - 480 = -270, which cuts row 6. The limit expected here is
    // counted in whole rows instead: 12 - 5 = 7 rows, or -280.
    list.resize(200, 210);
    QApplication::processEvents();
    fill(12);
    for (int offset : {-200, -280, -280}) {
        list.page_down();
        EXPECT_EQ(list.scroll_offset(), offset);
        EXPECT_EQ(list.scroll_offset() % list.row_height(), 0) << "a row is cut at the top";
    }
    list.page_up();
    // One page up is five whole rows, 200 pixels and not the 210 of the view: -280 + 200 = -80.
    EXPECT_EQ(list.scroll_offset(), -80);
}

TEST_F(ListTest, ScrollToOnlyMovesForHiddenRows) {
    fill(12);
    list.scroll_to(3);
    // Row 3 ends at pixel 160 of the 200 in view, so the list stays where it is.
    EXPECT_EQ(list.scroll_offset(), 0);
    list.scroll_to(8);
    // A hidden row is brought to the top: 8 * 40 = 320. This goes past the -280 where paging
    // stops, so the two limits are not the same.
    EXPECT_EQ(list.scroll_offset(), -320);
    list.scroll_to(9);  // visible now
    EXPECT_EQ(list.scroll_offset(), -320);
    list.scroll_to(40);  // no such row
    EXPECT_EQ(list.scroll_offset(), -320);
}

TEST_F(ListTest, InsertSelectAndWalk) {
    // -2 is neither a row nor the -1 for "no selection", so it proves that the signal did not
    // come.
    int chosen = -2;
    QObject::connect(&list, &ListView::chosen, [&](int i) { chosen = i; });
    list.insert(-1, "b", nullptr);
    list.insert(0, "a", nullptr);
    // An index beyond the end appends, as -1 does.
    list.insert(99, "c", nullptr);
    ASSERT_EQ(list.count(), 3);
    EXPECT_STREQ(list.item(0)->text, "a");
    EXPECT_STREQ(list.next(list.item(0))->text, "b");
    EXPECT_EQ(list.next(list.item(2)), nullptr);
    EXPECT_EQ(list.item(3), nullptr);
    // With rows of 40 pixels, y = 50 falls into row 1, which covers 40 to 79.
    mouse_press(&list, QPoint(50, 50));
    mouse_release(&list, QPoint(50, 50));
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(list.selected(), 1);
    // The program's own selection is no choice.
    chosen = -2;
    list.select(2);
    EXPECT_EQ(list.selected(), 2);
    EXPECT_EQ(chosen, -2);
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.selected(), -1);
}

TEST_F(ListTest, LongTextIsCutOnACharacterBoundary) {
    // 62 bytes leave room for one more, which would be the first byte of a 3-byte character. That
    // character has to go as a whole, so just the 62 letters stay.
    std::string s(62, 'x');
    s += "\xE4\xB8\xAD\xE6\x96\x87";  // two 3-byte characters straddle the 63-byte limit
    list.insert(-1, s.c_str(), nullptr);
    EXPECT_EQ(std::string(list.item(0)->text), std::string(62, 'x'));
}

TEST_F(ListTest, DragScrollsWithinLimits) {
    fill(12);
    mouse_press(&list, QPoint(50, 150));
    mouse_move(&list, QPoint(50, 100));
    // The pointer is now 550 pixels above the press, far more than the list can move, so the
    // offset has to stop at its lower limit.
    mouse_move(&list, QPoint(50, -400));
    mouse_release(&list, QPoint(50, -400));
    EXPECT_EQ(list.scroll_offset(), -280);
    EXPECT_EQ(list.selected(), -1);  // a drag is no click
}

// Routing matrix -------------------------------------------------------------

TEST(MatrixTest, IdentityAssignAndReset) {
    // A new matrix has 8 columns and 16 rows with column n on row n; rows 8 to 15 have no column
    // and report -1.
    RoutingMatrix m;
    EXPECT_EQ(m.columns(), 8);
    EXPECT_EQ(m.rows(), 16);
    for (int c = 0; c < 8; ++c) EXPECT_EQ(m.row_of(c), c);
    EXPECT_EQ(m.column_of(12), -1);
    m.assign(2, 12);  // fewer columns than rows: the column takes the row
    EXPECT_EQ(m.row_of(2), 12);
    EXPECT_EQ(m.column_of(12), 2);
    // Column 2 has one row at a time: taking row 12 gives up row 2, which is then left without a
    // column.
    EXPECT_EQ(m.column_of(2), -1);
    // The pair -1, -1 is no cell but the command to go back to the identity.
    m.assign(-1, -1);
    EXPECT_EQ(m.row_of(2), 2);
    EXPECT_EQ(m.column_of(12), -1);
}

TEST(MatrixTest, MoreColumnsThanRowsAssignsRows) {
    RoutingMatrix m;
    // With more columns than rows the roles change: each row holds one column, and columns 4 to 9
    // start without a row.
    ASSERT_TRUE(m.set_size(10, 4));
    for (int r = 0; r < 4; ++r) EXPECT_EQ(m.column_of(r), r);
    EXPECT_EQ(m.row_of(7), -1);  // beyond the other dimension: unassigned
    m.assign(7, 1);
    EXPECT_EQ(m.column_of(1), 7);
    EXPECT_EQ(m.row_of(7), 1);
    // Row 1 moved from column 1 to column 7, so column 1 is now free.
    EXPECT_EQ(m.row_of(1), -1);
}

TEST(MatrixTest, SizeLimits) {
    RoutingMatrix m;
    struct Case {
        int c, r;
        // Columns are accepted from 2 to 32 and rows from 2 to 34; the cases sit on these limits
        // and one step outside them.
        bool ok;
    } cases[] = {{2, 2, true}, {32, 34, true}, {1, 10, false}, {33, 10, false}, {8, 35, false}, {8, 1, false}};
    for (const Case& k : cases) EXPECT_EQ(m.set_size(k.c, k.r), k.ok) << k.c << "x" << k.r;
    // The four refused sizes came after 32 x 34 and must have left it as it was.
    EXPECT_EQ(m.columns(), 32);
}

TEST(MatrixTest, ClickAssignsTheCellUnderThePointer) {
    RoutingMatrix m;
    m.resize(400, 400);
    m.show();
    QApplication::processEvents();
    // cell_center() has to agree with column_at() and row_at(), or the clicks of these tests would
    // hit a neighbouring cell.
    const QPoint cell = m.cell_center(5, 9);
    EXPECT_EQ(m.column_at(cell.x()), 5);
    EXPECT_EQ(m.row_at(cell.y()), 9);
    mouse_press(&m, cell);
    mouse_release(&m, cell);
    EXPECT_EQ(m.row_of(5), 9);
}

TEST(MatrixTest, ReleaseAssignsTheCellTakenAtThePress) {
    RoutingMatrix m;
    m.resize(400, 400);
    m.show();
    QApplication::processEvents();
    struct Case {
        int col, row;        // pressed cell
        // The release cells lie off the identity diagonal; on it the check that they were not
        // assigned would fail even with correct code.
        int rel_col, rel_row;  // cell under the pointer at the release
    } cases[] = {{5, 9, 6, 10}, {2, 12, 2, 3}, {7, 0, 0, 15}};
    for (const Case& k : cases) {
        // Starts each case from the identity, so that an assignment of the case before cannot
        // satisfy or spoil this one.
        m.assign(-1, -1);
        mouse_press(&m, m.cell_center(k.col, k.row));
        mouse_release(&m, m.cell_center(k.rel_col, k.rel_row));
        EXPECT_EQ(m.row_of(k.col), k.row) << k.col << "," << k.row;
        EXPECT_NE(m.row_of(k.rel_col), k.rel_row) << k.rel_col << "," << k.rel_row;
    }
    // A release off the matrix assigns nothing.
    m.assign(-1, -1);
    mouse_press(&m, m.cell_center(4, 11));
    mouse_release(&m, QPoint(m.width() + 20, m.height() + 20));
    // Row 4 is the identity row of column 4, so the press on row 11 alone has changed nothing.
    EXPECT_EQ(m.row_of(4), 4);
}

// Buttons, cards, tiles --------------------------------------------------------

TEST(ButtonTest, VariantsAndEmptyText) {
    uint16_t bg, grad;
    // One pair for each variant in order, main colour first and gradient colour second, as 16-bit
    // RGB565 words.
    const uint16_t expect[5][2] = {{0x34DF, 0x020F}, {0xE002, 0x7800}, {0xF4C0, 0x6A40}, {0x156C, 0x0286}, {0x2567, 0x0300}};
    for (int v = 0; v < 5; ++v) {
        button_variant_colors(v, &bg, &grad);
        EXPECT_EQ(bg, expect[v][0]);
        EXPECT_EQ(grad, expect[v][1]);
    }
    Button b;
    b.resize(80, 40);
    button_set_text(&b, "MUTE");
    EXPECT_STREQ(button_text(&b), "MUTE");
    button_set_text(&b, "");
    // An empty text hides the label, but the button must keep its size or the layout around it
    // would move.
    EXPECT_FALSE(b.label_visible());
    EXPECT_EQ(b.size(), QSize(80, 40));
    button_set_text_fmt(&b, "CH%d", 12);
    EXPECT_STREQ(button_text(&b), "CH12");
    // A button has no progress until one is set; from then on the value is held to at most 100.
    EXPECT_FALSE(b.has_progress());
    b.set_progress(150);
    EXPECT_EQ(b.progress(), 100);
}

TEST(ButtonTest, LeavingCancelsTheLongPress) {
    Button b;
    b.resize(80, 40);
    int longs = 0, clicks = 0;
    QObject::connect(&b, &Button::longPressed, [&] { ++longs; });
    QObject::connect(&b, &Button::clicked, [&] { ++clicks; });
    mouse_press(&b, QPoint(10, 10));
    // x = 200 is outside the 80-pixel button. The timer has to stop at the move and not first at
    // the release, since a finger held outside could otherwise still trigger the long press.
    mouse_move(&b, QPoint(200, 10));
    EXPECT_FALSE(b.long_press_timer().isActive());
    mouse_release(&b, QPoint(200, 10));
    EXPECT_EQ(longs, 0);
    EXPECT_EQ(clicks, 0);
}

TEST(ButtonTest, CheckableClickAndLongPress) {
    Button b;
    b.resize(80, 40);
    b.set_checkable(true);
    int clicks = 0, longs = 0;
    QObject::connect(&b, &Button::clicked, [&] { ++clicks; });
    QObject::connect(&b, &Button::longPressed, [&] { ++longs; });
    mouse_press(&b, QPoint(10, 10));
    EXPECT_TRUE(b.is_pressed());
    mouse_release(&b, QPoint(10, 10));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(b.is_checked());
    // A long press fires after 400 ms and then suppresses the click.
    mouse_press(&b, QPoint(10, 10));
    EXPECT_TRUE(b.long_press_timer().isActive());
    EXPECT_EQ(b.long_press_timer().interval(), 400);
    EXPECT_TRUE(b.long_press_timer().isSingleShot());
    // Runs the long press directly, so the test does not wait for the timer.
    b.long_press_now();
    EXPECT_EQ(longs, 1);
    mouse_release(&b, QPoint(10, 10));
    EXPECT_EQ(clicks, 1);
    // Still checked from the first click: a second click would have toggled it off.
    EXPECT_TRUE(b.is_checked());
}

TEST(CardTest, VariantColours) {
    // Variant 9 is outside the table and gets the colours of variant 0. Variants 0, 1 and 4 share
    // one border colour, while 5, 6 and 7 bring their own.
    struct Case {
        int v;
        uint16_t bg, border;
    } cases[] = {{0, 0x34DF, 0x061E}, {1, 0xE002, 0x061E}, {4, 0x2567, 0x061E}, {5, 0x12E3, 0x1E26},
                 {6, 0x8050, 0xC8D9}, {7, 0xE505, 0xFEE5}, {9, 0x34DF, 0x061E}};
    for (const Case& c : cases) {
        uint16_t bg, border;
        card_variant_colors(c.v, &bg, &border);
        EXPECT_EQ(bg, c.bg) << c.v;
        EXPECT_EQ(border, c.border) << c.v;
    }
}

TEST(ParamTileTest, StateFollowsPressAndCheck) {
    ParamTile t;
    t.resize(100, 80);
    param_tile_set_title(&t, "GAIN");
    param_tile_set_value(&t, "0dB");
    // A tile is highlighted while it is pressed or checked, so after the release it goes dark
    // again until set_checked().
    EXPECT_FALSE(t.highlighted());
    mouse_press(&t, QPoint(5, 5));
    EXPECT_TRUE(t.highlighted());
    mouse_release(&t, QPoint(5, 5));
    EXPECT_FALSE(t.highlighted());
    t.set_checked(true);
    EXPECT_TRUE(t.highlighted());
    // The flag says hide, so false shows the badge.
    param_tile_hide_badge(&t, false);
    EXPECT_TRUE(t.badge_visible());
}

TEST(ChannelSelectorTest, ArrowsReportTheirSide) {
    ChannelSelector s;
    s.resize(180, 48);
    int which = -1;
    QObject::connect(&s, &ChannelSelector::arrowClicked, [&](int w) { which = w; });
    mouse_press(&s, QPoint(5, 20));
    mouse_release(&s, QPoint(5, 20));
    EXPECT_EQ(which, 0);
    // The selector is 180 wide: x = 5 and x = 175 hit the arrows, which report 0 for left and 1
    // for right.
    mouse_press(&s, QPoint(175, 20));
    mouse_release(&s, QPoint(175, 20));
    EXPECT_EQ(which, 1);
    // Back to a value no arrow reports, so that a click on the name in the middle is seen to send
    // nothing.
    which = -1;
    mouse_press(&s, QPoint(90, 20));
    mouse_release(&s, QPoint(90, 20));
    EXPECT_EQ(which, -1);
    EXPECT_EQ(s.name(), QStringLiteral("CH1"));
}

TEST(TitleBarsTest, EvenSpacingAndHiding) {
    TitleBars t;
    t.resize(108, 60);
    t.show();
    QApplication::processEvents();
    // The 8 are the two 4-pixel margins and the 16 are four bars of 4 pixels; four bars have five
    // gaps around them. 84 / 5 is 16.8, cut to 16 whole pixels.
    t.set_count(4);  // gap = (108 - 8 - 16) / 5 = 16
    EXPECT_EQ(t.bar_x(0), 4 + 16);
    EXPECT_EQ(t.bar_x(1), 4 + 16 + 4 + 16);
    t.hide_bar(1, true);  // gap = (108 - 8 - 12) / 4 = 22
    // A hidden bar has no position, and the others share its room: 88 pixels over four gaps.
    EXPECT_EQ(t.bar_x(1), -1);
    EXPECT_EQ(t.bar_x(2), 4 + 22 + 4 + 22);
    // Index 9 is beyond the four bars and must not touch any of them.
    t.set_value(9, 10);  // ignored
    // Values are held to 100 at most.
    t.set_value(0, 130);
    EXPECT_EQ(t.value(0), 100);
    EXPECT_EQ(t.title(), QStringLiteral("TITLE"));
}

// Plots ----------------------------------------------------------------------

TEST(PlotTest, DynamicsCurvePoints) {
    DynamicsGraph g(nullptr, nullptr, 0, nullptr, 0);
    g.resize(320, 240);
    g.show();
    QApplication::processEvents();
    const QRect plot = g.plot_rect();
    EXPECT_EQ(plot.width(), plot.height());  // square
    // Below the threshold of -20 the output equals the input. Above it the excess is divided by
    // the ratio, at first 2: 20 is 40 over the threshold, so the output is -20 + 20 = 0.
    EXPECT_DOUBLE_EQ(g.output_db(-80), -80);
    EXPECT_DOUBLE_EQ(g.output_db(20), -20 + 40 / 2.0);
    g.set_makeup(6);
    g.set_ratio(4);
    EXPECT_DOUBLE_EQ(g.output_db(-80), -74);
    // Makeup lifts the whole curve by 6, so the knee is at -14; the 40 above the threshold shrink
    // to 10 at ratio 4, which gives -4.
    EXPECT_DOUBLE_EQ(g.output_db(20), -14 + 10);
    EXPECT_EQ(g.point(1), QPoint(g.px_x(-20), g.px_y(-14)));
    EXPECT_EQ(g.point(0).x(), plot.left());
    // left() + width() is one column beyond QRect::right(), so the curve ends on the outer edge of
    // the plot.
    EXPECT_EQ(g.point(2).x(), plot.left() + plot.width());
    // The ratio is a divisor in output_db(), so zero has to be refused and the 4 kept.
    g.set_ratio(0);  // no slope: ignored
    EXPECT_DOUBLE_EQ(g.ratio(), 4);
    g.set_compact(true);
    EXPECT_GT(g.plot_rect().width(), plot.width());
}

// With a gate as it is set on a desk (attack 3 ms, hold 50 ms, release
// 3 x 32 ms) the handles stand apart along the time axis, which is labelled.
TEST(PlotTest, GateHandlesStandApartAndTheTimeAxisIsLabelled) {
    EnvelopeGraph g(nullptr, nullptr, 0, nullptr, 0);
    g.resize(380, 360);
    g.show();
    QApplication::processEvents();
    g.set_threshold(-50);
    g.set_attack(3);
    g.set_hold(50);
    g.set_release(96);
    const QRect plot = g.plot_rect();
    // Point 0 is the start of the curve at the left edge, so the first handle must keep its
    // distance from that edge as well.
    int last = plot.left();
    for (int i = 1; i < 4; ++i) {
        EXPECT_GE(g.point(i).x() - last, plot.width() / 10) << "handle " << i << " sits on the one before";
        last = g.point(i).x();
    }
    EXPECT_LT(g.point(3).x(), plot.right());
    // The labels are drawn under the plot: ink there.
    const QImage img = g.grab().toImage();
    int ink = 0;
    // Adds one for each pixel brighter than 128 below the plot.
    for (int y = plot.bottom() + 4; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) ink += qGray(img.pixel(x, y)) > 128;
    EXPECT_GT(ink, 30) << "no time labels";
    // A drag maps back through the same axis.
    EXPECT_NEAR(g.value_x(g.px_x(250)), 250, 250 * 0.03);
}

// Threshold at the top of the range with no compression: the R handle steps
// aside so that T stays in view.
TEST(PlotTest, CompressorHandlesNeverCoverEachOther) {
    for (bool compact : {false, true}) {
        DynamicsGraph g(nullptr, nullptr, 0, nullptr, 0);
        // Both the full and the compact layout are tried, each at a size of its own, since the
        // room for stepping aside differs.
        g.resize(compact ? 130 : 320, compact ? 110 : 240);
        g.set_compact(compact);
        g.show();
        QApplication::processEvents();
        for (double threshold : {20.0, 0.0, -20.0}) {
            g.set_threshold(threshold);
            g.set_ratio(1);
            // With threshold 20 and ratio 1 the knee and the right end of the curve fall on the
            // same point, so the handles would lie on each other without a correction. The moved R
            // must still be inside the widget.
            const QRect t = g.handle_rect(1), r = g.handle_rect(2);
            EXPECT_FALSE(t.intersects(r)) << threshold << (compact ? " compact" : "") << " T " << t.x() << ","
                                          << t.y() << " R " << r.x() << "," << r.y() << " size " << t.width();
            EXPECT_TRUE(g.rect().contains(r)) << threshold;
        }
    }
}

TEST(PlotTest, EnvelopePoints) {
    EnvelopeGraph g(nullptr, nullptr, 0, nullptr, 0);
    g.resize(320, 240);
    g.show();
    QApplication::processEvents();
    const QRect plot = g.plot_rect();
    EXPECT_EQ(g.point(0), QPoint(plot.left(), plot.top() + plot.height()));
    // The points add up the times: 80 attack, 80 + 1000 hold = 1080, 1080 + 1500 release = 2580.
    // The first and last sit on the bottom line, the two between at the threshold of -40.
    EXPECT_EQ(g.point(1), QPoint(g.px_x(80), g.px_y(-40)));
    EXPECT_EQ(g.point(2), QPoint(g.px_x(1080), g.px_y(-40)));
    EXPECT_EQ(g.point(3), QPoint(g.px_x(2580), plot.top() + plot.height()));
    EXPECT_DOUBLE_EQ(env_graph_hold(&g), 1000);
}

// Disc -----------------------------------------------------------------------

TEST(DiscTest, TurnsOnlyBetweenPlayAndStop) {
    // With the manual clock the arm moves by exactly the time the test adds. The last line of the
    // test hands the clock back, since the setting is global and would freeze the tests after it.
    clock_set_manual(true);
    clock_set_ms(1000);
    Disc d;
    EXPECT_EQ(d.arm_angle(), DISC_ARM_REST);
    d.play();
    EXPECT_TRUE(d.playing());
    EXPECT_FALSE(d.turning());
    clock_advance_ms(250);
    d.arm_step();
    // The swing is still under way after 250 ms. Playing is true from play() on, but turning has
    // to wait until the arm has arrived after 500 ms.
    EXPECT_EQ(d.arm_angle(), 3500);
    EXPECT_FALSE(d.turning());
    clock_advance_ms(250);
    d.arm_step();
    EXPECT_EQ(d.arm_angle(), DISC_ARM_PLAY);
    EXPECT_TRUE(d.turning());
    EXPECT_FALSE(d.arm_moving());
    // A tick adds 20 (1 becomes 21 below), so 180 ticks make 3600, one full turn.
    for (int i = 0; i < 180; ++i) d.rotation_tick();
    EXPECT_EQ(d.angle(), 1);  // a full turn lands on 1, never 0
    d.rotation_tick();
    EXPECT_EQ(d.angle(), 21);
    d.stop();
    // The disc stops at once, while the arm still needs its time to swing back.
    EXPECT_FALSE(d.turning());
    EXPECT_FALSE(d.playing());
    clock_advance_ms(500);
    d.arm_step();
    EXPECT_EQ(d.arm_angle(), DISC_ARM_REST);
    EXPECT_FALSE(d.turning());
    clock_set_manual(false);
}

TEST(DiscTest, StopDuringTheSwingKeepsItStill) {
    clock_set_manual(true);
    clock_set_ms(0);
    Disc d;
    d.play();
    clock_advance_ms(200);
    d.arm_step();
    d.stop();
    clock_advance_ms(600);
    // stop() came 200 ms into the swing. When that swing would have ended, the disc must not start
    // after all.
    d.arm_step();
    EXPECT_FALSE(d.turning());
    EXPECT_EQ(d.arm_angle(), DISC_ARM_REST);
    clock_set_manual(false);
}

// Sends panel ------------------------------------------------------------------

TEST(SendsPanelTest, ParamChangesReachTheirRows) {
    SendsPanel p;
    p.build(14, 4);
    p.show_channel(BLOCK_INPUT, 32);
    // Sends to AUX are parameters 13 and up, so 15 is the third row, index 2. MAIN starts at 29,
    // and 34 is the second FX row.
    const ParamId aux3 = param_id_of(BLOCK_INPUT, 32, 15);
    param_store(aux3, 1200);
    p.param_changed(aux3, 1200);
    EXPECT_EQ(p.bar_value(SENDS_AUX, 2), value_position(16, 1200));
    // Bit 15 is clear in 1200, so the bar has the plain colour; the MAIN value below has it set
    // and gets the routed one.
    EXPECT_EQ(p.bar_color(SENDS_AUX, 2), SENDS_BAR_COLOR);
    // Input 33 feeds the panel of input 32; bit 15 colours the bar.
    const ParamId main_r = param_id_of(BLOCK_INPUT, 33, 30);
    param_store(main_r, 0x8000 | 1100);
    p.param_changed(main_r, 0x8000 | 1100);
    EXPECT_EQ(p.bar_value(SENDS_MAIN, 1), value_position(16, 0x8000 | 1100));
    EXPECT_EQ(p.bar_color(SENDS_MAIN, 1), SENDS_BAR_ROUTED);
    const ParamId fx2 = param_id_of(BLOCK_INPUT, 32, 34);
    param_store(fx2, 0);
    p.param_changed(fx2, 0);
    EXPECT_EQ(p.bar_value(SENDS_FX, 1), 0);
    // Another channel, or a parameter of another kind, changes nothing.
    const int before = p.bar_value(SENDS_AUX, 0);
    p.param_changed(param_id_of(BLOCK_INPUT, 5, 13), 1200);
    p.param_changed(param_id_of(BLOCK_INPUT, 32, PARAM_FADER), 1200);
    EXPECT_EQ(p.bar_value(SENDS_AUX, 0), before);
}

// Pixels of the bar colour (orange: much more red than blue) in a render.
int orange_pixels(QWidget& w) {
    const QImage img = w.grab().toImage();
    int n = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Grey and white have equal red and blue, so neutral texts and frames are not counted.
            if (c.red() - c.blue() > 40) ++n;
        }
    }
    return n;
}

TEST(SendsPanelTest, RowsShowTheirLevelAndMinusInfinityIsEmpty) {
    SendsPanel p;
    p.build(4, 2);
    p.resize(160, 400);
    p.show_channel(BLOCK_INPUT, 0);
    // No value yet: no number and nothing drawn in the bars.
    EXPECT_FALSE(p.bar_known(SENDS_AUX, 0));
    EXPECT_TRUE(p.bar_text(SENDS_AUX, 0).isEmpty());
    EXPECT_EQ(orange_pixels(p), 0);
    struct Case {
        int n;
        // The level is counted in tenths of a dB with 1200 as 0.0: 1075 gives -12.5 and 1 gives
        // -119.9. A level of 0 reads as minus infinity, also when the routed flag is set beside
        // it.
        uint16_t value;
        int section, row;
        const char* text;
    } cases[] = {
        {13, 1200, SENDS_AUX, 0, "0.0"},
        {14, 1075, SENDS_AUX, 1, "-12.5"},
        {15, 0, SENDS_AUX, 2, "-\xE2\x88\x9E"},
        {16, 0x8000, SENDS_AUX, 3, "-\xE2\x88\x9E"},  // routed flag, level -inf
        {29, 1, SENDS_MAIN, 0, "-119.9"},
    };
    for (const Case& c : cases) {
        // The value is handed to the panel without a param_store(), so the row has to take it from
        // the call.
        p.param_changed(param_id_of(BLOCK_INPUT, 0, c.n), c.value);
        EXPECT_TRUE(p.bar_known(c.section, c.row)) << c.n;
        EXPECT_EQ(p.bar_text(c.section, c.row), QString::fromUtf8(c.text)) << c.n;
        if ((c.value & LEVEL_MASK) == 0) {
            EXPECT_EQ(p.bar_value(c.section, c.row), 0) << c.n;
        }
    }
    // Every send at -inf: the bars are empty, with no coloured track.
    for (int n : {13, 14, 29}) p.param_changed(param_id_of(BLOCK_INPUT, 0, n), 0);
    // The last two AUX rows already got minus infinity from the cases, so with the other three at
    // 0 no bar has any colour left.
    EXPECT_EQ(orange_pixels(p), 0);
    p.param_changed(param_id_of(BLOCK_INPUT, 0, 13), 1200);
    EXPECT_GT(orange_pixels(p), 0);
    // Clearing goes back to "no value yet", which shows an empty text and not the sign for minus
    // infinity.
    p.clear_values();
    EXPECT_FALSE(p.bar_known(SENDS_AUX, 0));
    EXPECT_TRUE(p.bar_text(SENDS_AUX, 0).isEmpty());
}

TEST(SendsPanelTest, SectionsPerBlock) {
    SendsPanel p;
    // A bus has neither AUX nor MAIN sends and an effect has no FX sends, so the visible sections
    // follow the block. The row counts at the end come without a build() call.
    p.show_channel(BLOCK_BUS, 2);
    EXPECT_FALSE(p.section_visible(SENDS_AUX));
    EXPECT_FALSE(p.section_visible(SENDS_MAIN));
    p.show_channel(BLOCK_FX, 1);
    EXPECT_TRUE(p.section_visible(SENDS_AUX));
    EXPECT_FALSE(p.section_visible(SENDS_FX));
    p.show_channel(BLOCK_INPUT, 0);
    EXPECT_TRUE(p.section_visible(SENDS_FX));
    EXPECT_EQ(p.row_count(SENDS_AUX), 8);
    EXPECT_EQ(p.row_count(SENDS_MAIN), 2);
}

// Strips -------------------------------------------------------------------------

struct Hits {
    std::vector<int> codes;
};
// The strip hands back the user pointer it was given, which is how the codes reach the Hits of the
// test in the order of the clicks.
void record(StripBase*, int code, void* user) { static_cast<Hits*>(user)->codes.push_back(code); }

TEST(StripTest, ElementCodesAndLabels) {
    ChannelStrip c;
    c.resize(140, 300);
    c.show();
    QApplication::processEvents();
    Hits hits;
    strip_set_handler(&c, record, &hits);
    for (Button* b : {c.name_button(), c.mute_button(), c.main_button(), c.phantom_button()}) {
        mouse_press(b, QPoint(3, 3));
        mouse_release(b, QPoint(3, 3));
    }
    EXPECT_EQ(hits.codes, (std::vector<int>{1, 2, 3, 4}));
    // Gain, level and phantom read as on every other page: whole decibels
    // for the gain, "dB" on levels, "48V".
    channel_strip_set_gain(&c, 35);
    EXPECT_EQ(c.gain_box()->text(), QStringLiteral("GAIN\n35dB"));
    channel_strip_set_gain(&c, 0);
    EXPECT_EQ(c.gain_box()->text(), QStringLiteral("GAIN\n0dB"));
    EXPECT_EQ(c.phantom_button()->text(), QStringLiteral("48V"));
    channel_strip_set_level(&c, -12.5);
    EXPECT_EQ(c.db_label()->text(), QStringLiteral("-12.5dB"));
    channel_strip_set_level(&c, -120);
    // -120 is the bottom of the range and is shown as minus infinity without a unit.
    EXPECT_EQ(c.db_label()->text(), QString::fromUtf8("-\xE2\x88\x9E"));
    channel_strip_set_gate(&c, true);
    EXPECT_TRUE(c.gain_box()->gate());
    // isVisibleTo() asks for the widget's own setting relative to the strip, so it also works for
    // a strip that is not shown.
    EXPECT_FALSE(c.meter(1)->isVisibleTo(&c));
    channel_strip_show_second_meter(&c, true);
    EXPECT_TRUE(c.meter(1)->isVisibleTo(&c));

    MiniStrip m;
    Hits mh;
    strip_set_handler(&m, record, &mh);
    mini_strip_add_enter(&m);
    mini_strip_add_enter(&m);  // only once
    mini_strip_add_db_label(&m);
    mini_strip_set_level(&m, 3.6);
    EXPECT_EQ(m.db_label()->text(), QStringLiteral("3.6dB"));
    EXPECT_FLOAT_EQ(m.fader()->value(), 3.6f);
    mini_strip_set_name(&m, "");
    // An empty name hides its label; the strip does not keep a blank line for it.
    EXPECT_FALSE(m.name_label()->isVisibleTo(&m));
    mini_strip_set_name_fmt(&m, "DCA%d", 3);
    EXPECT_EQ(m.name_label()->text(), QStringLiteral("DCA3"));
    // This strip is never shown, so the button gets a size by hand to make sure that the click at
    // (3, 3) lies inside it.
    m.enter_button()->resize(50, 30);
    mouse_press(m.enter_button(), QPoint(3, 3));
    mouse_release(m.enter_button(), QPoint(3, 3));
    EXPECT_EQ(mh.codes, (std::vector<int>{MINI_STRIP_ENTER}));

    BankStrip b;
    bank_strip_set_level(&b, 10.0);
    // The text keeps one decimal for whole numbers as well.
    EXPECT_EQ(b.level_text(), QStringLiteral("10.0dB"));
    bank_strip_set_level(&b, -2.0);
    EXPECT_EQ(b.level_text(), QStringLiteral("-2.0dB"));
    bank_strip_set_mute(&b, true);
    EXPECT_TRUE(b.mute_button()->is_checked());
}

// Gallery ------------------------------------------------------------------------

TEST(GalleryTest, RendersTheScreenshot) {
    QWidget* page = gallery_build();
    const QImage img = gallery_render(page);
    // The pixel checks below use fixed positions, which mean nothing in an image of another size.
    // They have to be adapted when the gallery layout moves.
    ASSERT_EQ(img.size(), QSize(GALLERY_W, GALLERY_H));
    // Root background between the rows.
    EXPECT_EQ(img.pixelColor(4, 332), rgb565(0x1209));
    // The checked strip uses the selection colour.
    EXPECT_EQ(img.pixelColor(220, 326), rgb565(0x2ACF));
    // QUVAR_BINARY_DIR has to be a string literal set by the build, because it is joined to the
    // next literal at compile time.
    const QString dir = QStringLiteral(QUVAR_BINARY_DIR "/shots");
    QDir().mkpath(dir);
    EXPECT_TRUE(img.save(dir + QStringLiteral("/gallery.png")));
    ChannelStrip* strips[14];
    QWidget* grid = gallery_strip_grid(strips);
    grid->show();
    QApplication::processEvents();
    EXPECT_TRUE(gallery_render(grid).save(dir + QStringLiteral("/strip_grid.png")));
    // The test owns both widgets, as neither has been given a parent here.
    delete grid;
    delete page;
}

}  // namespace
