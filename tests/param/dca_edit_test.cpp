/*
 * Tests editing of the eight DCAs: which strips belong to one, its name, its on switch and its
 * fader. The calls under test change words in the shared parameter table, and the tests read these
 * back or look at the write marks and notifications that the fixture records. Marks are cleared
 * ahead of the call of interest, so that writes made while preparing a case are not counted.
 */
#include <cstring>

#include "core/i18n.h"
#include "param/dca_edit.h"
#include "param/strips.h"
#include "param_fixture.h"

namespace {

// Each DCA has nine words, the first being parameter 235: dca(2, 241) is 4939 + 9 * 2 + 6 = 4963.
ParamId dca(int d, int n) { return param_id_of(BLOCK_DCA, d, n); }

class DcaEdit : public ParamTest {
protected:
    void SetUp() override {
        ParamTest::SetUp();
        strips_init();
        // The default names and the refusal text compared below are the English ones.
        locale_set("en");
    }
};

TEST_F(DcaEdit, DigiSetsAndClearsBothHalves) {
    clear_marks();
    // Input 32 brings 33 along although no link has been set, unlike the pair in
    // LinkedInputJoinsWithItsPartner.
    dca_assign(2, BLOCK_INPUT, 32, true);
    EXPECT_TRUE(dca_member(2, 32));
    EXPECT_TRUE(dca_member(2, 33));
    EXPECT_TRUE(dca_has(2, BLOCK_INPUT, 32));
    EXPECT_TRUE(write_marked(dca(2, 241)));  // slots 32 and 33 live in the third word
    dca_assign(2, BLOCK_INPUT, 32, false);
    EXPECT_FALSE(dca_member(2, 32));
    EXPECT_FALSE(dca_member(2, 33));
}

TEST_F(DcaEdit, MembersOfEveryKindLandOnTheirSlots) {
    // Inputs, FX and buses share one run of slots: FX 3 is 34 + 3 = 37 and bus 13 is 38 + 13 = 51.
    struct Case {
        int block, instance, slot;
    } cases[] = {{BLOCK_INPUT, 0, 0}, {BLOCK_INPUT, 31, 31}, {BLOCK_FX, 0, 34},
                 {BLOCK_FX, 3, 37},   {BLOCK_BUS, 0, 38},    {BLOCK_BUS, 13, 51}};
    for (const Case& c : cases) {
        dca_assign(7, c.block, c.instance, true);
        EXPECT_TRUE(dca_member(7, c.slot)) << c.slot;
        EXPECT_FALSE(dca_member(6, c.slot)) << c.slot;
    }
}

TEST_F(DcaEdit, LinkedInputJoinsWithItsPartner) {
    set_link_input(2, true);  // CH3 + CH4
    dca_assign(1, BLOCK_INPUT, 2, true);
    EXPECT_TRUE(dca_member(1, 2));
    EXPECT_TRUE(dca_member(1, 3));
}

TEST_F(DcaEdit, ClearWritesExactlyTheFourMemberWords) {
    dca_assign(3, BLOCK_INPUT, 5, true);
    dca_assign(3, BLOCK_FX, 1, true);
    dca_assign(3, BLOCK_BUS, 9, true);
    dca_assign(4, BLOCK_INPUT, 5, true);  // another DCA keeps its members
    clear_marks();
    dca_clear(3);
    std::vector<ParamId> ids = notified();
    // Comparing whole lists makes a missing, extra or reordered notification fail.
    EXPECT_EQ(ids, (std::vector<ParamId>{dca(3, 239), dca(3, 240), dca(3, 241), dca(3, 242)}));
    for (int n = 239; n <= 242; ++n) EXPECT_EQ(param_get(dca(3, n)), 0);
    EXPECT_TRUE(dca_member(4, 5));
    clear_marks();
    // Indexes just outside 0 to 7 must be ignored.
    dca_clear(-1);
    dca_clear(8);
    EXPECT_TRUE(notified().empty());
}

TEST_F(DcaEdit, RenameKeepsNamesOnlyWhereTheMixerHasASlot) {
    EXPECT_EQ(dca_rename(1, "DRUMS"), DCA_RENAMED);
    EXPECT_STREQ(dca_name(1), "DRUMS");
    EXPECT_TRUE(tracked_test(param_table().name_write, 57));
    EXPECT_EQ(dca_rename(1, ""), DCA_RENAMED);  // empty: the default comes back
    EXPECT_STREQ(dca_name(1), "DCA2");

    // The whole name table is compared, so a name that landed in some other slot would show too.
    char before[NAME_SLOT_COUNT][NAME_BYTES];
    memcpy(before, param_table().names, sizeof before);
    clear_marks();
    for (int d = 4; d < 8; ++d) {
        EXPECT_EQ(dca_rename(d, "VOX"), DCA_RENAME_NO_SLOT) << d;
        EXPECT_EQ(dca_name_slot(d), -1);
    }
    EXPECT_EQ(memcmp(before, param_table().names, sizeof before), 0);
    EXPECT_FALSE(param_table().name_write.pending);
    EXPECT_STREQ(dca_name(4), "DCA5");
    EXPECT_STREQ(dca_name(7), "DCA8");
    EXPECT_STREQ(dca_rename_refused_text(), "The mixer keeps names for DCA1-4 only");
}

TEST_F(DcaEdit, OnTogglesAndFaderWrites) {
    param_set(dca(5, 235), 0);
    EXPECT_TRUE(dca_toggle_on(5));
    EXPECT_EQ(param_get(dca(5, 235)), 1);
    EXPECT_FALSE(dca_toggle_on(5));
    EXPECT_EQ(param_get(dca(5, 235)), 0);
    param_set(dca(5, 235), 7);  // any non-zero word is on
    EXPECT_TRUE(dca_on(5));
    // Flipping only bit 0 would turn 7 into 6, which still counts as on.
    EXPECT_FALSE(dca_toggle_on(5));
    dca_fader_write(5, 0.0);
    EXPECT_DOUBLE_EQ(param_display(dca(5, 236)), 0.0);
    dca_fader_write(5, -20.0);
    EXPECT_DOUBLE_EQ(param_display(dca(5, 236)), -20.0);
}

}  // namespace
