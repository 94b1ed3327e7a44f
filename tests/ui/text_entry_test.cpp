// Text entry: accept and cancel rules, typing limit and UTF-8 hand-over.
#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <string>

#include "shell/obj.h"
#include "shell/text_entry.h"
#include "text_entry_box.h"
#include "ui_test_util.h"
#include "window.h"

namespace {

// Opens the text entry over a box and checks what reaches the completion callback after keys,
// outside clicks and input-method commits. on_done copies each delivery into g_d, which SetUp
// resets; the open helper passes id 9 and the address of g_d, so both can be checked on arrival.
// Each test ends its entry itself or leaves that to TearDown, which cancels before deleting the
// target.
struct Delivery {
    int calls = 0;
    int id = 0;
    int flags = 0;
    void* ud = nullptr;
    std::string text;
};
Delivery g_d;

void on_done(QWidget*, int id, uint8_t flags, void* ud, const char* text) {
    ++g_d.calls;
    g_d.id = id;
    g_d.flags = flags;
    g_d.ud = ud;
    // Copied into a string, so the checks do not depend on the pointer staying valid after the
    // callback.
    g_d.text = text;
}

class TextEntry : public ::testing::Test {
protected:
    void SetUp() override {
        g_d = Delivery{};
        target = new Box(screen_active());
        target->setGeometry(100, 100, 300, 40);
    }
    void TearDown() override {
        text_entry_cancel();
        delete target;
    }
    void open(uint16_t flags, const char* initial) {
        text_entry_open(on_done, nullptr, target, 9, flags, &g_d, initial);
    }
    Box* target = nullptr;
};

TEST_F(TextEntry, TouchOutsideAndKeys) {
    enum End { OUTSIDE, ENTER, ESCAPE };
    struct Case {
        const char* what;
        uint16_t flags;
        const char* text;
        End end;
        int calls;
    } cases[] = {
        {"outside without bit 15 cancels", 0x0000, "Vocal", OUTSIDE, 0},
        {"outside with bit 15 accepts", 0x8000, "Vocal", OUTSIDE, 1},
        {"Enter accepts", 0x0000, "Vocal", ENTER, 1},
        {"Escape cancels", 0x8000, "Vocal", ESCAPE, 0},
        {"empty text is not delivered", 0x8000, "", ENTER, 0},
        {"empty text with bit 14", 0x4000, "", ENTER, 1},
    };
    for (auto& c : cases) {
        g_d = Delivery{};
        // The high bits steer the entry and the low byte belongs to the caller: 0x8000 with 0x23
        // is opened as 0x8023, and the callback receives 0x23.
        open(uint16_t(c.flags | 0x23), c.text);
        ASSERT_TRUE(entry_visible()) << c.what;
        ASSERT_FALSE(text_entry_overlay()->isHidden()) << c.what;
        // The overlay stands for everything outside the box, so clicking it is the outside touch.
        if (c.end == OUTSIDE) click_obj(text_entry_overlay());
        else QTest::keyClick(entry_widget(), c.end == ENTER ? Qt::Key_Return : Qt::Key_Escape);
        EXPECT_EQ(g_d.calls, c.calls) << c.what;
        if (c.calls) {
            EXPECT_EQ(g_d.text, c.text) << c.what;
            EXPECT_EQ(g_d.id, 9);
            EXPECT_EQ(g_d.flags, 0x23);  // the low byte passes through
            EXPECT_EQ(g_d.ud, &g_d);
        }
        EXPECT_FALSE(entry_visible()) << c.what;
        EXPECT_TRUE(text_entry_overlay()->isHidden()) << c.what;
        EXPECT_FALSE(text_entry_pending()) << c.what;
    }
}

TEST_F(TextEntry, BoxCoversTheObjectAndCarriageReturnsAreDropped) {
    open(0, "a\rb");
    QLineEdit* e = entry_widget();
    EXPECT_EQ(e->geometry().topLeft(), QPoint(100, 100));
    EXPECT_EQ(e->width(), 300);
    // The box starts at the object's corner and has its width, but it may be taller than the
    // object.
    EXPECT_GE(e->height(), 40);
    EXPECT_EQ(e->selectedText(), e->text());  // all selected for replacing
    QTest::keyClick(e, Qt::Key_Enter);
    EXPECT_EQ(g_d.text, "ab");
}

TEST_F(TextEntry, TypingStopsAtThirtyOneCharactersButBackspacePasses) {
    open(0, "");
    QLineEdit* e = entry_widget();
    e->setText(QString(30, QChar('x')));
    // The 30 characters set by code leave room for one: "a" makes 31, then "b" and "." are
    // refused.
    QTest::keyClicks(e, "ab.");
    EXPECT_EQ(e->text().size(), 31);
    EXPECT_EQ(e->text().back(), QChar('a'));
    // Backspace has to pass at the full length, or a full entry could not be shortened.
    QTest::keyClick(e, Qt::Key_Backspace);
    EXPECT_EQ(e->text().size(), 30);
}

TEST_F(TextEntry, InputMethodCommitStopsAtThirtyOneCharacters) {
    struct Case {
        int before;
        bool all_selected;
        const char* commit;
        int after;
    } cases[] = {
        {20, false, "调音台", 23},
        {29, false, "调音台", 31},  // two of three characters fit
        {30, false, "ab", 31},
        {31, false, "调", 31},
        {30, true, "调音台", 3},   // the first character replaces the selection
        {31, true, "调", 31},      // already full: refused like a typed one
    };
    // The limit counts characters, not bytes: 29 plus a commit of three gives 31, and the third is
    // dropped. With 30 selected, the same commit replaces them all and leaves 3.
    for (auto& c : cases) {
        open(0, "");
        QLineEdit* e = entry_widget();
        e->setText(QString(c.before, QChar('x')));
        if (c.all_selected) e->selectAll();
        else e->deselect();
        QInputMethodEvent ev;
        ev.setCommitString(QString::fromUtf8(c.commit));
        QCoreApplication::sendEvent(e, &ev);
        EXPECT_EQ(e->text().size(), c.after) << c.before << " + " << c.commit;
        // Closes the entry so that each case starts from a newly opened one.
        text_entry_cancel();
    }
}

TEST_F(TextEntry, ChineseTextArrivesAsUtf8AndGetCutsWholeCharacters) {
    open(0, "调音台");
    char big[64];
    // Three characters of three bytes each make 9; the returned length leaves out the terminating
    // zero.
    EXPECT_EQ(entry_get(big, sizeof big), 9);
    EXPECT_STREQ(big, "调音台");
    char small[4];
    // Four bytes hold one three-byte character and the terminator.
    EXPECT_EQ(entry_get(small, sizeof small), 3);
    EXPECT_STREQ(small, "调");
    char tiny[3];
    // Three bytes leave two for text, less than one character needs, so the result is an empty
    // string.
    EXPECT_EQ(entry_get(tiny, sizeof tiny), 0);  // no half character
    EXPECT_STREQ(tiny, "");
    QTest::keyClick(entry_widget(), Qt::Key_Return);
    EXPECT_EQ(g_d.text, "调音台");
}

TEST_F(TextEntry, OpeningAgainReplacesTheTargetAndCallbackMayReopen) {
    // Static because the callback lambda has no captures and still has to reach the box.
    static Box* second = nullptr;
    second = new Box(screen_active());
    // This entry is replaced before it is accepted, so "one" is never delivered and the call count
    // ends at 1.
    open(0x8000, "one");
    text_entry_open([](QWidget* obj, int, uint8_t, void*, const char* t) {
        ++g_d.calls;
        g_d.text = t;
        EXPECT_EQ(obj, second);
        // The next entry opened from the callback stays open.
        text_entry_open(on_done, nullptr, second, 2, 0, nullptr, "next");
    }, nullptr, second, 1, 0, nullptr, "two");
    QTest::keyClick(entry_widget(), Qt::Key_Return);
    EXPECT_EQ(g_d.calls, 1);
    EXPECT_EQ(g_d.text, "two");
    EXPECT_TRUE(entry_visible());
    EXPECT_EQ(entry_widget()->text(), QStringLiteral("next"));
    // Cancelled before its target is deleted; "next" is not delivered, as the count was already
    // checked.
    text_entry_cancel();
    delete second;
}

TEST_F(TextEntry, DeletedTargetGetsNothing) {
    open(0x8000, "text");
    delete target;
    // Cleared so that TearDown does not delete the box a second time.
    target = nullptr;
    // Enter would normally deliver this text; with the target gone the entry just closes.
    QTest::keyClick(entry_widget(), Qt::Key_Return);
    EXPECT_EQ(g_d.calls, 0);
    EXPECT_FALSE(entry_visible());
}

}  // namespace
