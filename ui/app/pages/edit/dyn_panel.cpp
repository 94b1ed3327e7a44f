/*
 * Builds the gate and compressor panels and the strip thumbnails that mirror them. Buttons and
 * plot drags only write to the parameter table. param_changed takes a raw word, converts it by the
 * parameter's kind and redraws the value button, the plot and, if one is set, the thumbnail. The
 * gate's release is not a parameter of its own but attack times decay factor, so it is worked out
 * again whenever either of them changes. The compressor code serves two blocks through a table of
 * parameter numbers.
 */
#include "pages/edit/dyn_panel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>

#include "core/i18n.h"
#include "display/value_format.h"
#include "pages/page_util.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "widgets/button.h"
#include "widgets/dynamics_graph.h"
#include "widgets/envelope_graph.h"

namespace {

// Fields in order: on, ratio, attack, release, threshold, makeup. The input's threshold is
// therefore 43 and its makeup 45; 44 is not used here.
constexpr CompNumbers kInputComp{39, 40, 41, 42, 43, 45};
constexpr CompNumbers kBusComp{78, 79, 80, 81, 82, 83};
// Kept in ascending order: the search in gate_decay_factor relies on it to settle ties on the
// smaller factor.
constexpr int kDecayFactors[6] = {2, 4, 6, 8, 16, 32};
constexpr uint16_t kGateColor = 0x07E0, kCompColor = 0xFFE0;
// Shape the gate plot and its thumbnail start with, until param_changed brings real values.
constexpr double kGateAttack = 80, kGateHold = 2300, kGateRelease = 1500;
// Used for both axes of the compressor plot, so input and output share the same -80 to 0 range.
const ScaleEntry kCompScale[] = {{-80, "-80"}, {-60, "-60"}, {-40, "-40"}, {-20, "-20"}, {0, "0"}};

PageLabel* caption(QWidget* parent, const char* text) {
    auto* l = new PageLabel(parent, QString::fromUtf8(::tr(text)), 16);
    l->set_color(QColor(0xBD, 0xBD, 0xBD));
    return l;
}

// Starts in the off state; param_changed sets the real one.
Button* on_toggle(QWidget* parent) {
    auto* b = new Button(parent);
    b->set_variant(BUTTON_VARIANT_LINK);
    b->set_font_px(20);
    b->setFixedSize(120, 48);
    edit_panel_show_on(b, false);
    return b;
}

// Any nonzero word counts as on and goes to 0; only 0 becomes 1.
void toggle_param(ParamId id) { param_set(id, param_get(id) == 0 ? 1 : 0); }

// The way back from raw_to_display. The kind must be the one the parameter itself uses, or the
// stored word means another value.
uint16_t raw_of(int kind, double v) { return static_cast<uint16_t>(display_to_raw(kind, v)); }

// Scaled range of a kind as display numbers.
double kind_min(int kind) { return static_cast<double>(value_kind(kind).min) / value_kind(kind).scale; }
// The cast comes before the division, so a limit that is no whole multiple of the scale keeps its
// fraction.
double kind_max(int kind) { return static_cast<double>(value_kind(kind).max) / value_kind(kind).scale; }

}  // namespace

const CompNumbers& comp_numbers(int block) { return block == BLOCK_BUS ? kBusComp : kInputComp; }

int gate_decay_factor(double release_ms, double attack_ms) {
    // Written as a negated comparison so that zero, negative and NaN attacks all leave here,
    // before the division.
    if (!(attack_ms > 0)) return kDecayFactors[0];
    const double q = release_ms / attack_ms;
    int best = kDecayFactors[0];
    // The strict comparison keeps the earlier factor on a tie: a quotient of 3 is 1 away from both
    // 2 and 4 and stays at 2.
    for (int f : kDecayFactors)
        if (std::fabs(q - f) < std::fabs(q - best)) best = f;
    return best;
}

// --- Gate ---------------------------------------------------------------------

GatePanel::GatePanel(QWidget* parent) : EditPanel(parent, BLOCK_INPUT) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(16);
    graph_ = env_graph_create(this, nullptr, 0, nullptr, 0);
    graph_->set_background(0x0000, 6);
    graph_->set_indicator(kGateColor);
    graph_->set_attack(kGateAttack);
    graph_->set_hold(kGateHold);
    graph_->set_release(kGateRelease);
    graph_->set_draggable(true);
    // The release limits follow from the attack range: shortest attack times the smallest factor
    // 2, longest attack times the largest factor 32. A change to kDecayFactors must be carried
    // over here.
    graph_->set_drag_limits(kind_min(6), kind_max(6), kind_max(7), kind_min(6) * 2, kind_max(6) * 32);
    graph_->setMinimumSize(380, 360);
    graph_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(graph_, &PlotGraph::valueChanged, this, [this] { graph_dragged(); });
    row->addWidget(graph_, 1);

    auto* col = new QVBoxLayout();
    col->setSpacing(4);
    col->addWidget(caption(this, "GATE"));
    on_ = on_toggle(this);
    connect(on_, &Button::clicked, this, [this] { toggle_param(id_of(GATE_ON)); });
    col->addWidget(on_);
    // The initial texts stand on the buttons only until param_changed shows the first value.
    static const struct {
        const char* caption;
        int number;
        const char* initial;
    } kButtons[] = {{"THRESHOLD", GATE_THRESHOLD, "0.0dB"},
                    {"ATTACK", GATE_ATTACK, "0ms"},
                    {"DECAY", GATE_DECAY, "x2"},
                    {"HOLD", GATE_HOLD, "0ms"}};
    for (const auto& b : kButtons) {
        col->addSpacing(8);
        col->addWidget(caption(this, b.caption));
        Button* v = add_value_button(this, b.number, QString::fromUtf8(b.initial));
        v->setFixedSize(120, 48);
        col->addWidget(v);
    }
    col->addStretch(1);
    row->addLayout(col);
}

void GatePanel::graph_dragged() {
    // Rounded once and used twice, so the stored attack and the quotient for the decay factor rest
    // on the same whole number.
    const double attack = std::round(env_graph_attack(graph_));
    param_set(id_of(GATE_THRESHOLD), raw_of(5, env_graph_threshold(graph_)));
    param_set(id_of(GATE_ATTACK), raw_of(6, attack));
    param_set(id_of(GATE_HOLD), raw_of(7, std::round(env_graph_hold(graph_))));
    // Only a dragged release point picks a new factor; moving the attack or
    // the hold keeps it, and the release follows the attack.
    const ParamId decay = id_of(GATE_DECAY);
    const int factor = graph_->dragged_handle() == 3 ? gate_decay_factor(graph_->release(), attack)
                                                     : static_cast<int>(param_display(decay));
    param_set(decay, raw_of(8, factor));
}

// Reads attack and factor from the table, not from the event, so it serves a change of either one;
// the table must already hold the new word. Attack 80 with factor 16 draws a release of 1280.
void GatePanel::show_release() {
    const double release = param_display(id_of(GATE_ATTACK)) * param_display(id_of(GATE_DECAY));
    env_graph_set_release(graph_, release);
    if (thumb_) env_graph_set_release(thumb_, release);
}

// Returns true only for the five gate numbers.
bool GatePanel::param_changed(ParamId id, uint16_t value) {
    const int n = own_number(id);
    const int kind = param_kind(id);
    const double v = raw_to_display(kind, value);
    switch (n) {
    // The switch reaches the button and the large plot; the thumbnail takes only the curve values.
    case GATE_ON:
        edit_panel_show_on(on_, value != 0);
        env_graph_set_enabled(graph_, value != 0);
        return true;
    case GATE_THRESHOLD:
        show_value(n, format_value(kind, value), value);
        env_graph_set_threshold(graph_, v);
        if (thumb_) env_graph_set_threshold(thumb_, v);
        return true;
    case GATE_ATTACK:
        show_value(n, format_value(kind, value), value);
        env_graph_set_attack(graph_, v);
        if (thumb_) env_graph_set_attack(thumb_, v);
        show_release();
        return true;
    case GATE_DECAY: {
        char text[32];
        std::snprintf(text, sizeof text, "x%s", format_value(kind, value));
        show_value(n, text, value);
        show_release();
        return true;
    }
    case GATE_HOLD:
        show_value(n, format_value(kind, value), value);
        env_graph_set_hold(graph_, v);
        if (thumb_) env_graph_set_hold(thumb_, v);
        return true;
    default:
        return false;
    }
}

// The same five parameters that param_changed handles; keep the two in step when adding one.
std::vector<ParamId> GatePanel::shown_ids() const {
    return {id_of(GATE_ON), id_of(GATE_THRESHOLD), id_of(GATE_ATTACK), id_of(GATE_DECAY), id_of(GATE_HOLD)};
}

// --- Compressor ---------------------------------------------------------------

CompPanel::CompPanel(QWidget* parent, int block) : EditPanel(parent, block), nums_(comp_numbers(block)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(16);
    const int n = static_cast<int>(std::size(kCompScale));
    graph_ = dyn_graph_create(this, kCompScale, n, kCompScale, n);
    graph_->set_background(0x0000, 6);
    graph_->set_indicator(kCompColor);
    graph_->set_draggable(true);
    // Kinds 10 and 12 are also the ones graph_dragged converts with, so the drag range matches
    // what can be stored.
    graph_->set_drag_limits(kind_min(10), kind_max(10), kind_min(12), kind_max(12));
    // The value grid keeps its full width; the square plot takes what is
    // left (less than 360 on the input page, next to the sends), so the two
    // never overlap.
    graph_->setMinimumSize(240, 240);
    graph_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(graph_, &PlotGraph::valueChanged, this, [this] { graph_dragged(); });
    row->addWidget(graph_, 1);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    // Not static, unlike the gate's table: the numbers depend on this panel's block.
    const struct {
        const char* caption;
        int number;  // -1: the ON toggle
    } kCells[] = {{"COMPRESSOR", -1},         {"GAIN", nums_.makeup},     {"THRESHOLD", nums_.threshold},
                  {"RATIO", nums_.ratio},     {"ATTACK", nums_.attack},   {"RELEASE", nums_.release}};
    for (int i = 0; i < 6; ++i) {
        // Each cell takes two grid rows, caption above button. RATIO, i = 3, gets r = 2 and c = 1:
        // caption in row 2, button in row 3.
        const int r = (i / 2) * 2, c = i % 2;
        grid->addWidget(caption(this, kCells[i].caption), r, c);
        QWidget* w;
        if (kCells[i].number < 0) {
            on_ = on_toggle(this);
            connect(on_, &Button::clicked, this, [this] { toggle_param(id_of(nums_.on)); });
            w = on_;
        } else {
            Button* b = add_value_button(this, kCells[i].number, QStringLiteral("0.0dB"));
            b->setFixedSize(120, 48);
            w = b;
        }
        grid->addWidget(w, r + 1, c);
        grid->setRowMinimumHeight(r + 1, 48);
        if (r > 0) grid->setRowMinimumHeight(r, 28);
    }
    auto* col = new QVBoxLayout();
    col->addLayout(grid);
    col->addStretch(1);
    row->addLayout(col);
}

void CompPanel::graph_dragged() {
    param_set(id_of(nums_.threshold), raw_of(10, dyn_graph_threshold(graph_)));
    param_set(id_of(nums_.ratio), raw_of(12, dyn_graph_ratio(graph_)));
}

// An if chain, because the numbers are members chosen at run time and cannot be case labels.
bool CompPanel::param_changed(ParamId id, uint16_t value) {
    const int n = own_number(id);
    if (n < 0) return false;
    const int kind = param_kind(id);
    const double v = raw_to_display(kind, value);
    // Stays null for attack and release, which have a value button but no place on the plot.
    void (*setter)(DynamicsGraph*, double) = nullptr;
    if (n == nums_.on) {
        edit_panel_show_on(on_, value != 0);
        dyn_graph_set_enabled(graph_, value != 0);
        return true;
    }
    if (n == nums_.ratio) setter = dyn_graph_set_ratio;
    else if (n == nums_.threshold) setter = dyn_graph_set_threshold;
    else if (n == nums_.makeup) setter = dyn_graph_set_makeup;
    else if (n != nums_.attack && n != nums_.release) return false;
    show_value(n, format_value(kind, value), value);
    if (setter) {
        setter(graph_, v);
        if (thumb_) setter(thumb_, v);
    }
    return true;
}

std::vector<ParamId> CompPanel::shown_ids() const {
    return {id_of(nums_.on),        id_of(nums_.ratio),     id_of(nums_.attack),
            id_of(nums_.release),   id_of(nums_.threshold), id_of(nums_.makeup)};
}

// Follows the gate only after being handed to GatePanel::set_thumbnail; until then it keeps this
// starting shape.
EnvelopeGraph* gate_thumbnail_create(QWidget* parent) {
    EnvelopeGraph* g = env_graph_create(parent, nullptr, 0, nullptr, 0);
    g->set_indicator(kGateColor);
    g->set_attack(kGateAttack);
    g->set_hold(kGateHold);
    g->set_release(kGateRelease);
    env_graph_set_compact(g, true);
    return g;
}

// Created without scales, unlike the panel's plot.
DynamicsGraph* comp_thumbnail_create(QWidget* parent) {
    DynamicsGraph* g = dyn_graph_create(parent, nullptr, 0, nullptr, 0);
    g->set_indicator(kCompColor);
    dyn_graph_set_compact(g, true);
    return g;
}
