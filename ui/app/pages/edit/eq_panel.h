// EQ panel of the channel editor: the large curve with draggable handles,
// BYPASS, RESET, RTA and COLOR, and the value buttons of the high-pass, the
// low-pass and the bell bands. One class serves inputs (4 bands), FX returns
// (4 bands, no RTA/COLOR) and buses (7 bands).
#pragma once
#include "pages/edit/edit_panel.h"
#include "param/param_ids.h"

class Button;
class EqCurve;
struct EqBand;

// Parameter numbers of a block's equaliser.
struct EqNumbers {
    int on;          // 0 = bypassed
    int hp_type, hp_freq, lp_type, lp_freq;
    int band0_freq;  // band k: freq band0_freq + 4k, gain +1, Q +2
    int bands;       // bands shown
    int reset_first, reset_last;
    bool rta;        // RTA and COLOR buttons
};
// Numbers of BLOCK_INPUT, BLOCK_FX or BLOCK_BUS; the input's for any other.
const EqNumbers& eq_numbers(int block);


class EqPanel : public EditPanel {
public:
    EqPanel(QWidget* parent, int block);

    EqCurve* curve() const { return curve_; }
    // Strip thumbnail that follows the panel's values (may be null).
    void set_thumbnail(EqCurve* thumb) { thumb_ = thumb; }
    EqCurve* thumbnail() const { return thumb_; }
    int band_count() const { return nums_.bands; }

    bool param_changed(ParamId id, uint16_t value) override;

    Button* bypass_button() const { return bypass_; }
    Button* reset_button() const { return reset_; }
    Button* rta_button() const { return rta_; }      // null on FX returns
    Button* color_button() const { return color_; }  // null on FX returns
    // FILTER and SLOPE of the high-pass (side 0) or the low-pass (side 1).
    Button* filter_button(int side) const { return filter_[side]; }
    Button* slope_button(int side) const { return slope_[side]; }

    // The button actions, as a click runs them.
    void bypass_clicked();
    void reset_clicked();
    void rta_clicked();
    void filter_clicked(int side);
    void slope_clicked(int side);

protected:
    std::vector<ParamId> shown_ids() const override;

private:
    static void curve_changed(EqCurve* curve, EqBand* band, void* user);
    void build_buttons(class QVBoxLayout* col);
    void build_grid(class QGridLayout* grid);
    void show_filter(int side, uint16_t value);

    const EqNumbers& nums_;
    EqCurve* curve_ = nullptr;
    EqCurve* thumb_ = nullptr;
    Button* bypass_ = nullptr;
    Button* reset_ = nullptr;
    Button* rta_ = nullptr;
    Button* color_ = nullptr;
    Button* filter_[2] = {};
    Button* slope_[2] = {};
};

// Sets up a strip's EQ thumbnail: scale hidden, solid grid, blue, no outline,
// opacity 127, the block's bells, the high-pass and the low-pass.
void eq_thumbnail_setup(EqCurve* thumb, int block);
// RGB565 of a palette index as ParamId 5076 holds it (18 and more: red).
uint16_t eq_palette_565(int index);
