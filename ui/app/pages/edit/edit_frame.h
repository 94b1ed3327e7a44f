// The frame every channel edit page (input, FX return, bus) is built in,
// written once: the strip with VOL, fader, SOLO, MUTE and meters; the value
// dial that the strip's fader is; send tiles; stacked panels with the bank
// faders; the bottom bar with the group rows, COPY/PASTE and PARAM/FADER;
// the meter and spectrum timers; renaming; the control panel's encoder
// filter and jump to a parameter. A page adds its own controls to the
// areas the frame gives it and passes parameter changes through it.
#pragma once
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

#include "pages/edit/edit_dial.h"
#include "pages/edit/eq_panel.h"  // ID_SPECTRUM_ON, ID_SPECTRUM_COLOR
#include "param/param_types.h"

class Button;
class EditBankFaders;
class EditPanel;
class EditGroupRows;
class LevelMeter;
class MiniStrip;
class ParamTile;
class PressWidget;
class QGridLayout;
class QHBoxLayout;
class QVBoxLayout;

inline constexpr int EDIT_METER_MS = 100;
inline constexpr int EDIT_SPECTRUM_MS = 70;
inline constexpr int EDIT_SPECTRUM_BANDS = 31;

// Parameter numbers an encoder of the control panel may step (encoder 0
// steps whatever is bound).
struct EditEncoderRule {
    int encoder;
    std::vector<int> numbers;
};

class EditFrame : public QWidget {
public:
    // bank_strips: strips of the bank faders panel (14, or 8 for FX).
    EditFrame(QWidget* page, int block, int bank_strips, int meters);
    ~EditFrame() override;

    // Areas for the page's own controls: the strip column above VOL, the
    // send tiles beside the panels, the bottom bar before COPY.
    QVBoxLayout* strip_area() const { return strip_area_; }
    QGridLayout* sends_grid() const { return sends_grid_; }
    QWidget* sends_box() const { return sends_box_; }
    QHBoxLayout* bottom_extra() const { return bottom_extra_; }

    // Stacked panels. The faders panel is added by the frame; the page says
    // which panel PARAM shows.
    int add_panel(QWidget* panel);
    void set_param_panel(int index) { param_panel_ = index; }
    int param_panel() const { return param_panel_; }
    int faders_panel() const { return faders_panel_; }
    // Shows a panel, sets PARAM/FADER and binds the fader to the level.
    void show_panel(int index);
    int visible_panel() const;
    QWidget* stack() const { return stack_; }

    // Opens the channel: stores it, names, group slots, bank faders, level
    // binding. The page pushes its parameters afterwards.
    void open(int instance);
    int block() const { return block_; }
    int instance() const { return instance_; }
    int slot() const { return slot_; }
    ParamId id(int number) const;

    // Value dial.
    void bind(ParamId id, DialScale scale, int raw_max = 100);
    void bind_level();
    const DialBinding& dial() const { return dial_; }
    // A control that binds the dial to a parameter number of the channel
    // when selected (a click selects it; one control is selected at a time).
    void add_value_control(PressWidget* control, int number, DialScale scale);
    // The same for a parameter outside the channel (the recorder's levels):
    // id_of names it at the moment the control is selected.
    void add_id_control(PressWidget* control, std::function<ParamId()> id_of, DialScale scale);
    // Puts a panel's value buttons into the selection (ladders where the
    // kind has one, linear ranges otherwise).
    void add_panel_controls(EditPanel* panel);
    // Selects a control as a click does (binds when it is a value control).
    void select_control(PressWidget* control);
    PressWidget* selected_control() const { return selected_; }
    // Moves the fader to the bound parameter's value.
    void dial_refresh();

    // Send tiles: param number of the send, and whose name is its title.
    ParamTile* add_send(int number, int name_block, int name_instance, int row, int column);
    void names_refresh();

    // Common handling of a parameter change; true when id is a parameter of
    // the open channel (the page then handles its own numbers).
    bool param_changed(ParamId id, uint16_t value);
    void name_changed(int slot);

    // Meters and spectrum while the page is shown.
    void timers_start();
    void timers_stop();
    bool timers_running() const { return meter_timer_.isActive(); }
    void meter_tick();
    void spectrum_tick();
    // Receives the 31 analyser levels every spectrum tick.
    std::function<void(const int32_t* levels, int n)> spectrum_sink;
    // Receives the spectrum switch (5075) and colour (5076) words.
    std::function<void(bool on)> spectrum_state;
    std::function<void(uint16_t palette_index)> spectrum_color;
    // COPY and PASTE: the copy-and-paste tool with this channel (the
    // digital pair is refused).
    void copy_clicked();
    void paste_clicked();
    // The name of the channel changed through this frame.
    std::function<void()> renamed;

    // Control panel.
    void set_encoder_rules(std::vector<EditEncoderRule> rules) { encoder_rules_ = std::move(rules); }
    bool encoder(int encoder, int delta);
    void add_jump(int number, int panel, PressWidget* control);
    bool jump(int number);

    void set_bottom_bar_visible(bool on);
    bool bottom_bar_visible() const;

    // Parts, for pages and tests.
    ParamTile* vol_tile() const { return vol_; }
    MiniStrip* strip() const { return strip_; }
    LevelMeter* meter(int i) const { return i >= 0 && i < 2 ? meters_[i] : nullptr; }
    EditBankFaders* bank_faders() const { return faders_; }
    EditGroupRows* groups() const { return groups_; }
    Button* copy_button() const { return copy_; }
    Button* paste_button() const { return paste_; }
    Button* param_toggle() const { return param_btn_; }
    Button* fader_toggle() const { return fader_btn_; }
    QWidget* bottom_bar() const { return bottom_; }
    ParamTile* send_tile(int number) const;
    // Which parameter a send tile shows (the digital pair shows some of its
    // sends from its right half); the channel's own by default. Writes go
    // to the channel's own word, whose pair rules place the value.
    std::function<ParamId(int number)> send_route;
    ParamId send_id(int number) const { return send_route ? send_route(number) : id(number); }
    // The rename entry over the fader title (long press on VOL), or over
    // another object that renames the channel.
    void rename_open(QWidget* anchor = nullptr);

private:
    struct ValueControl {
        PressWidget* control;
        int number;
        DialScale scale;
        std::function<ParamId()> id_of;  // set for parameters outside the channel
    };
    struct SendTile {
        ParamTile* tile;
        int number, name_block, name_instance;
    };
    struct Jump {
        int number, panel;
        PressWidget* control;
    };
    void build_strip(QHBoxLayout* row, int meters);
    void build_bottom(QVBoxLayout* col);
    void strip_event(int element);
    void fader_moved();
    void send_long_press(int number);
    const ValueControl* value_control(PressWidget* c) const;

    int block_, instance_ = 0, slot_ = -1;
    DialBinding dial_;
    QVBoxLayout* strip_area_ = nullptr;
    QGridLayout* sends_grid_ = nullptr;
    QWidget* sends_box_ = nullptr;
    QHBoxLayout* bottom_extra_ = nullptr;
    QWidget* stack_ = nullptr;
    QWidget* bottom_ = nullptr;
    ParamTile* vol_ = nullptr;
    MiniStrip* strip_ = nullptr;
    LevelMeter* meters_[2] = {};
    EditBankFaders* faders_ = nullptr;
    EditGroupRows* groups_ = nullptr;
    Button *copy_ = nullptr, *paste_ = nullptr, *param_btn_ = nullptr, *fader_btn_ = nullptr;
    int param_panel_ = 0, faders_panel_ = -1;
    PressWidget* selected_ = nullptr;
    std::vector<ValueControl> controls_;
    std::vector<SendTile> sends_;
    std::vector<Jump> jumps_;
    std::vector<EditEncoderRule> encoder_rules_;
    QTimer meter_timer_, spectrum_timer_;
};

// Post-fader meter value of a channel's meter byte: meter_next.
int edit_meter_next(int current, int level);
// The COPY button of the editor page on screen, or null.
QWidget* edit_copy_button_shown();
// Meter byte of a channel (inputs 0..33, FX returns, buses post-fader).
int edit_meter_level(int block, int instance);
