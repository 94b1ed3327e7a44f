/*
 * Paints a record with a tone arm and animates both with two timers. play() starts the arm swing,
 * and arm_step() starts the rotation timer once the arm has arrived; stop() halts the rotation
 * first and then sends the arm back. Both timers only change angles in tenths of a degree and
 * request a repaint, and paintEvent() draws from those angles.
 */
#include "widgets/disc.h"

#include <QPaintEvent>
#include <QPainter>

#include "core/clock.h"
#include "widgets/widget_style.h"

namespace {

struct DiscImages {
    QImage body, mask, arm;
};

// Decoded once and shared by every disc.
const DiscImages& disc_images() {
    // The static is filled on the first call, which comes from paintEvent(), so nothing is decoded
    // until a disc is painted.
    static const DiscImages imgs = {widget_image("res/media/img_disc_body.png"),
                                    widget_image("res/media/img_disc_mask.png"),
                                    widget_image("res/media/img_disc_tonearm.png")};
    return imgs;
}

}  // namespace

Disc::Disc(QWidget* parent) : QWidget(parent) {
    resize(96, 96);
    rotation_.setInterval(DISC_TICK_MS);
    connect(&rotation_, &QTimer::timeout, this, &Disc::rotation_tick);
    arm_timer_.setInterval(16);
    connect(&arm_timer_, &QTimer::timeout, this, &Disc::arm_step);
}

void Disc::rotation_tick() {
    angle_ = (angle_ + DISC_STEP) % 3600;
    // A wrap never lands on 0: 3580 + 20 gives 0, stored as 1, and later turns run 21, 41 and so
    // on.
    if (angle_ == 0) angle_ = 1;
    update();
}

void Disc::start_arm(int to) {
    // Starts at the current angle, so a reversal in mid-swing does not jump, though it still takes
    // the full time.
    arm_from_ = arm_angle_;
    arm_to_ = to;
    arm_start_ms_ = clock_ms();
    arm_timer_.start();
}

void Disc::arm_step() {
    // Unsigned subtraction stays correct when the millisecond counter wraps.
    const uint32_t t = clock_ms() - arm_start_ms_;
    const int span = arm_to_ - arm_from_;
    if (t >= static_cast<uint32_t>(DISC_ARM_MS)) {
        arm_angle_ = arm_to_;
        arm_timer_.stop();
        if (arm_to_ == DISC_ARM_PLAY && playing_) rotation_.start();
    } else {
        // Linear steps: from 3400 to 3600 after 250 of 500 ms gives 3500.
        arm_angle_ = arm_from_ + static_cast<int>(span * static_cast<int64_t>(t) / DISC_ARM_MS);
    }
    update();
}

void Disc::play() {
    playing_ = true;
    start_arm(DISC_ARM_PLAY);
}

void Disc::stop() {
    rotation_.stop();
    playing_ = false;
    start_arm(DISC_ARM_REST);
}

void Disc::paintEvent(QPaintEvent* e) {
    const DiscImages& im = disc_images();
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setClipRect(e->rect());
    const QPointF centre(width() / 2.0, height() / 2.0);
    QRectF body_rect;
    if (!im.body.isNull()) {
        body_rect = QRectF(centre.x() - im.body.width() / 2.0, centre.y() - im.body.height() / 2.0, im.body.width(),
                           im.body.height());
        p.save();
        p.translate(centre);
        p.rotate(angle_ / 10.0);
        p.drawImage(QPointF(-im.body.width() / 2.0, -im.body.height() / 2.0), im.body);
        p.restore();
    }
    if (!im.mask.isNull()) p.drawImage(QPointF(centre.x() - im.mask.width() / 2.0, centre.y() - im.mask.height() / 2.0), im.mask);
    if (!im.arm.isNull() && !body_rect.isNull()) {
        const QPointF origin(body_rect.center().x() + 42, body_rect.top() + 2);
        const QPointF pivot(89, 12);
        p.save();
        p.translate(origin + pivot);
        p.rotate(arm_angle_ / 10.0);
        // Puts image pixel (89, 12) on the translated origin, so the arm turns about that point.
        p.drawImage(-pivot, im.arm);
        p.restore();
    }
}

Disc* disc_create(QWidget* parent) { return new Disc(parent); }
void disc_play(Disc* d) { d->play(); }
void disc_stop(Disc* d) { d->stop(); }
