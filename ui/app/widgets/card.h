// Selectable card with colour variants and an optional progress line.
#pragma once
#include "widgets/press_widget.h"

class Card : public PressWidget {
    Q_OBJECT
public:
    explicit Card(QWidget* parent = nullptr);
    void set_variant(int variant);
    int variant() const { return variant_; }
    void set_progress(int percent);  // creates the 8-pixel line on first use
    int progress() const { return progress_; }
    void clear_progress();  // no bar at all

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int variant_ = 0;
    int progress_ = -1;
};

// Pressed and checked background and border of a variant.
void card_variant_colors(int variant, uint16_t* bg, uint16_t* border);

Card* card_create(QWidget* parent);
void card_set_variant(Card* c, int variant);
void card_set_progress(Card* c, int percent);
