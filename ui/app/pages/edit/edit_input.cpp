/*
 * Builds the input channel editor and keeps it in step with the parameters of one channel at a
 * time. The global g_ei holds the widgets, the panel indices and the open instance, and the click
 * handlers read it when they run. edit_input_create() must come first; open() then switches the
 * page to a channel and notifies its parameters again. Clicks write parameters, and
 * edit_input_param_changed() turns changes into what the widgets show. edit_input_leave() stops
 * the timers and the spectrum, and destroying the page resets g_ei, which the entry points that
 * test the frame take as "no page".
 */
#include "pages/edit/edit_input.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "core/i18n.h"
#include "display/value_format.h"
#include "pages/edit/dyn_panel.h"
#include "pages/edit/edit_cont.h"
#include "pages/edit/edit_frame.h"
#include "pages/edit/edit_groups.h"
#include "pages/edit/edit_thumbs.h"
#include "pages/edit/eq_panel.h"
#include "pages/edit/input_channel_panel.h"
#include "pages/page_util.h"
#include "param/channel_copy.h"
#include "param/param_desc.h"
#include "param/param_ids.h"
#include "param/param_table.h"
#include "param/strips.h"
#include "shell/page.h"
#include "widgets/button.h"
#include "widgets/dynamics_graph.h"
#include "widgets/envelope_graph.h"
#include "widgets/eq_curve.h"
#include "widgets/level_meter.h"
#include "widgets/pan_indicator.h"
#include "widgets/param_tile.h"

namespace {

// Inclusive: loops over the AUX sends run with n <= kAuxLast.
constexpr int kAuxLast = IN_SEND_AUX1 + AUX_SEND_COUNT - 1;
// Stored pan runs from 0 to 200 with 100 in the middle. The indicator gets the value minus
// kPanCentre, so 0 becomes -100 and 150 becomes 50.
constexpr int kPanCentre = 100, kPanLeft = 0, kPanRight = 200;

// The pan control: "PAN" over L, the indicator and R; a click selects it
// for the fader, a long press centres it.
class PanBox : public PressWidget {
public:
    explicit PanBox(QWidget* parent) : PressWidget(parent) {
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(4, 2, 4, 4);
        col->setSpacing(2);
        auto* caption = new PageLabel(this, QString::fromUtf8(::tr("PAN")), 14);
        // The caption, both letters and the indicator let mouse events through, so a press
        // anywhere in the box reaches the PanBox itself and counts as one click or long press.
        caption->setAttribute(Qt::WA_TransparentForMouseEvents);
        col->addWidget(caption, 0, Qt::AlignHCenter);
        auto* row = new QHBoxLayout();
        row->setSpacing(4);
        left = new PageLabel(this, QString::fromUtf8(::tr("L")), 14);
        right = new PageLabel(this, QString::fromUtf8(::tr("R")), 14);
        indicator = new PanIndicator(this);
        for (QWidget* w : {static_cast<QWidget*>(left), static_cast<QWidget*>(indicator), static_cast<QWidget*>(right)})
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(left);
        row->addWidget(indicator, 1);
        row->addWidget(right);
        col->addLayout(row);
    }
    PageLabel* left;
    PageLabel* right;
    PanIndicator* indicator;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Disabled wins over checked: a pan locked by a link is drawn with the grey edge even if
        // it is still the selected control.
        const QColor edge = !isEnabled() ? QColor(70, 70, 70) : is_checked() ? QColor(0, 160, 255) : QColor(110, 110, 110);
        p.setPen(QPen(edge, is_checked() ? 2 : 1));
        p.setBrush(QColor(30, 30, 30));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }
};

// The widgets belong to their Qt parents, so these pointers are never deleted here. Resetting the
// struct to its defaults is what marks the page as gone.
struct EditInput {
    EditFrame* frame = nullptr;
    ParamTile* gain = nullptr;
    ParamTile* delay = nullptr;
    Button* phantom = nullptr;
    Button* hiz = nullptr;
    EditThumb* phase = nullptr;
    PageIcon* phase_icon = nullptr;
    bool phase_negative = false;
    PanBox* pan = nullptr;
    EditThumb* eq_thumb = nullptr;
    EqCurve* eq_curve = nullptr;
    EditThumb* gate_thumb = nullptr;
    EnvelopeGraph* gate_graph = nullptr;
    EditThumb* comp_thumb = nullptr;
    DynamicsGraph* comp_graph = nullptr;
    EqPanel* eq_panel = nullptr;
    GatePanel* gate_panel = nullptr;
    CompPanel* comp_panel = nullptr;
    InputChannelPanel* channel_panel = nullptr;
    Button* confirm_yes = nullptr;
    Button* confirm_no = nullptr;
    Button* link = nullptr;
    QWidget* lr_box = nullptr;
    Button* lr[2] = {};
    // Panel indices as returned by add_panel(), -1 until build_panels() has run.
    int channel_index = -1, eq_index = -1, gate_index = -1, comp_index = -1, confirm_index = -1;
    int before_confirm = -1;  // the panel shown before the phantom confirmation
    int lr_send = -1;         // AUX send the L/R chooser acts on
    // Indexed by parameter number minus IN_SEND_AUX1, so AUX_SEND_COUNT must not grow beyond 14
    // without this array growing too.
    QString captions[14];
    int instance = 0;
};
EditInput g_ei;

bool digi() { return g_ei.instance == EDIT_INPUT_DIGI; }
ParamId in_id(int number) { return param_id_of(BLOCK_INPUT, g_ei.instance, number); }
// Names the instance outright, for writes that must reach a channel other than the open one, such
// as the other half of a linked pair.
ParamId in_id(int instance, int number) { return param_id_of(BLOCK_INPUT, instance, number); }
bool is_aux(int number) { return number >= IN_SEND_AUX1 && number <= kAuxLast; }
// Bit 0 stands for L and bit 1 for R: 1 is L, 2 is R and 3 is both. The field is always that of
// the digital pair, whatever channel is open, so callers test digi() first or use lr_send, which
// is set only on the pair.
int send_mode(int number) { return two_bit_field(EDIT_INPUT_DIGI, number - IN_SEND_AUX1); }

// The pair's right-hand main send and its right-only AUX sends are shown
// from instance 33; writes go to instance 32, whose pair rules route them.
ParamId send_route(int number) {
    // An AUX send in mode 1 or 3 is read from the left half; only mode 2 moves it to the right
    // one. On CH1-CH32 the open instance answers for each send.
    if (digi() && (number == IN_SEND_RIGHT || (is_aux(number) && send_mode(number) == 2)))
        return in_id(INPUT_DIGI_RIGHT, number);
    return in_id(number);
}

// False on the digital pair by design of the test, so its pan stays usable and link_of() is not
// asked about instance 32.
bool linked() { return !digi() && link_of(BLOCK_INPUT, g_ei.instance); }

void toggle(int number) {
    const ParamId id = in_id(number);
    // Any value other than 0 counts as on and becomes 0. The icon is not touched here; it follows
    // in edit_input_param_changed().
    param_set(id, param_get(id) == 0 ? 1 : 0);
}

void phase_show(bool negative) {
    g_ei.phase_negative = negative;
    g_ei.phase_icon->set_image(negative ? "res/common/img_phase_negative.png" : "res/common/img_phase_positive.png",
                               QColor());
}

// Switching off acts at once; switching on only opens the confirmation panel, and the parameter is
// written by confirm_close(true).
void phantom_clicked() {
    if (param_get(in_id(IN_PHANTOM)) != 0) {
        param_set(in_id(IN_PHANTOM), 0);
        return;
    }
    const int shown = g_ei.frame->visible_panel();
    // A second press while the question is already open must not store the confirmation panel as
    // the one to go back to, or NO would return to the question itself.
    if (shown != g_ei.confirm_index) g_ei.before_confirm = shown;
    g_ei.frame->show_panel(g_ei.confirm_index);
}

void confirm_close(bool yes) {
    if (yes) param_set(in_id(IN_PHANTOM), 1);
    // Falls back to the EQ panel when no earlier panel was remembered. The memory is cleared so
    // that the next confirmation starts afresh.
    const int back = g_ei.before_confirm >= 0 ? g_ei.before_confirm : g_ei.eq_index;
    g_ei.before_confirm = -1;
    g_ei.frame->show_panel(back);
}

void hiz_clicked() {
    const ParamId id = in_id(IN_FLAGS);
    // The button's checked state is taken as the old state, so its opposite is written. Only bit 0
    // of the flags word changes: 0x0006 becomes 0x0007 and the other bits survive.
    const bool on = !g_ei.hiz->is_checked();
    param_set(id, static_cast<uint16_t>((param_get(id) & ~1u) | (on ? 1u : 0u)));
}

void pan_long_press() {
    // Centring one side of a linked pair would undo the hard left and right set by link_clicked(),
    // so a long press does nothing there.
    if (!linked()) param_set(in_id(IN_PAN), kPanCentre);
}

// LINK: unlinking centres both pans; linking copies the even channel onto
// the odd one first, then pans them apart.
void link_clicked() {
    if (digi()) return;
    // Clearing bit 0 gives the even partner from either side: instances 4 and 5 both yield even 4
    // and odd 5, so LINK acts alike on both pages.
    const int even = g_ei.instance & ~1, odd = even + 1;
    if (link_of(BLOCK_INPUT, g_ei.instance)) {
        set_link_input(g_ei.instance, false);
        param_set(in_id(even, IN_PAN), kPanCentre);
        param_set(in_id(odd, IN_PAN), kPanCentre);
        return;
    }
    // The odd channel's own settings are replaced here. The pans are written after the copy, so
    // the final values are 0 and 200 whatever the copy left in them.
    copy_input(odd, even);
    set_link_input(g_ei.instance, true);
    param_set(in_id(even, IN_PAN), kPanLeft);
    param_set(in_id(odd, IN_PAN), kPanRight);
}

// Disabling the box is not enough when the pan is already the fader's control, so the fader is
// then bound back to the level. Runs on each open and whenever ID_INPUT_LINKS changes.
void link_show() {
    const bool on = linked();
    g_ei.link->set_checked(on);
    g_ei.pan->setEnabled(!on);
    if (on && g_ei.frame->selected_control() == g_ei.pan) g_ei.frame->bind_level();
}

void send_show(int number) {
    ParamTile* t = g_ei.frame->send_tile(number);
    if (!t) return;
    // The value and the badge are both read from the routed id, so the two describe the same half
    // of the pair.
    const ParamId id = send_route(number);
    t->set_value(QString::fromUtf8(format_param(id)));
    t->hide_badge(!flag15_of(param_get(id)));
}

const char* mode_caption(int mode) { return mode == 1 ? "L" : mode == 2 ? "R" : "L+R"; }

// The send captions of the pair and the chooser follow the send modes.
void send_modes_show() {
    for (int n = IN_SEND_AUX1; n <= kAuxLast; ++n) {
        ParamTile* t = g_ei.frame->send_tile(n);
        QString& c = g_ei.captions[n - IN_SEND_AUX1];
        c = digi() ? QString::fromUtf8(tr(mode_caption(send_mode(n)))) : QString();
        t->set_caption(c);
        send_show(n);
    }
    if (g_ei.lr_send >= 0) {
        const int mode = send_mode(g_ei.lr_send);
        // L is lit unless the mode is R only, and R unless it is L only, so mode 3 lights both.
        g_ei.lr[0]->set_checked(mode != 2);
        g_ei.lr[1]->set_checked(mode != 1);
    }
}

// Works from the frame's selected control, not from the clicked tile, so the selection must be up
// to date when it runs. If no AUX send of the pair is selected, lr_send stays -1 and the chooser
// is hidden.
void lr_follow_selection() {
    g_ei.lr_send = -1;
    if (digi())
        for (int n = IN_SEND_AUX1; n <= kAuxLast; ++n)
            if (g_ei.frame->selected_control() == g_ei.frame->send_tile(n)) g_ei.lr_send = n;
    g_ei.lr_box->setVisible(g_ei.lr_send >= 0);
    if (g_ei.lr_send >= 0) send_modes_show();
}

// L = 1, R = 2, both = 3; a side cannot be switched off alone. The level
// moves to where the new mode keeps it.
void lr_clicked(int side) {
    const int n = g_ei.lr_send;
    if (n < 0) return;
    const int old = send_mode(n);
    // The clicked side's bit is flipped: from 3, L gives 2 (R only); from 2, L gives 3 (both);
    // from 1, L gives 0, which is refused below.
    const int mode = old ^ (side == 0 ? 1 : 2);
    if (mode == 0) return;
    // Must be read before the mode changes, since send_route() depends on the mode. Going from 2
    // to 3, the level comes from instance 33, and afterwards the same call would name instance 32.
    const uint16_t level = param_get(send_route(n));
    set_two_bit_field(EDIT_INPUT_DIGI, n - IN_SEND_AUX1, mode);
    param_set(in_id(n), level);  // the pair's rules put it on the half the mode feeds
    send_modes_show();
    // Selecting the tile again lets the frame bind it anew, as its route may have moved to the
    // other half.
    g_ei.frame->select_control(g_ei.frame->send_tile(n));
}

// Does not make the button checkable: its callers decide what a click means, and a lit state comes
// from set_checked() elsewhere.
Button* small_toggle(QWidget* parent, const char* text) {
    auto* b = new Button(parent);
    b->set_text(QString::fromUtf8(tr(text)));
    b->set_font_px(14);
    return b;
}

// Fills the strip from top to bottom. Must run before build_panels(), which hands the small curves
// made here to the large panels. The click handlers name panel indices that are still -1 at this
// point, which works because they read g_ei only when clicked.
void build_strip(QVBoxLayout* area) {
    EditFrame* f = g_ei.frame;
    auto* tiles = new QHBoxLayout();
    tiles->setSpacing(4);
    g_ei.gain = new ParamTile(f);
    g_ei.gain->set_title(QString::fromUtf8(tr("GAIN")));
    g_ei.gain->set_value(QStringLiteral("0dB"));
    g_ei.delay = new ParamTile(f);
    g_ei.delay->set_title(QString::fromUtf8(tr("DELAY")));
    g_ei.delay->set_value(QStringLiteral("0ms"));
    // The tiles share ParamTile with the sends, but gain and delay have no use for the badge, so
    // it is hidden for good.
    for (ParamTile* t : {g_ei.gain, g_ei.delay}) {
        t->hide_badge(true);
        t->setFixedHeight(52);
        tiles->addWidget(t);
    }
    f->add_value_control(g_ei.gain, IN_GAIN, DIAL_LADDER);
    f->add_value_control(g_ei.delay, IN_DELAY, DIAL_DELAY);
    area->addLayout(tiles);

    auto* row = new QHBoxLayout();
    row->setSpacing(4);
    g_ei.phantom = small_toggle(f, "48V");
    g_ei.hiz = small_toggle(f, "HI-Z");
    for (Button* b : {g_ei.phantom, g_ei.hiz}) b->setFixedHeight(44);
    QObject::connect(g_ei.phantom, &PressWidget::clicked, [] { phantom_clicked(); });
    QObject::connect(g_ei.hiz, &PressWidget::clicked, [] { hiz_clicked(); });
    g_ei.phase = new EditThumb(f, "PHASE", [] { toggle(IN_PHASE); });
    g_ei.phase_icon = new PageIcon(g_ei.phase);
    g_ei.phase->set_content(g_ei.phase_icon);
    g_ei.phase->setFixedHeight(44);
    // Needs phase_icon to exist, and gives the icon an image before the first notification
    // arrives.
    phase_show(false);
    row->addWidget(g_ei.phantom, 1);
    row->addWidget(g_ei.phase, 1);
    row->addWidget(g_ei.hiz, 1);
    area->addLayout(row);

    g_ei.pan = new PanBox(f);
    g_ei.pan->setFixedHeight(50);
    f->add_value_control(g_ei.pan, IN_PAN, DIAL_LINEAR);
    QObject::connect(g_ei.pan, &PressWidget::longPressed, [] { pan_long_press(); });
    area->addWidget(g_ei.pan);

    g_ei.eq_thumb = new EditThumb(f, "EQ", [] { g_ei.frame->show_panel(g_ei.eq_index); });
    g_ei.eq_curve = new EqCurve(g_ei.eq_thumb, nullptr, 0, nullptr, 0);
    eq_thumbnail_setup(g_ei.eq_curve, BLOCK_INPUT);
    g_ei.eq_curve->setMinimumSize(60, 30);
    // With an ignored horizontal size hint the curve cannot widen the strip; it takes the width it
    // is given, down to the minimum of 60. The three thumbnails share the spare height equally
    // through their stretch of 1.
    g_ei.eq_curve->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    g_ei.eq_thumb->set_content(g_ei.eq_curve);
    area->addWidget(g_ei.eq_thumb, 1);

    g_ei.gate_thumb = new EditThumb(f, "GATE", [] { g_ei.frame->show_panel(g_ei.gate_index); });
    g_ei.gate_graph = gate_thumbnail_create(g_ei.gate_thumb);
    g_ei.gate_graph->setMinimumSize(60, 30);
    g_ei.gate_graph->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    g_ei.gate_thumb->set_content(g_ei.gate_graph);
    area->addWidget(g_ei.gate_thumb, 1);

    g_ei.comp_thumb = new EditThumb(f, "COMP", [] { g_ei.frame->show_panel(g_ei.comp_index); });
    g_ei.comp_graph = comp_thumbnail_create(g_ei.comp_thumb);
    g_ei.comp_graph->setMinimumSize(60, 30);
    g_ei.comp_graph->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    g_ei.comp_thumb->set_content(g_ei.comp_graph);
    area->addWidget(g_ei.comp_thumb, 1);
}

// NO and YES both end in confirm_close(), so either answer returns to the panel that was open
// before.
QWidget* build_confirm(QWidget* parent) {
    auto* panel = new QWidget(parent);
    auto* col = new QVBoxLayout(panel);
    col->addStretch(1);
    auto* text = new PageLabel(panel, QString::fromUtf8(tr("Are you sure to turn on the phantom power?")), 20);
    col->addWidget(text, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    g_ei.confirm_no = small_toggle(panel, "NO");
    g_ei.confirm_yes = small_toggle(panel, "YES");
    for (Button* b : {g_ei.confirm_no, g_ei.confirm_yes}) {
        b->set_font_px(18);
        b->setFixedSize(120, 52);
        row->addWidget(b);
    }
    row->addStretch(1);
    QObject::connect(g_ei.confirm_no, &PressWidget::clicked, [] { confirm_close(false); });
    QObject::connect(g_ei.confirm_yes, &PressWidget::clicked, [] { confirm_close(true); });
    col->addLayout(row);
    col->addStretch(1);
    return panel;
}

void build_panels() {
    EditFrame* f = g_ei.frame;
    g_ei.eq_panel = new EqPanel(f, BLOCK_INPUT);
    // Ties the small curve in the strip to the panel, so the thumbnails must already exist.
    g_ei.eq_panel->set_thumbnail(g_ei.eq_curve);
    g_ei.gate_panel = new GatePanel(f);
    g_ei.gate_panel->set_thumbnail(g_ei.gate_graph);
    g_ei.comp_panel = new CompPanel(f, BLOCK_INPUT);
    g_ei.comp_panel->set_thumbnail(g_ei.comp_graph);
    f->add_panel_controls(g_ei.eq_panel);
    f->add_panel_controls(g_ei.gate_panel);
    f->add_panel_controls(g_ei.comp_panel);
    // Spectrum levels go to the large EQ curve only, not to the thumbnail.
    f->spectrum_sink = [](const int32_t* levels, int n) { g_ei.eq_panel->curve()->set_spectrum_levels(levels, n); };
    g_ei.channel_panel = new InputChannelPanel(f, f);
    // The indices are taken from add_panel() and not assumed, so the order of these calls can
    // change as long as the rest of the page uses the stored values.
    g_ei.channel_index = f->add_panel(g_ei.channel_panel);
    g_ei.eq_index = f->add_panel(g_ei.eq_panel);
    g_ei.gate_index = f->add_panel(g_ei.gate_panel);
    g_ei.comp_index = f->add_panel(g_ei.comp_panel);
    g_ei.confirm_index = f->add_panel(build_confirm(f));
}

// One running counter places the tiles: row k / 4, column k % 4. The AUX sends take k 0 to 13, the
// FX sends 14 to 17, LEFT 18 and RIGHT 19, so the last two sit in row 4, columns 2 and 3.
void build_sends() {
    EditFrame* f = g_ei.frame;
    // 14 AUX, then FX1-4, then LEFT and RIGHT, four to a row.
    int k = 0;
    for (int a = 0; a < AUX_SEND_COUNT; ++a, ++k) f->add_send(IN_SEND_AUX1 + a, BLOCK_BUS, a, k / 4, k % 4);
    for (int x = 0; x < FX_SEND_COUNT; ++x, ++k) f->add_send(IN_SEND_FX1 + x, BLOCK_FX, x, k / 4, k % 4);
    f->add_send(IN_SEND_LEFT, BLOCK_BUS, MAIN_LEFT, k / 4, k % 4);
    ++k;
    f->add_send(IN_SEND_RIGHT, BLOCK_BUS, MAIN_RIGHT, k / 4, k % 4);
    // Lets the frame ask which id lies behind a tile, so that the right half's sends are found
    // without the frame knowing the pair's modes.
    f->send_route = send_route;
    for (int n = IN_SEND_AUX1; n <= kAuxLast; ++n)
        QObject::connect(f->send_tile(n), &PressWidget::clicked, [] { lr_follow_selection(); });
    // The other sends are connected too, so that choosing one of them hides the chooser.
    for (int n : std::initializer_list<int>{IN_SEND_LEFT, IN_SEND_RIGHT, IN_SEND_FX1, IN_SEND_FX1 + 1, IN_SEND_FX1 + 2,
                                            IN_SEND_FX1 + 3})
        QObject::connect(f->send_tile(n), &PressWidget::clicked, [] { lr_follow_selection(); });

    g_ei.lr_box = new QWidget(f->sends_box());
    auto* row = new QHBoxLayout(g_ei.lr_box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    for (int s = 0; s < 2; ++s) {
        g_ei.lr[s] = small_toggle(g_ei.lr_box, s == 0 ? "L" : "R");
        g_ei.lr[s]->setFixedSize(60, 32);
        QObject::connect(g_ei.lr[s], &PressWidget::clicked, [s] { lr_clicked(s); });
        row->addWidget(g_ei.lr[s]);
    }
    row->addStretch(1);
    // Row 5 is the first one free below the 20 tiles, which fill rows 0 to 4. More sends would
    // need this row to move down.
    f->sends_grid()->addWidget(g_ei.lr_box, 5, 0, 1, 4);
    g_ei.lr_box->hide();
}

void build_link() {
    g_ei.link = new Button(g_ei.frame->bottom_bar());
    g_ei.link->set_font_px(11);
    g_ei.link->setFixedSize(50, 40);
    g_ei.link->set_text(QStringLiteral("CH1&2"));
    QObject::connect(g_ei.link, &PressWidget::clicked, [] { link_clicked(); });
    g_ei.frame->bottom_extra()->addWidget(g_ei.link);
}

// Both ends are included. No value is written; the notifications let the page fill its widgets for
// a newly opened channel.
void notify_range(int block, int instance, int first, int last) {
    for (int n = first; n <= last; ++n) param_notify(param_id_of(block, instance, n));
}

// Accepts 0 to 32. Instance 33 is turned away because it is edited through 32; a refused value
// leaves the page on its present channel. Needs edit_input_create() to have run.
void open(int instance) {
    if (instance < 0 || instance > EDIT_INPUT_DIGI) return;
    EditFrame* f = g_ei.frame;
    // Set first, because digi(), in_id() and linked() below all read it.
    g_ei.instance = instance;
    // Forgets the send chosen on the previous channel, so the chooser cannot act on it here.
    g_ei.lr_send = -1;
    g_ei.lr_box->hide();
    // A question left open for the previous channel counts as NO. The instance has already
    // changed, so a YES here would switch on the wrong channel's phantom power.
    if (f->visible_panel() == g_ei.confirm_index) confirm_close(false);
    const bool pair = digi();
    // HI-Z is offered on CH1 and CH2 only.
    const bool hiz = instance <= 1;
    g_ei.hiz->setVisible(hiz);
    g_ei.pan->left->setVisible(!hiz);
    g_ei.pan->right->setVisible(!hiz);
    for (QWidget* w : {static_cast<QWidget*>(g_ei.phantom), static_cast<QWidget*>(g_ei.gain),
                       static_cast<QWidget*>(g_ei.link), static_cast<QWidget*>(f->copy_button()),
                       static_cast<QWidget*>(f->paste_button())})
        w->setVisible(!pair);
    if (f->meter(1)) f->meter(1)->setVisible(pair);
    if (!pair) {
        // Channel numbers are one above instances: 4 and 5 both give 5 here, so both pages read
        // CH5&6.
        const int even = (instance & ~1) + 1;
        g_ei.link->set_text(QStringLiteral("CH%1&%2").arg(even).arg(even + 1));
    }
    // PARAM shows the channel panel; the pair has no recorder routing.
    f->set_param_panel(pair ? g_ei.eq_index : g_ei.channel_index);
    // Comes after the confirmation is closed, since that may bring back the channel panel, which
    // the pair must not show.
    if (pair && f->visible_panel() == g_ei.channel_index) f->show_panel(g_ei.eq_index);
    g_ei.channel_panel->open(instance);
    // The panels and the frame learn the instance before the notifications below, which are meant
    // for the new channel.
    g_ei.eq_panel->set_instance(instance);
    g_ei.gate_panel->set_instance(instance);
    g_ei.comp_panel->set_instance(instance);
    f->open(instance);
    notify_range(BLOCK_INPUT, instance, 0, IN_LAST);
    if (pair) {
        // These belong to instance 33, so the range above does not cover them, yet send_route()
        // may show them on the pair.
        param_notify(in_id(INPUT_DIGI_RIGHT, IN_SEND_RIGHT));
        notify_range(BLOCK_INPUT, INPUT_DIGI_RIGHT, IN_SEND_AUX1, kAuxLast);
    }
    for (int d = 0; d < 8; ++d) notify_range(BLOCK_DCA, d, 239, 242);
    for (int g = 0; g < 6; ++g) notify_range(BLOCK_MUTE_GROUP, g, 244, 248);
    for (ParamId id = ID_TWO_BIT_FIELDS; id <= ID_TWO_BIT_FIELDS_LAST; ++id) param_notify(id);
    param_notify(ID_INPUT_LINKS);
    param_notify(ID_SPECTRUM_ON);
    param_notify(ID_SPECTRUM_COLOR);
    for (ParamId id = ID_REC_SOURCE; id <= ID_REC_LAST; ++id) param_notify(id);
    g_ei.channel_panel->source_refresh();
    send_modes_show();
    link_show();
    // Shows the memberships at once and drops a delayed refresh that the DCA and mute group
    // notifications may have started.
    f->groups()->refresh();
    f->timers_start();
    select_channel(BLOCK_INPUT, instance);
    // Paired with set_spectrum(false) in edit_input_leave(), as timers_start() is with
    // timers_stop().
    g_ei.eq_panel->curve()->set_spectrum(true);
    // Both curves show the pushed bands at once.
    g_ei.eq_curve->run_update();
    g_ei.eq_panel->curve()->run_update();
}

}  // namespace

// The order matters: the frame carries everything else, the strip supplies the thumbnails for the
// panels, and the jumps need the panel indices and buttons. Only one such page can exist at a
// time, because g_ei describes a single one.
void edit_input_create(QWidget* page, int) {
    page_fill(page);
    g_ei = EditInput{};
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(0, 0, 0, 0);
    g_ei.frame = new EditFrame(page, BLOCK_INPUT, 14, 2);
    lay->addWidget(g_ei.frame);
    build_strip(g_ei.frame->strip_area());
    build_panels();
    build_sends();
    build_link();
    EditFrame* f = g_ei.frame;
    f->set_param_panel(g_ei.channel_index);
    f->show_panel(g_ei.channel_index);
    // A rename made in the frame also has to reach the names shown on the channel panel.
    f->renamed = [] { g_ei.channel_panel->names_refresh(); };
    // The control panel's jumps; the panels' value buttons join them.
    f->add_jump(GATE_ON, g_ei.gate_index, g_ei.gate_panel->on_button());
    // An index of -1 marks a control on the strip, which needs no panel opened.
    f->add_jump(IN_GAIN, -1, g_ei.gain);
    f->add_jump(IN_PAN, -1, g_ei.pan);
    f->add_jump(39, g_ei.comp_index, g_ei.comp_panel->on_button());
    for (int n : {40, 41, 42, 43}) f->add_jump(n, g_ei.comp_index, g_ei.comp_panel->button_of(n));
    f->add_jump(46, g_ei.eq_index, g_ei.eq_panel->bypass_button());
    for (int n : {49, 51, 53, 57, 61, 65}) f->add_jump(n, g_ei.eq_index, g_ei.eq_panel->button_of(n));
    // Each rule lists the parameters one encoder may serve. Those for 4 are the same word of four
    // successive EQ bands, four numbers apart.
    f->set_encoder_rules({{3, {IN_GAIN, IN_PAN, IN_HPF_FREQ, IN_LPF_FREQ}},
                          {4, {IN_EQ_BAND1 + 1, IN_EQ_BAND1 + 5, IN_EQ_BAND1 + 9, IN_EQ_BAND1 + 13}},
                          {5, {IN_COMP_RATIO, IN_COMP_ATTACK, IN_COMP_RELEASE, IN_COMP_THRESHOLD}}});
    edit_cont_set_label_handler(edit_input_select_input);
    // Without this the null checks on the frame would see pointers to deleted widgets, and the
    // label handler would still lead to this page.
    QObject::connect(page, &QObject::destroyed, [] {
        g_ei = EditInput{};
        edit_cont_set_label_handler(nullptr);
    });
}

// Keeps the widgets and the instance; a later open() starts the timers and the spectrum again.
void edit_input_leave(QWidget*) {
    if (!g_ei.frame) return;
    g_ei.frame->timers_stop();
    g_ei.eq_panel->curve()->set_spectrum(false);
}

void edit_input_set_argument(QWidget*, int32_t instance) { open(instance); }

void edit_input_panel_key(QWidget*, uint16_t key) {
    if (!g_ei.frame) return;
    if (key == 77) {
        // The key takes the same path as the 48V button, confirmation included. It is ignored on
        // the pair, where that button is hidden.
        if (!digi()) phantom_clicked();
    } else if (key == 65) {
        g_ei.frame->paste_clicked();
    } else if (key == 62) {
        g_ei.frame->copy_clicked();
    }
}

void edit_input_panel_encoder(QWidget*, int encoder, int delta) {
    EditFrame* f = g_ei.frame;
    if (!f) return;
    // Disabling the pan box stops presses only; encoder turns arrive here, so the lock needs its
    // own test.
    const DialBinding& d = f->dial();
    if (d.bound && d.id == in_id(IN_PAN) && linked()) return;  // a linked pair keeps its pans apart
    f->encoder(encoder, delta);
}

// Runs from broad to narrow. The EQ and channel panels see each change, then come the global link
// and send mode words, and the rest runs only if the frame accepts the id.
void edit_input_param_changed(QWidget*, ParamId id, uint16_t value, int) {
    EditFrame* f = g_ei.frame;
    if (!f) return;
    g_ei.eq_panel->param_changed(id, value);  // also ID_SPECTRUM_ON and ID_SPECTRUM_COLOR
    g_ei.channel_panel->param_changed(id, value);
    if (id == ID_INPUT_LINKS) link_show();
    if (id >= ID_TWO_BIT_FIELDS && id <= ID_TWO_BIT_FIELDS_LAST && digi()) send_modes_show();
    if (!f->param_changed(id, value)) return;
    g_ei.gate_panel->param_changed(id, value);
    g_ei.comp_panel->param_changed(id, value);
    const int n = param_number(id);
    // Looks at the number alone, which is the same for each input channel, so it relies on the
    // frame having turned away ids that do not concern this page.
    switch (n) {
    case IN_FLAGS: g_ei.hiz->set_checked(value & 1); break;
    case IN_PHANTOM: g_ei.phantom->set_checked(value != 0); break;
    case IN_GAIN: g_ei.gain->set_value(QString::fromUtf8(format_param(id))); break;
    case IN_PHASE: phase_show(value != 0); break;
    case IN_PAN: g_ei.pan->indicator->set_value(static_cast<int>(value) - kPanCentre); break;
    case IN_DELAY: g_ei.delay->set_value(QString::fromUtf8(format_param(id))); break;
    default: break;
    }
}

void edit_input_name_changed(QWidget*, int slot, const char*) {
    if (!g_ei.frame) return;
    g_ei.frame->name_changed(slot);
    g_ei.channel_panel->names_refresh();
}

// Takes no argument because it also serves as the label handler registered in edit_input_create().
void edit_input_select_input() {
    if (!g_ei.frame) return;
    g_ei.frame->show_panel(digi() ? g_ei.eq_index : g_ei.channel_index);
    g_ei.frame->bind_level();
}

// Returns 0 without a page, which is also the instance of CH1, so the result does not tell whether
// the page exists.
int edit_input_current_instance() { return g_ei.frame ? g_ei.instance : 0; }
bool edit_input_jump(int number) { return g_ei.frame && g_ei.frame->jump(number); }

// Without a page the accessors from here on give null, or -1 for the panel indices, because g_ei
// is back at its defaults.
EditFrame* edit_input_frame() { return g_ei.frame; }
ParamTile* edit_input_gain() { return g_ei.gain; }
ParamTile* edit_input_delay() { return g_ei.delay; }
Button* edit_input_phantom() { return g_ei.phantom; }
Button* edit_input_hiz() { return g_ei.hiz; }
EditThumb* edit_input_phase() { return g_ei.phase; }
bool edit_input_phase_negative() { return g_ei.phase_negative; }
PressWidget* edit_input_pan() { return g_ei.pan; }
PanIndicator* edit_input_pan_indicator() { return g_ei.pan ? g_ei.pan->indicator : nullptr; }
EditThumb* edit_input_eq_thumb() { return g_ei.eq_thumb; }
EditThumb* edit_input_gate_thumb() { return g_ei.gate_thumb; }
EditThumb* edit_input_comp_thumb() { return g_ei.comp_thumb; }
EqPanel* edit_input_eq_panel() { return g_ei.eq_panel; }
GatePanel* edit_input_gate_panel() { return g_ei.gate_panel; }
CompPanel* edit_input_comp_panel() { return g_ei.comp_panel; }
int edit_input_eq_index() { return g_ei.eq_index; }
int edit_input_channel_index() { return g_ei.channel_index; }
InputChannelPanel* edit_input_channel_panel() { return g_ei.channel_panel; }
int edit_input_gate_index() { return g_ei.gate_index; }
int edit_input_comp_index() { return g_ei.comp_index; }
int edit_input_confirm_index() { return g_ei.confirm_index; }
Button* edit_input_confirm_yes() { return g_ei.confirm_yes; }
Button* edit_input_confirm_no() { return g_ei.confirm_no; }
Button* edit_input_link() { return g_ei.link; }
Button* edit_input_lr(int side) { return side == 0 || side == 1 ? g_ei.lr[side] : nullptr; }
// Numbers outside the AUX range give an empty string, which also keeps the array index within
// bounds.
QString edit_input_send_caption(int number) {
    return number >= IN_SEND_AUX1 && number <= kAuxLast ? g_ei.captions[number - IN_SEND_AUX1] : QString();
}
