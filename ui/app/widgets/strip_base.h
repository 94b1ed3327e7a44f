// Common part of the channel-strip compositions: the box look with its
// checked state, and the element callback (strip, element code, user data).
#pragma once
#include <QWidget>
#include <cstdint>

#include "widgets/widget_style.h"

class StripBase;
using StripHandler = void (*)(StripBase* strip, int element, void* user);

class StripBase : public QWidget {
    Q_OBJECT
public:
    explicit StripBase(QWidget* parent = nullptr);

    void set_handler(StripHandler cb, void* user) { handler_ = cb; user_ = user; }
    void set_checked(bool on);
    bool is_checked() const { return checked_; }
    // Strip box colours: normal and checked background and border.
    void set_box(const BoxStyle& normal, uint16_t checked_bg, uint16_t checked_border);
    BoxStyle& box() { return box_; }
    // Amber frame and badge over the whole strip: one of its values was
    // written and the mixer has not acknowledged it yet.
    void set_unconfirmed(bool on);
    bool unconfirmed() const { return mark_ != nullptr && !mark_->isHidden(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void emit_element(int element);

private:
    StripHandler handler_ = nullptr;
    void* user_ = nullptr;
    bool checked_ = false;
    BoxStyle box_;
    uint16_t checked_bg_ = 0x2ACF, checked_border_ = 0x4D3A;
    QWidget* mark_ = nullptr;
};

void strip_set_handler(StripBase* strip, StripHandler cb, void* user);

// The value label under strip faders: gradient box with white centred text.
class ValueLabel : public QWidget {
    Q_OBJECT
public:
    explicit ValueLabel(QWidget* parent = nullptr, int font_px = 16);
    void set_text(const QString& t);
    const QString& text() const { return text_; }
    void set_font_px(int px);
    void set_boxed(bool on) { boxed_ = on; update(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    int font_px_;
    bool boxed_ = true;
    Qt::Alignment align_ = Qt::AlignCenter;
public:
    void set_alignment(Qt::Alignment a) { align_ = a; update(); }
    void set_color(QColor c) { color_ = c; update(); }
private:
    QColor color_ = Qt::white;
};
