// The strip's small EQ and compressor pictures: a caption over a curve that
// follows the channel's parameters, the whole box clickable.
#pragma once
#include <QWidget>
#include <functional>

#include "param/param_types.h"

class DynamicsGraph;
class EqCurve;
class PageLabel;

class EditThumb : public QWidget {
public:
    EditThumb(QWidget* parent, const char* caption, std::function<void()> on_click);
    void set_content(QWidget* w);
    PageLabel* caption() const { return caption_; }

protected:
    void mousePressEvent(class QMouseEvent*) override;
    void mouseReleaseEvent(class QMouseEvent*) override;
    void paintEvent(class QPaintEvent*) override;

private:
    PageLabel* caption_;
    std::function<void()> on_click_;
    bool down_ = false;
};

// A compact curve with bells, high-pass 23 Hz (code 8), low-pass 16 kHz (code 9).
EqCurve* edit_eq_thumb_create(QWidget* parent, int bells);
// Moves the curve for an EQ parameter number of the channel; false when the
// number is not an EQ parameter.
bool edit_eq_follow(EqCurve* c, int block, int instance, int number, uint16_t value);
// Compact yellow compressor curve.
DynamicsGraph* edit_comp_thumb_create(QWidget* parent);
// Compressor numbers (ratio, threshold, make-up) of inputs (40, 43, 45) or
// buses (79, 82, 83); false for other numbers.
bool edit_comp_follow(DynamicsGraph* g, int block, int number, uint16_t value);
