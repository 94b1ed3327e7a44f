// Change-password dialog, lock screen and factory-reset dialog. Passwords
// live only in the small buffers below: the fields show one '*' per byte,
// the text entry masks typing, and every buffer is wiped once it was sent.
#include <QPointer>
#include <QTimer>
#include <cstring>

#include "core/clock.h"
#include "core/i18n.h"
#include "pages/system/sys_ui.h"
#include "pages/system/system_pages.h"
#include "param/param_table.h"
#include "protocol/kv_text.h"
#include "protocol/pumps.h"
#include "protocol/systext.h"
#include "protocol/link.h"
#include "shell/res_image.h"
#include "shell/shell.h"
#include "shell/text_entry.h"
#include "window.h"
#include "shell/toast.h"

namespace {

constexpr uint16_t kRed = 0xF800;
constexpr uint16_t kYellow = 0xFFE0;

// The layer pointer doubles as the "is it built" test: open_change_password builds the dialog when
// it is null and reuses it otherwise. The other widget pointers are plain ones into that layer, so
// they mean nothing once it is deleted.
struct PwdDialog {
    QPointer<Box> layer;
    // A field, its buffer and the id given to text_entry_open share one index, so pwd_entry_done
    // finds both from a single number.
    Label* fields[3] = {};
    SysButton* change = nullptr;
    SysButton* cancel = nullptr;
    char bufs[3][ADMIN_PWD_MAX + 1] = {};  // current, new, confirm
};

struct LockScreen {
    QPointer<Box> layer;
    Image* link_icon = nullptr;  // the link to the mixer, as the headers show it
    Label* link_text = nullptr;
    Label* field = nullptr;
    SysButton* button = nullptr;
    SysButton* cancel = nullptr;
    char pwd[LOCK_PWD_MAX + 1] = {};
    // Mirrored in param_table().mixer_locked; change it through lock_set_locked so that the two
    // stay equal.
    bool locked = false;
    // Forced lock waiting for the mixer's lock state (0: none waiting).
    bool forced_waiting = false;
    // Start of the forced wait in clock_ms() time. It counts only while forced_waiting is set, so
    // a clock value of 0 is a valid start too.
    uint32_t forced_ms = 0;
    QPointer<QTimer> forced_timer;
};

struct ResetDialog {
    QPointer<Box> layer;
    Label* question = nullptr;
    Label* progress = nullptr;
    SysButton* ok = nullptr;
    SysButton* cancel = nullptr;
    SysButton* close = nullptr;
    QPointer<QTimer> timer;
    // The number the next tick shows, and at the same time the measure for giving up.
    unsigned counter = 0;
};

PwdDialog g_pwd;
LockScreen g_lock;
ResetDialog g_reset;

// The length comes from strlen, so a UTF-8 "é", which is two bytes, shows as two stars. The Label
// gets only the stars and cannot be read back as the password.
QString mask_of(const char* buf) { return QString(static_cast<int>(strlen(buf)), QLatin1Char('*')); }

void wipe(char* buf, size_t n) { secret_wipe(buf, n); }

// ---- change password ----

void pwd_entry_done(QWidget*, int id, uint8_t, void*, const char* text) {
    // The id indexes arrays of three, so anything outside 0 to 2 must stop here.
    if (id < 0 || id > 2) return;
    if (!sys_text_ok(KV_FIELD_ADMIN_PWD, text)) return;  // the buffer keeps its value
    // snprintf cuts at the buffer size and terminates the text, so the strlen in mask_of stays
    // inside the buffer.
    snprintf(g_pwd.bufs[id], sizeof g_pwd.bufs[id], "%s", text);
    g_pwd.fields[id]->set_text(mask_of(g_pwd.bufs[id]));
}

// Runs on opening, on closing and after sending. The null test on the fields lets
// close_change_password be called before the dialog was ever built.
void pwd_clear() {
    for (int i = 0; i < 3; ++i) {
        wipe(g_pwd.bufs[i], sizeof g_pwd.bufs[i]);
        if (g_pwd.fields[i]) g_pwd.fields[i]->set_text(QString());
    }
}

// Only the new password and its confirmation are compared here; the current one goes out with the
// command unjudged. On a mismatch the buffers stay as they are, so one field can be corrected
// without typing the other two again.
void pwd_change_clicked() {
    if (strcmp(g_pwd.bufs[1], g_pwd.bufs[2]) != 0) {
        toast_show(tr("Passwords do not match. Please try again."), kRed, 3000, nullptr, true);
        return;
    }
    kv_cmd_change_password(g_pwd.bufs[0], g_pwd.bufs[1]);
    // Whatever the answer, the typed passwords are not kept.
    pwd_clear();
}

void pwd_build() {
    g_pwd.layer = sys_layer(204);
    Box* panel = sys_panel(g_pwd.layer, 560, SIZE_CONTENT, FLEX_COLUMN, 16);
    obj_set_clickable(panel, true);
    auto* title = sys_label(panel, "Change Password", 24);
    obj_set_width(title, SIZE_FULL);
    static const char* kRows[3] = {"Current Password:", "New Password:", "Confirm Password:"};
    for (int i = 0; i < 3; ++i) {
        Box* row = sys_box(panel, SIZE_FULL, SIZE_CONTENT, FLEX_ROW, FLEX_SPACE_BETWEEN, FLEX_CENTER, 12);
        sys_label(row, kRows[i]);
        Label* f = sys_field(row, QString(), 260);
        obj_add_click(f, CLICK_CLICKED, [i](QWidget* obj) {
            // The entry starts empty because the buffer is not handed back for editing: an
            // accepted text replaces the earlier one as a whole. The index is captured by value,
            // since the loop variable is gone when the click comes.
            text_entry_open(pwd_entry_done, nullptr, obj, i, TEXT_ENTRY_EMPTY_OK | TEXT_ENTRY_SECRET, nullptr, "");
        });
        g_pwd.fields[i] = f;
    }
    Box* foot = sys_box(panel, SIZE_FULL, SIZE_CONTENT, FLEX_ROW, FLEX_SPACE_EVENLY, FLEX_CENTER, 16);
    g_pwd.change = sys_button(foot, "Change Password", 220, 48);
    g_pwd.cancel = sys_button(foot, "Cancel", 160, 48);
    sys_on_click(g_pwd.change, [] { pwd_change_clicked(); });
    sys_on_click(g_pwd.cancel, [] { close_change_password(); });
}

// ---- lock screen ----

void lock_entry_done(QWidget*, int, uint8_t, void*, const char* text) {
    // A refused text leaves both the buffer and the stars from the last accepted one.
    if (!sys_text_ok(KV_FIELD_LOCK_PWD, text)) return;
    snprintf(g_lock.pwd, sizeof g_lock.pwd, "%s", text);
    g_lock.field->set_text(mask_of(g_lock.pwd));
}

void lock_clear_pwd() {
    // A password box still open over the field goes with what was typed.
    if (g_lock.field) text_entry_close_over(g_lock.field);
    wipe(g_lock.pwd, sizeof g_lock.pwd);
    if (g_lock.field) g_lock.field->set_text(QString());
}

// The lock screen covers the headers: it shows the link itself, so that a
// locked surface whose mixer has gone says so.
void lock_link_show(bool online) {
    // The listener that lock_build registers is not removed when the screen is deleted, so it can
    // be called while g_lock is empty.
    if (!g_lock.link_icon) return;
    g_lock.link_icon->set_image(res_image(online ? "res/setting/png_icon_wifi_conn.png"
                                                 : "res/setting/png_icon_wifi_disconn.png"));
    g_lock.link_icon->set_recolor(color_565(online ? 0x07E0 : kRed));
    g_lock.link_text->set_text(online ? QString() : sys_tr("OFFLINE"));
    g_lock.link_text->setVisible(!online);
}

// Sets the flag and its copy in the parameter table together. It sends nothing and touches no
// widget.
void lock_set_locked(bool on) {
    g_lock.locked = on;
    param_table().mixer_locked = on ? 1 : 0;
}

// Clearing the flag as well as stopping the timer makes a late forced_lock_tick return at its
// first line. The timer is null until lock_build has run.
void forced_stop() {
    g_lock.forced_waiting = false;
    if (g_lock.forced_timer) g_lock.forced_timer->stop();
}

// One button serves both directions, and the Cancel button tells which. open_lock_screen(true,
// false) shows Cancel, so the press sends a lock; the other forms of the screen hide it, so the
// press sends an unlock. The screen stays up until open_lock_screen or close_lock_screen is
// called.
void lock_button_clicked() {
    // isHidden() looks at the button's own state, where isVisible() would also depend on the layer
    // around it.
    bool locking = !g_lock.cancel->isHidden();
    kv_cmd_change_lock(g_lock.pwd, locking);
    lock_clear_pwd();
}

void lock_build() {
    g_lock.layer = sys_layer(255);
    Box* panel = sys_panel(g_lock.layer, 520, SIZE_CONTENT, FLEX_COLUMN, 20);
    obj_set_clickable(panel, true);
    Box* link = sys_box(panel, SIZE_FULL, SIZE_CONTENT, FLEX_ROW, FLEX_END, FLEX_CENTER, 8);
    g_lock.link_text = sys_label(link, "OFFLINE", 20, kRed);
    g_lock.link_icon = new Image(link);
    // lock_build runs again after the layer was deleted. Without this flag the shell would hold
    // the listener twice and call it twice for one change.
    static bool listening = false;
    if (!listening) shell_add_link_icon(lock_link_show);
    listening = true;
    // Shows the present link state at once instead of waiting for the next change.
    lock_link_show(link_state().online != 0);
    Box* row = sys_box(panel, SIZE_FULL, SIZE_CONTENT, FLEX_ROW, FLEX_SPACE_BETWEEN, FLEX_CENTER, 12);
    sys_label(row, "Password:");
    g_lock.field = sys_field(row, QString(), 300);
    obj_add_click(g_lock.field, CLICK_CLICKED, [](QWidget* obj) {
        text_entry_open(lock_entry_done, nullptr, obj, 0,
                        TEXT_ENTRY_EMPTY_OK | TEXT_ENTRY_SECRET | TEXT_ENTRY_UNDER_LOCK, nullptr, "");
    });
    Box* foot = sys_box(panel, SIZE_FULL, SIZE_CONTENT, FLEX_ROW, FLEX_SPACE_EVENLY, FLEX_CENTER, 16);
    g_lock.button = sys_button(foot, "Lock", 180, 52);
    g_lock.cancel = sys_button(foot, "Cancel", 180, 52);
    sys_on_click(g_lock.button, [] { lock_button_clicked(); });
    // No command goes out. Cancel shows only where a lock is offered, so leaving this way also
    // means unlocked.
    sys_on_click(g_lock.cancel, [] {
        g_lock.layer->hide();
        lock_clear_pwd();
        lock_set_locked(false);
    });
    // The layer owns the timer, so both go together and the QPointer turns null, which forced_stop
    // tests.
    g_lock.forced_timer = new QTimer(g_lock.layer);
    // The second is only how often forced_lock_tick looks. The wait itself is measured with
    // clock_ms(), so giving up may come about a second late.
    g_lock.forced_timer->setInterval(1000);
    QObject::connect(g_lock.forced_timer, &QTimer::timeout, [] { forced_lock_tick(); });
}

// ---- factory reset ----

void reset_stop_timer() {
    if (g_reset.timer) g_reset.timer->stop();
}

void reset_build() {
    g_reset.layer = sys_layer(255);
    Box* panel = sys_panel(g_reset.layer, 620, SIZE_CONTENT, FLEX_COLUMN, 24);
    obj_set_clickable(panel, true);
    g_reset.question = sys_label(panel, "Restore Factory Settings?", 24);
    obj_set_width(g_reset.question, SIZE_FULL);
    g_reset.progress = sys_label(panel, "", 20);
    obj_set_width(g_reset.progress, SIZE_FULL);
    Box* foot = sys_box(panel, SIZE_FULL, SIZE_CONTENT, FLEX_ROW, FLEX_SPACE_EVENLY, FLEX_CENTER, 16);
    g_reset.ok = sys_button(foot, "OK", 160, 52);
    g_reset.cancel = sys_button(foot, "CANCEL", 160, 52);
    g_reset.close = sys_button(foot, "CLOSE", 160, 52);
    sys_on_click(g_reset.ok, [] {
        g_reset.progress->set_text(sys_tr("Factory reset in progress...\nPlease wait a moment."));
        // An earlier run that got no answer left this label yellow.
        g_reset.progress->set_color(QColor(255, 255, 255));
        g_reset.progress->show();
        g_reset.question->hide();
        g_reset.ok->hide();
        g_reset.cancel->hide();
        send_factory_reset();
        // open_factory_reset can bring OK back while a count is running. A press then sends the
        // command again, but the count goes on instead of starting from 0.
        if (!g_reset.timer->isActive()) {
            g_reset.counter = 0;
            // The timer first fires after a second, so this call shows "(0)" right away and
            // replaces the text set above.
            factory_reset_tick();
            g_reset.timer->start();
        }
    });
    auto leave = [] { close_factory_reset(); };
    sys_on_click(g_reset.cancel, leave);
    sys_on_click(g_reset.close, leave);
    g_reset.timer = new QTimer(g_reset.layer);
    g_reset.timer->setInterval(1000);
    QObject::connect(g_reset.timer, &QTimer::timeout, [] { factory_reset_tick(); });
}

}  // namespace

void open_change_password() {
    if (!g_pwd.layer) pwd_build();
    pwd_clear();
    g_pwd.layer->show();
    obj_move_foreground(g_pwd.layer);
}

void close_change_password() {
    pwd_clear();
    if (g_pwd.layer) g_pwd.layer->hide();
}

// The two flags give four cases. Lock and forced locks at once and waits for the mixer to confirm;
// forced alone ends the lock and hides the screen. Lock alone only offers a lock, with Cancel;
// neither flag shows the screen as locked, without Cancel.
void open_lock_screen(bool lock, bool forced) {
    if (!g_lock.layer) lock_build();
    // Whatever follows, a half-typed password is not kept.
    lock_clear_pwd();
    if (forced && lock) {
        // A second forced lock neither sends the command again nor restarts the wait.
        if (g_lock.locked) return;
        g_lock.layer->show();
        kv_cmd_force_lock();
        // Beyond the looks, this makes lock_button_clicked send an unlock.
        g_lock.cancel->hide();
        g_lock.button->set_text(sys_tr("Unlock"));
        // The surface counts as locked before the mixer has confirmed; forced_lock_tick takes it
        // back if no confirmation comes in time.
        lock_set_locked(true);
        g_lock.forced_waiting = true;
        g_lock.forced_ms = clock_ms();
        g_lock.forced_timer->start();
    } else if (forced) {
        // A wait left running would later close the screen and report a missing confirmation for a
        // lock that has already ended.
        forced_stop();
        g_lock.layer->hide();
        lock_set_locked(false);
        return;
    } else {
        g_lock.layer->show();
        g_lock.cancel->setVisible(lock);
        g_lock.button->set_text(sys_tr(lock ? "Lock" : "Unlock"));
        // With lock set nothing is locked yet, so the flag stays as it was. It turns true when
        // this function is called again with both flags false.
        if (!lock) {
            forced_stop();  // the mixer reported its lock: a forced lock is confirmed
            lock_set_locked(true);
        }
    }
    obj_move_foreground(g_lock.layer);
}

// Works before the screen was built too: the widget steps are skipped, and the locked flag and its
// copy are still cleared.
void close_lock_screen() {
    forced_stop();
    if (g_lock.layer) g_lock.layer->hide();
    lock_clear_pwd();
    lock_set_locked(false);
}

// Also true while a forced lock is still waiting for the mixer.
bool lock_screen_locked() { return g_lock.locked; }

void forced_lock_tick() {
    if (!g_lock.forced_waiting) return;
    // Below the limit the tick changes nothing; at exactly the limit it gives up.
    if (clock_ms() - g_lock.forced_ms < FORCED_LOCK_GIVE_UP_MS) return;
    // This also ends the wait, so the toast appears once per forced lock.
    close_lock_screen();
    toast_show(tr("The mixer did not confirm the lock."), kYellow, 3000, nullptr, true);
}

// Sets the visibility of every changing widget, because an earlier run leaves the question, OK and
// CANCEL hidden and perhaps CLOSE shown.
void open_factory_reset() {
    if (!g_reset.layer) reset_build();
    g_reset.question->show();
    g_reset.ok->show();
    g_reset.cancel->show();
    g_reset.close->hide();
    g_reset.progress->hide();
    g_reset.layer->show();
    obj_move_foreground(g_reset.layer);
}

// Stopping the timer matters for the next run: OK starts a new count from 0 only when the timer is
// idle.
void close_factory_reset() {
    reset_stop_timer();
    if (g_reset.layer) g_reset.layer->hide();
}

// One tick a second; the mixer's answer closes the dialog (command answer
// "RESET"). Without an answer the screen says so and offers CLOSE instead of
// waiting for ever with every button hidden.
void factory_reset_tick() {
    if (!g_reset.layer) return;
    // The call from OK shows 0 and each later tick one more. With a limit of N the last number
    // shown is N-1, and this branch is taken N seconds after OK.
    if (g_reset.counter >= FACTORY_RESET_GIVE_UP_S) {
        reset_stop_timer();
        g_reset.progress->set_text(
            sys_tr("The mixer did not answer.\nThe factory reset may not have been done."));
        g_reset.progress->set_color(color_565(kYellow));
        g_reset.close->show();
        return;
    }
    QString t = sys_tr("Factory reset in progress...\nPlease wait for a few seconds.(%u)");
    // The number goes in by text replacement, not by a format call, so a translation without "%u"
    // just shows no number.
    t.replace(QLatin1String("%u"), QString::number(g_reset.counter));
    g_reset.progress->set_text(t);
    ++g_reset.counter;
}

// Widgets of a dialog that is not built yet come back as null.
QWidget* lock_widget(LockWidget w) {
    switch (w) {
        case LOCK_PWD_LAYER: return g_pwd.layer;
        case LOCK_PWD_CURRENT: return g_pwd.fields[0];
        case LOCK_PWD_NEW: return g_pwd.fields[1];
        case LOCK_PWD_CONFIRM: return g_pwd.fields[2];
        case LOCK_PWD_CHANGE: return g_pwd.change;
        case LOCK_PWD_CANCEL: return g_pwd.cancel;
        case LOCK_SCREEN_LAYER: return g_lock.layer;
        case LOCK_SCREEN_LINK: return g_lock.link_icon;
        case LOCK_SCREEN_LINK_TEXT: return g_lock.link_text;
        case LOCK_SCREEN_FIELD: return g_lock.field;
        case LOCK_SCREEN_BUTTON: return g_lock.button;
        case LOCK_SCREEN_CANCEL: return g_lock.cancel;
        case RESET_LAYER: return g_reset.layer;
        case RESET_QUESTION: return g_reset.question;
        case RESET_PROGRESS: return g_reset.progress;
        case RESET_OK: return g_reset.ok;
        case RESET_CANCEL: return g_reset.cancel;
        case RESET_CLOSE: return g_reset.close;
    }
    return nullptr;
}

// Null, the layers and the link icon have no text and give an empty string. For a password field
// the result is the stars.
QString lock_text(LockWidget w) {
    QWidget* o = lock_widget(w);
    if (auto* l = dynamic_cast<Label*>(o)) return l->text();
    if (auto* b = dynamic_cast<SysButton*>(o)) return b->text();
    return QString();
}

// Gives the length in bytes and not the content. 0 means an empty password field, -1 a widget that
// has no buffer.
int lock_buffer_len(LockWidget field) {
    switch (field) {
        case LOCK_PWD_CURRENT: return static_cast<int>(strlen(g_pwd.bufs[0]));
        case LOCK_PWD_NEW: return static_cast<int>(strlen(g_pwd.bufs[1]));
        case LOCK_PWD_CONFIRM: return static_cast<int>(strlen(g_pwd.bufs[2]));
        case LOCK_SCREEN_FIELD: return static_cast<int>(strlen(g_lock.pwd));
        default: return -1;
    }
}

// The close functions run first, while the widgets they hide, clear and stop still exist. Deleting
// a layer takes its children and timer along, and the fresh structs then drop the plain pointers,
// so the next open builds again.
void system_pages_reset_for_tests() {
    close_change_password();
    close_lock_screen();
    close_factory_reset();
    delete g_pwd.layer.data();
    delete g_lock.layer.data();
    delete g_reset.layer.data();
    g_pwd = PwdDialog{};
    g_lock = LockScreen{};
    g_reset = ResetDialog{};
    phones_popup_hide();
    delete phones_popup();
}
