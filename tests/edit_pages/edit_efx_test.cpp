// FX return page: type buttons and the type memory, PARAM1/PARAM2 captions,
// values and ranges; screenshots of FX2 with its type list.
#include <QDir>

#include "core/i18n.h"
#include "pages/edit/edit_cont.h"
#include "pages/edit/edit_efx.h"
#include "pages/edit/edit_frame.h"
#include "pages_fixture.h"
#include "protocol/fx_type.h"
#include "widgets/fader.h"
#include "widgets/param_tile.h"

namespace {

// Number 229 holds the type, 230 and 231 are PARAM1 and PARAM2, and the words up to 233 are read
// back together with them.
ParamId fx(int i, int n) { return param_id_of(BLOCK_FX, i, n); }

class EditEfxTest : public PagesTest {
protected:
    static void open(int i) {
        edit_channel(BLOCK_FX, i);
        settle();
    }
};

TEST_F(EditEfxTest, Fx2ShowsTheSecondSetAndSelectsItsType) {
    // FX2 counts its types from an offset of 16, so raw 26 selects button 26 - 16 = 10. On FX1 the
    // offset is 0 and the raw type equals the button number.
    incoming(fx(1, 229), 26);
    open(1);
    EXPECT_EQ(container_current_type(edit_cont_container()), PAGE_EDIT_EFX);
    EXPECT_EQ(edit_efx_type_button(10)->text(), "10. EARLY REF.");
    EXPECT_EQ(edit_efx_type_button(1)->text(), "1. REVERB HALL");
    EXPECT_TRUE(edit_efx_type_button(10)->is_checked());
    EXPECT_FALSE(edit_efx_type_button(1)->is_checked());
    EXPECT_EQ(edit_efx_param1()->title(), "Rvb Dly");
    EXPECT_EQ(edit_efx_param2()->title(), "Echo Repeat");
    // The delay is held in tenths of a second: 15 reads as 1.5s.
    incoming(fx(1, 230), 15);
    EXPECT_EQ(edit_efx_param1()->value_text(), "1.5s");
    // FX1 runs the first set.
    open(0);
    EXPECT_EQ(edit_efx_type_button(10)->text(), "10. MOD.DELAY");
    // An invalid type selects nothing and shows UNDEF.
    incoming(fx(0, 229), 0);
    // Type buttons are numbered from 1, hence the inclusive upper bound.
    for (int a = 1; a <= EDIT_EFX_TYPES; ++a) EXPECT_FALSE(edit_efx_type_button(a)->is_checked()) << a;
    EXPECT_EQ(edit_efx_param1()->title(), "UNDEF");
}

TEST_F(EditEfxTest, TypeButtonsLoadTheTypeMemoryWithoutWritingIt) {
    struct Case {
        int fx, button;
        // Each remembered type takes five words. For button 13 on FX2 the first is 5257 + 65 - 4 =
        // 5318, and the parameters follow it from 5319.
        ParamId mem;  // first of the five remembered words
        // Added to the remembered type to get the raw one in word 229; the memory itself keeps the
        // number without the offset.
        int offset;
    } cases[] = {{0, 3, 5107, 0}, {3, 1, 5580, 16}, {1, 13, 5257 + 5 * 13 - 4, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fx);
        open(c.fx);
        // Marker values in the second and third remembered words, so finding 11 and 22 in PARAM1
        // and PARAM2 proves that they were copied from this type's memory.
        incoming(c.mem + 1, 11);
        incoming(c.mem + 2, 22);
        clear_writes();
        tap(edit_efx_type_button(c.button));
        EXPECT_EQ(param_get(fx(c.fx, 229)), param_get(c.mem) + c.offset);
        EXPECT_EQ(param_get(fx(c.fx, 230)), 11);
        EXPECT_EQ(param_get(fx(c.fx, 231)), 22);
        // The page fills these words locally, so they must not be sent as edits.
        for (int n = 229; n <= 231; ++n) EXPECT_FALSE(write_marked(fx(c.fx, n))) << n;
        EXPECT_FALSE(read_marked(fx(c.fx, 230)));  // the page loaded them itself
        EXPECT_TRUE(edit_efx_type_button(c.button)->is_checked());
    }
}

// Right after the tap no read is due. Once FX_TYPE_VERIFY_MS has passed, the next step asks for
// the type and its parameters, which is how a choice lost on the way gets put right on the screen.
TEST_F(EditEfxTest, VerifyingReadFollowsTheChoiceOnTheClock) {
    open(2);
    clear_writes();
    tap(edit_efx_type_button(5));
    EXPECT_FALSE(read_marked(fx(2, 229)));
    // The test clock moves by hand, and fx_type_step() is called explicitly to act on the new
    // time.
    clock_advance_ms(FX_TYPE_VERIFY_MS);
    fx_type_step();
    for (int n = 229; n <= 233; ++n) EXPECT_TRUE(read_marked(fx(2, n))) << n;
}

TEST_F(EditEfxTest, Param1RangeFollowsTheType) {
    open(0);
    incoming(fx(0, 229), 13);  // CHORUS: PARAM1 0..42
    tap(edit_efx_param1());
    EXPECT_EQ(edit_efx_frame()->dial().id, fx(0, 230));
    EXPECT_EQ(edit_efx_frame()->dial().max, 42);
    // PARAM1 is still bound to the dial and is not tapped again: changing the type alone must
    // widen the limit from 42 to 127, or the old range would cut off valid values.
    tap(edit_efx_type_button(16));  // TREMOLO: 0..127, rebound at once
    EXPECT_EQ(edit_efx_frame()->dial().max, 127);
    tap(edit_efx_param2());
    EXPECT_EQ(edit_efx_frame()->dial().id, fx(0, 231));
    EXPECT_EQ(edit_efx_frame()->dial().max, 100);
    // A type seen from the mixer asks for its parameters.
    clear_writes();
    // Unlike a tap on a button, a type arriving from the mixer loads nothing from the memory, so
    // 230 to 233 have to be requested. Word 229 has just arrived and is left out of the check.
    incoming(fx(0, 229), 2);
    for (int n = 230; n <= 233; ++n) EXPECT_TRUE(read_marked(fx(0, n))) << n;
}

TEST_F(EditEfxTest, Screenshots) {
    const QByteArray dir = qgetenv("QUVAR_SHOTS_DIR");
    for (const char* lang : {"en", "zh-cn"}) {
        pages_app_stop();
        settle();
        pages_app_lang(lang);
        pages_app_start(nullptr, 0);
        settle();
        // The restart comes first, so the values are entered for each language. Raw 26 is button
        // 10 on FX2, and 15 shows as 1.5s.
        incoming(fx(1, 229), 26);
        incoming(fx(1, 230), 15);
        incoming(fx(1, 231), 40);
        open(1);
        EXPECT_TRUE(edit_efx_type_button(10)->is_checked());
        if (!dir.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(dir));
            edit_cont_container()->window()->grab().toImage().save(QString::fromLocal8Bit(dir) +
                                                                   QStringLiteral("/efx_fx2_%1.png").arg(lang));
            // The second picture needs the EQ panel, opened by index instead of through a tap.
            edit_efx_frame()->show_panel(edit_efx_eq_index());
            settle();
            edit_cont_container()->window()->grab().toImage().save(QString::fromLocal8Bit(dir) +
                                                                   QStringLiteral("/efx_fx2_eq_%1.png").arg(lang));
        }
    }
    // Leaves English in place for tests that compare captions.
    pages_app_lang("en");
}

}  // namespace
