#include <QKeyEvent>
#include <QPointer>
#include <QStyle>
#include <cstring>

#include "shell/style.h"
#include "text_entry_box.h"
#include "window.h"

namespace {

// The edit box with its typing rules.
class EntryBox : public QLineEdit {
public:
    explicit EntryBox(QWidget* parent) : QLineEdit(parent) {
        setAlignment(Qt::AlignCenter);
        setContextMenuPolicy(Qt::NoContextMenu);
        setFont(font_px(24));
        setFrame(true);
    }
    void (*confirm)() = nullptr;
    void (*cancel)() = nullptr;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            if (confirm) confirm();
            return;
        }
        if (e->key() == Qt::Key_Escape) {
            if (cancel) cancel();
            return;
        }
        // A password box keeps no history the user could bring back.
        if (echoMode() != QLineEdit::Normal && (e->matches(QKeySequence::Undo) || e->matches(QKeySequence::Redo)))
            return;
        bool editing = e->key() == Qt::Key_Backspace || e->matches(QKeySequence::Copy) ||
                       e->matches(QKeySequence::Undo);
        bool typed = !e->text().isEmpty() && e->text().at(0).isPrint();
        bool paste = e->matches(QKeySequence::Paste);
        if (!editing && (typed || paste) && text().size() >= ENTRY_TYPED_MAX) return;
        QLineEdit::keyPressEvent(e);
    }
    // An input method commits several characters at once; they are taken one
    // by one under the same rule as typed ones, so the box never ends up with
    // more than 31 characters from a commit.
    void inputMethodEvent(QInputMethodEvent* e) override {
        const QString commit = e->commitString();
        if (commit.isEmpty()) {
            QLineEdit::inputMethodEvent(e);
            return;
        }
        int len = int(text().size());
        int selected = hasSelectedText() ? int(selectedText().size()) : 0;
        int taken = 0;
        while (taken < commit.size() && len < ENTRY_TYPED_MAX) {
            len = len - selected + 1;
            selected = 0;
            ++taken;
        }
        if (taken > 0 && taken < commit.size() && commit.at(taken - 1).isHighSurrogate()) --taken;
        if (taken == commit.size()) {
            QLineEdit::inputMethodEvent(e);
            return;
        }
        QInputMethodEvent cut;
        if (taken > 0) cut.setCommitString(commit.left(taken), e->replacementStart(), e->replacementLength());
        QLineEdit::inputMethodEvent(&cut);
    }
};

QPointer<EntryBox> g_box;
void (*g_confirm)() = nullptr;
void (*g_cancel)() = nullptr;

}  // namespace

bool entry_create() {
    if (g_box) return true;
    QWidget* parent = screen_active();
    if (!parent) return false;
    g_box = new EntryBox(parent);
    g_box->confirm = g_confirm;
    g_box->cancel = g_cancel;
    g_box->hide();
    return true;
}

void entry_show(int x, int y, int width, int height, const char* text) {
    if (!entry_create()) return;
    QFontMetrics fm(g_box->font());
    int frame = 2 * g_box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    int h = qMax(height, fm.height() + frame + 4);
    g_box->setGeometry(x, y, width, h);
    g_box->setText(QString::fromUtf8(text ? text : ""));
    g_box->selectAll();
    g_box->show();
    g_box->raise();
    g_box->setFocus(Qt::OtherFocusReason);
}

int entry_get(char* buf, int size) {
    if (!buf || size <= 0) return 0;
    buf[0] = 0;
    if (!g_box) return 0;
    QByteArray u = g_box->text().toUtf8();
    int n = int(u.size());
    if (n > size - 1) {
        n = size - 1;
        while (n > 0 && (uint8_t(u[n]) & 0xC0) == 0x80) --n;  // no cut inside a character
    }
    memcpy(buf, u.constData(), n);
    buf[n] = 0;
    explicit_bzero(u.data(), size_t(u.size()));  // the text may be a password
    return n;
}

void entry_set_secret(bool on) {
    if (!entry_create()) return;
    g_box->setText(QString());  // setText also drops the box's undo history
    g_box->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
}

void entry_hide() {
    if (!g_box) return;
    g_box->hide();
    // clear() would be an undoable edit that keeps the password in the box's
    // history; setText empties the history too.
    if (g_box->echoMode() == QLineEdit::Password) g_box->setText(QString());
    if (QWidget* w = driver_window()) w->setFocus(Qt::OtherFocusReason);
}

bool entry_visible() { return g_box && !g_box->isHidden(); }

void entry_set_handlers(void (*confirm)(), void (*cancel)()) {
    g_confirm = confirm;
    g_cancel = cancel;
    if (g_box) {
        g_box->confirm = confirm;
        g_box->cancel = cancel;
    }
}

QLineEdit* entry_widget() { return g_box; }
