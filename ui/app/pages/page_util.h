// Small painted objects shared by the home page modules: a text label, a
// plain box with a background, and an icon recoloured to one colour.
#pragma once
#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>

class PageLabel : public QWidget {
public:
    explicit PageLabel(QWidget* parent, const QString& text = QString(), int font_px = 16);
    void set_text(const QString& text);
    const QString& text() const { return text_; }
    void set_font_px(int px);
    void set_color(QColor c);
    void set_background(uint16_t c, int opa);
    void set_padding(int px);
    void set_align(Qt::Alignment a);
    int text_width() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    int font_px_;
    QColor color_ = Qt::white;
    QColor bg_ = QColor(0, 0, 0, 0);
    int pad_ = 0;
    Qt::Alignment align_ = Qt::AlignCenter;
};

// Box with a background, an optional border and rounded corners.
class PageBox : public QWidget {
public:
    explicit PageBox(QWidget* parent, uint16_t bg = 0x0000, int bg_opa = 0, int radius = 0);
    void set_border(uint16_t c, int opa, int width);
    void set_background(uint16_t c, int opa);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor bg_, border_;
    int radius_ = 0, border_w_ = 0;
};

class PageIcon : public QWidget {
public:
    explicit PageIcon(QWidget* parent);
    void set_image(const char* path, QColor recolor);  // invalid colour: as drawn
    const QString& path() const { return path_; }
    QColor color() const { return color_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage img_;
    QString path_;
    QColor color_;
};

// Dims the whole screen and draws a panel of the given size in its middle;
// it takes every touch while shown (questions, long jobs).
class DimPanelLayer : public QWidget {
public:
    DimPanelLayer(QWidget* parent, QSize panel) : QWidget(parent), panel_(panel) {}
    QRect panel_rect() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QSize panel_;
};

// Calls fn after the object was held pressed for 400 ms (long press).
void page_on_long_press(QWidget* obj, void (*fn)(QWidget* obj, void* user), void* user);
// Calls fn(user) on every press of obj or of any descendant that is not a
// button, without taking the press away from it.
void page_on_any_press(QWidget* obj, void (*fn)(void* user), void* user);

class ValueLabel;
// The link box at the right of a header (bank view and channel editor), in
// one look: online the green link icon; offline red with "OFFLINE"; with an
// offline show open purple with "OFFLINE: name" (and " *" when unsaved),
// elided to text_room pixels, the icon shown only while the show's built-in
// mixer does not answer. True when it shows an offline show.
bool link_box_show(PageBox* box, PageIcon* icon, ValueLabel* text, bool online, int text_room);

// Before the first full read from a mixer the table holds preset defaults:
// a veil over `target` dims it and says that no mixer values are there yet,
// so that nothing beneath reads as the mixer's state. Touches pass through.
// Returns the veil; no_values_veils_refresh shows or hides every veil.
QWidget* no_values_veil_create(QWidget* target);
void no_values_veils_refresh();
// The same, only when the state changed since (cheap: for every value and name).
void no_values_veils_update();
