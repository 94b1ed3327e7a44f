/*
 * Runs one text entry at a time above a full-size overlay. text_entry_open stores the callback,
 * its target and the flags in g_entry and shows the editor; accept hands the text to the callback,
 * and cancel closes without calling it. A non-null done marks an entry as open.
 */
#include "shell/text_entry.h"

#include <QPointer>

#include "protocol/kv_text.h"
#include "shell/layout.h"
#include "shell/obj.h"
#include "text_entry_box.h"
#include "window.h"

namespace {

struct EntryState {
    QPointer<Box> overlay;
    TextEntryDone done = nullptr;
    QPointer<QWidget> obj;
    int id = 0;
    uint16_t flags = 0;
    void* user_data = nullptr;
};
EntryState g_entry;

// id, flags and user_data keep their old values, so flags mean something only while done is set.
void close_entry() {
    entry_hide();
    if (g_entry.overlay) g_entry.overlay->hide();
    g_entry.done = nullptr;
    g_entry.obj = nullptr;
}

void overlay_build() {
    auto* ov = new Box(screen_active());
    ov->set_floating_full(true);
    ov->hide();
    // The overlay is reused by later entries, so the flags are read at the time of the click.
    obj_add_click(ov, CLICK_SHORT_CLICKED, [](QWidget*) {
        if (g_entry.flags & TEXT_ENTRY_OUTSIDE_ACCEPTS) text_entry_accept();
        else text_entry_cancel();
    });
    g_entry.overlay = ov;
}

}  // namespace

void text_entry_open(TextEntryDone done, const QRect* area, QWidget* obj, int id, uint16_t flags,
                     void* user_data, const char* initial) {
    if (!screen_active()) return;
    if (!g_entry.overlay) overlay_build();
    entry_set_handlers(text_entry_accept, text_entry_cancel);
    g_entry.overlay->show();
    obj_move_foreground(g_entry.overlay);
    // Opening over an entry that is still open replaces it, and the earlier callback is not
    // called.
    g_entry.done = done;
    g_entry.obj = obj;
    g_entry.id = id;
    g_entry.flags = flags;
    g_entry.user_data = user_data;
    QRect r;
    // A given area wins over obj. Without one, obj must be a descendant of the active screen, as
    // mapTo requires.
    if (area) r = *area;
    else if (obj) r = QRect(obj->mapTo(screen_active(), QPoint(0, 0)), obj->size());
    entry_set_secret((flags & TEXT_ENTRY_SECRET) != 0);
    entry_show(r.x(), r.y(), r.width(), r.height(), initial);
}

void text_entry_accept() {
    char buf[256];
    entry_get(buf, sizeof buf);
    // Carriage returns are dropped in place: no other copy of the text is made.
    size_t n = 0;
    // n never passes the read position, so no unread character is overwritten.
    for (const char* p = buf; *p; ++p)
        if (*p != '\r') buf[n++] = *p;
    buf[n] = '\0';
    // Copied first because close_entry clears done and obj. Closing before the callback lets it
    // open a new entry without having that one closed again.
    TextEntryDone done = g_entry.done;
    QWidget* obj = g_entry.obj;
    uint16_t flags = g_entry.flags;
    int id = g_entry.id;
    void* ud = g_entry.user_data;
    close_entry();
    // The text is dropped if the target was destroyed meanwhile, or if it is empty and the flags
    // do not allow that. The callback may use buf only during the call.
    if (done && obj && (n > 0 || (flags & TEXT_ENTRY_EMPTY_OK))) done(obj, id, uint8_t(flags & 0xFF), ud, buf);
    if (flags & TEXT_ENTRY_SECRET) secret_wipe(buf, sizeof buf);
}

void text_entry_cancel() { close_entry(); }

void text_entry_close_over(QWidget* obj) {
    if (obj && g_entry.done && g_entry.obj == obj) close_entry();
}

QWidget* text_entry_overlay() { return g_entry.overlay; }

bool text_entry_takes_keys_under_lock() {
    // Keys reach the window first; it hands them to its focus widget.
    QLineEdit* box = entry_widget();
    return g_entry.done && (g_entry.flags & TEXT_ENTRY_UNDER_LOCK) && entry_visible() &&
           box->window()->focusWidget() == box;
}

bool text_entry_pending() { return g_entry.done != nullptr || (g_entry.overlay && !g_entry.overlay->isHidden()); }
