// Signal generator: on/off, noise or sine, frequency and level on one
// slider, and the buses it feeds.
#include <QFontMetrics>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <vector>

#include "display/value_format.h"
#include "pages/system/sys_ui.h"
#include "pages/system/system_pages.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/strips.h"
#include "shell/page.h"
#include "widgets/fader.h"
#include "widgets/widget_style.h"

namespace {

// sig_enter walks the ids from kOn to kFeedRight, so the group has to stay in one ascending run.
constexpr ParamId kOn = 2511, kType = 2512, kFreq = 2513, kLevel = 2514;
constexpr ParamId kFeedFirst = 2515;  // buses 1..14
constexpr ParamId kFeedLeft = 2531, kFeedRight = 2532;
constexpr int kFeeds = 16;

// Edit button: its text and, along its bottom, how far the value stands
// on its range.
class EditButton : public SysButton {
public:
    using SysButton::SysButton;
    void set_position(int pos) {
        pos = pos < 0 ? 0 : (pos > 100 ? 100 : pos);
        if (pos == position_) return;
        position_ = pos;
        update();
    }
    int position() const { return position_; }

protected:
    void paintEvent(QPaintEvent* e) override {
        // The button is painted first, as the bar lies on top of it. At a width of 200 the bar is
        // 184 long, and position 50 fills 92.
        SysButton::paintEvent(e);
        QPainter p(this);
        const QRect bar(8, height() - 10, width() - 16, 4);
        p.fillRect(bar, color_565(0x18C3));
        p.fillRect(QRect(bar.left(), bar.top(), bar.width() * position_ / 100, bar.height()), color_565(0xFFE0));
    }

private:
    int position_ = 0;
};

// The generator's slider: a fader whose steps are the edited value's ladder
// notches, with that value's scale on its left.
class ScaleSlider : public QWidget {
public:
    // index is a notch on the fader, from 0 to the steps given to set_marks(), not a pixel.
    struct Mark {
        int index;
        QString text;
    };
    explicit ScaleSlider(QWidget* parent) : QWidget(parent), fader(new Fader(this)) {
        fader->set_knob("res/common/img_slider_normal.png");
        fader->set_background(false);
        fader->set_show_labels(false);
        fader->set_tick_len(0);  // the scale draws its own marks
        fader->set_centered(true);
        fader->set_colors(0x4A69, 0x34DF, 0x8410);
        fader->set_padding(12, 12);
    }
    void set_marks(std::vector<Mark> marks, int steps) {
        marks_ = std::move(marks);
        steps_ = steps;
        update();
    }
    Fader* const fader;

protected:
    void resizeEvent(QResizeEvent*) override { fader->setGeometry(width() - kFaderW, 0, kFaderW, height()); }
    void paintEvent(QPaintEvent*) override {
        // Without a value to edit there is no scale to draw; the test of steps_ also keeps the
        // division below from dividing by zero.
        if (steps_ < 1 || !isEnabled()) return;
        QPainter p(this);
        const QFont f = widget_font(16);
        p.setFont(f);
        const int lh = QFontMetrics(f).height();
        const int tick_end = fader->x() + fader->track_rect().left() - 10;
        for (const Mark& m : marks_) {
            // The fader's own mapping places the mark, so it lines up with the handle: index 5 of
            // 20 steps is 250 per mille.
            const int y = fader->y() + fader->y_of_per_mille(m.index * 1000 / steps_);
            p.fillRect(tick_end - 10, y, 10, 1, color_565(0x8410));
            p.setPen(color_565(0xC618));
            p.drawText(QRect(0, y - lh / 2, tick_end - 14, lh), Qt::AlignRight | Qt::AlignVCenter, m.text);
        }
    }

private:
    static constexpr int kFaderW = 80;
    std::vector<Mark> marks_;
    int steps_ = 0;
};

// State of the one signal page. sig_create fills it and the page's destroyed signal empties it,
// after which the pointers are null.
struct SignalPage {
    QPointer<QWidget> page;
    SysButton* on = nullptr;
    SysButton* types[3] = {};
    EditButton* edit[2] = {};
    ScaleSlider* slider = nullptr;
    Label* slider_title = nullptr;
    Label* slider_value = nullptr;
    SysButton* feeds[kFeeds] = {};
    ParamId edit_param = 0;
    // True during the param_set of signal_slider_move, so sig_param_changed can tell the user's
    // own drag from a change made elsewhere.
    bool self_write = false;
    QPointer<QTimer> timer;
};
SignalPage g_sig;

// 0 to 13 give 2515 to 2528, 14 gives 2531 and 15 gives 2532; the two ids between belong to no
// button here.
ParamId feed_id(int i) { return i < 14 ? static_cast<ParamId>(kFeedFirst + i) : (i == 14 ? kFeedLeft : kFeedRight); }

// A value on a ladder is moved and written by its notch on that ladder, so
// the handle and the written value always name the same entry.
bool stepped(int kind) { return ladder_of(kind).count > 1; }
// The highest slider position, not the number of positions: a ladder of 31 entries gives 30.
// Without a ladder the slider counts percent.
int slider_steps(int kind) { return stepped(kind) ? ladder_of(kind).count - 1 : 100; }

// The way back from raw_of_slider. Ladder entries are in display units, so the raw value is
// converted first; one that lies between two notches goes to the nearest.
int slider_of(ParamId id) {
    const int kind = param_kind(id);
    if (!stepped(kind)) return value_position(kind, param_get(id));
    const Ladder l = ladder_of(kind);
    return ladder_nearest(l.entries, l.count, static_cast<float>(raw_to_display(kind, param_get(id))));
}

// Turns a slider position into the raw value to store. On a ladder the position is clamped and
// picks an entry. Otherwise it is a percentage of the way from min to max, divided by scale to
// reach display units: with min 0, max 200 and scale 10, position 50 gives 100 / 10 = 10.
uint16_t raw_of_slider(ParamId id, int pos) {
    const int kind = param_kind(id);
    int raw;
    if (stepped(kind)) {
        const Ladder l = ladder_of(kind);
        pos = pos < 0 ? 0 : (pos >= l.count ? l.count - 1 : pos);
        raw = display_to_raw(kind, l.entries[pos]);
    } else {
        const ValueKind& vk = value_kind(kind);
        raw = display_to_raw(kind, (vk.min + (vk.max - vk.min) * pos / 100.0) / vk.scale);
    }
    return static_cast<uint16_t>(raw < 0 ? 0 : (raw > 0xFFFF ? 0xFFFF : raw));
}

// Scale marks of the edited value: round figures on its ladder.
std::vector<ScaleSlider::Mark> marks_of(int kind) {
    std::vector<ScaleSlider::Mark> out;
    const Ladder l = ladder_of(kind);
    if (l.count < 2) return out;
    auto add = [&](float v, const char* text) {
        out.push_back({ladder_nearest(l.entries, l.count, v), QString::fromUtf8(text)});
    };
    if (kind == 15) {
        add(-120, "-\u221E");
        for (int db : {-50, -40, -30, -20, -10, -5, 0, 5, 10}) add(float(db), QByteArray::number(db).constData());
    } else {
        static const struct { float hz; const char* text; } kHz[] = {
            {20, "20"}, {50, "50"}, {100, "100"}, {200, "200"}, {500, "500"},
            {1000, "1k"}, {2000, "2k"}, {5000, "5k"}, {10000, "10k"}, {20000, "20k"}};
        for (auto& m : kHz) add(m.hz, m.text);
    }
    return out;
}

void slider_show_value() {
    if (!g_sig.edit_param) {
        g_sig.slider_title->set_text(sys_tr("Select Frequency or Volume"));
        g_sig.slider_value->set_text(QString());
        return;
    }
    g_sig.slider_title->set_text(sys_tr(g_sig.edit_param == kFreq ? "Frequency" : "Volume"));
    g_sig.slider_value->set_text(QString::fromUtf8(format_param(g_sig.edit_param)));
}

// Brings the slider in line with edit_param. With nothing chosen it is disabled and the fader
// hidden, and the title asks for a choice. Otherwise the range is set before the value, since
// kinds can differ in their number of steps, and the marks use the same count.
void slider_setup() {
    const bool editing = g_sig.edit_param != 0;
    g_sig.slider->setEnabled(editing);
    g_sig.slider->fader->setVisible(editing);
    slider_show_value();
    if (!editing) return;
    const int kind = param_kind(g_sig.edit_param);
    g_sig.slider->fader->set_range(0, slider_steps(kind));
    g_sig.slider->fader->set_value(float(slider_of(g_sig.edit_param)));
    g_sig.slider->set_marks(marks_of(kind), slider_steps(kind));
}

// A choice of the generator: checked while it runs; while it is off the
// chosen signal and buses keep a coloured outline, so the set-up shows.
void show_choice(SysButton* b, bool chosen, bool on, uint16_t color) {
    b->set_checked(on && chosen);
    const bool outline = chosen && !on;
    b->style.border = outline ? color_565(color) : QColor(255, 255, 255, 102);
    b->style.border_width = outline ? 3 : 1;
    b->label()->set_color(outline ? color_565(color) : QColor(255, 255, 255));
    b->update();
}

// Renews the on state, signal type and buses from the parameter table. It runs from the timer as
// well, hence the test for a page.
void refresh() {
    if (!g_sig.page) return;
    bool on = param_get(kOn) != 0;
    g_sig.on->set_checked(on);
    g_sig.on->set_text(sys_tr(on ? "ON" : "OFF"));
    int type = param_get(kType);
    for (int i = 0; i < 3; ++i) show_choice(g_sig.types[i], type == i + 1, on, 0x5D1F);
    for (int i = 0; i < kFeeds; ++i) show_choice(g_sig.feeds[i], param_get(feed_id(i)) != 0, on, 0x57EA);
    // Switching off ends the editing of the frequency; the volume stays editable. edit_param is
    // cleared before slider_setup() reads it.
    if (!on && g_sig.edit_param == kFreq) {
        g_sig.edit_param = 0;
        g_sig.edit[0]->set_checked(false);
        slider_setup();
    }
    // An odd index is the second bus of a pair, such as 1 beside 0: its button is hidden while
    // link_of reports a link, and the even one stays. LEFT and RIGHT are left alone.
    for (int i = 0; i < kFeeds; ++i)
        if (i < 14) g_sig.feeds[i]->setVisible(!((i & 1) && link_of(BLOCK_BUS, i)));
}

void edit_text(ParamId id) {
    int i = id == kFreq ? 0 : 1;
    QString t = sys_tr(i == 0 ? "Frequency\n%s" : "Volume\n%s");
    t.replace(QLatin1String("%s"), QString::fromUtf8(format_param(id)));
    g_sig.edit[i]->set_text(t);
}

// Choosing one value unchecks the other. The final notify is for sig_param_changed, which renews
// the button's text and bar.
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
    Box* left = sys_panel(page, -1, SIZE_FULL, FLEX_COLUMN, 16);
    g_sig.on = sys_button(left, "OFF", 200, 64, 24);
    g_sig.on->set_variant(SYS_VARIANT_GREEN);
    // Off reads as a state of its own, not as one more grey button.
    g_sig.on->style.bg = color_565(0x9841);
    g_sig.on->style.bg_grad = color_565(0x5800);
    sys_on_click(g_sig.on, [] { param_set(kOn, param_get(kOn) ? 0 : 1); });
    Box* types = sys_box(left, SIZE_FULL, SIZE_CONTENT, FLEX_ROW, FLEX_START, FLEX_CENTER, 12);
    static const char* kTypes[3] = {"WHITE NOISE", "PINK NOISE", "SINE WAVE"};
    for (int i = 0; i < 3; ++i) {
        g_sig.types[i] = sys_button(types, kTypes[i], 200, 64);
        sys_on_click(g_sig.types[i], [i] {
            // i + 1 is the stored type, so the order of the captions is fixed: WHITE NOISE 1, PINK
            // NOISE 2, SINE WAVE 3.
            param_set(kType, static_cast<uint16_t>(i + 1));
            refresh();  // the selection holds only while the generator is on
        });
    }
    Box* edits = sys_box(left, SIZE_FULL, SIZE_CONTENT, FLEX_ROW, FLEX_START, FLEX_CENTER, 12);
    for (int i = 0; i < 2; ++i) {
        g_sig.edit[i] = new EditButton(edits);
        g_sig.edit[i]->set_text(sys_tr(i == 0 ? "Frequency\n1000Hz" : "Volume\n0dB"));
        g_sig.edit[i]->setFixedSize(200, 80);
    }
    sys_on_click(g_sig.edit[0], [] { edit_chosen(kFreq); });
    sys_on_click(g_sig.edit[1], [] { edit_chosen(kLevel); });
    Box* feeds = sys_box(left, SIZE_FULL, SIZE_CONTENT, FLEX_ROW_WRAP, FLEX_START, FLEX_START, 8);
    for (int i = 0; i < kFeeds; ++i) {
        QByteArray name = i < 14 ? QByteArray(short_name(BLOCK_BUS, i)) : QByteArray(i == 14 ? "LEFT" : "RIGHT");
        g_sig.feeds[i] = sys_button(feeds, name.constData(), 104, 52, 18);
        g_sig.feeds[i]->set_variant(SYS_VARIANT_GREEN);
        // A feed is switched by its value: 0 is off and anything else on, as refresh() tests it;
        // switching on writes 1200.
        sys_on_click(g_sig.feeds[i], [i] { param_set(feed_id(i), param_get(feed_id(i)) ? 0 : 1200); });
    }
    Box* right = sys_panel(page, 250, SIZE_FULL, FLEX_COLUMN, 6);
    g_sig.slider_title = sys_label(right, "", 18, 0xC618);
    obj_set_width(g_sig.slider_title, SIZE_FULL);
    g_sig.slider_title->set_align(Qt::AlignCenter);
    // The hint wraps to two lines in English: the label holds both.
    g_sig.slider_title->setMinimumHeight(2 * QFontMetrics(g_sig.slider_title->font()).lineSpacing() + 2);
    g_sig.slider_value = sys_label(right, "", 28, 0xFFE0);
    obj_set_width(g_sig.slider_value, SIZE_FULL);
    g_sig.slider_value->set_align(Qt::AlignCenter);
    g_sig.slider = new ScaleSlider(right);
    obj_attach(g_sig.slider);
    obj_set_width(g_sig.slider, SIZE_FULL);
    obj_set_height(g_sig.slider, -1);
    QObject::connect(g_sig.slider->fader, &Fader::valueChanged, [](float v) { signal_slider_move(int(v)); });
    slider_setup();
    g_sig.timer = new QTimer(page);
    g_sig.timer->setSingleShot(true);
    g_sig.timer->setInterval(50);
    QObject::connect(g_sig.timer, &QTimer::timeout, [] { refresh(); });
    // The widgets go with the page, so their pointers are cleared; signal_slider() and
    // signal_slider_text() test for that.
    QObject::connect(page, &QObject::destroyed, [] { g_sig = SignalPage{}; });
}

void sig_enter(QWidget*) {
    // Each id is notified so that sig_param_changed fills the edit buttons, whose text and bar
    // refresh() does not set. The refresh follows at once, without waiting for the timer.
    for (ParamId id = kOn; id <= kFeedRight; ++id) param_notify(id);
    refresh();
}

void sig_panel_encoder(QWidget*, int encoder, int delta) {
    if (encoder == 0 && g_sig.edit_param) param_step(g_sig.edit_param, delta, 0);
}

void sig_param_changed(QWidget*, ParamId id, uint16_t, int) {
    if (id == kFreq || id == kLevel) {
        edit_text(id);
        g_sig.edit[id == kFreq ? 0 : 1]->set_position(param_position(id));
    }
    // A timer that is already running is not restarted: a burst of changes gives one refresh 50 ms
    // after the first, and steady changes cannot put it off.
    if (id == kOn || id == kType || (id >= kFeedFirst && id < kFeedFirst + 14) || id == kFeedLeft || id == kFeedRight)
        if (g_sig.timer && !g_sig.timer->isActive()) g_sig.timer->start();
    if (id == g_sig.edit_param) {
        if (g_sig.self_write) slider_show_value();  // the handle is where the user put it
        else slider_setup();
    }
}

const PageOps kSignal = {PAGE_SIGNAL, "signal", sig_create, nullptr, sig_enter, nullptr, nullptr,
                         sig_panel_encoder, nullptr, sig_param_changed, nullptr, nullptr};

}  // namespace

const PageOps* signal_ops() { return &kSignal; }

// which counts across the groups: 0 is on/off, 1 to 3 the types, 4 and 5 frequency and volume, 6
// to 21 the feeds. Other numbers give null.
SysButton* signal_widget(int which) {
    if (which == 0) return g_sig.on;
    if (which >= 1 && which <= 3) return g_sig.types[which - 1];
    if (which == 4 || which == 5) return g_sig.edit[which - 4];
    if (which >= 6 && which < 6 + kFeeds) return g_sig.feeds[which - 6];
    return nullptr;
}
Fader* signal_slider() { return g_sig.slider ? g_sig.slider->fader : nullptr; }
QString signal_slider_text() { return g_sig.slider_value ? g_sig.slider_value->text() : QString(); }
int signal_edit_position(int which) { return which == 0 || which == 1 ? g_sig.edit[which]->position() : -1; }
int signal_edit_param() { return g_sig.edit_param; }
void signal_refresh_now() { refresh(); }

// Called when the fader moves. The position becomes a raw value and is stored; a change notice
// that arrives during param_set finds self_write true and renews the text alone, leaving the
// handle. The flag is cleared after the call, so later changes move the handle again.
void signal_slider_move(int pos) {
    if (!g_sig.edit_param) return;
    g_sig.self_write = true;
    param_set(g_sig.edit_param, raw_of_slider(g_sig.edit_param, pos));
    g_sig.self_write = false;
}
