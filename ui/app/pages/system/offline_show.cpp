/*
 * Runs an offline show in the program's window, with the show's state in g_os and one question
 * panel at a time in g_prompt. offline_show_open starts the show, remembers the link's real port,
 * points the link at this machine, and attach then hooks up the poll timer, the save key and the
 * close handler. offline_show_close takes the link and the hooks back. Quitting, choosing another
 * show and connecting to a mixer pass through offline_show_leave first, which runs the next step
 * at once or keeps it until a button of the panel is clicked.
 */
#include "pages/system/offline_show.h"

#include <QFileDialog>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "core/clock.h"
#include "core/i18n.h"
#include "core/run_settings.h"
#include "pages/page_util.h"
#include "pages/pages_internal.h"
#include "pages/system/setting.h"
#include "param/param_table.h"
#include "protocol/link.h"
#include "shell/busy.h"
#include "shell/style.h"
#include "shell/device_list.h"
#include "shell/shell.h"
#include "shell/toast.h"
#include "show/offline/offline.h"
#include "widgets/button.h"
#include "window.h"

namespace {

constexpr int kPanelW = 640;
constexpr int kPanelH = 260;
constexpr int kPollMs = 500;

struct OfflineShow {
    bool active = false;
    bool unsaved = false;
    uint16_t live_port = 0;  // the link's port before the show took it
    // The window owns the timer and the save key, so QPointer turns null if the window deletes
    // them and attach makes new ones.
    QPointer<QTimer> timer;
    QPointer<QShortcut> save_key;
    std::string last_path;  // the show last opened or saved: what Send and Fetch offer
};
OfflineShow g_os;

struct PromptChoice {
    // Kept as a bare pointer after prompt_show returns, so it must be a string literal. It is the
    // untranslated text.
    const char* caption;
    int variant;
    std::function<void()> fn;
};

// The label and the buttons are built on the layer and are bare pointers, so they are only good
// while it lives. buttons[i] belongs to captions[i].
struct Prompt {
    QPointer<DimPanelLayer> layer;
    PageLabel* title = nullptr;
    std::vector<Button*> buttons;
    std::vector<const char*> captions;
};
Prompt g_prompt;

void prompt_close() {
    delete g_prompt.layer;
    g_prompt = Prompt{};
}

QWidget* screen_of_overlays() {
    QWidget* busy = busy_overlay();
    return busy ? busy->parentWidget() : driver_window();
}

void prompt_show(const QString& title, const QString& text, std::vector<PromptChoice> choices) {
    // A new question replaces the one on screen, whose choices then never run.
    prompt_close();
    QWidget* screen = screen_of_overlays();
    if (!screen) return;
    auto* layer = new DimPanelLayer(screen, QSize(kPanelW, kPanelH));
    layer->setGeometry(screen->rect());
    const int x = (screen->width() - kPanelW) / 2, y = (screen->height() - kPanelH) / 2;
    g_prompt.layer = layer;
    g_prompt.title = new PageLabel(layer, title, 24);
    g_prompt.title->set_color(QColor(255, 255, 255));
    g_prompt.title->setGeometry(x + 24, y + 20, kPanelW - 48, 40);
    auto* body = new QLabel(text, layer);
    body->setWordWrap(true);  // a sentence or two, on as many lines as it needs
    body->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    body->setFont(font_px(18));
    body->setStyleSheet(QStringLiteral("QLabel { color: #B0B4BA; background: transparent; }"));
    body->setGeometry(x + 24, y + 68, kPanelW - 48, 96);
    const int bw = 176, gap = 24;
    // The row of buttons ends 24 px from the panel's right edge. Three buttons start at 640 - 24 -
    // 3 * 176 - 2 * 24 = 40, two at 240. Four would start at -160, so three is the most that fit.
    int bx = x + kPanelW - 24 - int(choices.size()) * bw - (int(choices.size()) - 1) * gap;
    for (auto& c : choices) {
        auto* b = new Button(layer);
        b->set_text(QString::fromUtf8(tr(c.caption)));
        b->set_variant(c.variant);
        b->set_font_px(20);
        b->resize(bw, 56);
        b->move(bx, y + kPanelH - 80);
        bx += bw + gap;
        // The choices vector is gone by the time of a click, so the slot keeps its own copy of the
        // function.
        auto fn = c.fn;
        // The question goes first: what the answer does may ask again.
        QObject::connect(b, &Button::clicked, b, [fn] {
            prompt_close();
            if (fn) fn();
        });
        g_prompt.buttons.push_back(b);
        g_prompt.captions.push_back(c.caption);
    }
    layer->show();
    layer->raise();
}

// Reads g_os through offline_show_caption, so callers change active and unsaved before they call
// it.
void refresh_captions() {
    QString title = QStringLiteral("QUVAR32");
    if (g_os.active) title += QStringLiteral(" \u2014 ") + offline_show_caption();
    driver_set_title(title.toUtf8().constData());
    shell_set_link_icons(link_state().online != 0);  // every header's link box
    setting_refresh_show_entries();
}

void error_message(const std::string& what) {
    toast_show(what.c_str(), 0xF800, 3000, nullptr, false);
}

bool quit_asked();

void quit_now() {
    g_os.unsaved = false;
    run_settings().quit_requested = 1;
}

bool quit_asked() { return offline_show_leave(quit_now); }

// Connecting to a mixer from the device list closes the show first.
void leave_for_mixer(void (*then)()) {
    // The callback is a plain function pointer and its lambda cannot capture, so the next step
    // waits in a static. A later call overwrites it, just as its question replaces the earlier
    // one.
    static void (*pending)() = nullptr;
    pending = then;
    offline_show_leave([] {
        // Closing comes first because it clears the peer and restores the port. Run after
        // pending(), it would undo the connection just made.
        offline_show_close();
        if (pending) pending();
    });
}

// The link to the show's mixer on this machine.
void link_to_show() {
    // Port and address are both set before resync_all, so that its requests go to the show's
    // mixer. inet_pton already gives the address in network byte order.
    link_endpoints().udp_port = offline_udp_port();
    in_addr a{};
    inet_pton(AF_INET, "127.0.0.1", &a);
    link_set_peer(a.s_addr);
    resync_all();
}

void poll_now() { offline_show_poll(clock_ms()); }

// Also runs when one show replaces another: the timer and the shortcut are then reused, not
// created twice.
void attach() {
    g_os.active = true;
    g_os.unsaved = offline_dirty();
    if (!g_os.timer) {
        g_os.timer = new QTimer(driver_window());
        g_os.timer->setInterval(kPollMs);
        QObject::connect(g_os.timer, &QTimer::timeout, g_os.timer, poll_now);
    }
    g_os.timer->start();
    if (!g_os.save_key && driver_window()) {
        g_os.save_key = new QShortcut(QKeySequence::Save, driver_window());
        g_os.save_key->setContext(Qt::ApplicationShortcut);
        QObject::connect(g_os.save_key, &QShortcut::activated, g_os.save_key, [] {
            // The shortcut outlives the show, so the key must do nothing once the show is closed.
            if (g_os.active) offline_show_save();
        });
    }
    driver_on_close_request(quit_asked);
    device_list_offline_hooks().leave_show = leave_for_mixer;
    device_list_offline_hooks().resume_show = link_to_show;
    refresh_captions();
}

void recover() {
    std::string err;
    if (!offline_recover(&err)) {
        error_message(err);
        return;
    }
    resync_all();  // the window reads the recovered show
    // attach read the dirty state before the recovery, so it is read again here.
    g_os.unsaved = offline_dirty();
    refresh_captions();
}

void offer_recovery() {
    if (!offline_recovery_pending()) return;
    prompt_show(QString::fromUtf8(tr("RECOVER UNSAVED CHANGES?")),
                QString::fromUtf8(tr("The show was not saved when the program last ended. An autosave copy "
                                     "holds its changes.")),
                {{"DISCARD", BUTTON_VARIANT_DEFAULT, [] { offline_recovery_discard(); }},
                 {"RECOVER", BUTTON_VARIANT_GREEN, recover}});
}

// The file a dialog chose for a new or an opened show.
void open_chosen(const QString& path, bool fresh) {
    static std::string pending;
    static bool pending_fresh;
    // The path goes to the show functions as local 8-bit text. Both values are static because they
    // may have to wait for the answer to the unsaved changes question.
    pending = path.toLocal8Bit().constData();
    pending_fresh = fresh;
    offline_show_leave([] {
        std::string err;
        if (!offline_show_open(pending.c_str(), pending_fresh, &err)) error_message(err);
    });
}

}  // namespace

QFileDialog* show_file_dialog(bool save, const char* title) {
    // A window of its own over the program's window (the design surface is
    // never on screen itself).
    QWidget* over = driver_frame() ? driver_frame() : driver_window();
    auto* d = new QFileDialog(over);
    // The dialog frees itself when closed. It is not modal, so the caller connects fileSelected,
    // calls show() and returns before a file is chosen.
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowModality(Qt::NonModal);
    // Qt's own dialog: the same on every desktop, and in the tests.
    d->setOption(QFileDialog::DontUseNativeDialog, true);
    d->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    d->setWindowTitle(QString::fromUtf8(tr(title)));
    const QStringList filters = {QStringLiteral("Show Files (*.show)"), QStringLiteral("All Files (*.*)")};
    d->setNameFilters(filters);
    d->selectNameFilter(filters.first());
    // A name typed without a suffix gets this one: "gig" becomes "gig.show".
    d->setDefaultSuffix(QStringLiteral("show"));
    d->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!g_os.last_path.empty()) d->selectFile(QString::fromLocal8Bit(g_os.last_path.c_str()));
    return d;
}

// Stays set after the show is closed. The pointer is only good until the next open or save as
// changes the string.
const char* offline_show_last_path() { return g_os.last_path.c_str(); }

namespace {

}  // namespace

bool offline_show_open(const char* path, bool fresh, std::string* error) {
    const bool was_active = g_os.active;
    // When a show is already open, the link's port is that show's, so the real port remembered
    // earlier is carried over instead of being read again.
    const uint16_t live_port = was_active ? g_os.live_port : link_endpoints().udp_port;
    if (!(fresh ? offline_start_new(path, error) : offline_start(path, error))) {
        if (was_active) offline_show_close();  // its mixer stopped with the refused start
        return false;
    }
    // Must come before link_to_show, since it leaves the link without the peer that is set there.
    if (device_list_is_open()) device_list_demo();  // closes the list, no peer
    g_os.live_port = live_port;
    RunSettings& rs = run_settings();
    if (rs.transport != TRANSPORT_UDP) {
        // The link is closed while the old transport is still set, and opened again under the new
        // one.
        link_close();
        rs.transport = TRANSPORT_UDP;
        link_open();
    }
    link_to_show();
    attach();
    offer_recovery();
    g_os.last_path = offline_path();
    return true;
}

void offline_show_close() {
    // Either flag is enough to go on: after a refused start the window still counts the show as
    // active though its mixer has stopped.
    if (!g_os.active && !offline_active()) return;
    // The dirty state is asked before offline_stop ends the show. With unsaved changes the copy
    // stays and can be offered at the next open.
    if (offline_active() && !offline_dirty()) offline_autosave_remove();
    offline_stop();
    if (g_os.timer) g_os.timer->stop();
    link_set_peer(0);
    // Cleared by hand so that refresh_captions below shows the link as down at once.
    link_state().online = 0;
    if (g_os.live_port) link_endpoints().udp_port = g_os.live_port;
    g_os.active = false;
    g_os.unsaved = false;
    driver_on_close_request(nullptr);
    device_list_offline_hooks().leave_show = nullptr;
    device_list_offline_hooks().resume_show = nullptr;
    refresh_captions();
}

bool offline_show_active() { return g_os.active; }
bool offline_show_unsaved() { return g_os.active && g_os.unsaved; }

QString offline_show_caption() {
    if (!g_os.active) return QString();
    char text[160];
    // A long name is cut to fit the 160 bytes, terminator included. Translations must keep exactly
    // one %s.
    snprintf(text, sizeof text, tr("OFFLINE: %s"), offline_show_name());
    QString s = QString::fromUtf8(text);
    if (g_os.unsaved) s += QStringLiteral(" *");
    return s;
}

void offline_show_poll(uint32_t now_ms) {
    if (!g_os.active) return;
    const bool unsaved = offline_dirty();
    // The captions are redrawn only when the mark changes, while the autosave tick below runs on
    // every poll.
    if (unsaved != g_os.unsaved) {
        g_os.unsaved = unsaved;
        refresh_captions();
    }
    offline_autosave_tick(now_ms);
}

// The result matters to the SAVE button of offline_show_leave, which goes on only after true.
bool offline_show_save() {
    if (!g_os.active) return false;
    std::string err;
    if (!offline_save(&err)) {
        error_message(err);
        return false;
    }
    g_os.unsaved = false;
    refresh_captions();
    toast_show(tr("Show saved"), 0x07E0, 1500, nullptr, false);
    return true;
}

bool offline_show_save_as(const char* path) {
    if (!g_os.active) return false;
    std::string err;
    if (!offline_save_as(path, &err)) {
        error_message(err);
        return false;
    }
    g_os.last_path = offline_path();
    g_os.unsaved = false;
    refresh_captions();
    toast_show(tr("Show saved"), 0x07E0, 1500, nullptr, false);
    return true;
}

void offline_show_save_as_dialog() {
    if (!g_os.active || !driver_window()) return;
    QFileDialog* d = show_file_dialog(true, "Save as\u2026");
    // Replaces the preselected last path with the open show's own file.
    d->selectFile(QString::fromLocal8Bit(offline_path()));
    QObject::connect(d, &QFileDialog::fileSelected,
                     [](const QString& path) { offline_show_save_as(path.toLocal8Bit().constData()); });
    d->show();
}

void offline_show_new_dialog() {
    if (!driver_window()) return;
    // A save dialog, because the file need not exist yet. Qt asks before an existing name is
    // accepted.
    QFileDialog* d = show_file_dialog(true, "New show");
    QObject::connect(d, &QFileDialog::fileSelected, [](const QString& path) { open_chosen(path, true); });
    d->show();
}

void offline_show_open_dialog() {
    if (!driver_window()) return;
    QFileDialog* d = show_file_dialog(false, "Open show\u2026");
    QObject::connect(d, &QFileDialog::fileSelected, [](const QString& path) { open_chosen(path, false); });
    d->show();
}

bool offline_show_leave(void (*then)()) {
    // The flag can be up to 500 ms old, so a change made just after the last tick would be missed
    // without this poll.
    if (g_os.active) offline_show_poll(clock_ms());
    if (!offline_show_unsaved()) {
        if (then) then();
        return true;
    }
    char title[160];
    snprintf(title, sizeof title, tr("SAVE CHANGES TO \"%s\"?"), offline_show_name());
    static void (*pending)() = nullptr;
    pending = then;
    prompt_show(QString::fromUtf8(title), QString::fromUtf8(tr("The show has changes that are not saved yet.")),
                {{"CANCEL", BUTTON_VARIANT_DEFAULT, nullptr},
                 {"DISCARD", BUTTON_VARIANT_RED,
                  [] {
                      // Without this the discarded changes would be offered for recovery at the
                      // next open.
                      offline_autosave_remove();
                      g_os.unsaved = false;
                      if (pending) pending();
                  }},
                 {"SAVE", BUTTON_VARIANT_GREEN, [] {
                      // When saving fails the next step is not run and the show stays open, with
                      // the reason on screen.
                      if (offline_show_save() && pending) pending();
                  }}});
    // The caller must not go on by itself: the next step now depends on the answer, and CANCEL
    // drops it.
    return false;
}

QWidget* offline_prompt_widget() { return g_prompt.layer; }
QString offline_prompt_title() { return g_prompt.title ? g_prompt.title->text() : QString(); }

// Compares with the untranslated captions, so the lookup works in every language. Null when no
// question is up or it has no such button.
QWidget* offline_prompt_button(const char* caption) {
    for (size_t i = 0; i < g_prompt.captions.size(); ++i)
        if (!strcmp(g_prompt.captions[i], caption)) return g_prompt.buttons[i];
    return nullptr;
}

void offline_show_install() {
    DeviceListOfflineHooks& h = device_list_offline_hooks();
    // These two hooks stay for good, while leave_show and resume_show are set only while a show is
    // open.
    h.new_show = offline_show_new_dialog;
    h.open_show = offline_show_open_dialog;
}

void offline_show_reset_for_tests() {
    device_list_offline_hooks().leave_show = nullptr;
    device_list_offline_hooks().resume_show = nullptr;
    prompt_close();
    offline_stop();
    // Both must be deleted before g_os is reset, or the old timer would live on in the window with
    // nothing pointing to it.
    delete g_os.timer.data();
    delete g_os.save_key.data();
    g_os = OfflineShow{};
    driver_on_close_request(nullptr);
}
