/*
 * Runs a whole-show transfer as a state machine over g_job, with its overlay in g_ui. start()
 * takes over the scene machines' hooks and reads the mixer's scenes one after another; tick(), on
 * a timer, drives the machines and moves on when a scene has ended. reading_done() then writes the
 * file for a fetch, or builds the preview for a send, whose SEND button leads to
 * preview_answer_send() and back to tick() for the scenes. The job ends in finish(), which gives
 * the hooks back and frees the phase for the next start().
 */
#include "pages/system/show_send.h"

#include <QFileDialog>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "cli/cli_show.h"
#include "core/i18n.h"
#include "core/utf8_cut.h"
#include "pages/page_util.h"
#include "param/param_table.h"
#include "param/undo.h"
#include "protocol/datacenter.h"
#include "scenes/scene_transfer.h"
#include "shell/busy.h"
#include "shell/style.h"
#include "shell/toast.h"
#include "show/show_file.h"
#include "widgets/button.h"
#include "pages/system/offline_show.h"
#include "window.h"

namespace {

constexpr int kPanelW = 960;
constexpr int kPanelH = 640;

// A fetch goes from READ_SCENES back to IDLE; a send passes through PREVIEW and SEND_SCENES.
// Anything but IDLE counts as a running job, so the open preview also blocks a second start().
enum Phase { IDLE, READ_SCENES, PREVIEW, SEND_SCENES };

struct Job {
    bool fetch = false;
    Phase phase = IDLE;
    std::string path;
    std::unique_ptr<Show> file;   // Send: the show to send
    std::unique_ptr<Show> mixer;  // the mixer's show as read
    ShowDiff diff;
    int scene = 0;                // the scene in flight (1..16), 0 none
    bool cancelled = false;
    // The scene machines' outcome, caught through their hooks.
    bool read_ok = false;
    // Cleared before each scene and set by a hook, so a scene that ends without the expected call
    // counts as failed.
    bool write_ok = false;
    SceneUiHooks saved_hooks;
    std::vector<int> sent, not_sent;
    size_t values_sent = 0, names_sent = 0;
    QString result;
};
Job g_job;

// The labels, text, bar and buttons are children of layer and go with it, which is why ui_close()
// clears their pointers; the timer belongs to the window and is reused by later jobs.
struct Ui {
    QPointer<DimPanelLayer> layer;
    PageLabel* title = nullptr;
    QPlainTextEdit* text = nullptr;
    QProgressBar* bar = nullptr;
    std::vector<std::pair<const char*, Button*>> buttons;
    QPointer<QTimer> timer;
};
Ui g_ui;

void ui_close() {
    delete g_ui.layer;
    g_ui.layer = nullptr;
    g_ui.buttons.clear();
    g_ui.title = nullptr;
    g_ui.text = nullptr;
    g_ui.bar = nullptr;
}

QWidget* screen_of_overlays() {
    QWidget* busy = busy_overlay();
    return busy ? busy->parentWidget() : driver_window();
}

// caption is kept as a bare pointer and serves show_job_button as the untranslated key, so it has
// to outlive the button, as a literal does. x and y count from the layer, which covers the whole
// screen, not from the panel.
void add_button(const char* caption, int variant, int x, int y, void (*fn)()) {
    auto* b = new Button(g_ui.layer);
    b->set_text(QString::fromUtf8(tr(caption)));
    b->set_variant(variant);
    b->set_font_px(20);
    b->resize(200, 56);
    b->move(x, y);
    b->show();
    QObject::connect(b, &Button::clicked, b, fn);
    g_ui.buttons.emplace_back(caption, b);
}

void set_title(const char* format, int a, int b) {
    char t[160];
    snprintf(t, sizeof t, tr(format), a, b);
    if (g_ui.title) g_ui.title->set_text(QString::fromUtf8(t));
}

// The layer with a title, a text area (the preview) or a progress bar.
void ui_build(bool preview) {
    ui_close();
    QWidget* screen = screen_of_overlays();
    if (!screen) return;
    auto* layer = new DimPanelLayer(screen, QSize(kPanelW, kPanelH));
    layer->setGeometry(screen->rect());
    g_ui.layer = layer;
    const int x = (screen->width() - kPanelW) / 2, y = (screen->height() - kPanelH) / 2;
    g_ui.title = new PageLabel(layer, QString(), 24);
    g_ui.title->set_color(QColor(255, 255, 255));
    g_ui.title->setGeometry(x + 24, y + 12, kPanelW - 48, 40);
    if (preview) {
        auto* hint = new PageLabel(layer, QString::fromUtf8(tr("Each line: now in the mixer \xE2\x86\x92 after sending")), 16);
        hint->set_color(QColor(0xB0, 0xB4, 0xBA));
        hint->setGeometry(x + 24, y + 52, kPanelW - 48, 24);
        g_ui.text = new QPlainTextEdit(layer);
        g_ui.text->setReadOnly(true);
        g_ui.text->setFrameShape(QFrame::NoFrame);
        g_ui.text->setFont(font_px(18));
        g_ui.text->setStyleSheet(
            "QPlainTextEdit { background: #101214; color: #FFFFFF; border-radius: 6px; padding: 8px; }");
        g_ui.text->setGeometry(x + 24, y + 84, kPanelW - 48, kPanelH - 84 - 96);
    } else {
        g_ui.bar = new QProgressBar(layer);
        g_ui.bar->setRange(0, 100);
        g_ui.bar->setTextVisible(true);
        g_ui.bar->setFont(font_px(18));
        g_ui.bar->setStyleSheet(
            "QProgressBar { background: #101214; color: #FFFFFF; border-radius: 6px; text-align: center; }"
            "QProgressBar::chunk { background: #0A7E3E; border-radius: 6px; }");
        g_ui.bar->setGeometry(x + 24, y + kPanelH / 2 - 24, kPanelW - 48, 48);
    }
    layer->show();
    layer->raise();
}

// While a job runs the scene machines report to it instead of opening the
// scenes page's dialogs and messages; the timer drives them.
bool catch_text(const char*) {
    // Being asked for the save dialog is taken as the sign that the scene was read whole.
    g_job.read_ok = true;
    return true;
}
void catch_toast(const char* text, uint16_t, uint32_t, bool) {
    // Success is recognised by the text of the message, so the key here has to match the one the
    // import announces; other messages leave write_ok as it is.
    if (!strcmp(text, tr("IMPORT SCENE SUCCESS!"))) g_job.write_ok = true;
}

// The old hooks are stored inside g_job, so they have to be given back before g_job is replaced.
// Hooks not set here get the defaults of SceneUiHooks.
void hooks_take() {
    g_job.saved_hooks = scene_ui_hooks();
    SceneUiHooks h;
    h.save_dialog = catch_text;
    h.toast = catch_toast;
    scene_ui_hooks() = h;
}

void hooks_give_back() { scene_ui_hooks() = g_job.saved_hooks; }

// Stops the timer first, so no tick runs on a finished job, and keeps the result in g_job for
// show_job_result(). The hooks taken by start() are put back here for the scenes page.
void finish(const QString& result, uint16_t color) {
    if (g_ui.timer) g_ui.timer->stop();
    hooks_give_back();
    ui_close();
    g_job.phase = IDLE;
    g_job.scene = 0;
    g_job.result = result;
    toast_show(result.toUtf8().constData(), color, 3000, nullptr, false);
}

QString text_fmt(const char* format, long a = 0, long b = 0, long c = 0) {
    char t[256];
    snprintf(t, sizeof t, tr(format), a, b, c);
    return QString::fromUtf8(t);
}

// Just leaves a mark: tick() looks at it once the scene in flight has ended.
void cancel_clicked() { g_job.cancelled = true; }

void progress(int done, int total) {
    if (g_ui.bar) g_ui.bar->setValue(total > 0 ? done * 100 / total : 100);
}

void start_scene_read(int n) {
    g_job.scene = n;
    g_job.read_ok = false;
    scene_export_start_any(n);
    set_title(g_job.fetch ? "FETCHING SHOW: SCENE %d OF %d" : "READING THE MIXER: SCENE %d OF %d", n, SCENE_COUNT);
    progress(n - 1, SCENE_COUNT);
}

void preview_answer_send();
void preview_answer_cancel() { finish(QString::fromUtf8(tr("Cancelled; nothing was sent")), 0xFFE0); }

void reading_done() {
    Show& m = *g_job.mixer;
    // The mix comes from the program's parameter table; the scenes came from the mixer one by one,
    // and their names are copied into the mix half as well.
    show_mix_from_table(&m.mix);
    for (int n = 0; n < SCENE_COUNT; ++n) memcpy(m.mix.scene_names[n], m.scenes[n].scene_name, NAME_BYTES);
    if (g_job.fetch) {
        name_copy(m.name, sizeof m.name, show_name_of_path(g_job.path).c_str(), SHOW_NAME_BYTES);
        std::string err;
        if (!show_write_file(g_job.path.c_str(), m, &err)) finish(QString::fromStdString(err), 0xF800);
        else finish(QString::fromUtf8(tr("Show fetched from the mixer")), 0x07E0);
        return;
    }
    // Runs from the mixer to the file, so the raw_to of an entry is the file's value, which
    // preview_answer_send() writes.
    g_job.diff = show_diff(m, *g_job.file);
    if (g_job.diff.empty()) {
        finish(QString::fromUtf8(tr("The mixer already holds this show; nothing sent")), 0x07E0);
        return;
    }
    g_job.phase = PREVIEW;
    if (g_ui.timer) g_ui.timer->stop();
    ui_build(true);
    set_title("SEND SHOW: %d CHANGES IN THE MIX, SCENES THAT DIFFER: %d", int(g_job.diff.mix.size()), g_job.diff.scenes_differing());
    g_ui.text->setPlainText(QString::fromStdString(show_diff_text(g_job.diff, m, show_name_of_path(g_job.path))));
    const int x = (g_ui.layer->width() - kPanelW) / 2, y = (g_ui.layer->height() - kPanelH) / 2;
    add_button("CANCEL", BUTTON_VARIANT_DEFAULT, x + kPanelW - 448, y + kPanelH - 80, preview_answer_cancel);
    add_button("SEND", BUTTON_VARIANT_GREEN, x + kPanelW - 224, y + kPanelH - 80, preview_answer_send);
}

// Scenes count from 1, the diff's array from 0; a result of 0 means none left. With 3 and 7
// differing, 0 gives 3, 3 gives 7 and 7 gives 0.
int next_differing(int after) {
    for (int n = after + 1; n <= SCENE_COUNT; ++n)
        if (!g_job.diff.scenes[n - 1].empty()) return n;
    return 0;
}

void start_scene_write(int n) {
    g_job.scene = n;
    g_job.write_ok = false;
    // The scene has to be in datacenter().scene before the import starts; tick() takes read scenes
    // from the same place.
    datacenter().scene = g_job.file->scenes[n - 1];
    scene_import_start_any(n);
    // Failed scenes count as done, so the bar moves on: two sent and one failed make this the 4th.
    int done = int(g_job.sent.size() + g_job.not_sent.size());
    set_title("SENDING SCENE %d (%d OF THE DIFFERING SCENES)", n, done + 1);
    progress(done, g_job.diff.scenes_differing());
}

void sending_done() {
    QString r = text_fmt("Sent: %ld values, %ld names, %ld scenes", long(g_job.values_sent), long(g_job.names_sent),
                         long(g_job.sent.size()));
    std::vector<int> left = g_job.not_sent;
    // Adds differing scenes that a cancel left untried. With 2, 5 and 9 differing and a cancel
    // during 5, 9 is added; after a full run nothing is.
    for (int n = next_differing(g_job.scene); n; n = next_differing(n)) left.push_back(n);
    if (left.empty()) {
        finish(r, 0x07E0);
        return;
    }
    QString list;
    for (int n : left) list += (list.isEmpty() ? "" : ", ") + QString::number(n);
    finish(r + QStringLiteral("; ") + QString::fromUtf8(tr("not sent: scenes")) + QStringLiteral(" ") + list, 0xFFE0);
}

void preview_answer_send() {
    // The mix first: only the differing values and names, as the file holds
    // them (no link or group rules on top: the file has both halves and
    // every member already), one step for undo.
    UndoGroup step;
    // index is a parameter id for a value and a name slot for a name. A value entry carries its
    // new raw value, while the text of a name is taken from the file's show.
    for (const SceneDiffEntry& e : g_job.diff.mix) {
        if (e.kind == DIFF_VALUE) {
            param_write(static_cast<ParamId>(e.index), e.raw_to);
            param_notify(static_cast<ParamId>(e.index));
            ++g_job.values_sent;
        } else if (e.kind == DIFF_NAME) {
            name_set(e.index, g_job.file->mix.names[e.index]);
            ++g_job.names_sent;
        }
    }
    ui_build(false);
    add_button("CANCEL", BUTTON_VARIANT_DEFAULT, (g_ui.layer->width() - 200) / 2,
               (g_ui.layer->height() + kPanelH) / 2 - 80, cancel_clicked);
    g_job.phase = SEND_SCENES;
    g_job.scene = 0;
    const int n = next_differing(0);
    if (!n) {
        sending_done();
        return;
    }
    start_scene_write(n);
    g_ui.timer->start();
}

void tick() {
    scene_transfer_tick();
    if (scene_transfer_running()) {
        if (g_ui.bar) {
            const SceneMachine& m = g_job.phase == READ_SCENES ? scene_export_state() : scene_import_state();
            const int total = g_job.phase == READ_SCENES ? SCENE_COUNT : g_job.diff.scenes_differing();
            const int done = g_job.phase == READ_SCENES ? g_job.scene - 1 : int(g_job.sent.size() + g_job.not_sent.size());
            // Adds the part of the scene in flight, capped at one whole scene so the bar cannot
            // run ahead. With 4 of 16 done and half of the fifth, (4 + 0.5) * 100 / 16 gives 28.
            const long within = long(m.next) + m.name_index;
            const long per = PARAM_COUNT + NAME_SLOT_COUNT;
            g_ui.bar->setValue(total > 0 ? int((done * per + (within < per ? within : per)) * 100 / (total * per)) : 0);
        }
        return;
    }
    // The scene in flight has ended, whole or not at all.
    if (g_job.phase == READ_SCENES) {
        // One unread scene ends the job, as a show with a gap can be neither compared nor written;
        // a failed write is just noted and the next scene tried.
        if (!g_job.read_ok) {
            finish(text_fmt("Scene %ld could not be read; nothing was sent or written", g_job.scene), 0xF800);
            return;
        }
        g_job.mixer->scenes[g_job.scene - 1] = datacenter().scene;
        // Checked after the last scene too, so a late cancel still keeps reading_done() from
        // writing the file or opening the preview.
        if (g_job.cancelled) {
            finish(QString::fromUtf8(tr(g_job.fetch ? "Cancelled; nothing was written" : "Cancelled; nothing was sent")),
                   0xFFE0);
            return;
        }
        if (g_job.scene < SCENE_COUNT) start_scene_read(g_job.scene + 1);
        else reading_done();
        return;
    }
    if (g_job.phase == SEND_SCENES) {
        (g_job.write_ok ? g_job.sent : g_job.not_sent).push_back(g_job.scene);
        const int n = next_differing(g_job.scene);
        if (g_job.cancelled || !n) {
            sending_done();
            return;
        }
        start_scene_write(n);
    }
}

bool start(const char* path, bool fetch) {
    // The second test catches a scene transfer started elsewhere. Both have to come before g_job
    // is replaced, or the saved hooks of a running job would be lost.
    if (g_job.phase != IDLE || scene_transfer_running()) {
        toast_show(tr("A transfer is already running"), 0xF800, 2000, nullptr, false);
        return false;
    }
    g_job = Job{};
    g_job.fetch = fetch;
    g_job.path = path;
    g_job.mixer = show_new();
    if (!fetch) {
        g_job.file = show_new();
        std::string err;
        // A refused file leaves before the hooks are taken and the layer is built, so there is
        // nothing to undo.
        if (show_read_file(path, g_job.file.get(), &err) != SHOW_OK) {
            g_job.result = QString::fromStdString(std::string(path) + ": " + err);
            toast_show(g_job.result.toUtf8().constData(), 0xF800, 3000, nullptr, false);
            return false;
        }
    }
    hooks_take();
    ui_build(false);
    add_button("CANCEL", BUTTON_VARIANT_DEFAULT, (g_ui.layer->width() - 200) / 2,
               (g_ui.layer->height() + kPanelH) / 2 - 80, cancel_clicked);
    if (!g_ui.timer) {
        g_ui.timer = new QTimer(driver_window());
        // Each tick sends the next request once the last was answered: ticking
        // often keeps a 16-scene transfer short (the machines time by clock_ms).
        g_ui.timer->setInterval(1);
        g_ui.timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(g_ui.timer, &QTimer::timeout, g_ui.timer, tick);
    }
    // Set before the timer starts, because tick() chooses its branch by the phase.
    g_job.phase = READ_SCENES;
    start_scene_read(1);
    g_ui.timer->start();
    return true;
}


}  // namespace

bool show_send_start(const char* path) { return start(path, false); }
bool show_fetch_start(const char* path) { return start(path, true); }

// Returns at once; the transfer starts from fileSelected, so closing the dialog without a choice
// starts nothing.
void show_send_dialog() {
    if (!driver_window()) return;
    QFileDialog* d = show_file_dialog(false, "Send show to mixer\u2026");
    QObject::connect(d, &QFileDialog::fileSelected,
                     [](const QString& p) { show_send_start(p.toLocal8Bit().constData()); });
    d->show();
}

void show_fetch_dialog() {
    if (!driver_window()) return;
    QFileDialog* d = show_file_dialog(true, "Fetch show from mixer\u2026");
    QObject::connect(d, &QFileDialog::fileSelected,
                     [](const QString& p) { show_fetch_start(p.toLocal8Bit().constData()); });
    d->show();
}

bool show_job_running() { return g_job.phase != IDLE; }
QString show_job_result() { return g_job.result; }
QWidget* show_job_layer() { return g_ui.layer; }
QString show_job_title() { return g_ui.title ? g_ui.title->text() : QString(); }
QString show_job_text() { return g_ui.text ? g_ui.text->toPlainText() : QString(); }

// Takes the caption as passed to add_button(), before translation; null if the layer has no such
// button.
QWidget* show_job_button(const char* caption) {
    for (auto& [c, b] : g_ui.buttons)
        if (!strcmp(c, caption)) return b;
    return nullptr;
}

int show_job_percent() { return g_ui.bar ? g_ui.bar->value() : -1; }

// The hooks go back just for a job in progress: an idle g_job holds old or empty ones that would
// overwrite the current set. The timer is deleted before g_ui is replaced, which would drop the
// pointer to it.
void show_job_reset_for_tests() {
    if (g_job.phase != IDLE) hooks_give_back();
    ui_close();
    delete g_ui.timer.data();
    g_ui = Ui{};
    g_job = Job{};
}
