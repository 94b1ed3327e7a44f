// Spinning record of the media player with its tone arm. The arm swings in
// over 500 ms on play, then the disc turns 2 degrees every 80 ms; on stop the
// disc halts at once and the arm swings back.
#pragma once
#include <QTimer>
#include <QWidget>
#include <cstdint>

inline constexpr int DISC_ARM_REST = 3400;   // tenths of a degree
inline constexpr int DISC_ARM_PLAY = 3600;
inline constexpr int DISC_ARM_MS = 500;
inline constexpr int DISC_TICK_MS = 80;
inline constexpr int DISC_STEP = 20;

class Disc : public QWidget {
    Q_OBJECT
public:
    explicit Disc(QWidget* parent = nullptr);

    void play();
    void stop();
    bool playing() const { return playing_; }
    int angle() const { return angle_; }
    int arm_angle() const { return arm_angle_; }
    bool turning() const { return rotation_.isActive(); }
    bool arm_moving() const { return arm_timer_.isActive(); }
    // The 80 ms rotation step and one step of the arm animation (driven by
    // the program's millisecond clock); public so tests can drive time.
    void rotation_tick();
    void arm_step();

    QSize sizeHint() const override { return QSize(96, 96); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void start_arm(int to);

    int angle_ = 0;
    int arm_angle_ = DISC_ARM_REST;
    bool playing_ = false;
    QTimer rotation_;
    QTimer arm_timer_;
    int arm_from_ = DISC_ARM_REST, arm_to_ = DISC_ARM_REST;
    uint32_t arm_start_ms_ = 0;
};

Disc* disc_create(QWidget* parent);
void disc_play(Disc* d);
void disc_stop(Disc* d);
