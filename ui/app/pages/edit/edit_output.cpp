/*
 * Runs the edit page of an output bus: delay, phase, EQ and compressor, without the gain, pan and
 * send tiles of an input. The global g_eo holds the widgets and the open instance.
 * edit_output_create() builds the page once, open() points it at a bus and notifies that bus's
 * parameters, and edit_output_param_changed() passes changes to the panels and the strip.
 * edit_output_leave() stops what open() started, and destroying the page clears g_eo, so entry
 * points that test the frame do nothing.
 */
#include "pages/edit/edit_output.h"

#include <QVBoxLayout>

#include "core/i18n.h"
#include "display/value_format.h"
#include "pages/edit/edit_frame.h"
#include "pages/edit/edit_groups.h"
#include "pages/edit/dyn_panel.h"
#include "pages/edit/edit_thumbs.h"
#include "pages/edit/eq_panel.h"
#include "pages/page_util.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/strips.h"
#include "shell/page.h"
#include "widgets/button.h"
#include "widgets/dynamics_graph.h"
#include "widgets/eq_curve.h"
#include "widgets/param_tile.h"

namespace {

// The two main buses, LEFT and RIGHT, which open() treats apart from buses 0 to 13.
constexpr int kBusLeft = 16, kBusRight = 17;
// The bus words that open() notifies, both ends included.
constexpr int kFirstParam = 72, kLastParam = 143;

// Qt parents own the widgets; the struct only points at them, and a null frame means there is no
// page.
struct EditOutput {
    EditFrame* frame = nullptr;
    ParamTile* delay = nullptr;
    EditThumb* phase = nullptr;
    PageIcon* phase_icon = nullptr;
    bool phase_negative = false;
    EditThumb* eq_thumb = nullptr;
    EqCurve* eq_curve = nullptr;
    EditThumb* comp_thumb = nullptr;
    DynamicsGraph* comp_graph = nullptr;
    EqPanel* eq_panel = nullptr;
    CompPanel* comp_panel = nullptr;
    int eq_index = -1, comp_index = -1;
    int instance = 0;
};
EditOutput g_eo;

ParamId bus_id(int number) { return param_id_of(BLOCK_BUS, g_eo.instance, number); }

void toggle(int number) {
    const ParamId id = bus_id(number);
    // Writes the opposite of the stored state, with any value other than 0 taken as on. The icon
    // follows when the change is reported.
    param_set(id, param_get(id) == 0 ? 1 : 0);
}

void phase_show(bool negative) {
    g_eo.phase_negative = negative;
    g_eo.phase_icon->set_image(negative ? "res/common/img_phase_negative.png" : "res/common/img_phase_positive.png",
                               QColor());
}

// Makes the thumbnails that build_panels() passes on, so it has to run first. PEQ and COMP share
// the height left over by the fixed delay and phase rows.
void build_strip(QVBoxLayout* area) {
    EditFrame* f = g_eo.frame;
    g_eo.delay = new ParamTile(f);
    g_eo.delay->set_title(QString::fromUtf8(tr("DELAY")));
    g_eo.delay->set_value(QStringLiteral("0ms"));
    g_eo.delay->setFixedHeight(56);
    f->add_value_control(g_eo.delay, 77, DIAL_DELAY);
    area->addWidget(g_eo.delay);

    g_eo.phase = new EditThumb(f, "PHASE", [] { toggle(73); });
    g_eo.phase_icon = new PageIcon(g_eo.phase);
    g_eo.phase->set_content(g_eo.phase_icon);
    g_eo.phase->setFixedHeight(64);
    phase_show(false);
    area->addWidget(g_eo.phase);

    // The index is read at the click, not now, when it is still -1.
    g_eo.eq_thumb = new EditThumb(f, "PEQ", [] { g_eo.frame->show_panel(g_eo.eq_index); });
    g_eo.eq_curve = new EqCurve(g_eo.eq_thumb, nullptr, 0, nullptr, 0);
    eq_thumbnail_setup(g_eo.eq_curve, BLOCK_BUS);
    g_eo.eq_curve->setMinimumSize(60, 40);
    g_eo.eq_curve->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    g_eo.eq_thumb->set_content(g_eo.eq_curve);
    area->addWidget(g_eo.eq_thumb, 1);

    g_eo.comp_thumb = new EditThumb(f, "COMP", [] { g_eo.frame->show_panel(g_eo.comp_index); });
    g_eo.comp_graph = comp_thumbnail_create(g_eo.comp_thumb);
    g_eo.comp_graph->setMinimumSize(60, 40);
    g_eo.comp_graph->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    g_eo.comp_thumb->set_content(g_eo.comp_graph);
    area->addWidget(g_eo.comp_thumb, 1);
}

void build_panels() {
    EditFrame* f = g_eo.frame;
    g_eo.eq_panel = new EqPanel(f, BLOCK_BUS);
    g_eo.eq_panel->set_thumbnail(g_eo.eq_curve);
    g_eo.comp_panel = new CompPanel(f, BLOCK_BUS);
    g_eo.comp_panel->set_thumbnail(g_eo.comp_graph);
    f->add_panel_controls(g_eo.eq_panel);
    f->add_panel_controls(g_eo.comp_panel);
    // The handler captures nothing and finds the panel through g_eo, so it depends on g_eo
    // describing the living page.
    f->spectrum_sink = [](const int32_t* levels, int n) { g_eo.eq_panel->curve()->set_spectrum_levels(levels, n); };
    g_eo.eq_index = f->add_panel(g_eo.eq_panel);
    g_eo.comp_index = f->add_panel(g_eo.comp_panel);
}

void notify_range(int block, int instance, int first, int last) {
    for (int n = first; n <= last; ++n) param_notify(param_id_of(block, instance, n));
}

void open(int instance) {
    // Lets through 0 to 13, 16 and 17. For 14, 15 or anything outside 0 to 17 the page stays on
    // its present bus. The page must have been created before.
    if (instance < 0 || instance > kBusRight || (instance > 13 && instance < kBusLeft)) return;
    EditFrame* f = g_eo.frame;
    g_eo.instance = instance;
    const bool main = instance == kBusLeft || instance == kBusRight;
    f->set_bottom_bar_visible(!main);
    // Both panels and the frame are moved to the new bus before its parameters are notified.
    g_eo.eq_panel->set_instance(instance);
    g_eo.comp_panel->set_instance(instance);
    f->open(instance);
    // LEFT and RIGHT hide the bottom bar, so a faders panel left open by another bus is replaced
    // by the EQ.
    if (main && f->visible_panel() == f->faders_panel()) f->show_panel(g_eo.eq_index);
    notify_range(BLOCK_BUS, instance, kFirstParam, kLastParam);
    for (int d = 0; d < 8; ++d) notify_range(BLOCK_DCA, d, 239, 242);
    for (int g = 0; g < 6; ++g) notify_range(BLOCK_MUTE_GROUP, g, 244, 248);
    param_notify(ID_SPECTRUM_ON);
    param_notify(ID_SPECTRUM_COLOR);
    // Reads the memberships directly, so the group buttons are right at once and no delayed
    // refresh is left over from the notifications above.
    f->groups()->refresh();
    f->timers_start();
    select_channel(BLOCK_BUS, instance);
    g_eo.eq_panel->curve()->set_spectrum(true);
}

}  // namespace

// Strip, then panels, then jumps: each step uses widgets or indices made by the one before. g_eo
// describes one page, so a second must not be created while the first lives.
void edit_output_create(QWidget* page, int) {
    page_fill(page);
    g_eo = EditOutput{};
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(0, 0, 0, 0);
    g_eo.frame = new EditFrame(page, BLOCK_BUS, 14, 1);
    lay->addWidget(g_eo.frame);
    build_strip(g_eo.frame->strip_area());
    build_panels();
    g_eo.frame->set_param_panel(g_eo.eq_index);
    g_eo.frame->show_panel(g_eo.eq_index);
    std::vector<int> band_freqs;
    // Gives 94, 98, 102 and so on up to 118, one number for each of seven bands. The jump list
    // below holds the same seven after 90 and 92; keep the two in step.
    for (int k = 0; k < 7; ++k) band_freqs.push_back(94 + 4 * k);
    // The control panel's jumps; the panels' value buttons join them.
    g_eo.frame->add_jump(87, g_eo.eq_index, g_eo.eq_panel->bypass_button());
    g_eo.frame->add_jump(78, g_eo.comp_index, g_eo.comp_panel->on_button());
    for (int n : {79, 80, 81, 82}) g_eo.frame->add_jump(n, g_eo.comp_index, g_eo.comp_panel->button_of(n));
    for (int n : {90, 92, 94, 98, 102, 106, 110, 114, 118})
        g_eo.frame->add_jump(n, g_eo.eq_index, g_eo.eq_panel->button_of(n));
    g_eo.frame->set_encoder_rules({{3, {90, 92}}, {4, band_freqs}, {5, {79, 80, 81, 82}}});
    // Clears the pointers along with the widgets, so that later calls find a null frame.
    QObject::connect(page, &QObject::destroyed, [] { g_eo = EditOutput{}; });
}

// The page itself stays built; the next open() turns the timers and the spectrum on again.
void edit_output_leave(QWidget*) {
    if (!g_eo.frame) return;
    g_eo.frame->timers_stop();
    g_eo.eq_panel->curve()->set_spectrum(false);
}

void edit_output_set_argument(QWidget*, int32_t instance) { open(instance); }

void edit_output_panel_key(QWidget*, uint16_t key) {
    if (!g_eo.frame) return;
    if (g_eo.instance >= 16) return;  // LEFT and RIGHT have no COPY and PASTE
    if (key == 65) g_eo.frame->paste_clicked();
    else if (key == 62) g_eo.frame->copy_clicked();
}

void edit_output_panel_encoder(QWidget*, int encoder, int delta) {
    if (g_eo.frame) g_eo.frame->encoder(encoder, delta);
}

void edit_output_param_changed(QWidget*, ParamId id, uint16_t value, int) {
    EditFrame* f = g_eo.frame;
    if (!f) return;
    // Comes before the frame's filter, because the spectrum globals belong to no bus and could be
    // turned away there.
    g_eo.eq_panel->param_changed(id, value);  // also the globals 5075 and 5076
    if (!f->param_changed(id, value)) return;
    g_eo.comp_panel->param_changed(id, value);
    const int n = param_number(id);
    // Compares only the number, which each bus shares, so the frame's filter above must have
    // accepted the id first.
    if (n == 73) phase_show(value != 0);
    else if (n == 77) g_eo.delay->set_value(QString::fromUtf8(format_param(id)));
}

void edit_output_name_changed(QWidget*, int slot, const char*) {
    if (g_eo.frame) g_eo.frame->name_changed(slot);
}

// 0 stands both for the first bus and for no page.
int edit_output_current_instance() { return g_eo.frame ? g_eo.instance : 0; }

bool edit_output_jump(int number) { return g_eo.frame && g_eo.frame->jump(number); }

// Without a page the accessors below return null, and the two panel indices return -1.
EditFrame* edit_output_frame() { return g_eo.frame; }
ParamTile* edit_output_delay() { return g_eo.delay; }
EditThumb* edit_output_phase() { return g_eo.phase; }
bool edit_output_phase_negative() { return g_eo.phase_negative; }
EditThumb* edit_output_eq_thumb() { return g_eo.eq_thumb; }
EditThumb* edit_output_comp_thumb() { return g_eo.comp_thumb; }
EqCurve* edit_output_eq_thumb_curve() { return g_eo.eq_curve; }
DynamicsGraph* edit_output_comp_thumb_graph() { return g_eo.comp_graph; }
EqPanel* edit_output_eq_panel() { return g_eo.eq_panel; }
CompPanel* edit_output_comp_panel() { return g_eo.comp_panel; }
int edit_output_eq_index() { return g_eo.eq_index; }
int edit_output_comp_index() { return g_eo.comp_index; }
