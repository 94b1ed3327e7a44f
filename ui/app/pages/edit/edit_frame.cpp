/*
 * Builds the shared body of a channel edit page and keeps it in step with the parameter table. One
 * dial binding, dial_, ties the strip's fader to one parameter at a time: select_control picks it,
 * fader_moved and encoder write through it, and param_changed moves the fader back when the bound
 * word changes. The block is fixed at construction, while open sets the instance and slot from
 * which ids, names and meters are then derived. A page adds its panels, controls, sends and jumps,
 * calls open, and passes later parameter changes through param_changed. The timers stand still
 * until timers_start.
 */
#include "pages/edit/edit_frame.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>
#include <vector>

#include "core/i18n.h"
#include "display/value_format.h"
#include "pages/edit/edit_bank_faders.h"
#include "pages/edit/edit_cont.h"
#include "pages/edit/edit_groups.h"
#include "pages/edit/edit_panel.h"
#include "pages/page_util.h"
#include "param/channel_copy.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/strips.h"
#include "protocol/link.h"
#include "protocol/link_hooks.h"
#include "protocol/pumps.h"
#include "shell/layout.h"
#include "shell/stack.h"
#include "shell/text_entry.h"
#include "widgets/button.h"
#include "widgets/fader.h"
#include "widgets/level_meter.h"
#include "widgets/mini_strip.h"
#include "widgets/param_tile.h"

namespace {

constexpr int kStripWidth = 150;

Button* bar_button(QWidget* parent, const char* text, int width) {
    auto* b = new Button(parent);
    b->set_text(QString::fromUtf8(::tr(text)));
    b->set_font_px(16);
    b->setFixedSize(width, 40);
    return b;
}

// Every frame's COPY button, for the armed copy's badge.
std::vector<QPointer<Button>>& copy_buttons() {
    // Shared by all frames. The QPointers turn null when a page deletes its button, so stale
    // entries do no harm until edit_copy_button_shown removes them.
    static std::vector<QPointer<Button>> list;
    return list;
}

// Callback of the entry that rename_open opens; user is the frame passed there. Null or empty text
// restores the channel's default name. The name is stored first because the refreshes after it
// read names back.
void name_entered(QWidget*, int, uint8_t, void* user, const char* text) {
    auto* f = static_cast<EditFrame*>(user);
    const char* name = text && text[0] ? text : default_name(f->block(), f->instance());
    name_set(f->slot(), name);
    f->names_refresh();
    edit_cont_header_refresh();
    if (auto fn = link_hooks().bank_names_refresh_later) fn();
    if (f->renamed) f->renamed();
}

}  // namespace

int edit_meter_next(int current, int level) { return meter_next(current, level); }

// Drops the buttons of deleted frames, then returns the first one on screen. isVisible is false
// when a parent is hidden, so a frame on a hidden page does not match.
QWidget* edit_copy_button_shown() {
    auto& list = copy_buttons();
    list.erase(std::remove_if(list.begin(), list.end(), [](const QPointer<Button>& b) { return b.isNull(); }),
               list.end());
    for (Button* b : list)
        if (b->isVisible()) return b;
    return nullptr;
}

// An unknown block gives -128, the same level meter_tick uses offline, so it reads as no signal.
int edit_meter_level(int block, int instance) {
    switch (block) {
    case BLOCK_INPUT: return meter_level_input(instance);
    case BLOCK_FX: return meter_level_fx(instance);
    case BLOCK_BUS: return meter_level_bus(instance);
    default: return -128;
    }
}

// The stack must exist before add_panel puts the bank faders into it. The row holds strip, panels
// and sends from left to right, and the panels take the spare width. The timers get their
// intervals here but are not started.
EditFrame::EditFrame(QWidget* page, int block, int bank_strips, int meters) : QWidget(page), block_(block) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    col->addLayout(row, 1);
    build_strip(row, meters);

    stack_ = stack_create(this);
    stack_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* panels_box = new PageBox(this, 0x1106, 255, 4);
    auto* panels_lay = new QVBoxLayout(panels_box);
    panels_lay->setContentsMargins(4, 4, 4, 4);
    panels_lay->addWidget(stack_);
    row->addWidget(panels_box, 1);

    sends_box_ = new PageBox(this, 0x1106, 255, 4);
    sends_grid_ = new QGridLayout(sends_box_);
    sends_grid_->setContentsMargins(4, 4, 4, 4);
    sends_grid_->setSpacing(3);
    sends_box_->hide();  // pages with sends show it
    row->addWidget(sends_box_);

    faders_ = new EditBankFaders(this, bank_strips);
    faders_panel_ = add_panel(faders_);
    build_bottom(col);

    meter_timer_.setInterval(EDIT_METER_MS);
    QObject::connect(&meter_timer_, &QTimer::timeout, this, [this] { meter_tick(); });
    spectrum_timer_.setInterval(EDIT_SPECTRUM_MS);
    QObject::connect(&spectrum_timer_, &QTimer::timeout, this, [this] { spectrum_tick(); });
}

EditFrame::~EditFrame() = default;

void EditFrame::build_strip(QHBoxLayout* row, int meters) {
    auto* box = new PageBox(this, 0x1106, 255, 4);
    // Two 150 px columns plus 12 px for the left margin, the gap and the right margin (4 each),
    // 312 px in all.
    box->setFixedWidth(kStripWidth * 2 + 12);
    auto* cols = new QHBoxLayout(box);
    cols->setContentsMargins(4, 4, 4, 4);
    cols->setSpacing(4);
    strip_area_ = new QVBoxLayout();
    strip_area_->setSpacing(4);
    cols->addLayout(strip_area_, 1);

    auto* fader_col = new QVBoxLayout();
    fader_col->setSpacing(4);
    vol_ = new ParamTile(box);
    vol_->set_title(QString::fromUtf8(::tr("VOL")));
    vol_->set_value(QStringLiteral("0.0dB"));
    vol_->setFixedHeight(56);
    QObject::connect(vol_, &PressWidget::clicked, this, [this] { select_control(vol_); });
    QObject::connect(vol_, &PressWidget::longPressed, this, [this] { rename_open(); });
    fader_col->addWidget(vol_);
    auto* strip_row = new QHBoxLayout();
    strip_row->setSpacing(2);
    strip_ = new MiniStrip(box);
    strip_->set_name(QString());
    strip_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The handler takes a plain function and a user pointer, so the lambda captures nothing and
    // gets the frame back through user.
    strip_->set_handler([](StripBase*, int element, void* user) { static_cast<EditFrame*>(user)->strip_event(element); },
                        this);
    strip_row->addWidget(strip_, 1);
    // At most two meters are built, whatever the page asks for. Slots not built stay null, which
    // meter_tick checks.
    for (int i = 0; i < meters && i < 2; ++i) {
        meters_[i] = new LevelMeter(box);
        meters_[i]->set_range(0, 120);
        meters_[i]->set_frame(178, 6);
        meters_[i]->setFixedWidth(12);
        strip_row->addWidget(meters_[i]);
    }
    fader_col->addLayout(strip_row, 1);
    cols->addLayout(fader_col, 1);
    row->addWidget(box);
}

void EditFrame::build_bottom(QVBoxLayout* col) {
    bottom_ = new PageBox(this, 0x1106, 255, 4);
    // 48 px fits the 40 px buttons of bar_button with the 4 px margins above and below.
    bottom_->setFixedHeight(48);
    auto* bar = new QHBoxLayout(bottom_);
    bar->setContentsMargins(6, 4, 6, 4);
    bar->setSpacing(4);
    groups_ = new EditGroupRows(bottom_);
    bar->addWidget(groups_);
    bottom_extra_ = new QHBoxLayout();
    bottom_extra_->setSpacing(4);
    bar->addLayout(bottom_extra_);
    bar->addStretch(1);
    copy_ = bar_button(bottom_, "COPY", 112);
    copy_buttons().push_back(copy_);
    paste_ = bar_button(bottom_, "PASTE", 112);
    // The copy and paste icons sit left of the centred caption.
    for (auto [b, icon] : {std::pair{copy_, "res/setting/png_icon_copy.png"}, {paste_, "res/setting/png_icon_paste.png"}}) {
        auto* i = new PageIcon(b);
        i->set_image(icon, QColor(Qt::white));
        // Lets a press on the icon reach the button beneath it.
        i->setAttribute(Qt::WA_TransparentForMouseEvents);
        i->setGeometry(4, 4, 32, 32);
    }
    QObject::connect(copy_, &Button::clicked, this, [this] { copy_clicked(); });
    QObject::connect(paste_, &Button::clicked, this, [this] { paste_clicked(); });
    bar->addWidget(copy_);
    bar->addWidget(paste_);
    bar->addSpacing(8);
    auto* select = new PageLabel(bottom_, QString::fromUtf8(::tr("SELECT")), 14);
    select->set_padding(4);
    bar->addWidget(select);
    param_btn_ = bar_button(bottom_, "PARAM", 80);
    fader_btn_ = bar_button(bottom_, "FADER", 80);
    param_btn_->set_checked(true);
    // param_panel_ is read at the click, so a page may add its panels and call set_param_panel
    // after the frame is built.
    QObject::connect(param_btn_, &Button::clicked, this, [this] { show_panel(param_panel_); });
    QObject::connect(fader_btn_, &Button::clicked, this, [this] { show_panel(faders_panel_); });
    bar->addWidget(param_btn_);
    bar->addWidget(fader_btn_);
    col->addWidget(bottom_);
}

// The returned index is what show_panel, set_param_panel and add_jump expect.
int EditFrame::add_panel(QWidget* panel) {
    const int i = stack_add(stack_, panel);
    // A panel at 100 % shares the stack's column with its closing stretch;
    // growing makes it take the whole height.
    obj_set_height(panel, -1);
    return i;
}

// An index outside the stack is ignored: with three panels, 0 to 2 are accepted. Any panel other
// than the bank faders lights PARAM, even if it is not param_panel_. The dial goes back to the
// level, so a caller that wants another control bound must select it afterwards.
void EditFrame::show_panel(int index) {
    if (index < 0 || index >= stack_count(stack_)) return;
    stack_show_index(stack_, index);
    param_btn_->set_checked(index != faders_panel_);
    fader_btn_->set_checked(index == faders_panel_);
    bind_level();
}

int EditFrame::visible_panel() const { return stack_visible_index(stack_); }

ParamId EditFrame::id(int number) const { return param_id_of(block_, instance_, number); }

// Instance and slot are set first, because the calls below derive ids and names from them. Binding
// the level last moves the dial off the previously opened channel's parameter. Input 32 is the
// digital pair and also passes the slot of input 33 to the group rows; other channels pass -1.
void EditFrame::open(int instance) {
    instance_ = instance;
    slot_ = slot_of(block_, instance);
    const bool digi = block_ == BLOCK_INPUT && instance == 32;
    groups_->set_slots(slot_, digi ? slot_of(BLOCK_INPUT, 33) : -1);
    names_refresh();
    faders_->refresh(slot_);
    bind_level();
}

// The VOL tile is titled with the channel's name, so the "VOL" caption from build_strip lasts only
// until the first refresh.
void EditFrame::names_refresh() {
    vol_->set_title(QString::fromUtf8(channel_name(block_, instance_)));
    for (auto& s : sends_) s.tile->set_title(QString::fromUtf8(channel_name(s.name_block, s.name_instance)));
    faders_->rename();
}

// Refreshes for any slot that belongs to a block, not just the open channel, since send tiles and
// bank faders show other channels' names.
void EditFrame::name_changed(int slot) {
    StripRef r{};
    if (slot_block(slot, &r) && r.block != BLOCK_NONE) names_refresh();
}

// The scale is read back from dial_ after dial_bind rather than taken from the argument, so the
// fader's range or ladder matches the dial. It must be set before dial_refresh places the fader.
void EditFrame::bind(ParamId id, DialScale scale, int raw_max) {
    dial_bind(&dial_, id, scale, raw_max);
    Fader* f = strip_->fader();
    if (dial_.scale == DIAL_LINEAR || dial_.scale == DIAL_RAW) f->set_range(dial_.min, dial_.max);
    else f->set_ladder(dial_.ladder, dial_.count);
    dial_refresh();
}

// Goes through select_control so that the lit control and the bound parameter change together.
void EditFrame::bind_level() {
    select_control(vol_);
}

void EditFrame::dial_refresh() {
    if (!dial_.bound) return;
    strip_->fader()->set_value(dial_fader_value(dial_, param_get(dial_.id)));
}

// Only the number is stored. The full id is worked out at selection, so one registration serves
// every channel the frame opens.
void EditFrame::add_value_control(PressWidget* control, int number, DialScale scale) {
    controls_.push_back({control, number, scale, {}});
    QObject::connect(control, &PressWidget::clicked, this, [this, control] { select_control(control); });
}

// The number -1 is a filler: select_control uses id_of whenever it is set.
void EditFrame::add_id_control(PressWidget* control, std::function<ParamId()> id_of, DialScale scale) {
    controls_.push_back({control, -1, scale, std::move(id_of)});
    QObject::connect(control, &PressWidget::clicked, this, [this, control] { select_control(control); });
}

// The pointer leads into controls_, so it must not be kept across an add_value_control or
// add_id_control call, which may move the entries.
const EditFrame::ValueControl* EditFrame::value_control(PressWidget* c) const {
    for (auto& v : controls_)
        if (v.control == c) return &v;
    return nullptr;
}

// Unlights the old control, lights the new one and binds the dial by its kind: VOL, value control
// or send tile. A control of no such kind, or null, becomes the selection but leaves the dial's
// binding as it was.
void EditFrame::select_control(PressWidget* control) {
    if (selected_ && selected_ != control) selected_->set_checked(false);
    selected_ = control;
    if (control) control->set_checked(true);
    if (control == vol_) {
        bind(id(PARAM_FADER), DIAL_LEVEL);
        return;
    }
    if (const ValueControl* v = value_control(control)) {
        bind(v->id_of ? v->id_of() : id(v->number), v->scale);
        return;
    }
    for (auto& s : sends_)
        if (s.tile == control) {
            bind(send_id(s.number), DIAL_LADDER);
            // The fader shows the routed word while writes go to the channel's own word. This must
            // follow bind, which fills dial_.
            dial_.write_id = id(s.number);
        }
}

void EditFrame::add_panel_controls(EditPanel* panel) {
    for (Button* b : panel->value_buttons()) add_value_control(b, panel->number_of(b), DIAL_LADDER);
}

// Pressing COPY again on the channel that is already the source cancels the copy; on any other
// channel it starts a new one from there. Inputs from 32 up are refused, and a pending copy is
// dropped too.
void EditFrame::copy_clicked() {
    int type = 0, inst = 0;
    const bool pending = copy_pending(&type, &inst);
    if (pending && type == block_ && inst == instance_) {
        copy_cancel();
    } else if (block_ == BLOCK_INPUT && instance_ >= 32) {
        copy_stereo_refused();
        copy_cancel();
    } else {
        copy_begin(block_, instance_);
    }
}

// Acts only when a copy of the same block type is pending from another instance. With input 3 as
// source, PASTE works on input 5 but does nothing on input 3 or on a bus.
void EditFrame::paste_clicked() {
    int type = 0, inst = 0;
    if (!copy_pending(&type, &inst) || type != block_ || inst == instance_) return;
    if (block_ == BLOCK_INPUT && instance_ >= 32) {
        copy_stereo_refused();
        copy_cancel();
        return;
    }
    copy_paste(block_, instance_);
}

ParamTile* EditFrame::add_send(int number, int name_block, int name_instance, int row, int column) {
    auto* t = new ParamTile(sends_box_);
    t->set_title(QString::fromUtf8(channel_name(name_block, name_instance)));
    t->set_value(QStringLiteral("0.0dB"));
    t->hide_badge(true);
    t->setMinimumSize(90, 52);
    sends_grid_->addWidget(t, row, column);
    sends_box_->show();
    sends_.push_back({t, number, name_block, name_instance});
    QObject::connect(t, &PressWidget::clicked, this, [this, t] { select_control(t); });
    QObject::connect(t, &PressWidget::longPressed, this, [this, number] { send_long_press(number); });
    return t;
}

ParamTile* EditFrame::send_tile(int number) const {
    for (auto& s : sends_)
        if (s.number == number) return s.tile;
    return nullptr;
}

// Toggles the flag on the word the tile shows, read through send_id, but writes the result to the
// channel's own word.
void EditFrame::send_long_press(int number) {
    const uint16_t v = param_get(send_id(number));
    param_set(id(number), flag15_of(v) ? without_flag15(v) : with_flag15(v));
}

// Bank faders, group rows, spectrum callbacks, dial and send tiles see changes from any channel,
// so they come before the test for the open one. The dial rereads its word with param_get, so the
// new value must be in the table before this call. A routed send can update its tile and still
// return false.
bool EditFrame::param_changed(ParamId pid, uint16_t value) {
    faders_->param_changed(pid, value);
    groups_->param_changed(pid);
    if (pid == ID_SPECTRUM_ON) {
        if (spectrum_state) spectrum_state(value != 0);
    } else if (pid == ID_SPECTRUM_COLOR) {
        if (spectrum_color) spectrum_color(value);
    }
    if (dial_follows(dial_, pid)) dial_refresh();
    // A routed send may live outside the channel (the digital pair's right half).
    for (auto& s : sends_) {
        if (send_id(s.number) != pid) continue;
        s.tile->set_value(QString::fromUtf8(format_param(pid)));
        s.tile->hide_badge(!flag15_of(value));
    }
    if (param_block(pid) != block_ || param_instance(pid) != instance_) return false;
    // MUTE is the inverse of the on word: 0 lights it. SOLO lights while the main send's level is
    // live.
    if (pid == id(PARAM_FADER)) vol_->set_value(QString::fromUtf8(format_param(pid)));
    else if (pid == id(PARAM_ON)) strip_->set_mute(value == 0);
    else if (pid == edit_main_send_id(block_, instance_)) strip_->set_solo(level_is_live(value));
    return true;
}

// MUTE flips the stored on word, so 0 becomes 1 and anything else becomes 0. SOLO instead takes
// the button's checked state as the wanted state.
void EditFrame::strip_event(int element) {
    switch (element) {
    case MINI_STRIP_MUTE: {
        const ParamId on = id(PARAM_ON);
        param_set(on, param_get(on) == 0 ? 1 : 0);
        break;
    }
    case MINI_STRIP_SOLO: set_main_send_on(block_, instance_, strip_->solo_button()->is_checked()); break;
    case MINI_STRIP_FADER: fader_moved(); break;
    default: break;
    }
}

// Writes whichever parameter is bound, which is the channel level only while VOL is selected.
void EditFrame::fader_moved() { dial_write(&dial_, strip_->fader()->value()); }

void EditFrame::rename_open(QWidget* anchor) {
    text_entry_open(name_entered, nullptr, anchor ? anchor : vol_, slot_, TEXT_ENTRY_OUTSIDE_ACCEPTS | TEXT_ENTRY_EMPTY_OK, this,
                    channel_name(block_, instance_));
}

// Starting a running QTimer would restart its interval, so repeated calls leave active timers
// alone. Both timers start and stop together, which lets timers_running ask just one.
void EditFrame::timers_start() {
    if (!meter_timer_.isActive()) meter_timer_.start();
    if (!spectrum_timer_.isActive()) spectrum_timer_.start();
}

void EditFrame::timers_stop() {
    meter_timer_.stop();
    spectrum_timer_.stop();
}

// Offline, or once the meter reports stop, the meters fall to zero as on the
// bank page: a level the mixer no longer reports is no signal to show.
void EditFrame::meter_tick() {
    const bool online = link_state().online != 0;
    auto next = [online](LevelMeter* m, int block, int instance) {
        m->set_value(edit_meter_next(m->value(), online ? edit_meter_level(block, instance) : -128));
    };
    if (meters_[0]) next(meters_[0], block_, instance_);
    // The second meter shows the right half of the digital pair, input 33, while input 32 is open.
    if (meters_[1] && block_ == BLOCK_INPUT && instance_ == 32) next(meters_[1], BLOCK_INPUT, 33);
}

// The levels start at zero and are filled only when the link is online, the spectrum is switched
// on and this channel is selected. The sink is called either way, so the bars clear as soon as one
// condition fails.
void EditFrame::spectrum_tick() {
    int32_t levels[EDIT_SPECTRUM_BANDS] = {};
    // The analyser's last picture is no longer true offline: the bars drop.
    if (link_state().online && param_get(ID_SPECTRUM_ON) && is_selected(block_, instance_)) {
        request_spectrum();
        const uint8_t* s = param_table().spectrum;
        for (int i = 0; i < EDIT_SPECTRUM_BANDS; ++i) levels[i] = analyser_percent(s[i]);
    }
    if (spectrum_sink) spectrum_sink(levels, EDIT_SPECTRUM_BANDS);
}

// Returns false when the turn is not for this frame: no control selected, no dial bound, or a
// numbered encoder with no rule for the bound parameter. Only the block is compared, not the
// instance, so a send shown from the pair's other half still passes.
bool EditFrame::encoder(int encoder, int delta) {
    if (!selected_ || !dial_.bound) return false;
    if (encoder != 0) {
        // The numbered encoders step only the channel's own parameters.
        if (param_block(dial_.id) != block_) return false;
        const int n = param_number(dial_.id);
        // An encoder without a rule stays refused. With a rule {2, {10, 11}}, encoder 2 steps the
        // dial while number 10 or 11 is bound and is refused for 12. If two rules name the same
        // encoder, the later one decides.
        bool allowed = false;
        for (auto& r : encoder_rules_)
            if (r.encoder == encoder) allowed = std::find(r.numbers.begin(), r.numbers.end(), n) != r.numbers.end();
        if (!allowed) return false;
    }
    // Through the dial, as the fader writes: a send shown from the digital
    // pair's right half is written to the left word, whose pair rules route it.
    if (dial_step(&dial_, delta)) dial_refresh();
    return true;
}

void EditFrame::add_jump(int number, int panel, PressWidget* control) { jumps_.push_back({number, panel, control}); }

// The first entry with this number decides. isHidden looks at the control's own state, so one on a
// panel that is merely not showing is still a target.
bool EditFrame::jump(int number) {
    for (auto& j : jumps_) {
        if (j.number != number) continue;
        // A control this channel does not show (the pair's GAIN) is no target.
        if (j.control && j.control->isHidden()) return false;
        show_panel(j.panel);
        // Must come after show_panel, which binds the level again. A null or unregistered control
        // just gets its panel shown.
        if (j.control && value_control(j.control)) select_control(j.control);
        return true;
    }
    return false;
}

void EditFrame::set_bottom_bar_visible(bool on) { bottom_->setVisible(on); }
// Uses isHidden rather than isVisible, so the answer is right even while the page itself is off
// screen.
bool EditFrame::bottom_bar_visible() const { return !bottom_->isHidden(); }
