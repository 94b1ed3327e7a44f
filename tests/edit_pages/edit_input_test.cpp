// Input channel page: HI-Z on the first two inputs only, pan on linked
// inputs, the send pre/post badge, the digital pair's sends through its
// right half, the phantom confirmation, LINK; screenshots of CH1.
#include <QDir>
#include <string>
#include <vector>

#include "core/i18n.h"
#include "display/value_format.h"
#include "pages/edit/dyn_panel.h"
#include "pages/edit/edit_bank_faders.h"
#include "pages/edit/edit_cont.h"
#include "pages/edit/edit_frame.h"
#include "pages/edit/edit_input.h"
#include "pages/edit/edit_thumbs.h"
#include "pages/edit/eq_panel.h"
#include "pages/edit/input_channel_panel.h"
#include "pages_fixture.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/strips.h"
#include "protocol/link_hooks.h"
#include "shell/page_open.h"
#include "shell/text_entry.h"
#include "widgets/card.h"
#include "widgets/button.h"
#include "widgets/dynamics_graph.h"
#include "widgets/eq_curve.h"
#include "widgets/fader.h"
#include "widgets/mini_strip.h"
#include "widgets/level_meter.h"
#include "widgets/pan_indicator.h"
#include "widgets/param_tile.h"

namespace {

ParamId in(int i, int n) { return param_id_of(BLOCK_INPUT, i, n); }
constexpr ParamId kLinks = 5056;

class EditInputTest : public PagesTest {
protected:
    static void open(int i) {
        edit_channel(BLOCK_INPUT, i);
        settle();
    }
    static EditFrame* frame() { return edit_input_frame(); }
};

TEST_F(EditInputTest, OpensForInputsAndShowsHiZOnTheFirstTwoOnly) {
    struct Case {
        int instance;
        bool hiz;
    } cases[] = {{0, true}, {1, true}, {2, false}, {31, false}, {EDIT_INPUT_DIGI, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instance);
        open(c.instance);
        EXPECT_EQ(container_current_type(edit_cont_container()), PAGE_EDIT_INPUT);
        EXPECT_EQ(edit_input_current_instance(), c.instance);
        EXPECT_EQ(!edit_input_hiz()->isHidden(), c.hiz);
    }
    // HI-Z writes bit 0 of the flags word and keeps the other bits.
    open(1);
    incoming(in(1, 0), 0x40);
    EXPECT_FALSE(edit_input_hiz()->is_checked());
    tap(edit_input_hiz());
    EXPECT_EQ(param_get(in(1, 0)), 0x41);
    incoming(in(1, 0), 0x41);
    EXPECT_TRUE(edit_input_hiz()->is_checked());
    tap(edit_input_hiz());
    EXPECT_EQ(param_get(in(1, 0)), 0x40);
}

TEST_F(EditInputTest, StripValuesFollowTheChannel) {
    open(4);
    incoming(in(4, 9), 1);
    EXPECT_TRUE(edit_input_phase_negative());
    tap(edit_input_phase());
    EXPECT_EQ(param_get(in(4, 9)), 0);
    incoming(in(4, 11), 150);
    EXPECT_EQ(edit_input_pan_indicator()->value(), 50);
    // Another channel's change is ignored.
    incoming(in(5, 11), 0);
    EXPECT_EQ(edit_input_pan_indicator()->value(), 50);
    tap(edit_input_gain());
    EXPECT_EQ(frame()->dial().id, in(4, 8));
    tap(edit_input_delay());
    EXPECT_EQ(frame()->dial().id, in(4, 38));
    // The thumbnails open their panels.
    tap(edit_input_gate_thumb());
    EXPECT_EQ(frame()->visible_panel(), edit_input_gate_index());
    settle();
    incoming(in(4, GATE_ON), 0);
    tap(edit_input_gate_panel()->on_button());
    EXPECT_NE(param_get(in(4, GATE_ON)), 0);
    tap(edit_input_comp_thumb());
    EXPECT_EQ(frame()->visible_panel(), edit_input_comp_index());
    tap(edit_input_eq_thumb());
    EXPECT_EQ(frame()->visible_panel(), edit_input_eq_index());
    EXPECT_EQ(edit_input_eq_panel()->band_count(), 4);
}

TEST_F(EditInputTest, PanIsCentredByLongPressAndLockedWhileLinked) {
    open(2);
    incoming(in(2, 11), 30);
    long_press(edit_input_pan());
    EXPECT_EQ(param_get(in(2, 11)), 100);
    tap(edit_input_pan());
    EXPECT_EQ(frame()->dial().id, in(2, 11));
    // Linking CH3/CH4 while pan is bound rebinds the fader to the level.
    incoming(kLinks, 1u << 1);
    EXPECT_TRUE(edit_input_link()->is_checked());
    EXPECT_FALSE(edit_input_pan()->isEnabled());
    EXPECT_EQ(frame()->dial().id, in(2, PARAM_FADER));
    incoming(in(2, 11), 0);
    clear_writes();
    tap(edit_input_pan());
    long_press(edit_input_pan());
    EXPECT_EQ(param_get(in(2, 11)), 0);
    EXPECT_EQ(frame()->dial().id, in(2, PARAM_FADER));
    // The other pairs are not linked.
    open(4);
    EXPECT_FALSE(edit_input_link()->is_checked());
    EXPECT_TRUE(edit_input_pan()->isEnabled());
}

TEST_F(EditInputTest, SendLongPressTogglesThePreBadgeAndTheFaderKeepsIt) {
    open(0);
    const ParamId aux3 = in(0, 15);
    incoming(aux3, 0x1000);
    ParamTile* t = frame()->send_tile(15);
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->badge_visible());
    long_press(t);
    EXPECT_EQ(param_get(aux3), 0x9000);
    incoming(aux3, 0x9000);
    EXPECT_TRUE(t->badge_visible());
    tap(t);
    EXPECT_EQ(frame()->dial().id, aux3);
    drag_fader(frame()->strip()->fader(), 200);
    EXPECT_EQ(param_get(aux3) & 0xC000, 0x8000);
    long_press(t);
    EXPECT_EQ(param_get(aux3) & 0x8000, 0);
}

TEST_F(EditInputTest, DigiRoutesRightSendsThroughItsRightHalf) {
    // AUX1 left only, AUX2 right only, AUX3 both.
    incoming(5058, 1 | (2 << 2) | (3 << 4));
    incoming(in(32, 14), 0x0100);
    incoming(in(33, 14), 0x0200);
    incoming(in(33, 30), 0x0300);
    open(EDIT_INPUT_DIGI);
    for (QWidget* w : {static_cast<QWidget*>(edit_input_phantom()), static_cast<QWidget*>(edit_input_gain()),
                       static_cast<QWidget*>(edit_input_link()), static_cast<QWidget*>(frame()->copy_button())})
        EXPECT_TRUE(w->isHidden());
    EXPECT_FALSE(frame()->meter(1)->isHidden());
    EXPECT_EQ(edit_input_send_caption(13), "L");
    EXPECT_EQ(edit_input_send_caption(14), "R");
    EXPECT_EQ(edit_input_send_caption(15), "L+R");
    // AUX2 and RIGHT bind, show and flip on instance 33.
    tap(frame()->send_tile(14));
    EXPECT_EQ(frame()->dial().id, in(33, 14));
    EXPECT_FALSE(edit_input_lr(0)->is_checked());
    EXPECT_TRUE(edit_input_lr(1)->is_checked());
    long_press(frame()->send_tile(14));
    EXPECT_EQ(param_get(in(33, 14)), 0x8200);
    EXPECT_EQ(param_get(in(32, 14)), 0);  // right only: the left half is silent
    EXPECT_TRUE(write_marked(in(32, 14)));
    const QString before = frame()->send_tile(14)->value_text();
    incoming(in(32, 14), 0x0500);  // the left half's word is not shown
    EXPECT_EQ(frame()->send_tile(14)->value_text(), before);
    tap(frame()->send_tile(30));
    EXPECT_EQ(frame()->dial().id, in(33, 30));
    EXPECT_EQ(frame()->dial().write_id, in(32, 30));
    tap(frame()->send_tile(29));
    EXPECT_EQ(frame()->dial().id, in(32, 29));
    // The chooser: AUX2 R -> L+R moves the level to the channel's own word.
    tap(frame()->send_tile(14));
    tap(edit_input_lr(0));
    EXPECT_EQ(two_bit_field(32, 1), 3);
    EXPECT_EQ(param_get(in(32, 14)), 0x8200);
    EXPECT_EQ(frame()->dial().id, in(32, 14));
    EXPECT_EQ(edit_input_send_caption(14), "L+R");
    // Both sides cannot be switched off: L+R -> R -> (R off refused).
    tap(edit_input_lr(0));
    EXPECT_EQ(two_bit_field(32, 1), 2);
    tap(edit_input_lr(1));
    EXPECT_EQ(two_bit_field(32, 1), 2);
    // The chooser is for the pair only.
    open(0);
    tap(frame()->send_tile(14));
    EXPECT_TRUE(edit_input_lr(0)->parentWidget()->isHidden());
    EXPECT_EQ(edit_input_send_caption(14), "");
}

TEST_F(EditInputTest, DigiEncoderWritesTheRightHalfThroughTheLeftWord) {
    // AUX2 right only; RIGHT is the pair's right-hand main send.
    incoming(5058, 2 << 2);
    struct {
        int number;
    } cases[] = {{14}, {30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        incoming(in(33, c.number), 0x0300);
        incoming(in(32, c.number), 0);
        open(EDIT_INPUT_DIGI);
        tap(frame()->send_tile(c.number));
        ASSERT_EQ(frame()->dial().id, in(33, c.number));
        clear_writes();
        const float fader_before = frame()->strip()->fader()->value();
        link_hooks().panel_encoder_event(0, 1);
        // The pair rules route the step: the right word takes it, the left stays silent.
        EXPECT_TRUE(write_marked(in(32, c.number)));
        EXPECT_GT(param_get(in(33, c.number)) & LEVEL_MASK, 0x0300);
        EXPECT_EQ(param_get(in(32, c.number)), 0);
        EXPECT_GT(frame()->strip()->fader()->value(), fader_before);  // the fader follows the encoder
        EXPECT_EQ(frame()->send_tile(c.number)->value_text(), QString::fromUtf8(format_param(in(33, c.number))));
    }
}

TEST_F(EditInputTest, GainJumpOnTheDigitalPairLeavesTheFaderOnWhatIsShown) {
    open(EDIT_INPUT_DIGI);
    ASSERT_TRUE(edit_input_gain()->isHidden());
    tap(frame()->send_tile(13));
    link_hooks().panel_key_event(78);
    settle();
    EXPECT_NE(frame()->dial().id, in(32, 8));
    ASSERT_TRUE(frame()->selected_control());
    EXPECT_FALSE(frame()->selected_control()->isHidden());
    // A mono input still jumps to its gain.
    open(3);
    link_hooks().panel_key_event(78);
    settle();
    EXPECT_EQ(frame()->dial().id, in(3, 8));
}

TEST_F(EditInputTest, PhantomPowerWaitsForYes) {
    open(3);
    incoming(in(3, 1), 0);
    const int before = frame()->visible_panel();
    clear_writes();
    tap(edit_input_phantom());
    EXPECT_EQ(frame()->visible_panel(), edit_input_confirm_index());
    EXPECT_EQ(param_get(in(3, 1)), 0);
    EXPECT_FALSE(write_marked(in(3, 1)));
    tap(edit_input_confirm_no());
    EXPECT_EQ(param_get(in(3, 1)), 0);
    EXPECT_FALSE(write_marked(in(3, 1)));
    EXPECT_EQ(frame()->visible_panel(), before);
    // The panel key "M" asks the same question.
    edit_input_panel_key(nullptr, 77);
    EXPECT_EQ(frame()->visible_panel(), edit_input_confirm_index());
    EXPECT_FALSE(write_marked(in(3, 1)));
    tap(edit_input_confirm_yes());
    EXPECT_EQ(param_get(in(3, 1)), 1);
    EXPECT_EQ(frame()->visible_panel(), before);
    incoming(in(3, 1), 1);
    EXPECT_TRUE(edit_input_phantom()->is_checked());
    // Switching off needs no confirmation.
    tap(edit_input_phantom());
    EXPECT_EQ(param_get(in(3, 1)), 0);
    EXPECT_EQ(frame()->visible_panel(), before);
}

TEST_F(EditInputTest, LinkCopiesTheEvenChannelThenLinksAndPans) {
    open(2);
    EXPECT_EQ(edit_input_link()->text(), "CH3&4");
    incoming(in(2, 8), 40);
    incoming(in(2, 38), 7);
    incoming(in(3, 8), 5);
    incoming(in(3, 38), 0);
    tap(edit_input_link());
    EXPECT_TRUE(link_of(BLOCK_INPUT, 2));
    EXPECT_TRUE(link_of(BLOCK_INPUT, 3));
    EXPECT_EQ(param_get(in(3, 8)), 40);
    EXPECT_EQ(param_get(in(3, 38)), 7);
    EXPECT_EQ(param_get(in(2, 11)), 0);
    EXPECT_EQ(param_get(in(3, 11)), 200);
    param_notify(kLinks);
    EXPECT_TRUE(edit_input_link()->is_checked());
    open(3);
    EXPECT_TRUE(edit_input_link()->is_checked());
    // Unlinking centres both.
    tap(edit_input_link());
    EXPECT_FALSE(link_of(BLOCK_INPUT, 3));
    EXPECT_EQ(param_get(in(2, 11)), 100);
    EXPECT_EQ(param_get(in(3, 11)), 100);
}

TEST_F(EditInputTest, SpectrumFeedsTheEqCurveWhileOnAndSelected) {
    open(5);
    EXPECT_TRUE(frame()->timers_running());
    param_table().spectrum[0] = 100;  // (100 x 1476900 - 13292100) / 2^20 = 128 -> 100
    param_table().spectrum[1] = 20;
    std::vector<int32_t> seen;
    auto sink = frame()->spectrum_sink;
    frame()->spectrum_sink = [&](const int32_t* levels, int n) {
        seen.assign(levels, levels + n);
        sink(levels, n);
    };
    link_state().online = 1;
    incoming(ID_SPECTRUM_ON, 0);
    frame()->spectrum_tick();
    ASSERT_EQ(seen.size(), 31u);
    EXPECT_EQ(seen[0], 0);
    incoming(ID_SPECTRUM_ON, 1);
    frame()->spectrum_tick();
    EXPECT_EQ(seen[0], 100);
    EXPECT_EQ(seen[1], (20 * 1476900 - 13292100) / (1 << 20));
    // Offline the analyser's last picture is stale: the bars drop.
    link_state().online = 0;
    frame()->spectrum_tick();
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(seen[1], 0);
    frame()->spectrum_sink = sink;
    edit_input_leave(nullptr);
    EXPECT_FALSE(frame()->timers_running());
}

TEST_F(EditInputTest, HeaderNameBoxShowsTheChannelPanelAndBindsTheLevel) {
    open(4);
    tap(edit_input_eq_thumb());
    tap(edit_input_gain());
    ASSERT_NE(frame()->visible_panel(), edit_input_channel_index());
    ASSERT_EQ(frame()->dial().id, in(4, 8));
    tap(edit_cont_label_box());
    EXPECT_EQ(frame()->visible_panel(), edit_input_channel_index());
    EXPECT_EQ(frame()->dial().id, in(4, PARAM_FADER));
    // On another channel type the box leaves the input page alone.
    edit_channel(BLOCK_BUS, 2);
    settle();
    tap(edit_cont_label_box());
    EXPECT_EQ(container_current_type(edit_cont_container()), PAGE_EDIT_OUTPUT);
}

TEST_F(EditInputTest, ChannelPanelSelectsInputsAndRenames) {
    open(4);
    InputChannelPanel* p = edit_input_channel_panel();
    EXPECT_EQ(frame()->visible_panel(), edit_input_channel_index());
    EXPECT_TRUE(frame()->param_toggle()->is_checked());
    for (int i = 0; i < 32; ++i) EXPECT_EQ(p->in_button(i)->is_checked(), i == 4) << i;
    EXPECT_EQ(p->in_button(4)->text(), "CH5");
    EXPECT_EQ(p->name_button()->text(), "Name:CH5");
    // An IN button opens that input; clicking the open one keeps it checked.
    tap(p->in_button(4));
    EXPECT_TRUE(p->in_button(4)->is_checked());
    tap(p->in_button(6));
    settle();
    EXPECT_EQ(edit_input_current_instance(), 6);
    EXPECT_TRUE(p->in_button(6)->is_checked());
    EXPECT_FALSE(p->in_button(4)->is_checked());
    // "Name:" renames the channel; an empty text gives the default name back.
    tap(p->name_button());
    ASSERT_TRUE(test_text_entry_pending());
    test_text_entry_type("Kick");
    EXPECT_EQ(p->name_button()->text(), "Name:Kick");
    EXPECT_EQ(p->in_button(6)->text(), "Kick");
    EXPECT_EQ(frame()->vol_tile()->title(), "Kick");
    tap(p->name_button());
    test_text_entry_type("");
    EXPECT_EQ(p->in_button(6)->text(), "CH7");
    // The pair has no channel panel: PARAM shows its EQ.
    open(EDIT_INPUT_DIGI);
    EXPECT_EQ(frame()->visible_panel(), edit_input_eq_index());
    tap(frame()->fader_toggle());
    tap(frame()->param_toggle());
    EXPECT_EQ(frame()->visible_panel(), edit_input_eq_index());
    open(6);
    tap(frame()->param_toggle());
    EXPECT_EQ(frame()->visible_panel(), edit_input_channel_index());
}

TEST_F(EditInputTest, SourceAreaShowsTheRecorderRoutingOfTheChannel) {
    constexpr ParamId kRecSource = 2533, kPlayDest = 2565, kRecLevel = 2597, kPlayLevel = 2629, kSwitch = 2661;
    for (int t = 0; t < 32; ++t) {  // no track routed anywhere
        incoming(kRecSource + t, 0);
        incoming(kPlayDest + t, 0);
    }
    open(4);
    InputChannelPanel* p = edit_input_channel_panel();
    EXPECT_TRUE(p->record_row()->isHidden());
    EXPECT_TRUE(p->playback_row()->isHidden());
    // Track 4 records CH5 and track 8 plays back to it (channels are 1-based).
    incoming(kRecLevel + 3, 40);
    incoming(kRecSource + 3, 5);
    incoming(kPlayLevel + 7, 70);
    incoming(kSwitch + 7, 0);
    incoming(kPlayDest + 7, 5);
    incoming(kPlayDest + 9, 6);  // another channel's track
    incoming(kSwitch + 9, 0);
    EXPECT_TRUE(p->refresh_pending());  // one redraw for the burst
    p->source_refresh();
    EXPECT_FALSE(p->record_row()->isHidden());
    EXPECT_FALSE(p->playback_row()->isHidden());
    EXPECT_EQ(p->record_level_text(), "INPUT\n40%");
    EXPECT_EQ(p->record_level()->progress(), 40);
    EXPECT_EQ(p->record_track_text(), "REC4\nIN");
    EXPECT_TRUE(p->playback_toggle()->is_checked());
    EXPECT_EQ(p->playback_toggle_text(), "REC8\nPLAY");
    EXPECT_EQ(p->playback_caption(), "REC8");
    EXPECT_EQ(p->playback_level_text(), "70%");
    // The level cards bind the strip's fader to the track's levels.
    tap(p->record_level());
    EXPECT_EQ(frame()->dial().id, kRecLevel + 3);
    tap(p->playback_level());
    EXPECT_EQ(frame()->dial().id, kPlayLevel + 7);
    drag_fader(frame()->strip()->fader(), 500);
    EXPECT_TRUE(write_marked(kPlayLevel + 7));
    EXPECT_NE(param_get(kPlayLevel + 7), 70);
    // Switching the source to the mixer's input hides the level and puts the
    // fader back on the channel.
    tap(p->playback_toggle());
    EXPECT_EQ(param_get(kSwitch + 7), 1);
    EXPECT_FALSE(p->playback_toggle()->is_checked());
    EXPECT_EQ(p->playback_toggle_text(), "INPUT");
    EXPECT_EQ(p->playback_caption(), "MIC/LINE 5");
    EXPECT_EQ(p->playback_level_text(), "");
    EXPECT_EQ(p->playback_level()->progress(), -1);
    EXPECT_EQ(frame()->dial().id, in(4, 12));
    tap(p->playback_toggle());
    EXPECT_EQ(param_get(kSwitch + 7), 0);
    // Another channel shows its own routing only.
    open(5);
    EXPECT_TRUE(p->record_row()->isHidden());
    EXPECT_FALSE(p->playback_row()->isHidden());
    EXPECT_EQ(p->playback_caption(), "REC10");
    // The routing moving away hides the row and frees a bound fader.
    tap(p->playback_level());
    EXPECT_EQ(frame()->dial().id, kPlayLevel + 9);
    incoming(kPlayDest + 9, 0);
    p->source_refresh();
    EXPECT_TRUE(p->playback_row()->isHidden());
    EXPECT_EQ(frame()->dial().id, in(5, 12));
    // The numbered encoders leave a recorder level alone; encoder 0 steps it.
    open(4);
    tap(p->record_level());
    edit_input_panel_encoder(nullptr, 3, 1);
    EXPECT_EQ(param_get(kRecLevel + 3), 40);
    edit_input_panel_encoder(nullptr, 0, 1);
    EXPECT_EQ(param_get(kRecLevel + 3), 41);
}

TEST_F(EditInputTest, PageOptionOpensInputs) {
    EXPECT_TRUE(page_open_by_name("edit_input", 32));
    EXPECT_EQ(edit_input_current_instance(), 32);
    EXPECT_FALSE(page_open_by_name("edit_input", 34));
}

TEST_F(EditInputTest, Screenshots) {
    const QByteArray dir = qgetenv("QUVAR_SHOTS_DIR");
    for (const char* lang : {"en", "zh-cn"}) {
        pages_app_stop();
        settle();
        pages_app_lang(lang);
        pages_app_start(nullptr, 0);
        settle();
        incoming(in(0, 8), 30);
        incoming(in(0, 11), 140);
        incoming(in(0, 15), 0x8000 | static_cast<uint16_t>(display_to_raw(16, -6.0)));
        incoming(in(0, 1), 1);
        open(31);  // the widest LINK caption first
        open(0);
        EXPECT_TRUE(edit_input_phantom()->is_checked());
        if (!dir.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(dir));
            edit_cont_container()->window()->grab().toImage().save(QString::fromLocal8Bit(dir) +
                                                                   QStringLiteral("/input_ch1_%1.png").arg(lang));
            // Every other panel of the page.
            const struct {
                int index;
                const char* name;
            } panels[] = {{edit_input_eq_index(), "eq"},
                          {edit_input_gate_index(), "gate"},
                          {edit_input_comp_index(), "comp"},
                          {frame()->faders_panel(), "faders"},
                          {edit_input_confirm_index(), "phantom"}};
            for (const auto& p : panels) {
                frame()->show_panel(p.index);
                settle();
                edit_cont_container()->window()->grab().toImage().save(
                    QString::fromLocal8Bit(dir) + QStringLiteral("/input_ch1_%1_%2.png").arg(p.name, lang));
            }
            frame()->show_panel(edit_input_channel_index());
            incoming(5058, 1 | (2 << 2));
            open(EDIT_INPUT_DIGI);
            tap(frame()->send_tile(14));
            settle();
            edit_cont_container()->window()->grab().toImage().save(QString::fromLocal8Bit(dir) +
                                                                   QStringLiteral("/input_digi_%1.png").arg(lang));
        }
    }
    pages_app_lang("en");
}

// Where a widget is on the window.
QRect on_window(const QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

// The visible labels and buttons a panel lays out (not the ones inside other widgets).
std::vector<QWidget*> panel_cells(QWidget* panel, const QWidget* except) {
    std::vector<QWidget*> out;
    for (QWidget* w : panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w != except && w->isVisible()) out.push_back(w);
    return out;
}

// Every panel of CH1 as the page lays it out, in both languages: nothing drawn
// over the plot, its handles or another cell, nothing cut at the panel's edge.
TEST_F(EditInputTest, PanelsKeepEveryCaptionAndControlInsideAndApart) {
    for (const char* lang : {"en", "zh-cn"}) {
        SCOPED_TRACE(lang);
        pages_app_stop();
        settle();
        pages_app_lang(lang);
        pages_app_start(nullptr, 0);
        settle();
        incoming(in(0, 43), static_cast<uint16_t>(display_to_raw(10, 0.0)));  // threshold at the top right
        incoming(in(0, 40), static_cast<uint16_t>(display_to_raw(12, 1.0)));
        open(0);

        // Compressor: captions and buttons beside the plot, never on it.
        frame()->show_panel(edit_input_comp_index());
        settle();
        CompPanel* comp = edit_input_comp_panel();
        DynamicsGraph* g = comp->graph();
        const QRect plot = on_window(g);
        const QRect handles[2] = {g->handle_rect(1).translated(plot.topLeft()), g->handle_rect(2).translated(plot.topLeft())};
        for (QWidget* w : panel_cells(comp, g)) {
            const QRect r = on_window(w);
            EXPECT_FALSE(r.intersects(plot)) << w->metaObject()->className() << " at " << r.x() << "," << r.y();
            for (const QRect& h : handles) EXPECT_FALSE(r.intersects(h));
            EXPECT_TRUE(on_window(comp).contains(r));
        }
        for (const QRect& h : handles) EXPECT_TRUE(plot.contains(h));

        // The strip's compressor thumbnail shows both handles whole.
        auto* thumb = edit_input_comp_thumb()->findChild<DynamicsGraph*>();
        ASSERT_NE(thumb, nullptr);
        for (int i : {1, 2}) EXPECT_TRUE(thumb->rect().contains(thumb->handle_rect(i))) << i;

        // EQ grid: row labels whole and clear of the HP/LP and band columns,
        // the last column inside the panel.
        frame()->show_panel(edit_input_eq_index());
        settle();
        EqPanel* eq = edit_input_eq_panel();
        const auto cells = panel_cells(eq, eq->curve());
        ASSERT_GT(cells.size(), 20u);
        for (size_t i = 0; i < cells.size(); ++i) {
            const QRect a = on_window(cells[i]);
            EXPECT_TRUE(on_window(eq).contains(a)) << a.x() << "," << a.y() << " " << a.width();
            EXPECT_GE(a.width(), cells[i]->minimumSizeHint().width());
            for (size_t j = i + 1; j < cells.size(); ++j) EXPECT_FALSE(a.intersects(on_window(cells[j]))) << i << " " << j;
        }

        // Bank faders: each knob whole on its own track, the dB value below.
        incoming(in(3, PARAM_FADER), static_cast<uint16_t>(display_to_raw(15, -10.0)));
        frame()->show_panel(frame()->faders_panel());
        settle();
        EditBankFaders* bank = frame()->bank_faders();
        for (int i = 0; i < 14; ++i) {
            MiniStrip* st = bank->strip(i);
            ASSERT_TRUE(st->isVisible()) << i;
            Fader* f = st->fader();
            EXPECT_TRUE(f->rect().contains(f->knob_rect())) << i;
            EXPECT_TRUE(on_window(bank).contains(on_window(st))) << i;
            // Track above the knob is left to see (the knob sits at -inf).
            EXPECT_LT(f->track_rect().top(), f->knob_rect().top()) << i;
            EXPECT_GE(f->track_rect().left(), f->knob_rect().left()) << i;
            EXPECT_LE(f->track_rect().right(), f->knob_rect().right()) << i;
            ASSERT_NE(st->db_label(), nullptr) << i;
            EXPECT_TRUE(st->db_label()->isVisible()) << i;
            EXPECT_GT(on_window(st->db_label()).top(), on_window(f).bottom()) << i;
        }
        EXPECT_EQ(bank->strip(3)->db_label()->text(), QString::fromUtf8(format_value(15, display_to_raw(15, -10.0))));
        // MUTE and SOLO in the user's language.
        EXPECT_EQ(bank->strip(0)->mute_button()->text(), QString::fromUtf8(tr("MUTE")));
        EXPECT_EQ(frame()->strip()->solo_button()->text(), QString::fromUtf8(tr("SOLO")));
        frame()->show_panel(edit_input_channel_index());

        // Every fixed caption of the editor has its Chinese text.
        if (std::string(lang) == "zh-cn") {
            for (const char* key : {"MUTE", "SOLO", "COLOR", "PEQ", "GAIN", "OUTPUT", "EFFECT", "MAIN"})
                EXPECT_STRNE(tr(key), key);
        }
        edit_channel(BLOCK_FX, 1);
        settle();
        EXPECT_EQ(edit_cont_caption(), QString::fromUtf8(tr("EFFECT")));
        edit_channel(BLOCK_BUS, 1);
        settle();
        EXPECT_EQ(edit_cont_caption(), QString::fromUtf8(tr("OUTPUT")));
    }
    pages_app_lang("en");
}

}  // namespace
