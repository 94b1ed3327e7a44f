// The shell's plain object (Box), text (Label) and image (Image) classes and
// their click events. Every page builds its objects from these.
#pragma once
#include <QEvent>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "shell/style.h"
#include "widgets/widget_style.h"  // LONG_PRESS_MS, shared with the widgets

// Events sent to objects with QCoreApplication::sendEvent.
inline constexpr QEvent::Type EVENT_VALUE_CHANGED = static_cast<QEvent::Type>(QEvent::User + 1);

enum ClickKind {
    CLICK_PRESSED,
    CLICK_CLICKED,        // released inside, no long press before
    CLICK_SHORT_CLICKED,  // same, released before the long-press time
    CLICK_LONG_PRESSED,   // held 400 ms without leaving the object
};

using ObjHandler = std::function<void(QWidget* obj)>;

// Plain object: a box with a default and an optional checked style, a
// clickable flag and a checked state. Not clickable by default: a box that
// takes no clicks passes a press (and the moves, release and wheel that
// follow) to what lies inside it or under it, while its children stay
// reachable.
class Box : public QWidget {
public:
    explicit Box(QWidget* parent = nullptr);
    ObjStyle style;
    ObjStyle checked_style;
    bool has_checked_style = false;

    void set_checked(bool on);
    bool checked() const { return checked_; }
    bool pressed() const { return pressed_; }
    void set_pressed(bool on);
    bool clickable() const { return clickable_; }
    void set_clickable(bool on) { clickable_ = on; }
    // Ignored by the parent's layout and stretched over the whole parent.
    void set_floating_full(bool on);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool checked_ = false;
    bool pressed_ = false;
    bool floating_full_ = false;
    bool clickable_ = false;
    QPointer<QWidget> pass_to_;  // target of the press being passed on
    bool pass_through(QEvent* e);
};

// Text with a colour and a font, painted inside the box's padding.
class Label : public Box {
public:
    explicit Label(QWidget* parent = nullptr, const QString& text = QString());
    void set_text(const QString& text);
    const QString& text() const { return text_; }
    void set_color(const QColor& c);
    const QColor& color() const { return color_; }
    void set_font_px(int px, bool bold = false);
    void set_align(Qt::Alignment a);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString text_;
    QColor color_;
    Qt::Alignment align_ = Qt::AlignCenter;
};

// Image with an optional recolour (the alpha shape filled with one colour).
class Image : public Box {
public:
    explicit Image(QWidget* parent = nullptr);
    void set_image(const QImage& img);
    void set_recolor(const QColor& c);  // invalid colour: draw as is
    const QImage& image() const { return img_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QImage img_;
    QImage shown_;
    QColor recolor_;
    void rebuild();
};

// Click handlers; the object becomes clickable. Returns an id for removal.
int obj_add_click(QWidget* obj, ClickKind kind, ObjHandler fn);
void obj_remove_click(QWidget* obj, int id);
void obj_set_clickable(QWidget* obj, bool on);
bool obj_is_clickable(const QWidget* obj);
// The object a press at p (top's coordinates) reaches: the topmost visible
// object under p that takes clicks, searched inside before behind, as the
// shell's hit test does. Null when none does.
QWidget* obj_hit_target(QWidget* top, QPoint p);
// Checked state: Box and QAbstractButton; other objects are ignored.
void obj_set_checked(QWidget* obj, bool on);
bool obj_is_checked(QWidget* obj);
void obj_send_value_changed(QWidget* obj);
// Value-changed handler (the event above), for widgets that report changes.
int obj_add_value_changed(QWidget* obj, ObjHandler fn);
