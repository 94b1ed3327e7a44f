// Signal generator: on/off, noise or sine, frequency and level on one
// slider, and the buses it feeds.
#include <QPointer>
#include <QSlider>
#include <QTimer>

#include "display/value_format.h"
#include "pages/system/sys_ui.h"
#include "pages/system/system_pages.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/strips.h"
#include "shell/page.h"

namespace {

constexpr ParamId kOn = 2511, kType = 2512, kFreq = 2513, kLevel = 2514;
constexpr ParamId kFeedFirst = 2515;  // buses 1..14
constexpr ParamId kFeedLeft = 2531, kFeedRight = 2532;
constexpr int kFeeds = 16;

struct SignalPage {
    QPointer<QWidget> page;
    SysButton* on = nullptr;
    SysButton* types[3] = {};
    SysButton* edit[2] = {};
    QSlider* slider = nullptr;
    SysButton* feeds[kFeeds] = {};
    ParamId edit_param = 0;
    bool self_write = false;
    QPointer<QTimer> timer;
};
SignalPage g_sig;

ParamId feed_id(int i) { return i < 14 ? static_cast<ParamId>(kFeedFirst + i) : (i == 14 ? kFeedLeft : kFeedRight); }

bool stepped(int kind) { return ladder_of(kind).count > 0; }

int slider_of(ParamId id) {
    int kind = param_kind(id);
    return stepped(kind) ? notch_index(id) : value_position(kind, param_get(id));
}

uint16_t raw_of_slider(ParamId id, int pos) {
    int kind = param_kind(id);
    if (stepped(kind)) return static_cast<uint16_t>(display_to_raw(kind, notch_value(kind, pos)));
    const ValueKind& vk = value_kind(kind);
    double x = (vk.min + (vk.max - vk.min) * pos / 100.0) / vk.scale;
    return static_cast<uint16_t>(display_to_raw(kind, x));
}

void slider_setup() {
    if (!g_sig.edit_param) return;
    int kind = param_kind(g_sig.edit_param);
    g_sig.slider->blockSignals(true);
    g_sig.slider->setRange(0, stepped(kind) ? ladder_of(kind).count - 1 : 100);
    g_sig.slider->setValue(slider_of(g_sig.edit_param));
    g_sig.slider->blockSignals(false);
}

void refresh() {
    if (!g_sig.page) return;
    bool on = param_get(kOn) != 0;
    g_sig.on->set_checked(on);
    g_sig.on->set_text(sys_tr(on ? "ON" : "OFF"));
    int type = param_get(kType);
    for (int i = 0; i < 3; ++i) g_sig.types[i]->set_checked(on && type == i + 1);
    for (int i = 0; i < kFeeds; ++i) g_sig.feeds[i]->set_checked(on && param_get(feed_id(i)) != 0);
    if (!on && g_sig.edit_param == kFreq) {
        g_sig.edit_param = 0;
        g_sig.edit[0]->set_checked(false);
    }
    for (int i = 0; i < kFeeds; ++i)
        if (i < 14) g_sig.feeds[i]->setVisible(!((i & 1) && link_of(BLOCK_BUS, i)));
}

void edit_text(ParamId id) {
    int i = id == kFreq ? 0 : 1;
    QString t = sys_tr(i == 0 ? "Frequency\n%s" : "Volume\n%s");
    t.replace(QLatin1String("%s"), QString::fromUtf8(format_param(id)));
    g_sig.edit[i]->set_text(t);
}

void edit_chosen(ParamId id) {
    g_sig.edit_param = id;
    g_sig.edit[0]->set_checked(id == kFreq);
    g_sig.edit[1]->set_checked(id == kLevel);
    slider_setup();
    param_notify(id);
}

void sig_create(QWidget* page, int) {
    page_fill(page);
    g_sig = SignalPage{};
    g_sig.page = page;
    obj_flex(page, FLEX_ROW, FLEX_START, FLEX_START, FLEX_START, 16);
    Box* left = sys_panel(page, -1, SIZE_CONTENT, FLEX_COLUMN, 16);
    g_sig.on = sys_button(left, "OFF", 200, 64, 24);
    g_sig.on->set_variant(SYS_VARIANT_GREEN);
    sys_on_click(g_sig.on, [] { param_set(kOn, param_get(kOn) ? 0 : 1); });
    Box* types = sys_box(left, SIZE_FULL, SIZE_CONTENT, FLEX_ROW, FLEX_START, FLEX_CENTER, 12);
    static const char* kTypes[3] = {"WHITE NOISE", "PINK NOISE", "SINE WAVE"};
    for (int i = 0; i < 3; ++i) {
        g_sig.types[i] = sys_button(types, kTypes[i], 200, 64);
        sys_on_click(g_sig.types[i], [i] {
            param_set(kType, static_cast<uint16_t>(i + 1));
            refresh();  // the selection holds only while the generator is on
        });
    }
    Box* edits = sys_box(left, SIZE_FULL, SIZE_CONTENT, FLEX_ROW, FLEX_START, FLEX_CENTER, 12);
    g_sig.edit[0] = sys_button(edits, "Frequency\n1000Hz", 200, 80);
    g_sig.edit[1] = sys_button(edits, "Volume\n0dB", 200, 80);
    sys_on_click(g_sig.edit[0], [] { edit_chosen(kFreq); });
    sys_on_click(g_sig.edit[1], [] { edit_chosen(kLevel); });
    Box* feeds = sys_box(left, SIZE_FULL, SIZE_CONTENT, FLEX_ROW_WRAP, FLEX_START, FLEX_START, 8);
    for (int i = 0; i < kFeeds; ++i) {
        QByteArray name = i < 14 ? QByteArray(short_name(BLOCK_BUS, i)) : QByteArray(i == 14 ? "LEFT" : "RIGHT");
        g_sig.feeds[i] = sys_button(feeds, name.constData(), 104, 52, 18);
        g_sig.feeds[i]->set_variant(SYS_VARIANT_GREEN);
        sys_on_click(g_sig.feeds[i], [i] { param_set(feed_id(i), param_get(feed_id(i)) ? 0 : 1200); });
    }
    g_sig.slider = new QSlider(Qt::Vertical, page);
    obj_attach(g_sig.slider);
    g_sig.slider->setFixedSize(80, 520);
    g_sig.slider->setRange(0, 100);
    QObject::connect(g_sig.slider, &QSlider::valueChanged, [](int pos) { signal_slider_move(pos); });
    g_sig.timer = new QTimer(page);
    g_sig.timer->setSingleShot(true);
    g_sig.timer->setInterval(50);
    QObject::connect(g_sig.timer, &QTimer::timeout, [] { refresh(); });
    QObject::connect(page, &QObject::destroyed, [] { g_sig = SignalPage{}; });
}

void sig_enter(QWidget*) {
    for (ParamId id = kOn; id <= kFeedRight; ++id) param_notify(id);
    refresh();
}

void sig_panel_encoder(QWidget*, int encoder, int delta) {
    if (encoder == 0 && g_sig.edit_param) param_step(g_sig.edit_param, delta, 0);
}

void sig_param_changed(QWidget*, ParamId id, uint16_t, int) {
    if (id == kFreq || id == kLevel) {
        edit_text(id);
        g_sig.edit[id == kFreq ? 0 : 1]->setProperty("quvar_position", param_position(id));
    }
    if (id == kOn || id == kType || (id >= kFeedFirst && id < kFeedFirst + 14) || id == kFeedLeft || id == kFeedRight)
        if (g_sig.timer && !g_sig.timer->isActive()) g_sig.timer->start();
    if (id == g_sig.edit_param && !g_sig.self_write) slider_setup();
}

const PageOps kSignal = {PAGE_SIGNAL, "signal", sig_create, nullptr, sig_enter, nullptr, nullptr,
                         sig_panel_encoder, nullptr, sig_param_changed, nullptr, nullptr};

}  // namespace

const PageOps* signal_ops() { return &kSignal; }

SysButton* signal_widget(int which) {
    if (which == 0) return g_sig.on;
    if (which >= 1 && which <= 3) return g_sig.types[which - 1];
    if (which == 4 || which == 5) return g_sig.edit[which - 4];
    if (which >= 6 && which < 6 + kFeeds) return g_sig.feeds[which - 6];
    return nullptr;
}
QWidget* signal_slider() { return g_sig.slider; }
int signal_edit_param() { return g_sig.edit_param; }
void signal_refresh_now() { refresh(); }

void signal_slider_move(int pos) {
    if (!g_sig.edit_param) return;
    g_sig.self_write = true;
    param_set(g_sig.edit_param, raw_of_slider(g_sig.edit_param, pos));
    g_sig.self_write = false;
}
