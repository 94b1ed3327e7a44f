// DCA page: members, CLEAR, ON switches, faders, renaming, PARAM/FADER.
#include <QDir>
#include <cstring>
#include <QImage>

#include "core/i18n.h"
#include "display/value_format.h"
#include "pages/edit/edit_cont.h"
#include "pages/edit/edit_dca.h"
#include "pages_fixture.h"
#include "param/dca_edit.h"
#include "shell/obj.h"
#include "shell/text_entry.h"
#include "shell/toast.h"
#include "widgets/mini_strip.h"

namespace {

// DIGI is one button for two slots, 32 and 33, so the buttons after it run one behind the slot
// numbers: kFx1 is button 33 but slot 34, and kAux1 is button 37 but slot 38. The tests tap by
// button index and ask dca_member() by slot.
constexpr int kDigi = 32, kFx1 = 33, kAux1 = 37;  // member button indexes

ParamId dca(int d, int n) { return param_id_of(BLOCK_DCA, d, n); }

class EditDcaTest : public PagesTest {
protected:
    // Goes through the channel editor rather than to the page directly, then lets the event loop
    // settle, so the widgets can be read as soon as it returns.
    static void open(int d) {
        edit_channel(BLOCK_DCA, d);
        settle();
    }
};

TEST_F(EditDcaTest, OpensFromTheEditorWithItsDcaSelected) {
    open(2);
    EXPECT_EQ(container_current_type(edit_cont_container()), PAGE_EDIT_DCA);
    EXPECT_EQ(edit_dca_current(), 2);
    EXPECT_EQ(edit_cont_name(), "DCA3");
    EXPECT_TRUE(edit_dca_button(2)->is_checked());
    EXPECT_FALSE(edit_dca_button(0)->is_checked());
    EXPECT_EQ(edit_dca_member(0)->text(), "CH1");
    EXPECT_EQ(edit_dca_member(kDigi)->text(), "DIGI");
    EXPECT_EQ(edit_dca_member(kFx1)->text(), "FX1");
    EXPECT_EQ(edit_dca_member(kAux1 + 13)->text(), "AUX14");
    tap(edit_dca_button(5));  // another DCA opens through the editor
    settle();
    EXPECT_EQ(edit_dca_current(), 5);
    EXPECT_EQ(edit_cont_name(), "DCA6");
}

// A tap flips membership, so the second tap on DIGI has to take both of its slots out again;
// leaving one behind would keep half of the pair under the DCA. FX3 is button 33 + 2 = 35 and must
// land in slot 36, which checks the shift by one after DIGI.
TEST_F(EditDcaTest, MemberButtonsAssignAndDigiSetsBothHalves) {
    open(1);
    tap(edit_dca_member(kDigi));
    EXPECT_TRUE(dca_member(1, 32));
    EXPECT_TRUE(dca_member(1, 33));
    tap(edit_dca_member(kFx1 + 2));  // FX3
    EXPECT_TRUE(dca_member(1, 36));
    tap(edit_dca_member(kAux1));
    EXPECT_TRUE(dca_member(1, 38));
    EXPECT_FALSE(dca_member(0, 38));
    tap(edit_dca_member(kDigi));  // off again: both halves
    EXPECT_FALSE(dca_member(1, 32));
    EXPECT_FALSE(dca_member(1, 33));
    // Another DCA shows its own members once the refresh has run.
    incoming(dca(4, 239), 0x0005);
    // The word 0x0005 came in while DCA2 was still open. Its bits 0 and 2 stand for slots 0 and 2,
    // so CH1 and CH3 light up and CH2 between them stays dark.
    open(4);
    edit_dca_refresh_now();
    EXPECT_TRUE(edit_dca_member(0)->is_checked());
    EXPECT_FALSE(edit_dca_member(1)->is_checked());
    EXPECT_TRUE(edit_dca_member(2)->is_checked());
    EXPECT_FALSE(edit_dca_member(kAux1)->is_checked());
}

TEST_F(EditDcaTest, ClearRemovesEveryMemberWithFourWrites) {
    open(3);
    // These taps fill slots 0 and 5 in word 239, and 32, 33, 34 and 42 in word 241. Sixteen slots
    // share a word, so slot 42 is bit 10 of the third one.
    for (int i : {0, 5, kDigi, kFx1, kAux1 + 4}) tap(edit_dca_member(i));
    // Drops the marks left by the taps, so the ones checked below come from CLEAR. Words 240 and
    // 242 got no member from the taps and must still be marked: CLEAR writes the four words
    // whatever they held.
    clear_writes();
    tap(edit_dca_clear());
    for (int n = 239; n <= 242; ++n) {
        EXPECT_EQ(param_get(dca(3, n)), 0) << n;
        EXPECT_TRUE(write_marked(dca(3, n))) << n;
    }
    for (int i = 0; i < EDIT_DCA_MEMBERS; ++i) EXPECT_FALSE(edit_dca_member(i)->is_checked()) << i;
}

TEST_F(EditDcaTest, OnTogglesAndStripsFollowTheMixer) {
    open(0);
    // Starts from a known OFF, because the switch inverts the current value and the expected 1
    // depends on it.
    incoming(dca(6, 235), 0);
    edit_dca_refresh_now();
    EXPECT_EQ(edit_dca_on(6)->text(), "OFF");
    tap(edit_dca_on(6));
    EXPECT_EQ(param_get(dca(6, 235)), 1);
    EXPECT_EQ(edit_dca_on(6)->text(), "ON");
    EXPECT_TRUE(edit_dca_strip(6)->off_button()->is_checked());
    EXPECT_EQ(edit_dca_strip(6)->off_button()->text(), "ON");
    tap(edit_dca_fader_toggle());  // the strip's own switch, on the FADER panel
    tap(edit_dca_strip(6)->off_button());
    EXPECT_EQ(param_get(dca(6, 235)), 0);
    EXPECT_EQ(edit_dca_on(6)->text(), "OFF");
    tap(edit_dca_param_toggle());
    // Two taps in a row go 0, 1, 0. The second has to start from the value the first one left, or
    // the DCA would end up on.
    tap(edit_dca_on(6));
    tap(edit_dca_on(6));
    EXPECT_EQ(param_get(dca(6, 235)), 0);
    EXPECT_EQ(edit_dca_on(6)->text(), "OFF");

    tap(edit_dca_fader_toggle());
    EXPECT_TRUE(edit_dca_faders_shown());
    EXPECT_FALSE(edit_dca_param_toggle()->is_checked());
    // The raw word is computed from -10 dB with the same format, 15, that the fader uses, and the
    // fader reports its position in dB.
    incoming(dca(2, 236), static_cast<uint16_t>(display_to_raw(15, -10.0)));
    EXPECT_NEAR(edit_dca_strip(2)->fader()->value(), -10.0, 0.01);
    // With the marks cleared, the drag alone accounts for word 236 of DCA3; the neighbour DCA2 is
    // checked to catch a strip bound to the wrong instance.
    clear_writes();
    drag_fader(edit_dca_strip(2)->fader(), 900);
    EXPECT_TRUE(write_marked(dca(2, 236)));
    EXPECT_FALSE(write_marked(dca(1, 236)));
    tap(edit_dca_param_toggle());
    EXPECT_FALSE(edit_dca_faders_shown());
}

TEST_F(EditDcaTest, RenameKeepsNamesOnlyOnDcasWithASlot) {
    open(1);
    // Calls the handler that takes the finished text, so no text entry has to be opened. It must
    // update the button, the strip and the editor header together, and the button must stay
    // checked as the open DCA.
    edit_dca_rename_done(1, "DRUMS");
    EXPECT_EQ(edit_dca_button(1)->text(), "DRUMS");
    EXPECT_EQ(edit_dca_strip(1)->name_label()->text(), "DRUMS");
    EXPECT_EQ(edit_cont_name(), "DRUMS");
    EXPECT_TRUE(edit_dca_button(1)->is_checked());
    // An empty text is not refused: it brings the default name back, here DCA2.
    edit_dca_rename_done(1, "");
    EXPECT_EQ(edit_dca_button(1)->text(), "DCA2");

    open(5);
    // A copy of the whole name table, compared byte by byte at the end. DCA6 has no slot, and a
    // refused name must not spill into a slot belonging to another channel either.
    char before[NAME_SLOT_COUNT][NAME_BYTES];
    memcpy(before, param_table().names, sizeof before);
    // The two renames of DCA2 were accepted, so their tracking is cleared first; otherwise
    // name_write.pending below could not be put down to the refused one.
    clear_tracking();
    edit_dca_rename_done(5, "VOX");
    EXPECT_EQ(edit_dca_button(5)->text(), "DCA6");  // nothing the mixer does not hold
    EXPECT_EQ(edit_dca_strip(5)->name_label()->text(), "DCA6");
    ASSERT_NE(toast_label(), nullptr);
    EXPECT_TRUE(toast_visible());
    EXPECT_EQ(static_cast<Label*>(toast_label())->text(), dca_rename_refused_text());
    EXPECT_TRUE(edit_dca_button(5)->is_checked());
    EXPECT_EQ(memcmp(before, param_table().names, sizeof before), 0);
    EXPECT_FALSE(param_table().name_write.pending);
}

// The fader panel reaches down to the meter bridge like every edit page, and
// each DCA shows its level in dB under the fader.
TEST_F(EditDcaTest, FaderPanelFillsThePageAndShowsEachLevelInDb) {
    open(0);
    tap(edit_dca_fader_toggle());
    const uint16_t raw = static_cast<uint16_t>(display_to_raw(15, -5.0));
    incoming(dca(2, 236), raw);
    settle();
    QWidget* host = edit_cont_container();
    QWidget* bar = edit_dca_fader_toggle()->parentWidget();
    // Maps the lower edge of the toggle bar into the container's coordinates, since the two are
    // not in the same parent's space. In a container 600 high, the bar would have to end at 592 or
    // lower.
    const int bar_bottom = bar->mapTo(host, QPoint(0, bar->height())).y();
    EXPECT_GE(bar_bottom, host->height() - 8) << "host " << host->height();
    for (int d = 0; d < DCA_COUNT; ++d) {
        MiniStrip* st = edit_dca_strip(d);
        ASSERT_NE(st->db_label(), nullptr) << d;
        EXPECT_TRUE(st->db_label()->isVisible()) << d;
        // Both geometries are relative to the strip, so they compare directly: the label starts
        // below the fader's last row and, by the next check, still fits inside the strip.
        EXPECT_GT(st->db_label()->geometry().top(), st->fader()->geometry().bottom()) << d;
        EXPECT_TRUE(st->rect().contains(st->db_label()->geometry())) << d;
    }
    EXPECT_EQ(edit_dca_strip(2)->db_label()->text(), QString::fromUtf8(format_value(15, raw)));
}

TEST_F(EditDcaTest, Screenshots) {
    // Without this variable the pages are still built, checked and grabbed in both languages; just
    // the saving of files is skipped.
    const QByteArray dir = qgetenv("QUVAR_SHOTS_DIR");
    for (const char* lang : {"en", "zh-cn"}) {
        // The language is set between stop and start so the pages are built with it. Names and
        // values are put in after the restart, for each language again.
        pages_app_stop();
        settle();
        pages_app_lang(lang);
        pages_app_start(nullptr, 0);
        settle();
        name_set(56, "DRUMS");
        name_set(57, "VOCALS");
        name_set(0, "Kick");
        name_set(1, "Snare");
        incoming(dca(0, 235), 1);
        incoming(dca(1, 235), 1);
        open(0);
        // Taps toggle, so this relies on the six channels not being members yet after the restart.
        for (int i : {0, 1, 2, 3, 4, 5}) tap(edit_dca_member(i));
        edit_dca_refresh_now();
        EXPECT_TRUE(edit_dca_member(5)->is_checked());
        tap(edit_dca_fader_toggle());
        incoming(dca(0, 236), static_cast<uint16_t>(display_to_raw(15, -5.0)));
        incoming(dca(1, 236), static_cast<uint16_t>(display_to_raw(15, 0.0)));
        settle();
        QImage faders = edit_cont_container()->window()->grab().toImage();
        EXPECT_FALSE(faders.isNull());
        if (!dir.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(dir));
            edit_cont_container()->window()->grab().toImage().save(QString::fromLocal8Bit(dir) + QStringLiteral("/dca_faders_%1.png").arg(lang));
            // Back to the PARAM side for the second picture, which shows the member buttons.
            tap(edit_dca_param_toggle());
            settle();
            edit_cont_container()->window()->grab().toImage().save(QString::fromLocal8Bit(dir) + QStringLiteral("/dca_assign_%1.png").arg(lang));
        }
    }
    // The language outlives the loop, and other tests compare English captions such as "OFF" and
    // "DIGI".
    pages_app_lang("en");
}

}  // namespace
