// Bank page: one fader bank as channel strips (or the eight DCAs), the MAIN
// box with LEFT and RIGHT, the ROUTE sends panel of the selected channel,
// the phantom-power confirmation and the meter bridge at the bottom.
#include <QHash>
#include <QPainter>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "widgets/widget_style.h"
#include "core/i18n.h"
#include "display/value_format.h"
#include "pages/page_util.h"
#include "pages/pages_internal.h"
#include "param/channel_copy.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/strips.h"
#include "protocol/link.h"
#include "protocol/link_hooks.h"
#include "protocol/repair.h"
#include "widgets/button.h"
#include "widgets/channel_strip.h"
#include "widgets/eq_curve.h"
#include "widgets/fader.h"
#include "widgets/level_meter.h"
#include "widgets/mini_strip.h"
#include "widgets/pan_indicator.h"
#include "widgets/sends_panel.h"
#include "shell/page.h"
#include "shell/text_entry.h"

namespace {

// Shows one fader bank at a time out of a single shared record, g_bp. Loading a bank hands its
// blocks to a fixed set of reusable strip widgets and fills slot_map, which later turns a changed
// parameter or name back into a strip index. Touches write parameters, and the parameter callback
// is what redraws the widgets. brief_channel_create must run first; brief_channel_set_argument
// then loads the bank, selects a strip and replays the notifications that fill it. Meters are
// polled by a timer that runs between enter and leave.
constexpr int kStrips = FADER_BANK_MAX;  // 14
constexpr int kDcas = 8;
constexpr int kGridColumns = 7;
constexpr int kBottomHeight = 180;
// Marks a slot without a strip. It has to stay a one-byte value outside 0 to kStrips - 1, because
// slot_map is filled with it by memset.
constexpr uint8_t kNoStrip = 0xFF;
// Input instances 32 and 33 share one strip, which is registered under 32.
constexpr int kDigi = 32;
// LEFT and RIGHT must stay adjacent: the side index 0 or 1 is computed as instance - kBusLeft.
constexpr int kBusLeft = 16;
constexpr int kBusRight = 17;
constexpr uint16_t kPhantomKey = 77;

// Grid of 7 equal columns and 2 rows; a strip sits in the cell given to it.
class StripGrid : public QWidget {
public:
    explicit StripGrid(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    // The cell is remembered so that a resize can lay the strip out again. Placing the same widget
    // a second time replaces its cell.
    void place(QWidget* w, int cell) {
        cells_[w] = cell;
        position(w);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        for (auto it = cells_.begin(); it != cells_.end(); ++it) position(it.key());
    }

private:
    // Cells count row by row. With a width of 718, cw is (718 - 18) / 7 = 100, so cell 9 is column
    // 2 of the second row, at x = 206. Integer division can leave a few pixels free at the right
    // edge.
    void position(QWidget* w) {
        const int gap = 3;
        const int cw = (width() - gap * (kGridColumns - 1)) / kGridColumns;
        const int ch = (height() - gap) / 2;
        const int c = cells_.value(w);
        w->setGeometry((c % kGridColumns) * (cw + gap), (c / kGridColumns) * (ch + gap), cw, ch);
    }
    QHash<QWidget*, int> cells_;
};

// "COMP" indicator of a bus strip: the whole width of the gain box.
class CompBox : public QWidget {
public:
    explicit CompBox(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); }
    void set_on(bool on) {
        // Notifications often repeat the value already shown; returning here saves the repaint.
        if (on == on_) return;
        on_ = on;
        update();
    }
    bool on() const { return on_; }
    QSize sizeHint() const override { return QSize(60, 22); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(on_ ? rgb565(0xD040) : QColor(Qt::black));
        p.drawRoundedRect(QRectF(rect()), 4, 4);
        p.setFont(widget_font(13, true));
        p.setPen(on_ ? QColor(Qt::black) : QColor(0x9E, 0x9E, 0x9E));
        p.drawText(rect(), Qt::AlignCenter, QString::fromUtf8(::tr("COMP")));  // the program's tr, not QObject's
    }

private:
    bool on_ = false;
};

// The widgets live as long as the page, while used, block and instance are rewritten by load_bank.
// When used is false, block and instance are just zeros and must not be taken as an address.
struct StripState {
    ChannelStrip* strip = nullptr;
    CompBox* comp = nullptr;
    // Shown and hidden together by pan_row_show.
    QList<QWidget*> pan_row;  // "L", indicator, "R"
    bool used = false;
    uint8_t block = 0;
    uint8_t instance = 0;
};

// Index 0 in BankPage::main is the LEFT bus, index 1 the RIGHT bus.
struct MainSide {
    Button* mute = nullptr;
    Button* solo = nullptr;
    Fader* fader = nullptr;
    ValueLabel* db = nullptr;
};

// The widget pointers do not own anything: Qt frees the widgets through their parents, and the
// record is cleared when the page is destroyed.
struct BankPage {
    QWidget* page = nullptr;
    StripGrid* grid = nullptr;
    StripState strips[kStrips];
    // Indexed by slot; holds the index into strips, or kNoStrip when the slot is not on a strip.
    uint8_t slot_map[STRIP_SLOT_COUNT];
    int bank_shown = -1;
    // Strip index last selected in each of banks 0 to 3, or -1. It is an index into strips, not a
    // slot.
    int last_selected[4] = {-1, -1, -1, -1};
    // Index into strips, or -1. It is only meaningful for the bank that is loaded.
    int selected = -1;
    QWidget* dca_column = nullptr;
    MiniStrip* dcas[kDcas] = {};
    PageLabel* main_label = nullptr;
    Button* link = nullptr;
    MainSide main[2];
    SendsPanel* sends = nullptr;
    int sends_block = 0, sends_instance = 0;
    QString sends_title;
    QWidget* overlay = nullptr;
    Button* yes = nullptr;
    Button* no = nullptr;
    // Strip index waiting for the YES of the phantom question, -1 when no question is open.
    int phantom_wait = -1;
    QTimer* meter_timer = nullptr;
    QTimer* names_timer = nullptr;
    QWidget* bottom = nullptr;
    QWidget* no_values = nullptr;  // veil until the first full read
};
BankPage g_bp;

// Tells that the strip widget exists, not that the loaded bank uses it; callers that need a real
// channel test used as well.
bool strip_valid(int i) { return i >= 0 && i < kStrips && g_bp.strips[i].strip; }

// Meaningful only for a strip in use, since an unused one holds block 0 and instance 0.
int strip_slot(int i) { return slot_of(g_bp.strips[i].block, g_bp.strips[i].instance); }

ParamId strip_param(int i, int number) {
    return param_id_of(g_bp.strips[i].block, g_bp.strips[i].instance, number);
}

// --- Selection --------------------------------------------------------------

void sends_rows_refresh() {
    // The names timer and the name callbacks lead here too, so a missing panel is simply ignored.
    if (!g_bp.sends) return;
    for (int i = 0; i < BANK_AUX_STRIPS; ++i)
        g_bp.sends->set_row_name(SENDS_AUX, i, utf8_name(channel_name(BLOCK_BUS, i)));
    for (int i = 0; i < 4; ++i) g_bp.sends->set_row_name(SENDS_FX, i, utf8_name(channel_name(BLOCK_FX, i)));
    g_bp.sends->set_row_name(SENDS_MAIN, 0, utf8_name(channel_name(BLOCK_BUS, kBusLeft)));
    g_bp.sends->set_row_name(SENDS_MAIN, 1, utf8_name(channel_name(BLOCK_BUS, kBusRight)));
}

// With no usable selection the previous title stays as it is.
void sends_title_refresh() {
    if (!strip_valid(g_bp.selected) || !g_bp.strips[g_bp.selected].used) return;
    const StripState& s = g_bp.strips[g_bp.selected];
    char title[64];
    // A linked pair is titled with both names, even instance first whichever half is selected:
    // instance 5 gives 5 & ~1 = 4 and 5 | 1 = 5.
    if (s.block == BLOCK_INPUT && link_of(BLOCK_INPUT, s.instance)) {
        // The first name is copied out before channel_name is called again, so the title does not
        // depend on the first pointer outliving the second call.
        char even[NAME_BYTES + 8];
        snprintf(even, sizeof even, "%s", channel_name(BLOCK_INPUT, s.instance & ~1));
        snprintf(title, sizeof title, "%s/%s", even, channel_name(BLOCK_INPUT, s.instance | 1));
    } else {
        snprintf(title, sizeof title, "%s", channel_name(s.block, s.instance));
    }
    g_bp.sends_title = QString::fromUtf8(title);
    g_bp.sends->set_title(g_bp.sends_title);
}

// Both ends are included: 13 to 36 makes 24 notifications.
void notify_range(int block, int instance, int first, int last) {
    for (int n = first; n <= last; ++n) param_notify(param_id_of(block, instance, n));
}

// Points the sends panel at the selected strip and replays that channel's send values. It reads
// g_bp.selected, so the selection has to be stored before the call.
void selection_update() {
    if (!g_bp.sends) return;
    // isHidden reports the explicit hide made by load_bank, so the test also works while the page
    // itself is not on screen.
    const bool dca = g_bp.dca_column && !g_bp.dca_column->isHidden();
    if (dca || !strip_valid(g_bp.selected) || !g_bp.strips[g_bp.selected].used) {
        g_bp.sends->hide();
        return;
    }
    const StripState& s = g_bp.strips[g_bp.selected];
    g_bp.sends_block = s.block;
    g_bp.sends_instance = s.instance;
    g_bp.sends->show_channel(s.block, s.instance);
    // A selected bus hides the panel, yet the title below is still brought up to date.
    g_bp.sends->setVisible(s.block != BLOCK_BUS);
    sends_title_refresh();
    // strip_changed forwards send values to the panel for the selected strip only, so values that
    // changed while another strip was selected have to be replayed now.
    if (s.block == BLOCK_INPUT) {
        notify_range(BLOCK_INPUT, s.instance, 13, 36);
        // The second half of the digital pair has its own parameters; brief_channel_param_changed
        // folds them onto the strip of instance 32.
        if (s.instance == kDigi) notify_range(BLOCK_INPUT, kDigi + 1, 13, 26);
    } else if (s.block == BLOCK_BUS) {
        notify_range(BLOCK_BUS, s.instance, 84, 85);
    } else if (s.block == BLOCK_FX) {
        notify_range(BLOCK_FX, s.instance, 183, 202);
    }
}

// Takes a strip index. An index that is out of range or unused in this bank leaves the present
// selection untouched.
void strip_select(int index) {
    if (!strip_valid(index) || !g_bp.strips[index].used) return;
    // Only banks 0 to 3 have an entry in last_selected; a higher bank is shown without being
    // remembered.
    if (g_bp.bank_shown >= 0 && g_bp.bank_shown < 4) g_bp.last_selected[g_bp.bank_shown] = index;
    // Clearing all strips also puts out the linked partner lit by the previous selection.
    for (auto& s : g_bp.strips) s.strip->set_checked(false);
    const StripState& s = g_bp.strips[index];
    if (s.block == BLOCK_INPUT && link_of(BLOCK_INPUT, s.instance)) {
        // Flipping the lowest bit gives the other half of the pair, 4 to 5 and 5 to 4. The partner
        // is lit only when this bank shows it.
        int partner = slot_of(BLOCK_INPUT, s.instance ^ 1);
        uint8_t k = g_bp.slot_map[partner];
        if (k != kNoStrip) g_bp.strips[k].strip->set_checked(true);
    }
    g_bp.strips[index].strip->set_checked(true);
    // Must be set before selection_update, which reads it and sends notifications that
    // strip_changed filters by it.
    g_bp.selected = index;
    selection_update();
    // The panel's select lamp follows the selection.
    if (auto f = link_hooks().led_refresh_all) f();
}

// --- Bank loading -----------------------------------------------------------

void pan_row_show(StripState& s, bool on) {
    for (QWidget* w : s.pan_row) w->setVisible(on);
}

// Puts every part back to a common state. Strips are reused between banks, so without this a part
// hidden for a bus would stay hidden when the same strip next shows an input.
void strip_show_all(StripState& s) {
    ChannelStrip* c = s.strip;
    c->name_button()->show();
    c->gain_box()->show();
    c->gain_box()->set_gain_shown(true);
    c->phantom_button()->show();
    c->mute_button()->show();
    c->main_button()->show();
    c->eq_curve()->show();
    c->db_label()->show();
    c->fader()->show();
    c->meter(0)->show();
    c->show_second_meter(false);
    pan_row_show(s, true);
    c->set_buttons_in_gain_box(false);
    s.comp->hide();
}

// Shows the parts a block has and hides the rest.
void strip_adapt(StripState& s) {
    ChannelStrip* c = s.strip;
    strip_show_all(s);
    c->eq_curve()->setMaximumHeight(90);
    int bells = 4;
    // The digital pair gets a second meter for its other half, and loses gain and phantom. The
    // gain box itself stays, because the buttons move into it.
    if (s.block == BLOCK_INPUT && s.instance == kDigi) {
        c->show_second_meter(true);
        c->gain_box()->set_gain_shown(false);
        c->phantom_button()->hide();
        c->set_buttons_in_gain_box(true);
    } else if (s.block == BLOCK_FX) {
        c->gain_box()->hide();
        pan_row_show(s, false);
        c->phantom_button()->hide();
    } else if (s.block == BLOCK_BUS) {
        pan_row_show(s, false);
        c->phantom_button()->hide();
        c->gain_box()->hide();
        s.comp->show();
        // Buses draw seven bell bands, the other blocks four.
        bells = 7;
    }
    // The bells are rebuilt only when their number differs. Their values come afterwards from the
    // notifications sent by brief_channel_set_argument.
    if (c->eq_curve()->bell_count() != bells) c->eq_curve()->reset_bells(bells);
}

void dca_names_set() {
    for (int i = 0; i < kDcas; ++i) g_bp.dcas[i]->set_name(utf8_name(channel_name(BLOCK_DCA, i)));
}

// Assigns the bank's blocks to strips 0 to count - 1 and hides the rest. It fills in names and
// layout but no parameter values. A missing or empty bank returns before bank_shown changes, so
// the next visit tries again.
void load_bank(int b) {
    const FaderBank* bank = bank_get(b);
    if (!bank || bank->count <= 0) return;
    g_bp.bank_shown = b;
    // The last entry decides: if it is a DCA the whole bank is shown as the DCA column. strips and
    // slot_map then keep the previous bank's contents, which is why other code checks whether the
    // grid is hidden.
    if (bank->strips[bank->count - 1].block == BLOCK_DCA) {
        dca_names_set();
        g_bp.grid->hide();
        g_bp.dca_column->show();
        g_bp.sends->hide();
        return;
    }
    memset(g_bp.slot_map, kNoStrip, sizeof g_bp.slot_map);
    for (auto& s : g_bp.strips) s.used = false, s.block = 0, s.instance = 0;
    // Sorting works on a copy, so the bank keeps its own order. The count must not exceed
    // FADER_BANK_MAX, the size of both this array and strips.
    StripRef sorted[FADER_BANK_MAX];
    const int n = bank->count;
    std::copy(bank->strips, bank->strips + n, sorted);
    for (int i = 0; i < n; ++i)  // bubble sort: stable within a block type
        for (int j = 0; j + 1 < n - i; ++j)
            if (sorted[j].block > sorted[j + 1].block) std::swap(sorted[j], sorted[j + 1]);
    int cell = 0;
    bool jumped = false;
    for (int j = 0; j < n; ++j) {
        // The first change of block type moves on to the second row, once. Five inputs and two
        // effects take cells 0 to 4 and then 7 and 8. With eight inputs the cell is already past
        // the first row, so nothing is skipped.
        if (!jumped && sorted[j].block != sorted[0].block) {
            jumped = true;
            if (cell < kGridColumns) cell = kGridColumns;
        }
        StripState& s = g_bp.strips[j];
        s.used = true;
        s.block = sorted[j].block;
        s.instance = sorted[j].instance;
        g_bp.grid->place(s.strip, cell++);
        // The reverse entry must match the strip index j, not the cell, as the two differ after a
        // row jump.
        g_bp.slot_map[slot_of(s.block, s.instance)] = uint8_t(j);
    }
    // Runs over all strips, not just the first n, so that those left over from a larger bank are
    // hidden.
    for (int j = 0; j < kStrips; ++j) {
        StripState& s = g_bp.strips[j];
        s.strip->setVisible(s.used);
        if (!s.used) continue;
        s.strip->set_name(utf8_name(channel_name(s.block, s.instance)));
        strip_adapt(s);
    }
    g_bp.grid->show();
    g_bp.dca_column->hide();
}

// --- Parameter display --------------------------------------------------------

double display_of(ParamId id, uint16_t value) { return raw_to_display(param_kind(id), value); }

// Updates the LEFT or RIGHT side of the MAIN box; numbers without a widget there fall through
// unnoticed.
void main_side_changed(int side, int number, ParamId id, uint16_t value) {
    MainSide& m = g_bp.main[side];
    if (number == 72) {
        m.fader->set_value(float(display_of(id, value)));
        m.db->set_text(QString::fromUtf8(format_param(id)));
    } else if (number == 74) {
        // The parameter is an on switch while the button shows mute, so 0 lights it.
        m.mute->set_checked(value == 0);
    } else if (number == (side == 0 ? 84 : 85)) {
        // Each side follows its own send number, LEFT 84 and RIGHT 85, and ignores the other one.
        m.solo->set_checked(level_is_live(value));
    }
}

// Numbers 235 and 236 reach the widget; the others in the replayed range 235 to 243 change nothing
// here.
void dca_changed(int dca, int number, ParamId id, uint16_t value) {
    if (dca < 0 || dca >= kDcas) return;
    MiniStrip* m = g_bp.dcas[dca];
    if (number == 236) {
        m->set_level(display_of(id, value));
    } else if (number == 235) {
        // The button shows the DCA's state (lit and "ON" while it is on), as
        // the DCA editor does.
        m->set_off(value != 0);
        m->off_button()->set_text(QString::fromUtf8(tr(value != 0 ? "ON" : "OFF")));
    }
}

// Send numbers of inputs (13 to 30, 33 to 36) and effects (183 to 200). The main sends 31 and 201
// are left out because strip_changed handles them earlier.
bool is_send_number(int n) { return (n >= 13 && n <= 30) || (n >= 33 && n <= 36) || (n >= 183 && n <= 200); }

// The pass filters are recognised by number, with one number each for inputs, buses and effects,
// as in 48, 89 and 205. The bell bands are recognised by parameter kind instead: 21 is frequency,
// 22 gain and 23 Q.
void eq_changed(StripState& s, int number, ParamId id, uint16_t value) {
    EqCurve* eq = s.strip->eq_curve();
    const int kind = param_kind(id);
    if (number == 48 || number == 89 || number == 205) eq_band_set_filter(eq->high_pass(), value);
    else if (number == 50 || number == 91 || number == 207) eq_band_set_filter(eq->low_pass(), value);
    else if (number == 49 || number == 90 || number == 206) eq_band_set_freq(eq->high_pass(), display_of(id, value));
    else if (number == 51 || number == 92 || number == 208) eq_band_set_freq(eq->low_pass(), display_of(id, value));
    else if (kind >= 21 && kind <= 23) {
        // A number that belongs to no bell of this curve gives null and is dropped.
        EqBand* b = eq->bell(eq_band_of(s.block, s.instance, number));
        if (!b) return;
        if (kind == 21) eq_band_set_freq(b, display_of(id, value));
        else if (kind == 22) eq_band_set_gain(b, display_of(id, value));
        else eq_band_set_q(b, display_of(id, value));
    }
}

// One switch serves all block types because their numbers do not overlap: 10, 74 and 182 are the
// on switch of an input, a bus and an effect. What the switch does not take is tried as a send and
// then as an EQ value.
void strip_changed(int index, int number, ParamId id, uint16_t value) {
    StripState& s = g_bp.strips[index];
    ChannelStrip* c = s.strip;
    switch (number) {
    case 1: c->set_phantom(value != 0); return;
    case 2: c->set_gate(value != 0); return;
    case 8: c->set_gain(display_of(id, value)); return;
    case 10: case 74: case 182: c->set_mute(value == 0); return;
    // The pan position is looked up from the id, not from the value passed in.
    case 11: c->set_pan(notch_index(id)); return;
    case 12: case 72: case 181: c->set_level(display_of(id, value)); return;
    case 31: case 84: case 201: c->set_main(level_is_live(value)); return;
    case 39: case 78:
        c->set_comp(value != 0);
        // Both indicators are kept current whatever the block; strip_adapt decides whether the
        // COMP box is visible.
        s.comp->set_on(value != 0);
        return;
    default: break;
    }
    if (is_send_number(number)) {
        // A send of an unselected strip can be dropped here, as selection_update replays the sends
        // when that strip is selected.
        if (index == g_bp.selected) g_bp.sends->param_changed(id, value);
        return;
    }
    eq_changed(s, number, id, value);
}

// --- Touches ------------------------------------------------------------------

int strip_index_of(StripBase* strip) {
    // The handler receives only the widget, so the index is found by comparing pointers; -1 means
    // it is not one of the bank strips.
    for (int i = 0; i < kStrips; ++i)
        if (g_bp.strips[i].strip == strip) return i;
    return -1;
}

// Any non-zero value counts as on and becomes 0; 0 becomes 1.
void toggle_on_switch(ParamId id) { param_set(id, param_get(id) == 0 ? 1 : 0); }

// Switching phantom power off takes effect at once, switching it on first asks. The panel key
// calls this with the selected index, which may be -1, so the index is checked here.
void phantom_touch(int index) {
    if (!strip_valid(index) || !g_bp.strips[index].used || g_bp.strips[index].block != BLOCK_INPUT) return;
    const ParamId id = strip_param(index, 1);
    if (param_get(id) != 0) {
        param_set(id, 0);
        return;
    }
    g_bp.phantom_wait = index;
    // The strip shows phantom as off while the question is open. After YES the lamp follows the
    // parameter through strip_changed.
    g_bp.strips[index].strip->set_phantom(false);
    g_bp.overlay->show();
    // The overlay is a sibling of the page's other widgets and has to be on top to cover them.
    g_bp.overlay->raise();
}

// Turns a touched element into a parameter write or a page change. The strip's lamps are not set
// here: they follow from the parameter notification.
void strip_touched(StripBase* strip, int element, void*) {
    const int i = strip_index_of(strip);
    if (i < 0 || !g_bp.strips[i].used) return;
    const StripState& s = g_bp.strips[i];
    ChannelStrip* c = s.strip;
    switch (element) {
    case CHANNEL_STRIP_NAME: home_navigate(PAGE_EDIT_CONT, strip_slot(i)); break;
    case CHANNEL_STRIP_MUTE: toggle_on_switch(strip_param(i, PARAM_ON)); break;
    // The button's own checked state is what gets sent, unlike mute, which toggles the stored
    // parameter.
    case CHANNEL_STRIP_MAIN: set_main_send_on(s.block, s.instance, c->main_button()->is_checked()); break;
    case CHANNEL_STRIP_PHANTOM: phantom_touch(i); break;
    case CHANNEL_STRIP_FADER:
        // Converts the fader's display value to raw with kind 15, the inverse direction of
        // display_of.
        param_set(strip_param(i, PARAM_FADER), uint16_t(display_to_raw(15, c->fader()->value())));
        break;
    default: break;
    }
}

void strip_pressed(void* user) {
    // The strip index travels inside the user pointer itself, so there is nothing to allocate or
    // free.
    const int i = int(reinterpret_cast<intptr_t>(user));
    // A press on the strip already selected does nothing. The lit partner of a linked pair has a
    // different index, so pressing it does move the selection.
    if (i != g_bp.selected || !g_bp.strips[i].strip->is_checked()) strip_select(i);
}

// Called by the text entry with the slot given to it when it was opened. Missing or empty text
// brings back the default name.
void name_entered(QWidget*, int slot, uint8_t, void*, const char* text) {
    StripRef r{};
    if (!slot_block(slot, &r)) return;
    name_set(slot, text && text[0] ? text : default_name(r.block, r.instance));
    // The name is read back from the store, so the widget shows what was really kept and not the
    // raw input.
    const QString shown = utf8_name(channel_name(r.block, r.instance));
    if (r.block == BLOCK_DCA) {
        g_bp.dcas[r.instance]->set_name(shown);
    } else if (g_bp.slot_map[slot] != kNoStrip) {
        g_bp.strips[g_bp.slot_map[slot]].strip->set_name(shown);
    }
    sends_title_refresh();
    // The rows of the sends panel follow after the timer's 100 ms, and another name within that
    // time starts the wait again.
    g_bp.names_timer->start();
}

// The user value tells the two sources apart: 0 to 13 is a strip index, 100 to 107 a DCA, so 103
// means DCA instance 3.
void name_long_pressed(QWidget* obj, void* user) {
    int slot = -1;
    const int i = int(reinterpret_cast<intptr_t>(user));
    if (i >= 0 && i < kStrips) {
        // An unused strip leaves slot at -1, and no text entry opens.
        if (g_bp.strips[i].used) slot = strip_slot(i);
    } else if (i >= 100 && i < 100 + kDcas) {
        slot = slot_of(BLOCK_DCA, i - 100);
    }
    if (slot < 0) return;
    StripRef r{};
    slot_block(slot, &r);
    text_entry_open(name_entered, nullptr, obj, slot, 0xC000, nullptr, channel_name(r.block, r.instance));
}

void dca_touched(StripBase* strip, int element, void*) {
    int d = -1;
    for (int i = 0; i < kDcas; ++i)
        if (g_bp.dcas[i] == strip) d = i;
    if (d < 0) return;
    switch (element) {
    case MINI_STRIP_ENTER: home_navigate(PAGE_EDIT_CONT, slot_of(BLOCK_DCA, d)); break;
    case MINI_STRIP_OFF: toggle_on_switch(param_id_of(BLOCK_DCA, d, 235)); break;
    case MINI_STRIP_FADER: {
        const ParamId id = param_id_of(BLOCK_DCA, d, PARAM_FADER);
        // The kind is taken from the parameter itself here, whereas the channel faders pass a
        // fixed 15.
        param_set(id, uint16_t(display_to_raw(param_kind(id), g_bp.dcas[d]->fader()->value())));
        break;
    }
    default: break;
    }
}

// The decision rests on the stored link state, not on the button's checked state. The button is
// set from that state when the ID_BUS_LINKS notification arrives.
void link_touched() {
    if (link_of(BLOCK_BUS, kBusLeft)) {
        set_link_bus(kBusLeft, false);
        return;
    }
    // RIGHT takes LEFT's settings before the two are linked.
    copy_bus(kBusRight, kBusLeft);
    set_link_bus(kBusLeft, true);
}

// --- Building -----------------------------------------------------------------

QList<QWidget*> pan_row_of(ChannelStrip* c) {
    // The pan row is the layout that holds the indicator: "L", indicator, "R".
    QList<QWidget*> out;
    // findChildren searches nested layouts as well, and indexOf is -1 unless the indicator sits
    // directly in that layout.
    for (QLayout* l : c->findChildren<QLayout*>()) {
        if (l->indexOf(c->pan()) < 0) continue;
        // Spacers and nested layouts have no widget and are passed over.
        for (int k = 0; k < l->count(); ++k)
            if (QWidget* w = l->itemAt(k)->widget()) out.push_back(w);
    }
    return out;
}

// Strips are built once and reused by all banks. They stay hidden until load_bank gives them a
// block.
void build_strip(int i) {
    StripState& s = g_bp.strips[i];
    ChannelStrip* c = channel_strip_create(g_bp.grid);
    s.strip = c;
    c->name_button()->set_font_px(16);
    c->db_label()->set_font_px(16);
    // Strips without a pan row (FX, buses) would otherwise keep their right
    // column at its narrowest and cut long names and values.
    c->name_button()->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    c->db_label()->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (int m = 0; m < 2; ++m) {
        c->meter(m)->set_frame(178, 4);
        c->meter(m)->set_value(0);
    }
    EqCurve* eq = c->eq_curve();
    // eq_changed hands both pass filters on to be edited, so a curve that does not bring them gets
    // them here.
    if (!eq->high_pass()) eq->add_high_pass(20, 0);
    if (!eq->low_pass()) eq->add_low_pass(20000, 0);
    // Buses show "COMP" across the gain box's place.
    s.comp = new CompBox(c);
    // The gain box may sit in a nested layout, so every layout of the strip is searched. The COMP
    // box goes right after it, and since one of the two is hidden for a bus or an input, they
    // appear to share the place.
    for (QLayout* l : c->findChildren<QLayout*>()) {
        int at = l->indexOf(c->gain_box());
        if (at >= 0) {
            if (auto* box = qobject_cast<QBoxLayout*>(l)) box->insertWidget(at + 1, s.comp);
        }
    }
    s.comp->hide();
    // Collected once, because load_bank shows and hides these widgets on every bank change.
    s.pan_row = pan_row_of(c);
    strip_set_handler(c, strip_touched, nullptr);
    page_on_long_press(c->name_button(), name_long_pressed, reinterpret_cast<void*>(intptr_t(i)));
    page_on_any_press(c, strip_pressed, reinterpret_cast<void*>(intptr_t(i)));
    c->hide();
}

// The column shares the row with the grid. load_bank shows one and hides the other, so the two
// never compete for the width once a bank is loaded.
void build_dcas(QWidget* parent, QHBoxLayout* row) {
    g_bp.dca_column = new QWidget(parent);
    auto* lay = new QHBoxLayout(g_bp.dca_column);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(4);
    for (int d = 0; d < kDcas; ++d) {
        MiniStrip* m = mini_strip_create(g_bp.dca_column);
        m->setMaximumWidth(180);
        m->layout()->setContentsMargins(8, 2, 8, 2);
        m->add_enter();
        m->add_off();
        m->add_db_label();
        m->set_font_px(20);
        m->enter_button()->set_text(QString::fromUtf8(tr("EDIT")));
        m->off_button()->set_text(QString::fromUtf8(tr("OFF")));
        m->enter_button()->setFixedHeight(48);
        m->off_button()->setFixedHeight(48);
        m->mute_button()->hide();
        m->solo_button()->hide();
        Fader* f = m->fader();
        f->set_knob("res/common/img_slider_normal.png");
        f->set_font_px(16);
        f->set_label_gap(4);
        f->set_tick_len(8);
        f->set_tick_gap(-1);
        // A starting text until dca_names_set puts in the stored name.
        m->set_name(QStringLiteral("DCA%1").arg(d + 1));
        strip_set_handler(m, dca_touched, nullptr);
        // The offset of 100 keeps these values clear of the strip indexes that name_long_pressed
        // also receives.
        page_on_long_press(m->name_label(), name_long_pressed, reinterpret_cast<void*>(intptr_t(100 + d)));
        lay->addWidget(m, 1);
        g_bp.dcas[d] = m;
    }
    g_bp.dca_column->hide();
    row->addWidget(g_bp.dca_column, 1);
}

// The handlers capture the bus and side numbers by value and look the widgets up in g_bp when they
// run, since the reference m must not be captured beyond this call.
void build_main_side(QWidget* box, QHBoxLayout* row, int side) {
    MainSide& m = g_bp.main[side];
    auto* col = new QVBoxLayout();
    col->setSpacing(6);
    m.mute = new Button(box);
    m.mute->set_text(QStringLiteral("M"));
    m.mute->set_variant(BUTTON_VARIANT_RED);
    m.solo = new Button(box);
    m.solo->set_text(QStringLiteral("S"));
    m.solo->set_variant(BUTTON_VARIANT_GREEN);
    for (Button* b : {m.mute, m.solo}) {
        b->set_checkable(true);
        b->set_font_px(16);
        b->setMinimumHeight(34);
        col->addWidget(b);
    }
    m.fader = fader_create(box);
    m.fader->set_knob("res/common/img_slider_small.png");
    m.fader->set_font_px(14);
    m.fader->set_tick_len(5);
    m.fader->set_tick_gap(3);
    m.fader->set_centered(true);
    m.fader->set_padding(4, 4);
    m.fader->setMinimumSize(60, 120);
    col->addWidget(m.fader, 1);
    m.db = new ValueLabel(box, 16);
    // Shows unity gain until the first level notification replaces it.
    m.db->set_text(QString::fromUtf8(format_value(15, LEVEL_UNITY)));
    col->addWidget(m.db);
    row->addLayout(col, 1);
    const int bus = side == 0 ? kBusLeft : kBusRight;
    // The button is also the context object, so Qt drops the connection together with it.
    QObject::connect(m.mute, &Button::clicked, m.mute, [bus] { toggle_on_switch(param_id_of(BLOCK_BUS, bus, PARAM_ON)); });
    QObject::connect(m.solo, &Button::clicked, m.solo, [bus, side] {
        set_main_send_on(BLOCK_BUS, bus, g_bp.main[side].solo->is_checked());
    });
    QObject::connect(m.fader, &Fader::valueChanged, m.fader, [bus, side] {
        param_set(param_id_of(BLOCK_BUS, bus, PARAM_FADER),
                  uint16_t(display_to_raw(15, g_bp.main[side].fader->value())));
    });
}

// Opens the edit page of the LEFT bus when the touch is released on the label.
class MainLabel : public PageLabel {
public:
    using PageLabel::PageLabel;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Sliding off the label before letting go cancels the touch. The position is relative to
        // the label, as is rect().
        if (rect().contains(e->position().toPoint()))
            home_navigate(PAGE_EDIT_CONT, slot_of(BLOCK_BUS, kBusLeft));
    }
    // The empty handler leaves the press accepted; the base class would ignore it, and Qt would
    // pass it on to the box behind the label.
    void mousePressEvent(QMouseEvent*) override {}
};

void build_main_box(QWidget* parent, QHBoxLayout* row) {
    auto* box = new PageBox(parent, 0x1106, 255, 4);
    box->set_border(0xD6DB, 153, 1);
    box->setFixedWidth(160);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(6, 6, 6, 6);
    col->setSpacing(8);
    g_bp.main_label = new MainLabel(box, QString::fromUtf8(tr("MAIN")), 20);
    g_bp.main_label->set_padding(4);
    // With this attribute set Qt would route touches past the label, and the release handler above
    // would not run.
    g_bp.main_label->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    col->addWidget(g_bp.main_label, 0, Qt::AlignHCenter);
    g_bp.link = new Button(box);
    g_bp.link->set_text(QString::fromUtf8(tr("LINK L&R")));
    g_bp.link->set_variant(BUTTON_VARIANT_GREEN);
    g_bp.link->set_font_px(20);
    g_bp.link->set_checkable(true);
    g_bp.link->setMinimumHeight(40);
    QObject::connect(g_bp.link, &Button::clicked, g_bp.link, link_touched);
    col->addWidget(g_bp.link);
    auto* sides = new QHBoxLayout();
    sides->setSpacing(6);
    build_main_side(box, sides, 0);
    build_main_side(box, sides, 1);
    col->addLayout(sides, 1);
    row->addWidget(box);
}

void build_sends(QWidget* parent, QHBoxLayout* row) {
    g_bp.sends = sends_panel_create(parent);
    g_bp.sends->setFixedWidth(160);
    g_bp.sends->set_background(0x1106, 255);
    g_bp.sends->set_font_px(14);
    g_bp.sends->set_compact(true);
    g_bp.sends->build(BANK_AUX_STRIPS, 4);
    g_bp.sends->set_title(QStringLiteral("ROUTE"));
    // Names the rows, so it has to come after build has made them.
    sends_rows_refresh();
    row->addWidget(g_bp.sends);
}

// Builds the dimmed cover with the question box in its middle. It is not part of the page's
// layout: OverlaySizer gives it its size.
void build_overlay(QWidget* page) {
    auto* ov = new PageBox(page, 0x0000, 153, 0);
    g_bp.overlay = ov;
    auto* outer = new QVBoxLayout(ov);
    outer->setAlignment(Qt::AlignCenter);
    auto* box = new PageBox(ov, 0xFCC0, 255, 4);
    box->set_border(0xFFFF, 255, 1);
    auto* col = new QVBoxLayout(box);
    col->setSpacing(48);
    col->setAlignment(Qt::AlignCenter);
    auto* text = new PageLabel(box, QString::fromUtf8(tr("Are you sure to turn on the phantom power?")), 24);
    col->addWidget(text, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(48);
    buttons->addStretch(1);
    g_bp.no = new Button(box);
    g_bp.yes = new Button(box);
    g_bp.no->set_text(QString::fromUtf8(tr("NO")));
    g_bp.yes->set_text(QString::fromUtf8(tr("YES")));
    for (Button* b : {g_bp.no, g_bp.yes}) {
        b->set_font_px(32);
        b->setFixedSize(120, 60);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    col->addLayout(buttons);
    outer->addWidget(box, 0, Qt::AlignCenter);
    QObject::connect(g_bp.yes, &Button::clicked, g_bp.yes, [] {
        // The index is taken and the question closed before the parameter is written, so
        // notifications caused by the write find no question open.
        const int i = g_bp.phantom_wait;
        g_bp.phantom_wait = -1;
        g_bp.overlay->hide();
        // Strips are reused between banks, so the index is checked again for an input before power
        // is switched on.
        if (strip_valid(i) && g_bp.strips[i].used && g_bp.strips[i].block == BLOCK_INPUT)
            param_set(strip_param(i, 1), 1);
    });
    QObject::connect(g_bp.no, &Button::clicked, g_bp.no, [] {
        g_bp.phantom_wait = -1;
        g_bp.overlay->hide();
    });
    ov->hide();
}

// Keeps the overlay over the whole page and its box at 70 % x 50 %.
class OverlaySizer : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Resize && g_bp.overlay) {
            auto* page = static_cast<QWidget*>(o);
            g_bp.overlay->setGeometry(page->rect());
            // The question box is the PageBox inside the cover. On a page of 1280 x 800 it becomes
            // 896 x 400.
            if (QWidget* box = g_bp.overlay->findChild<PageBox*>())
                box->setFixedSize(page->width() * 70 / 100, page->height() * 50 / 100);
        }
        // Returning false lets the page handle the resize event as usual.
        return false;
    }
};

// Offline, or once the meter reports stop, the meters fall to zero: a level
// the mixer no longer reports is no signal to show.
void meter_of(const StripState& s, int which, LevelMeter* m, bool online) {
    int level = -128;  // silence
    // For the digital pair, which = 1 reads the second half, instance 33.
    if (online && s.block == BLOCK_INPUT) level = meter_level_input(which ? s.instance + 1 : s.instance);
    else if (online && s.block == BLOCK_BUS) level = meter_level_bus(s.instance);
    else if (online) level = meter_level_fx(s.instance);
    // The new reading depends on the one on display as well as on the level, so the rhythm of the
    // calls has a part in how the meter moves.
    m->set_value(meter_next(m->value(), level));
}

}  // namespace

// Builds the widgets with no bank loaded; nothing is selected until brief_channel_set_argument
// runs.
void brief_channel_create(QWidget* page, int) {
    page_fill(page);
    // Starts from a clean record before the builders store their pointers in it.
    g_bp = BankPage{};
    // BankPage{} leaves the map at 0, which is a valid strip index, so the empty marker has to be
    // written explicitly.
    memset(g_bp.slot_map, kNoStrip, sizeof g_bp.slot_map);
    g_bp.page = page;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto* row = new QHBoxLayout();
    row->setSpacing(4);
    g_bp.grid = new StripGrid(page);
    for (int i = 0; i < kStrips; ++i) build_strip(i);
    row->addWidget(g_bp.grid, 1);
    build_dcas(page, row);
    build_main_box(page, row);
    build_sends(page, row);
    col->addLayout(row, 1);
    g_bp.bottom = new QWidget(page);
    g_bp.bottom->setFixedHeight(kBottomHeight);
    auto* bl = new QVBoxLayout(g_bp.bottom);
    bl->setContentsMargins(0, 0, 0, 0);
    col->addWidget(g_bp.bottom);
    bridge_create(g_bp.bottom);
    bridge_move_to(g_bp.bottom);
    build_overlay(page);
    // The page is the filter's parent and frees it.
    page->installEventFilter(new OverlaySizer(page));
    g_bp.no_values = no_values_veil_create(page);
    g_bp.meter_timer = new QTimer(page);
    g_bp.meter_timer->setInterval(100);
    QObject::connect(g_bp.meter_timer, &QTimer::timeout, g_bp.meter_timer, brief_channel_meter_tick);
    g_bp.names_timer = new QTimer(page);
    // Single shot: one start leads to one refresh, and a restart while it runs only postpones that
    // refresh.
    g_bp.names_timer->setSingleShot(true);
    g_bp.names_timer->setInterval(100);
    QObject::connect(g_bp.names_timer, &QTimer::timeout, g_bp.names_timer, sends_rows_refresh);
    // Clears the pointers when the page goes, so that later calls find page or the timers null and
    // return.
    QObject::connect(page, &QObject::destroyed, [] { g_bp = BankPage{}; });
}

// Meters are polled only while the page is entered; leaving stops the timer and the meters keep
// their last reading.
void brief_channel_enter(QWidget*) {
    if (g_bp.meter_timer) g_bp.meter_timer->start();
}

void brief_channel_leave(QWidget*) {
    if (g_bp.meter_timer) g_bp.meter_timer->stop();
}

// Brings the page to a slot. The order matters: the bank is loaded first because it fills
// slot_map, then a strip is selected, and only then are the values replayed, since notifications
// find their strip through slot_map.
void brief_channel_set_argument(QWidget*, int32_t slot) {
    if (!g_bp.page) return;
    // The bridge can be moved between parents, so each visit claims it again.
    bridge_move_to(g_bp.bottom);
    g_bp.overlay->hide();
    // A question left open from before is dropped as if answered with NO.
    g_bp.phantom_wait = -1;
    no_values_veils_refresh();
    // A slot out of range, or one that belongs to no bank, falls back to the current bank.
    int b = slot >= 0 && slot < STRIP_SLOT_COUNT ? slot_bank(slot) : -1;
    if (b < 0) b = brief_current_bank();
    brief_set_current_bank(b);
    if (b != g_bp.bank_shown) {
        // The old index refers to the previous bank's strips and would point at an unrelated
        // channel after the load.
        g_bp.selected = -1;
        for (auto& s : g_bp.strips) s.strip->set_checked(false);
        load_bank(b);
    }
    const bool dca = !g_bp.dca_column->isHidden();
    // The requested slot comes first, then the strip last selected in this bank, then strip 0. A
    // slot of -1 in a bank whose last selection was 5 therefore picks strip 5.
    int pick = -1;
    if (!dca) {
        if (slot >= 0 && slot < STRIP_SLOT_COUNT && g_bp.slot_map[slot] != kNoStrip) pick = g_bp.slot_map[slot];
        if (pick < 0 && b < 4 && g_bp.last_selected[b] >= 0 && g_bp.strips[g_bp.last_selected[b]].used)
            pick = g_bp.last_selected[b];
        if (pick < 0) pick = 0;
        strip_select(pick);
    } else {
        // No strip can be selected in a DCA bank; this call just hides the sends panel.
        selection_update();
    }
    // Changes to channels that are not on display are ignored by brief_channel_param_changed, so
    // the values of each visible strip are replayed in full. Each block type has its own range of
    // numbers.
    for (auto& s : g_bp.strips)
        if (s.used && !dca) {
            s.strip->set_name(utf8_name(channel_name(s.block, s.instance)));
            if (s.block == BLOCK_INPUT) notify_range(BLOCK_INPUT, s.instance, 0, 71);
            else if (s.block == BLOCK_FX) notify_range(BLOCK_FX, s.instance, 181, 234);
            else if (s.block == BLOCK_BUS) notify_range(BLOCK_BUS, s.instance, 72, 180);
            if (s.block == BLOCK_INPUT && s.instance == kDigi) param_notify(param_id_of(BLOCK_INPUT, kDigi + 1, 30));
        }
    if (dca) dca_names_set();
    // Replayed for strip banks too, as the DCA widgets exist and take values even while their
    // column is hidden.
    for (int d = 0; d < kDcas; ++d) notify_range(BLOCK_DCA, d, 235, 243);
    // The MAIN box is beside every bank, so its values are refreshed whichever one is loaded.
    for (int bus : {kBusLeft, kBusRight}) {
        param_notify(param_id_of(BLOCK_BUS, bus, 72));
        param_notify(param_id_of(BLOCK_BUS, bus, 74));
        param_notify(param_id_of(BLOCK_BUS, bus, bus == kBusLeft ? 84 : 85));
    }
    // Comes back as a fresh strip_select, which lights the linked partner and sets the paired
    // title.
    param_notify(ID_INPUT_LINKS);
    param_notify(ID_BUS_LINKS);
}

// The key acts on the selected strip; with none selected phantom_touch returns at once.
void brief_channel_panel_key(QWidget*, uint16_t key) {
    if (key == kPhantomKey) phantom_touch(g_bp.selected);
}

// Routes a changed parameter to its widget: the link words first, then the DCAs, the MAIN sides
// and last the strips.
void brief_channel_param_changed(QWidget*, ParamId id, uint16_t value, int) {
    if (!g_bp.page || id > PARAM_ID_LAST) return;
    if (id == ID_BUS_LINKS) {
        g_bp.link->set_checked(link_of(BLOCK_BUS, kBusLeft));
        return;
    }
    if (id == ID_INPUT_LINKS) {
        // Selecting the same strip again updates the partner's lamp and the title, both of which
        // depend on the link.
        if (strip_valid(g_bp.selected) && g_bp.strips[g_bp.selected].used) strip_select(g_bp.selected);
        return;
    }
    int block = param_block(id), instance = param_instance(id);
    const int number = param_number(id);
    if (block == BLOCK_DCA) {
        dca_changed(instance, number, id, value);
        if (instance >= 0 && instance < kDcas) g_bp.dcas[instance]->set_unconfirmed(param_unconfirmed_strip(block, instance));
        return;
    }
    // LEFT and RIGHT belong to the MAIN box and stop here, so the strip code below sees only the
    // other buses.
    if (block == BLOCK_BUS && (instance == kBusLeft || instance == kBusRight)) {
        main_side_changed(instance - kBusLeft, number, id, value);
        g_bp.main[instance - kBusLeft].fader->set_unconfirmed(param_unconfirmed_strip(block, instance));
        return;
    }
    // Only the instance used to find the strip is folded, 33 to 32. The id stays as it is, so
    // values are still converted and forwarded for the right half.
    if (block == BLOCK_INPUT && instance == kDigi + 1) instance = kDigi;
    if (block < BLOCK_INPUT || block > BLOCK_BUS) return;
    const int slot = slot_of(block, instance);
    if (slot < 0 || slot >= STRIP_SLOT_COUNT || g_bp.slot_map[slot] == kNoStrip) return;
    const int index = g_bp.slot_map[slot];
    // While the DCA column is up, slot_map still describes the previous bank, so the hidden grid
    // has to be tested too. What is skipped here is replayed when a strip bank is loaded again.
    if (!g_bp.strips[index].used || g_bp.grid->isHidden()) return;
    strip_changed(index, number, id, value);
    // The digital pair shows both halves on one strip.
    const bool mark = param_unconfirmed_strip(block, instance) ||
                      (block == BLOCK_INPUT && instance == kDigi && param_unconfirmed_strip(block, kDigi + 1));
    g_bp.strips[index].strip->set_unconfirmed(mark);
}

// The text passed in is not used; the name is read from the store. Unlike name_entered, this
// refreshes the sends rows at once.
void brief_channel_name_changed(QWidget*, int slot, const char*) {
    if (!g_bp.page) return;
    StripRef r{};
    if (!slot_block(slot, &r)) return;
    const QString shown = utf8_name(channel_name(r.block, r.instance));
    if (r.block == BLOCK_DCA) g_bp.dcas[r.instance]->set_name(shown);
    else if (g_bp.slot_map[slot] != kNoStrip) g_bp.strips[g_bp.slot_map[slot]].strip->set_name(shown);
    sends_title_refresh();
    sends_rows_refresh();
}

// Called every 100 ms by the timer. It does nothing while the DCA column replaces the grid.
void brief_channel_meter_tick() {
    if (!g_bp.page || g_bp.grid->isHidden()) return;
    const bool online = link_state().online != 0;
    for (const auto& s : g_bp.strips) {
        if (!s.used) continue;
        meter_of(s, 0, s.strip->meter(0), online);
        if (s.block == BLOCK_INPUT && s.instance == kDigi) meter_of(s, 1, s.strip->meter(1), online);
    }
}

// Several calls within 100 ms end in a single refresh, because each one restarts the timer.
void brief_channel_names_later() {
    if (g_bp.names_timer) g_bp.names_timer->start();
}

bool brief_channel_names_pending() { return g_bp.names_timer && g_bp.names_timer->isActive(); }

// Carries out a waiting refresh immediately. The timer is stopped first so that it does not repeat
// the work, and without a waiting refresh nothing happens.
void brief_channel_names_tick() {
    if (!brief_channel_names_pending()) return;
    g_bp.names_timer->stop();
    sends_rows_refresh();
}

bool brief_channel_meter_timer_active() { return g_bp.meter_timer && g_bp.meter_timer->isActive(); }

int brief_channel_bank_shown() { return g_bp.bank_shown; }
// Returns the widget even when the loaded bank does not use it; null only for a bad index or
// before the strips are built.
ChannelStrip* brief_channel_strip(int i) { return strip_valid(i) ? g_bp.strips[i].strip : nullptr; }
// The outputs are written only when the result is true.
bool brief_channel_selected(int* block, int* instance) {
    const int i = g_bp.selected;
    if (!strip_valid(i) || !g_bp.strips[i].used) return false;
    *block = g_bp.strips[i].block;
    *instance = g_bp.strips[i].instance;
    return true;
}

// A bad index gives an empty, zeroed record, which reads as unused.
BankStripInfo brief_channel_strip_info(int i) {
    if (!strip_valid(i)) return {};
    return {g_bp.strips[i].used, g_bp.strips[i].block, g_bp.strips[i].instance};
}
// While a DCA bank is shown this still answers for the strip bank loaded before it.
int brief_channel_strip_of_slot(int slot) {
    if (slot < 0 || slot >= STRIP_SLOT_COUNT || g_bp.slot_map[slot] == kNoStrip) return -1;
    return g_bp.slot_map[slot];
}
MiniStrip* brief_channel_dca(int i) { return i >= 0 && i < kDcas ? g_bp.dcas[i] : nullptr; }
QWidget* brief_channel_grid() { return g_bp.grid; }
QWidget* brief_channel_dca_column() { return g_bp.dca_column; }
SendsPanel* brief_channel_sends() { return g_bp.sends; }
QString brief_channel_sends_title() { return g_bp.sends_title; }
QWidget* brief_channel_phantom_overlay() { return g_bp.overlay; }
Button* brief_channel_phantom_yes() { return g_bp.yes; }
Button* brief_channel_phantom_no() { return g_bp.no; }
Button* brief_channel_main_link() { return g_bp.link; }
Button* brief_channel_main_mute(int side) { return side == 0 || side == 1 ? g_bp.main[side].mute : nullptr; }
Button* brief_channel_main_solo(int side) { return side == 0 || side == 1 ? g_bp.main[side].solo : nullptr; }
Fader* brief_channel_main_fader(int side) { return side == 0 || side == 1 ? g_bp.main[side].fader : nullptr; }
QWidget* brief_channel_main_label() { return g_bp.main_label; }
QWidget* brief_channel_bottom() { return g_bp.bottom; }
QWidget* brief_channel_no_values_veil() { return g_bp.no_values; }

// Uses isHidden, so the answer reflects what strip_adapt chose even when the page is off screen.
// An unknown part name gives false.
bool brief_channel_strip_part_visible(int i, const char* part) {
    if (!strip_valid(i)) return false;
    const StripState& s = g_bp.strips[i];
    ChannelStrip* c = s.strip;
    const QString p = QString::fromLatin1(part);
    // Two conditions, because the digital pair keeps the box on show with the gain switched off
    // inside it.
    if (p == "gain") return !c->gain_box()->isHidden() && c->gain_box()->gain_shown();
    if (p == "c_lamp") return !c->gain_box()->isHidden();
    if (p == "48v") return !c->phantom_button()->isHidden();
    if (p == "pan") return !c->pan()->isHidden();
    if (p == "comp") return !s.comp->isHidden();
    if (p == "meter2") return !c->meter(1)->isHidden();
    if (p == "mute") return !c->mute_button()->isHidden();
    if (p == "main") return !c->main_button()->isHidden();
    if (p == "bells") return c->eq_curve()->bell_count() > 0;
    return false;
}
