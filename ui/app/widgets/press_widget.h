// Base of the clickable custom widgets: pressed and checked states, click,
// short click and the 400 ms long press (which then suppresses the click).
#pragma once
#include <QTimer>
#include <QWidget>

class PressWidget : public QWidget {
    Q_OBJECT
public:
    explicit PressWidget(QWidget* parent = nullptr);

    bool is_pressed() const { return pressed_; }
    bool is_checked() const { return checked_; }
    // Sets or clears the checked state; repaints only when it differs.
    void set_checked(bool on);
    // A checkable widget toggles its checked state on every click.
    void set_checkable(bool on) { checkable_ = on; }
    bool is_checkable() const { return checkable_; }

    // The long-press timer (400 ms, single shot) and its work, run at once;
    // for tests, which drive time themselves.
    const QTimer& long_press_timer() const { return long_timer_; }
    void long_press_now() { long_timer_.stop(); long_press_fired(); }

signals:
    void pressed();
    void released();
    void clicked();        // any release inside, unless a long press fired
    void longPressed();
    void checkedChanged(bool on);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    virtual void state_changed() {}

private:
    void long_press_fired();

    QTimer long_timer_;
    bool pressed_ = false;
    bool checked_ = false;
    bool checkable_ = false;
    bool long_fired_ = false;
    bool left_ = false;  // the pointer left the widget during this press
};
