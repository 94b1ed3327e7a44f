/*
 * Turns mouse events into a press that ends as a click or a long press. A left press starts the
 * single-shot timer; if it expires before the release, the long press fires and the release emits
 * no click. Subclasses restyle themselves in state_changed(), which runs after each change of the
 * pressed or checked flag.
 */
#include "widgets/press_widget.h"

#include <QMouseEvent>

#include "widgets/widget_style.h"

PressWidget::PressWidget(QWidget* parent) : QWidget(parent) {
    long_timer_.setSingleShot(true);
    long_timer_.setInterval(LONG_PRESS_MS);
    connect(&long_timer_, &QTimer::timeout, this, &PressWidget::long_press_fired);
}

void PressWidget::set_checked(bool on) {
    if (checked_ == on) return;
    checked_ = on;
    state_changed();
    update();
}

void PressWidget::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    pressed_ = true;
    long_fired_ = false;
    left_ = false;
    long_timer_.start();
    state_changed();
    update();
    emit pressed();
}

void PressWidget::mouseMoveEvent(QMouseEvent* e) {
    if (!pressed_) return;
    if (!rect().contains(e->position().toPoint())) {
        // Leaving is final for this press: coming back does not restart the timer, though a
        // release inside still clicks.
        left_ = true;
        long_timer_.stop();
    }
}

void PressWidget::long_press_fired() {
    if (!pressed_ || left_) return;
    long_fired_ = true;
    emit longPressed();
}

void PressWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (!pressed_ || e->button() != Qt::LeftButton) return;
    pressed_ = false;
    long_timer_.stop();
    const bool inside = rect().contains(e->position().toPoint());
    state_changed();
    update();
    emit released();
    if (inside && !long_fired_) {
        if (checkable_) {
            checked_ = !checked_;
            state_changed();
            update();
            emit checkedChanged(checked_);
        }
        emit clicked();
    }
}
