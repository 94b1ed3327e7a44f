// Gradient push button with colour variants and an optional progress line.
#pragma once
#include <QString>

#include "widgets/press_widget.h"
#include "widgets/widget_style.h"

inline constexpr int BUTTON_VARIANT_DEFAULT = 0;
inline constexpr int BUTTON_VARIANT_RED = 1;     // mute, phantom
inline constexpr int BUTTON_VARIANT_ORANGE = 2;  // solo
inline constexpr int BUTTON_VARIANT_GREEN = 3;
inline constexpr int BUTTON_VARIANT_LINK = 4;    // green, links

class Button : public PressWidget {
    Q_OBJECT
public:
    explicit Button(QWidget* parent = nullptr);

    void set_variant(int variant);
    int variant() const { return variant_; }
    void set_text(const QString& text);
    const QString& text() const { return text_; }
    bool label_visible() const { return !text_.isEmpty(); }
    void set_font_px(int px);
    // Creates the 4-pixel progress line on first use.
    void set_progress(int percent);
    bool has_progress() const { return progress_ >= 0; }
    int progress() const { return progress_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    int variant_ = BUTTON_VARIANT_DEFAULT;
    int progress_ = -1;  // -1: no progress line
    int font_px_ = WIDGET_DEFAULT_FONT_PX;
    QByteArray utf8_;  // backing store of button_text
    friend const char* button_text(Button* b);
};

// Checked and pressed colours of a variant: background and gradient end.
void button_variant_colors(int variant, uint16_t* bg, uint16_t* grad);

Button* button_create(QWidget* parent);
void button_set_variant(Button* b, int variant);
void button_set_text(Button* b, const char* text);
void button_set_text_fmt(Button* b, const char* format, ...);
const char* button_text(Button* b);
void button_set_progress(Button* b, int percent);
