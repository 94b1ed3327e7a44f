#include "pages/scenes/set_scene.h"

#include "cli/scene_preview.h"
#include "pages/scenes/scene_import_confirm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

#include "core/i18n.h"
#include "file_dialogs.h"
#include "pages/pages_internal.h"
#include "shell/page.h"
#include "param/param_table.h"
#include "protocol/link_hooks.h"
#include "protocol/systext.h"
#include "scenes/scene_file.h"
#include "scenes/scene_transfer.h"
#include "pages/page_util.h"
#include "pages/scenes/scenes_pages.h"
#include "shell/busy.h"
#include "shell/text_entry.h"
#include "shell/toast.h"
#include "widgets/button.h"

namespace {

constexpr ParamId kCurrentScene = 4927;
constexpr uint32_t kStatusMs = 1000;
constexpr uint32_t kCleanupMs = 1500;
constexpr uint32_t kPollMs = 20;
constexpr int kCallFailTick = 9;
constexpr const char* kButtonTexts[SCENE_BTN_COUNT] = {"RENAME", "CALL", "SAVE", "IMPORT", "EXPORT",
                                                       "LOCK MIX1-6"};

constexpr uint16_t kWhite = 0xFFFF;
constexpr uint16_t kGreen = 0x07E0;
constexpr uint16_t kRed = 0xF800;
constexpr uint16_t kYellow = 0xFFE0;

// A row is a checkable button holding the number and the name box.
struct SceneRow {
    Button* row = nullptr;
    PageLabel* number = nullptr;
    PageBox* name_box = nullptr;
    PageLabel* name = nullptr;
};

struct ScenePage {
    QPointer<QWidget> root;
    SceneRow rows[SET_SCENE_ROWS];
    Button* buttons[SCENE_BTN_COUNT] = {};
    QPointer<QTimer> poll;
};
ScenePage g_page;

// Outside the page: the scene keys work before the page exists.
struct StatusFlow {
    QPointer<QTimer> timer;
    QPointer<QTimer> cleanup;
    int ticks = 0;
    bool save = false;
};
StatusFlow g_status;
bool g_key_lock = false;
QPointer<QTimer> g_transfer_timer;

bool page_exists() { return !g_page.root.isNull(); }

// Stops a timer and lets Qt delete it: it may be the sender whose timeout
// is being handled.
void drop_timer(QPointer<QTimer>& t) {
    if (!t) return;
    t->stop();
    t->deleteLater();
    t = nullptr;
}

// Exactly one row checked: the radio rule of the row group.
void select_row(int index) {
    if (!page_exists() || index < 0 || index >= SET_SCENE_ROWS) return;
    for (int i = 0; i < SET_SCENE_ROWS; ++i) g_page.rows[i].row->set_checked(i == index);
}

int selected_scene() {
    if (!page_exists()) return 0;
    for (int i = 0; i < SET_SCENE_ROWS; ++i)
        if (g_page.rows[i].row->is_checked()) return i + 1;
    return 0;
}

void set_row_name(int index, const char* text) {
    if (page_exists() && index >= 0 && index < SET_SCENE_ROWS)
        g_page.rows[index].name->set_text(QString::fromUtf8(text ? text : ""));
}

void show_lock_state() {
    if (page_exists()) g_page.buttons[SCENE_BTN_LOCK]->set_checked(g_key_lock);
}

// ---- call and save ----

void busy_fmt(const char* format, int scene) {
    char text[96];
    snprintf(text, sizeof text, tr(format), scene);
    busy_show(text, kWhite);
}

void flow_start(int scene, bool save) {
    if (g_status.timer) return;
    // A result still on screen gives way to the new request.
    drop_timer(g_status.cleanup);
    busy_fmt(save ? "SAVING TO SCENE %d..." : "CALLING SCENE %d...", scene);
    g_status.ticks = 0;
    g_status.save = save;
    auto* t = new QTimer();
    t->setInterval(kStatusMs);
    QObject::connect(t, &QTimer::timeout, [] { set_scene_status_tick(); });
    t->start();
    g_status.timer = t;
    if (save) scene_save(scene);
    else scene_call(scene);
}

void show_result(const char* text, uint16_t color) {
    busy_show(tr(text), color);
    drop_timer(g_status.timer);
    auto* c = new QTimer();
    c->setSingleShot(true);
    c->setInterval(kCleanupMs);
    QObject::connect(c, &QTimer::timeout, [] { set_scene_status_cleanup(); });
    c->start();
    g_status.cleanup = c;
}

bool key_flow(int index, bool save) {
    if (index < 0 || index >= SET_SCENE_ROWS) return false;  // only the twelve rows
    if ((save ? scene_save_pending() : scene_call_pending()) != 0 || g_status.timer) return false;
    select_row(index);
    flow_start(index + 1, save);
    return true;
}

// ---- buttons ----

void rename_done(QWidget*, int scene, uint8_t, void*, const char* text) {
    set_row_name(scene - 1, text);
    scene_name_set(scene, text);
}

void toggle_lock() {
    bool was = g_key_lock;
    g_key_lock = !was;
    show_lock_state();
    kv_cmd_scene_key_lock(!was);
}

void button_clicked(int which) {
    if (which == SCENE_BTN_LOCK) {
        toggle_lock();
        return;
    }
    int n = selected_scene();
    if (!n) {
        toast_show(tr("Please select a scene!"), kYellow, 1500, nullptr, false);
        return;
    }
    switch (which) {
        case SCENE_BTN_RENAME:
            if (g_status.timer) return;
            text_entry_open(rename_done, nullptr, g_page.rows[n - 1].name_box, n, TEXT_ENTRY_EMPTY_OK, nullptr,
                            scene_name_get(n));
            break;
        case SCENE_BTN_CALL: flow_start(n, false); break;
        case SCENE_BTN_SAVE: flow_start(n, true); break;
        case SCENE_BTN_IMPORT:
            scene_import_target_set(n);
            dialog_open();
            break;
        case SCENE_BTN_EXPORT: scene_export_start(n); break;
    }
}

// ---- building ----

PageLabel* make_label(QWidget* parent, const QString& text, int px, Qt::Alignment align) {
    auto* l = new PageLabel(parent, text, px);
    l->set_align(align);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

SceneRow make_row(QWidget* parent, int index) {
    SceneRow r;
    r.row = new Button(parent);
    r.row->setMinimumHeight(60);
    r.row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* lay = new QHBoxLayout(r.row);
    lay->setContentsMargins(12, 6, 12, 6);
    lay->setSpacing(10);
    char num[8];
    snprintf(num, sizeof num, "%d)", index + 1);
    r.number = make_label(r.row, QString::fromUtf8(num), 22, Qt::AlignRight | Qt::AlignVCenter);
    r.number->setFixedWidth(48);
    lay->addWidget(r.number);
    r.name_box = new PageBox(r.row, 0x0000, 90, 6);
    r.name_box->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* nl = new QHBoxLayout(r.name_box);
    nl->setContentsMargins(12, 0, 12, 0);
    r.name = make_label(r.name_box, QString(), 22, Qt::AlignLeft | Qt::AlignVCenter);
    nl->addWidget(r.name, 1);
    lay->addWidget(r.name_box, 1);
    QObject::connect(r.row, &Button::clicked, r.row, [index] { select_row(index); });
    return r;
}

void build(QWidget* page) {
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(16, 12, 16, 12);
    col->setSpacing(12);
    col->addWidget(make_label(page, QString::fromUtf8(tr("Local Scene")), 26, Qt::AlignLeft | Qt::AlignVCenter));

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(10);
    for (int i = 0; i < SET_SCENE_ROWS; ++i) {
        g_page.rows[i] = make_row(page, i);
        grid->addWidget(g_page.rows[i].row, i % 6, i / 6);
    }
    col->addLayout(grid, 1);

    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    for (int b = 0; b < SCENE_BTN_COUNT; ++b) {
        auto* btn = new Button(page);
        btn->set_text(QString::fromUtf8(tr(kButtonTexts[b])));
        btn->set_font_px(20);
        btn->setFixedHeight(64);
        btn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (b == SCENE_BTN_LOCK) btn->set_variant(BUTTON_VARIANT_RED);
        QObject::connect(btn, &Button::clicked, btn, [b] { button_clicked(b); });
        g_page.buttons[b] = btn;
        row->addWidget(btn, b == SCENE_BTN_LOCK ? 2 : 1);
    }
    col->addLayout(row);
}

// ---- hooks of the scene module ----

void transfer_timer_start() {
    if (!g_transfer_timer) {
        g_transfer_timer = new QTimer();
        g_transfer_timer->setInterval(SCENE_TICK_MS);
        QObject::connect(g_transfer_timer, &QTimer::timeout, [] {
            scene_transfer_tick();
            if (!scene_transfer_running()) g_transfer_timer->stop();
        });
    }
    g_transfer_timer->start();
}

void scene_toast(const char* text, uint16_t color, uint32_t ms, bool modal) {
    toast_show(text, color, ms, nullptr, modal);
}

}  // namespace

void set_scene_hooks_install() {
    link_hooks().set_scene_key_lock = set_scene_key_lock;
    SceneUiHooks& h = scene_ui_hooks();
    h.busy_show = busy_show;
    h.busy_hide = busy_hide;
    h.toast = scene_toast;
    h.save_dialog = dialog_save;
    h.timer_start = transfer_timer_start;
    SceneFileHooks& f = scene_file_hooks();
    f.scramble = scene_scramble;
    f.queue_text = scene_text_queue;
    f.saved = scene_export_saved;
    f.open_failed = scene_open_failed;
    scene_import_confirm_install();
}

bool scene_key_call(int index) { return key_flow(index, false); }
bool scene_key_save(int index) { return key_flow(index, true); }

void set_scene_key_lock(bool on) {
    g_key_lock = on;
    show_lock_state();
}

void set_scene_create(QWidget* page, int) {
    page_fill(page);
    g_page = ScenePage{};
    g_page.root = page;
    build(page);
}

void set_scene_enter(QWidget*) {
    show_lock_state();
    send_query("CMD=SCENEKEYLOCK\nSCENEKEYLOCK=\n");
    param_request(kCurrentScene);
    uint16_t cur = param_get(kCurrentScene);
    if (cur >= 1 && cur <= SET_SCENE_ROWS) select_row(cur - 1);
    for (int i = 0; i < SET_SCENE_ROWS; ++i) set_row_name(i, scene_name_get(i + 1));
    if (!g_page.poll) {
        auto* t = new QTimer(g_page.root);
        t->setInterval(kPollMs);
        QObject::connect(t, &QTimer::timeout, [] { scene_preview_poll(); });  // import after a confirmed diff
        t->start();
        g_page.poll = t;
    }
}

void set_scene_leave(QWidget*) { drop_timer(g_page.poll); }

void set_scene_param_changed(QWidget*, ParamId id, uint16_t value, int) {
    if (id == kCurrentScene && value >= 1 && value <= SET_SCENE_ROWS) select_row(value - 1);
}

void set_scene_scene_name_changed(QWidget*, int scene, const char* text) {
    if (scene >= 1 && scene <= SET_SCENE_ROWS) set_row_name(scene - 1, text);
}

void set_scene_status_tick() {
    if (!g_status.timer) return;
    int t = g_status.ticks++;
    int first = g_status.save ? 2 : 4;
    if (t < first) return;
    bool ok = g_status.save ? scene_save_succeeded() : scene_call_succeeded();
    if (ok) show_result(g_status.save ? "SAVE SUCCESS!" : "CALL SUCCESS!", kGreen);
    else if (t >= kCallFailTick) show_result(g_status.save ? "SAVE FAIL!" : "CALL FAIL!", kRed);
}

void set_scene_status_cleanup() {
    if (!g_status.cleanup) return;
    drop_timer(g_status.cleanup);
    busy_show("", kWhite);
    busy_hide();
}

bool set_scene_status_running() { return !g_status.timer.isNull(); }
bool set_scene_cleanup_pending() { return !g_status.cleanup.isNull(); }
bool set_scene_key_lock_state() { return g_key_lock; }

bool set_scene_exists() { return page_exists(); }
int set_scene_selected() { return selected_scene(); }
QWidget* set_scene_row(int i) { return page_exists() && i >= 0 && i < SET_SCENE_ROWS ? g_page.rows[i].row : nullptr; }
QString set_scene_row_name(int i) { return page_exists() ? g_page.rows[i].name->text() : QString(); }
QString set_scene_row_number(int i) { return page_exists() ? g_page.rows[i].number->text() : QString(); }
Button* set_scene_button(int which) { return page_exists() ? g_page.buttons[which] : nullptr; }
QWidget* set_scene_name_box(int i) { return page_exists() ? g_page.rows[i].name_box : nullptr; }
bool set_scene_poll_active() { return !g_page.poll.isNull() && g_page.poll->isActive(); }

void set_scene_reset_for_tests() {
    drop_timer(g_status.timer);
    drop_timer(g_status.cleanup);
    g_status = StatusFlow{};
    g_key_lock = false;
    if (g_transfer_timer) g_transfer_timer->stop();
    scene_transfer_reset();
    scene_preview_reset();
}
