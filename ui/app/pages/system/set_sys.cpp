// System page: a menu of eight functions, each a sub-view (network, lock,
// recording, headphones, language, version, phone mixes) or the factory-reset dialog;
// and the headphone level popup of the panel's knob and key.
#include <QPointer>
#include <QTimer>
#include <cstring>

#include "core/i18n.h"
#include "core/settings_file.h"
#include "display/value_format.h"
#include "pages/system/sys_ui.h"
#include "pages/system/system_pages.h"
#include "param/param_table.h"
#include "protocol/kv_text.h"
#include "protocol/systext.h"
#include "shell/page.h"
#include "shell/res_image.h"
#include "shell/stack.h"
#include "shell/text_entry.h"
#include "window.h"

namespace {

// Action numbers 0 to 7 index every array below, both the constant tables and the widget arrays in
// SysPage, so a new action needs an entry in each table. A menu click carries its number to
// show_view, which brings up the view and, where the action has a page type, places that page
// inside it. The popup in the second half keeps its own state and works without this page.
constexpr int kActions = 8;
const char* const kLabels[kActions] = {"NETWORK", "RESET",   "LOCK",    "RECORD",
                                       "PHONES",  "LANGUAGE", "VERSION", "PHONE MIXES"};
// Sub-view titles by action (action 1 has none: it opens a dialog).
const char* const kTitles[kActions] = {"NETWORK", "", "LOCK", "", "HEADPHONE MONITORING SETTINGS", "LANGUAGE", "",
                                       "MONITOR MIXES FROM PHONES"};
// A page type means that the view's body hosts another page; 0 means that build_views fills the
// view itself or that the action has no view.
constexpr int kHostedType[kActions] = {PAGE_NETWORK, 0, 0, PAGE_SET_RECORD, PAGE_SET_PHONES, 0, 0, PAGE_PHONE_MIXES};

struct SysPage {
    QPointer<QWidget> page;
    QWidget* stack = nullptr;
    Box* menu = nullptr;
    SysButton* menu_buttons[kActions] = {};
    Box* views[kActions] = {};
    Box* view_body[kActions] = {};
    // Filled when a hosted view is first shown, and null until then.
    QWidget* hosts[kActions] = {};
    SysButton* lang_zh = nullptr;
    SysButton* lang_en = nullptr;
    Label* notice = nullptr;
    Label* device_name = nullptr;
    Label* firmware = nullptr;
    SysButton* pwd_button = nullptr;
    SysButton* lock_button = nullptr;
    Image* view_close[kActions] = {};
    // Action number of the open view, or -1 while the menu is up.
    int shown = -1;
};
SysPage g_sys;

void show_menu() {
    stack_show(g_sys.stack, g_sys.menu);
    g_sys.shown = -1;
}

// Action 1 has no view, so it falls out at the first test and the current display stays.
void show_view(int action) {
    if (!g_sys.views[action]) return;
    stack_show(g_sys.stack, g_sys.views[action]);
    g_sys.shown = action;
    if (kHostedType[action]) {
        // The container is built on the first visit and reused later, so opening the system page
        // does not build all hosted pages at once.
        if (!g_sys.hosts[action]) {
            int type = kHostedType[action];
            g_sys.hosts[action] = host_container_create(g_sys.view_body[action], &type, 1);
            obj_attach(g_sys.hosts[action]);
            obj_set_width(g_sys.hosts[action], SIZE_FULL);
            obj_set_height(g_sys.hosts[action], -1);
        }
        container_show(g_sys.hosts[action], 0, kHostedType[action], 0);
    }
}

// The reset dialog opens over whatever is shown, and shown keeps its value.
void menu_clicked(int action) {
    if (action == 1) {
        open_factory_reset();
        return;
    }
    show_view(action);
}

// Makes the two buttons act as a choice of one. A null or unknown code leaves both unchecked.
void lang_select(const char* lang) {
    if (g_sys.lang_zh) g_sys.lang_zh->set_checked(lang && strcmp(lang, "zh-cn") == 0);
    if (g_sys.lang_en) g_sys.lang_en->set_checked(lang && strcmp(lang, "en") == 0);
}

// Stores the choice and marks the button, but does not switch the texts already on screen; the
// notice tells the user that a restart is needed.
void lang_clicked(const char* lang) {
    settings_write("LANG", lang);
    lang_select(lang);
    g_sys.notice->show();
}

void name_entry_done(QWidget*, int, uint8_t, void*, const char* text) {
    // The mixer keeps 31 bytes: a longer name is refused with the reason, not
    // cut behind the user's back.
    if (!sys_text_ok(KV_FIELD_DEVICE_NAME, text)) return;
    g_sys.device_name->set_text(QString::fromUtf8(text));
    kv_cmd_device_name(text);
}

// Builds the frame that the views share: a title row with a close button that leads back to the
// menu, and an empty body. The body is stored in view_body, where build_views or show_view adds
// the contents.
Box* view_create(int action) {
    auto* v = new Box(g_sys.stack);
    obj_flex(v, FLEX_COLUMN, FLEX_START, FLEX_START, FLEX_START, 8);
    Box* head = sys_box(v, SIZE_FULL, 48, FLEX_ROW, FLEX_SPACE_BETWEEN, FLEX_CENTER, 8);
    auto* title = sys_label(head, kTitles[action], 24);
    obj_set_width(title, -1);
    auto* close = new Image(head);
    close->set_image(res_image("res/common/img_close.png"));
    close->set_recolor(QColor(255, 255, 255));
    obj_set_pad(close, 8, 8, 8, 8);
    obj_add_click(close, CLICK_CLICKED, [](QWidget*) { show_menu(); });
    g_sys.view_close[action] = close;
    Box* body = sys_box(v, SIZE_FULL, -1, FLEX_COLUMN, FLEX_START, FLEX_START, 12);
    g_sys.view_body[action] = body;
    stack_add(g_sys.stack, v);
    return v;
}

void build_menu() {
    g_sys.menu = new Box(g_sys.stack);
    // Three columns within the settings page's right side.
    obj_style_box(g_sys.menu, SIZE_FULL, SIZE_FULL, 32, 0, 0, 0, 0);
    obj_flex(g_sys.menu, FLEX_ROW_WRAP, FLEX_START, FLEX_START, FLEX_START, 24);
    for (int a = 0; a < kActions; ++a) {
        // The labels go in untranslated here; sys_enter puts the translated text on the buttons
        // each time the page is entered.
        SysButton* b = sys_button(g_sys.menu, kLabels[a], 280, 120, 24);
        sys_on_click(b, [a] { menu_clicked(a); });
        g_sys.menu_buttons[a] = b;
    }
    stack_add(g_sys.stack, g_sys.menu);
}

void build_views() {
    // Leaves out action 1, so views[1] stays null and show_view can recognise it. All frames must
    // exist before the bodies are filled below.
    for (int a : {0, 2, 3, 4, 5, 6, 7}) g_sys.views[a] = view_create(a);

    Box* lock = sys_box(g_sys.view_body[2], SIZE_FULL, SIZE_CONTENT, FLEX_ROW, FLEX_START, FLEX_CENTER, 24);
    g_sys.pwd_button = sys_button(lock, "PASSWROD...", 300, 100, 24);
    g_sys.lock_button = sys_button(lock, "LOCK", 300, 100, 24);
    sys_on_click(g_sys.pwd_button, [] { open_change_password(); });
    sys_on_click(g_sys.lock_button, [] { open_lock_screen(true, false); });

    Box* lang = sys_box(g_sys.view_body[5], SIZE_FULL, SIZE_CONTENT, FLEX_ROW, FLEX_START, FLEX_CENTER, 24);
    g_sys.lang_zh = sys_button(lang, "简体中文", 300, 100, 24);
    g_sys.lang_en = sys_button(lang, "ENGLISH", 300, 100, 24);
    sys_on_click(g_sys.lang_zh, [] { lang_clicked("zh-cn"); });
    sys_on_click(g_sys.lang_en, [] { lang_clicked("en"); });
    g_sys.notice = sys_label(g_sys.view_body[5],
                             "\n请重启软件以使更改生效. \nPlease restart the software for the changes to take effect.\n",
                             20, 0xF800);
    obj_set_width(g_sys.notice, SIZE_FULL);
    // Stays out of sight until lang_clicked shows it.
    g_sys.notice->hide();

    Box* ver = sys_box(g_sys.view_body[6], SIZE_FULL, SIZE_CONTENT, FLEX_COLUMN, FLEX_START, FLEX_START, 16);
    Box* r1 = sys_box(ver, SIZE_FULL, SIZE_CONTENT, FLEX_ROW, FLEX_START, FLEX_CENTER, 16);
    auto* l1 = sys_label(r1, "DEVICE NAME:", 24);
    l1->setFixedWidth(240);
    l1->set_align(Qt::AlignLeft | Qt::AlignVCenter);
    // The text given here is a placeholder until set_device_name_label or a confirmed entry
    // replaces it.
    g_sys.device_name = sys_field(r1, QStringLiteral("QUVAR32"), 480, 48);
    obj_add_click(g_sys.device_name, CLICK_CLICKED, [](QWidget* obj) {
        // Editing starts from the name on display, so the user changes it instead of typing it
        // anew.
        QByteArray cur = g_sys.device_name->text().toUtf8();
        text_entry_open(name_entry_done, nullptr, obj, 0, TEXT_ENTRY_EMPTY_OK, nullptr, cur.constData());
    });
    Box* r2 = sys_box(ver, SIZE_FULL, SIZE_CONTENT, FLEX_ROW, FLEX_START, FLEX_CENTER, 16);
    auto* l2 = sys_label(r2, "FIRMWARE:", 24);
    l2->setFixedWidth(240);
    l2->set_align(Qt::AlignLeft | Qt::AlignVCenter);
    g_sys.firmware = sys_label(r2, "", 24);
}

void sys_create(QWidget* page, int) {
    page_fill(page);
    // Clears the hosts along with everything else, so show_view builds new containers inside the
    // new views.
    g_sys = SysPage{};
    g_sys.page = page;
    obj_flex(page, FLEX_COLUMN, FLEX_START, FLEX_START, FLEX_START, 0);
    g_sys.stack = stack_create(page);
    obj_attach(g_sys.stack);
    build_menu();
    build_views();
    QObject::connect(page, &QObject::destroyed, [] { g_sys = SysPage{}; });
    // Comes last because it needs the stack and the menu that the calls above create.
    show_menu();
}

// Each entry starts from the same state: dialogs closed, menu in front, device data asked for
// again and the language buttons set from the stored value.
void sys_enter(QWidget*) {
    close_change_password();
    close_factory_reset();
    send_query("DEVNAME=\nFW_VER=\nFW_BUILD=");
    for (int a = 0; a < kActions; ++a) g_sys.menu_buttons[a]->set_text(sys_tr(kLabels[a]));
    show_menu();
    // One byte more than the longest value, for the terminating zero.
    char lang[SETTINGS_VALUE_MAX + 1];
    settings_read("LANG", lang, sizeof lang);
    lang_select(lang);
}

// Hosted pages get parameter changes through this page, and only the one in view does. The menu
// and the views filled by build_views have no host and drop them.
void sys_param_changed(QWidget*, ParamId id, uint16_t value, int flag) {
    if (g_sys.shown < 0 || !kHostedType[g_sys.shown] || !g_sys.hosts[g_sys.shown]) return;
    container_forward_param_changed(g_sys.hosts[g_sys.shown], id, value, flag);
}

const PageOps kSetSys = {PAGE_SET_SYS, "set_sys", sys_create, nullptr, sys_enter, nullptr, nullptr,
                         nullptr, nullptr, sys_param_changed, nullptr, nullptr};

// ---- headphone popup ----
struct PhonesPopup {
    // The guarded pointer turns null if the layer is deleted with its screen, and
    // phones_popup_show then builds a new one.
    QPointer<Box> box;
    Label* label = nullptr;
    QPointer<QTimer> timer;
    // While set, phones_popup_show does not start the timer, so the popup stays up.
    bool pinned = false;
};
PhonesPopup g_ph;

}  // namespace

const PageOps* set_sys_ops() { return &kSetSys; }

// Shortens a long name to DEVICE_NAME_MAX, where name_entry_done refuses one. Without a page or a
// text it does nothing.
void set_device_name_label(const char* text) {
    if (!g_sys.device_name || !text) return;
    char name[64];
    // Bounds the copy to 63 bytes and the terminating zero, so a text of any length fits the
    // buffer before it is cut further.
    snprintf(name, sizeof name, "%s", text);
    utf8_cut_at(name, DEVICE_NAME_MAX);
    g_sys.device_name->set_text(QString::fromUtf8(name));
}

void set_firmware_label(const char* text) {
    if (g_sys.firmware && text) g_sys.firmware->set_text(QString::fromUtf8(text));
}

// Looks up a widget by its code. The result is null for an unknown code and while the page does
// not exist, so callers have to test it.
QWidget* sys_widget(int w) {
    if (w == SYS_MENU) return g_sys.menu;
    // The eight menu buttons use consecutive codes from SYS_MENU_BUTTON0, so the difference is the
    // action number.
    if (w >= SYS_MENU_BUTTON0 && w < SYS_MENU_BUTTON0 + kActions) return g_sys.menu_buttons[w - SYS_MENU_BUTTON0];
    switch (w) {
        case SYS_VIEW_NETWORK: return g_sys.views[0];
        case SYS_VIEW_LOCK: return g_sys.views[2];
        case SYS_VIEW_RECORD: return g_sys.views[3];
        case SYS_VIEW_PHONES: return g_sys.views[4];
        case SYS_VIEW_LANGUAGE: return g_sys.views[5];
        case SYS_VIEW_VERSION: return g_sys.views[6];
        case SYS_VIEW_PHONE_MIXES: return g_sys.views[7];
        case SYS_LANG_ZH: return g_sys.lang_zh;
        case SYS_LANG_EN: return g_sys.lang_en;
        case SYS_RESTART_NOTICE: return g_sys.notice;
        case SYS_DEVICE_NAME: return g_sys.device_name;
        case SYS_FIRMWARE: return g_sys.firmware;
        case SYS_LOCK_PASSWORD: return g_sys.pwd_button;
        case SYS_LOCK_LOCK: return g_sys.lock_button;
        case SYS_CLOSE: {  // the close button of the view shown (else the first)
            if (g_sys.shown >= 0 && g_sys.shown < kActions && g_sys.view_close[g_sys.shown])
                return g_sys.view_close[g_sys.shown];
            for (Image* c : g_sys.view_close)
                if (c) return c;
            return nullptr;
        }
    }
    return nullptr;
}

int sys_shown_view() { return g_sys.shown; }

bool set_sys_open_route(int type, int32_t argument) {
    // Type 0 has to be refused here: it marks actions without a hosted page, so the loop would
    // match action 1 and open the factory reset.
    if (!g_sys.page || type == 0) return false;
    for (int a = 0; a < kActions; ++a) {
        if (kHostedType[a] != type) continue;
        // Takes the same path as a click, which also creates the host that the next lines use.
        menu_clicked(a);
        // show_view always opens the page with argument 0, so any other argument needs this second
        // call.
        if (argument != 0) container_show(g_sys.hosts[a], 0, type, argument);
        // Reports success only if the view is in front and its container really shows the
        // requested type.
        return g_sys.shown == a && container_current_type(g_sys.hosts[a]) == type;
    }
    return false;
}

// Builds the popup on first use and afterwards only updates the text, brings it to the front and
// restarts the countdown.
void phones_popup_show() {
    if (!g_ph.box) {
        auto* layer = new Box(screen_active());
        layer->set_floating_full(true);
        obj_flex(layer, FLEX_COLUMN, FLEX_CENTER, FLEX_CENTER, FLEX_CENTER, 0);
        // The layer fills the whole screen, so without this it would swallow touches meant for the
        // page beneath.
        layer->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        auto* panel = new Box(layer);
        obj_style_box(panel, SIZE_CONTENT, SIZE_CONTENT, 24, 255, 0x2104, 16, 1);
        panel->style.border = color_565(0x6B4D);
        g_ph.label = new Label(panel);
        g_ph.label->set_font_px(24);
        g_ph.label->set_color(color_text_default());
        g_ph.box = layer;
        // Owned by the layer, so both disappear together and are built together again.
        g_ph.timer = new QTimer(layer);
        g_ph.timer->setSingleShot(true);
        g_ph.timer->setInterval(2000);
        QObject::connect(g_ph.timer, &QTimer::timeout, [] { phones_popup_timer_fire(); });
    }
    QString t = sys_tr("Phone: %s");
    // The value is put in after translation, so a translated text can place %s wherever its
    // grammar needs it.
    t.replace(QLatin1String("%s"), QString::fromUtf8(format_param(4819)));
    g_ph.label->set_text(t);
    g_ph.box->show();
    obj_move_foreground(g_ph.box);
    // Starting a running timer begins its interval again, so the popup disappears two seconds
    // after the latest call and not after the first.
    if (!g_ph.pinned) g_ph.timer->start();
}

// Stops the countdown in both directions. Releasing the pin does not start it again; the next
// phones_popup_show does. The pin can also be set before the popup exists.
void phones_popup_pin(bool on) {
    g_ph.pinned = on;
    if (g_ph.timer) g_ph.timer->stop();
}

bool phones_popup_pinned() { return g_ph.pinned; }

// Also drops the pin, so the next time the popup is shown it closes by itself again.
void phones_popup_hide() {
    if (g_ph.timer) g_ph.timer->stop();
    if (g_ph.box) g_ph.box->hide();
    g_ph.pinned = false;
}

// Stops the timer itself, so a direct call ends the popup early without a second run from the
// pending timeout.
void phones_popup_timer_fire() {
    if (g_ph.timer) g_ph.timer->stop();
    if (g_ph.box) g_ph.box->hide();
    g_ph.pinned = false;
}

// Null before the first phones_popup_show; after that the layer is returned even while it is
// hidden.
QWidget* phones_popup() { return g_ph.box; }
QString phones_popup_text() { return g_ph.label ? g_ph.label->text() : QString(); }
