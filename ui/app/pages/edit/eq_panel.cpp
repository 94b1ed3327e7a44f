/*
 * Shows one channel's equaliser as a curve with value buttons and writes the user's edits to the
 * parameter table. Clicks and dragged handles only call param_set or param_step; the display
 * follows when the change arrives at param_changed, which updates the buttons, the large curve
 * and, if one is set, the strip's thumbnail. A table of parameter numbers per block lets the same
 * code serve layouts with different numbers and band counts.
 */
#include "pages/edit/eq_panel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/i18n.h"
#include "display/value_format.h"
#include "pages/page_util.h"
#include "pages/system/color_picker.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/strips.h"
#include "widgets/button.h"
#include "widgets/eq_curve.h"
#include "widgets/widget_style.h"

namespace {

// The values follow the field order of EqNumbers. Bell k starts at 53 + 4k here, so the fourth
// bell (k = 3) has its frequency, gain and Q at 65, 66 and 67, inside the reset range 46 to 71.
constexpr EqNumbers kInput{46, 48, 49, 50, 51, 53, 4, 46, 71, true};
constexpr EqNumbers kFx{203, 205, 206, 207, 208, 210, 4, 203, 228, false};
// 121..123 have no descriptors and are left alone by RESET.
constexpr EqNumbers kBus{87, 89, 90, 91, 92, 94, 7, 87, 120, true};

constexpr double kHighPassHz = 23, kLowPassHz = 16000;
constexpr int kHighPassCode = 8, kLowPassCode = 9;
constexpr int kSideKind[2] = {19, 20};  // frequency kinds of the high-pass and the low-pass

PageLabel* caption(QWidget* parent, const char* text) {
    auto* l = new PageLabel(parent, QString::fromUtf8(::tr(text)), 16);
    l->set_color(QColor(0xBD, 0xBD, 0xBD));
    return l;
}

Button* action_button(QWidget* parent, const char* text) {
    auto* b = new Button(parent);
    b->set_font_px(18);
    b->set_text(QString::fromUtf8(::tr(text)));
    b->setMinimumSize(104, 48);
    return b;
}

// A plain function pointer holds no state, so the lambdas passed here capture nothing and get
// their data through arg. The calls finish before this returns, which is why arg may point to a
// caller's local variable. A null curve is skipped, as the thumbnail is optional.
void for_both(EqCurve* a, EqCurve* b, void (*fn)(EqCurve*, void*), void* arg) {
    if (a) fn(a, arg);
    if (b) fn(b, arg);
}

}  // namespace

// The result refers to a constant with static storage, so a panel can keep the reference for its
// whole life.
const EqNumbers& eq_numbers(int block) {
    switch (block) {
    case BLOCK_FX: return kFx;
    case BLOCK_BUS: return kBus;
    default: return kInput;
    }
}

// An index outside 0 to 17 takes entry 0. The colour is packed as 5 bits of red, 6 of green and 5
// of blue: 255, 128, 0 becomes 31, 32, 0 and so 0xFC00.
uint16_t eq_palette_565(int index) {
    const QColor c = palette_main(index >= 0 && index < 18 ? index : 0);
    return static_cast<uint16_t>(((c.red() >> 3) << 11) | ((c.green() >> 2) << 5) | (c.blue() >> 3));
}

void eq_thumbnail_setup(EqCurve* thumb, int block) {
    thumb->set_hide_scale(true);
    thumb->set_solid_grid(true);
    thumb->set_color(eq_palette_565(PALETTE_BLUE));
    // The curve's own line: at thumbnail size a flat or gentle curve has
    // next to no fill to show it.
    thumb->set_line(true);
    thumb->set_fill_opa(127);
    thumb->reset_bells(eq_numbers(block).bands);
    // The pass filters are added only when absent, so the setup can run again on the same
    // thumbnail without adding a second pair.
    if (!thumb->high_pass()) thumb->add_high_pass(kHighPassHz, kHighPassCode);
    if (!thumb->low_pass()) thumb->add_low_pass(kLowPassHz, kLowPassCode);
}

EqPanel::EqPanel(QWidget* parent, int block) : EditPanel(parent, block), nums_(eq_numbers(block)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(8);
    auto* top = new QHBoxLayout();
    top->setSpacing(8);
    curve_ = new EqCurve(this, nullptr, 0, nullptr, 0);
    curve_->set_color(eq_palette_565(PALETTE_BLUE));
    curve_->set_line(false);
    curve_->set_fill_opa(153);
    curve_->set_font_px(14);
    curve_->add_default_bells(nums_.bands);
    curve_->add_high_pass(kHighPassHz, kHighPassCode);
    curve_->add_low_pass(kLowPassHz, kLowPassCode);
    curve_->set_change_cb(curve_changed, this);
    curve_->setMinimumHeight(200);
    curve_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    top->addWidget(curve_, 1);
    auto* col = new QVBoxLayout();
    col->setSpacing(8);
    build_buttons(col);
    top->addLayout(col);
    outer->addLayout(top, 1);
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(6);
    build_grid(grid);
    outer->addLayout(grid);
}

void EqPanel::build_buttons(QVBoxLayout* col) {
    bypass_ = action_button(this, "BYPASS");
    bypass_->set_checkable(true);
    connect(bypass_, &Button::clicked, this, [this] { bypass_clicked(); });
    col->addWidget(bypass_);
    reset_ = action_button(this, "RESET");
    connect(reset_, &Button::clicked, this, [this] { reset_clicked(); });
    col->addWidget(reset_);
    // Without this flag rta_ and color_ stay null, so code that uses them has to test nums_.rta
    // first, as param_changed does.
    if (nums_.rta) {
        rta_ = action_button(this, "RTA");
        rta_->set_variant(BUTTON_VARIANT_GREEN);
        connect(rta_, &Button::clicked, this, [this] { rta_clicked(); });
        col->addWidget(rta_);
        color_ = action_button(this, "COLOR");
        connect(color_, &Button::clicked, this, [] { open_colour_picker(); });
        col->addWidget(color_);
    }
    col->addStretch(1);
}

// Row 0 holds the headings. Column 0 labels the pass filter rows, columns 1 and 2 are the
// high-pass and low-pass, column 3 labels the bell rows, and the bells start at column 4.
void EqPanel::build_grid(QGridLayout* grid) {
    static const char* const kFourBands[4] = {"LOW", "L MID", "H MID", "HIGH"};
    static const char* const kPassRows[3] = {"FREQ", "FILTER", "SLOPE"};
    static const char* const kBandRows[3] = {"FREQ", "GAIN", "Q"};
    static const char* const kBandInitial[3] = {"400Hz", "0.0dB", "1.00"};
    const int band_col = 4;
    // Narrow enough that the two label columns and six value columns fit the
    // input page's panel beside the sends; wide enough for "-15.0dB".
    constexpr int kValueWidth = 68;
    grid->addWidget(caption(this, "HP"), 0, 1);
    grid->addWidget(caption(this, "LP"), 0, 2);
    for (int k = 0; k < nums_.bands; ++k) {
        const QString head = nums_.bands == 4 ? QString::fromUtf8(::tr(kFourBands[k])) : QString::number(k + 1);
        auto* l = new PageLabel(this, head, 16);
        l->set_color(QColor(0xBD, 0xBD, 0xBD));
        grid->addWidget(l, 0, band_col + k);
    }
    for (int r = 0; r < 3; ++r) {
        grid->addWidget(caption(this, kPassRows[r]), r + 1, 0);
        grid->addWidget(caption(this, kBandRows[r]), r + 1, 3);
    }
    // The order of these calls is the order of value_buttons(): both pass frequencies, then
    // frequency, gain and Q of each bell. FILTER and SLOPE are ordinary buttons outside that list,
    // so param_of gives PARAM_ID_NONE for them.
    const int freq[2] = {nums_.hp_freq, nums_.lp_freq};
    for (int side = 0; side < 2; ++side) {
        Button* f = add_value_button(this, freq[side], QStringLiteral("400Hz"));
        f->setMinimumWidth(kValueWidth);
        grid->addWidget(f, 1, 1 + side);
        filter_[side] = new Button(this);
        filter_[side]->set_font_px(12);
        filter_[side]->set_text(QString::fromUtf8(::tr("BUTTER\nWORTH")));
        filter_[side]->setMinimumSize(kValueWidth, 48);
        connect(filter_[side], &Button::clicked, this, [this, side] { filter_clicked(side); });
        grid->addWidget(filter_[side], 2, 1 + side);
        slope_[side] = new Button(this);
        slope_[side]->set_font_px(16);
        slope_[side]->set_text(QStringLiteral("12dB"));
        slope_[side]->setMinimumSize(kValueWidth, 48);
        connect(slope_[side], &Button::clicked, this, [this, side] { slope_clicked(side); });
        grid->addWidget(slope_[side], 3, 1 + side);
    }
    for (int k = 0; k < nums_.bands; ++k)
        for (int r = 0; r < 3; ++r) {
            // Each bell occupies four numbers, of which the first three get a button. On a bus the
            // seventh bell gives 94 + 24 = 118, then 119 and 120.
            Button* b = add_value_button(this, nums_.band0_freq + 4 * k + r, QString::fromUtf8(kBandInitial[r]));
            b->setMinimumWidth(kValueWidth);
            grid->addWidget(b, r + 1, band_col + k);
        }
    // Only value columns share the spare width; the label columns 0 and 3 keep their natural size.
    // With four bells the stretched columns are 1, 2 and 4 to 7.
    for (int c = 1; c < band_col + nums_.bands; ++c)
        if (c != 3) grid->setColumnStretch(c, 1);
}

// Called by the curve when a handle is moved, with the panel as the user pointer. The band is
// identified by comparing pointers, and its display values are turned back into raw ones with the
// kind of that parameter.
void EqPanel::curve_changed(EqCurve* curve, EqBand* band, void* user) {
    auto* self = static_cast<EqPanel*>(user);
    const EqNumbers& n = self->nums_;
    if (band == curve->high_pass()) {
        param_set(self->id_of(n.hp_freq), static_cast<uint16_t>(display_to_raw(19, eq_band_get_freq(band))));
        return;
    }
    if (band == curve->low_pass()) {
        param_set(self->id_of(n.lp_freq), static_cast<uint16_t>(display_to_raw(20, eq_band_get_freq(band))));
        return;
    }
    // A bell is written as two separate parameters, frequency and gain; its Q is left alone. The
    // second limit keeps the number inside the block's bells even if the curve holds more.
    for (int k = 0; k < curve->bell_count() && k < n.bands; ++k) {
        if (curve->bell(k) != band) continue;
        const int freq = n.band0_freq + 4 * k;
        param_set(self->id_of(freq), static_cast<uint16_t>(display_to_raw(21, eq_band_get_freq(band))));
        param_set(self->id_of(freq + 1), static_cast<uint16_t>(display_to_raw(22, eq_band_get_gain(band))));
        return;
    }
}

// The wanted state is read from the button and not from the table, so a caller other than a click
// has to set the button first.
void EqPanel::bypass_clicked() {
    // The toggle has flipped already: checked means bypassed (EQ on = 0).
    param_set(id_of(nums_.on), bypass_->is_checked() ? 0 : 1);
}

// The range starts at the on parameter in each table, so a reset also returns the bypass state to
// its default.
void EqPanel::reset_clicked() {
    for (int n = nums_.reset_first; n <= nums_.reset_last; ++n) {
        const ParamId id = id_of(n);
        param_set(id, param_default(id));
    }
}

// The analyser switch is a single fixed identifier, not a parameter of this channel, so the table
// is read to find its present state.
void EqPanel::rta_clicked() { param_set(ID_SPECTRUM_ON, param_get(ID_SPECTRUM_ON) == 0 ? 1 : 0); }

// FILTER and SLOPE step the same type parameter, because one value encodes both. The last argument
// tells the two apart: 0 for the filter, 1 for the slope.
void EqPanel::filter_clicked(int side) { param_step(id_of(side == 0 ? nums_.hp_type : nums_.lp_type), 1, 0); }

void EqPanel::slope_clicked(int side) { param_step(id_of(side == 0 ? nums_.hp_type : nums_.lp_type), 1, 1); }

void EqPanel::show_filter(int side, uint16_t value) {
    const char* first = format_value(side == 0 ? 17 : 18, value);
    // format_filter_second works from the text that format_value returned and not from the value,
    // so the filter text has to be formatted first.
    filter_[side]->set_text(QString::fromUtf8(first));
    slope_[side]->set_text(QString::fromUtf8(format_filter_second(first)));
    struct Arg {
        int side;
        int code;
    } arg{side, value};
    for_both(curve_, thumb_, [](EqCurve* c, void* p) {
        auto* a = static_cast<Arg*>(p);
        if (EqBand* b = a->side == 0 ? c->high_pass() : c->low_pass()) eq_band_set_filter(b, a->code);
    }, &arg);
}

// The spectrum identifiers are fixed ones, so they are tested before own_number, which accepts
// only this channel's parameters. A false result tells the caller that the panel does not show the
// identifier.
bool EqPanel::param_changed(ParamId id, uint16_t value) {
    if (id == ID_SPECTRUM_COLOR || id == ID_SPECTRUM_ON) {
        if (!nums_.rta) return false;
        if (id == ID_SPECTRUM_COLOR) {
            curve_->set_spectrum_color(eq_palette_565(value));
            return true;
        }
        // Switching the analyser on selects this channel, whose spectrum it shows.
        if (value != 0 && !rta_->is_checked()) select_channel(block(), instance());
        // Set after the test above, which needs the old state to tell switching on from a repeated
        // notification. A second non-zero value finds the button checked and does not select the
        // channel again.
        rta_->set_checked(value != 0);
        return true;
    }
    const int n = own_number(id);
    if (n < 0) return false;
    if (n == nums_.on) {
        bypass_->set_checked(value == 0);
        return true;
    }
    if (n == nums_.hp_type || n == nums_.lp_type) {
        show_filter(n == nums_.hp_type ? 0 : 1, value);
        return true;
    }
    if (n == nums_.hp_freq || n == nums_.lp_freq) {
        const int side = n == nums_.hp_freq ? 0 : 1;
        show_value(n, format_value(kSideKind[side], value), value);
        struct Arg {
            int side;
            double hz;
        } arg{side, raw_to_display(kSideKind[side], value)};
        // The raw value is converted once and then given to both curves, so the thumbnail cannot
        // drift from the large one.
        for_both(curve_, thumb_, [](EqCurve* c, void* p) {
            auto* a = static_cast<Arg*>(p);
            if (EqBand* b = a->side == 0 ? c->high_pass() : c->low_pass()) eq_band_set_freq(b, a->hz);
        }, &arg);
        return true;
    }
    const int kind = param_kind(id);
    const int band = eq_band_of(block(), instance(), n);
    // Kinds 21, 22 and 23 are a bell's frequency, gain and Q. push_all runs through the whole
    // reset range, so numbers that have no control here end at this test.
    if (band < 0 || band >= nums_.bands || kind < 21 || kind > 23) return false;
    show_value(n, format_value(kind, value), value);
    struct Arg {
        int band;
        int kind;
        double v;
    } arg{band, kind, raw_to_display(kind, value)};
    for_both(curve_, thumb_, [](EqCurve* c, void* p) {
        auto* a = static_cast<Arg*>(p);
        EqBand* b = c->bell(a->band);
        if (!b) return;
        if (a->kind == 21) eq_band_set_freq(b, a->v);
        else if (a->kind == 22) eq_band_set_gain(b, a->v);
        else eq_band_set_q(b, a->v);
    }, &arg);
    return true;
}

// The reset range doubles as the list of shown parameters, since it covers every number the
// controls use. A bus yields 87 to 120, which is 34 identifiers, plus the two of the spectrum.
std::vector<ParamId> EqPanel::shown_ids() const {
    std::vector<ParamId> ids;
    for (int n = nums_.reset_first; n <= nums_.reset_last; ++n) ids.push_back(id_of(n));
    if (nums_.rta) {
        ids.push_back(ID_SPECTRUM_ON);
        ids.push_back(ID_SPECTRUM_COLOR);
    }
    return ids;
}
