/*
 * Assembles a mixer channel strip out of child widgets and paints the gain box inside it. The
 * ChannelStrip constructor creates the children and nests their layouts. After that, most setters
 * pass a value to one child, while button clicks and fader changes leave through emit_element with
 * the element's number. GainBox keeps its own text and flags and repaints only when one of them
 * changes. The M and S buttons belong to one of two layouts at a time, and the gain box's height
 * hint depends on which one holds them.
 */
#include "widgets/widget_style.h"
#include "widgets/channel_strip.h"

#include <QHBoxLayout>
#include <algorithm>
#include <QPainter>
#include <QVBoxLayout>

#include "core/i18n.h"
#include "display/value_format.h"
#include "param/param_desc.h"
#include "widgets/button.h"
#include "widgets/eq_curve.h"
#include "widgets/fader.h"
#include "widgets/level_meter.h"
#include "widgets/pan_indicator.h"

namespace {
constexpr int kFontPx = 16;
constexpr uint16_t kGateOn = 0x1FA0, kCompOn = 0xD040;
}  // namespace

// The fixed vertical policy makes the layout use exactly the height from sizeHint(), so a change
// in that hint needs updateGeometry() to take effect.
GainBox::GainBox(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); }

void GainBox::set_text(const QString& t) {
    // An unchanged text returns early, so a caller may push the same value repeatedly without
    // causing repaints. The flag setters below work the same way.
    if (t == text_) return;
    text_ = t;
    update();
}
void GainBox::set_gate(bool on) {
    if (on == gate_) return;
    gate_ = on;
    update();
}
void GainBox::set_comp(bool on) {
    if (on == comp_) return;
    comp_ = on;
    update();
}

// The height must fit two text lines or the buttons moved into the box, whichever is taller. Two
// 22 px buttons with 2 px margins above and below need 26 px; an empty layout counts as 0, so its
// margins add nothing.
QSize GainBox::sizeHint() const {
    const QFontMetrics fm(widget_font(12));
    const int text_h = 2 * fm.height() + 6;
    const QLayout* l = layout();
    const int layout_h = l && l->count() > 0 ? l->minimumSize().height() : 0;
    return QSize(60, std::max(text_h, layout_h));
}

void GainBox::set_gain_shown(bool on) {
    if (gain_shown_ == on) return;
    gain_shown_ = on;
    update();
}

void GainBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    BoxStyle s;
    s.bg = 0x2104;
    s.radius = 4;
    draw_box(p, rect(), s);
    const QFont font = widget_font(12);
    p.setFont(font);
    p.setPen(Qt::white);
    // Left edge of the indicators: 14 px wide and 4 px from the right border. In a box 60 px wide
    // this is 42, and the text, 36 px wide from x 4, ends 2 px before it.
    const int ind_x = width() - 14 - 4;
    if (gain_shown_) p.drawText(QRect(4, 0, ind_x - 6, height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
    // Indicators: 14 x 10 black boxes, lit when the processor is on.
    QFont small = widget_font(9, true);
    p.setFont(small);
    // The two 10 px boxes sit evenly around the middle with 4 px between them. At a height of 40
    // they cover rows 8 to 17 and 22 to 31.
    const int gy = height() / 2 - 12, cy = height() / 2 + 2;
    auto indicator = [&](int y, bool on, uint16_t colour, const char* letter) {
        const QRect r(ind_x, y, 14, 10);
        p.fillRect(r, on ? rgb565(colour) : QColor(Qt::black));
        p.setPen(on ? QColor(Qt::black) : QColor(0x75, 0x75, 0x75));
        p.drawText(r, Qt::AlignCenter, QString::fromLatin1(letter));
    };
    if (gain_shown_) indicator(gy, gate_, kGateOn, "G");
    // Drawn at the lower position even when "G" is left out, so it does not jump when the gain
    // text is switched off.
    indicator(cy, comp_, kCompOn, "C");
}

ChannelStrip::ChannelStrip(QWidget* parent) : StripBase(parent) {
    BoxStyle box;
    box.bg = 0x1988;
    box.border = 0xD6DB;
    box.border_opa = 153;
    box.border_width = 1;
    box.radius = 4;
    set_box(box, 0x2ACF, 0x4D3A);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(4);

    auto* left = new QVBoxLayout();
    left->setSpacing(4);
    auto* meters = new QHBoxLayout();
    meters->setSpacing(2);
    meter1_ = new LevelMeter(this);
    meter2_ = new LevelMeter(this);
    for (LevelMeter* m : {meter1_, meter2_}) {
        m->setFixedWidth(8);
        m->setMinimumHeight(40);
        meters->addWidget(m);
    }
    // A hidden widget takes no room in its layout, so one meter stands alone until
    // show_second_meter(true).
    meter2_->hide();
    // The stretch factors 2 here and 5 for the fader share spare height in that proportion, as far
    // as the minimum sizes allow.
    left->addLayout(meters, 2);
    fader_ = new Fader(this);
    fader_->set_knob("res/common/img_slider_smallest.png");
    fader_->set_show_labels(false);
    fader_->set_centered(true);
    fader_->set_tick_len(4);
    fader_->set_glow(8, 0);
    fader_->set_padding(4, 4);
    fader_->setFixedWidth(34);
    left->addWidget(fader_, 5);
    row->addLayout(left);

    auto* right = new QVBoxLayout();
    right->setSpacing(4);
    name_ = new Button(this);
    name_->set_text(QStringLiteral("CH1"));
    name_->set_font_px(kFontPx);
    name_->setMinimumHeight(30);
    right->addWidget(name_);
    gain_ = new GainBox(this);
    right->addWidget(gain_);
    auto* buttons = new QHBoxLayout();
    // Kept so that set_buttons_in_gain_box() can take M and S out of this row and put them back.
    buttons_ = buttons;
    buttons->setSpacing(3);
    phantom_ = new Button(this);
    phantom_->set_text(QStringLiteral("48V"));
    phantom_->set_variant(BUTTON_VARIANT_RED);
    mute_ = new Button(this);
    mute_->set_text(QStringLiteral("M"));
    mute_->set_variant(BUTTON_VARIANT_RED);
    main_ = new Button(this);
    main_->set_text(QStringLiteral("S"));
    main_->set_variant(BUTTON_VARIANT_GREEN);
    for (Button* b : {phantom_, mute_, main_}) {
        b->set_checkable(true);
        b->set_font_px(13);
        b->setMinimumHeight(26);
        // An explicit minimum overrides the button's own minimum size hint, so three buttons can
        // shrink together in a narrow strip.
        b->setMinimumWidth(10);
        buttons->addWidget(b);
    }
    right->addLayout(buttons);
    // Holds "M" and "S" on the digital input; room on the right for "C".
    gain_buttons_ = new QHBoxLayout(gain_);
    // The right margin is the indicator's 14 px, its 4 px border distance and a 4 px gap, so the
    // buttons never run under "C".
    gain_buttons_->setContentsMargins(2, 2, 14 + 4 + 4, 2);
    gain_buttons_->setSpacing(2);
    // Null marks with a count of 0 make EqCurve fall back to its default frequency and gain marks.
    eq_ = new EqCurve(this, nullptr, 0, nullptr, 0);
    eq_->set_hide_scale(true);
    eq_->set_line(false);
    eq_->set_fill_opa(204);
    eq_->set_color(0x24BE);
    eq_->set_background(0x1082);
    eq_->setMinimumSize(40, 30);
    // The ignored width hint keeps the thumbnail from widening the strip; it takes what the column
    // offers, but no less than 40 px.
    eq_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    right->addWidget(eq_, 1);
    auto* pan_row = new QHBoxLayout();
    pan_row->setSpacing(2);
    auto* l = new ValueLabel(this, 12);
    l->set_boxed(false);
    l->set_text(QStringLiteral("L"));
    auto* r = new ValueLabel(this, 12);
    r->set_boxed(false);
    r->set_text(QStringLiteral("R"));
    pan_ = new PanIndicator(this);
    pan_->setMinimumWidth(20);
    pan_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    pan_row->addWidget(l);
    pan_row->addWidget(pan_, 1);
    pan_row->addWidget(r);
    right->addLayout(pan_row);
    db_ = new ValueLabel(this, kFontPx);
    db_->set_text(QString::fromUtf8(format_value(15, LEVEL_UNITY)));
    right->addWidget(db_);
    row->addLayout(right, 1);

    connect(name_, &Button::clicked, this, [this] { emit_element(CHANNEL_STRIP_NAME); });
    connect(mute_, &Button::clicked, this, [this] { emit_element(CHANNEL_STRIP_MUTE); });
    connect(main_, &Button::clicked, this, [this] { emit_element(CHANNEL_STRIP_MAIN); });
    connect(phantom_, &Button::clicked, this, [this] { emit_element(CHANNEL_STRIP_PHANTOM); });
    connect(fader_, &Fader::valueChanged, this, [this] { emit_element(CHANNEL_STRIP_FADER); });
}

void ChannelStrip::set_name(const QString& text) { name_->set_text(text); }

// Moves M and S between the button row and the gain box; 48V stays in the row. Since addWidget()
// appends, moving them back restores the order 48V, M, S. Repeating the current state does
// nothing.
void ChannelStrip::set_buttons_in_gain_box(bool on) {
    if (on == buttons_in_gain_) return;
    buttons_in_gain_ = on;
    QHBoxLayout* from = on ? buttons_ : gain_buttons_;
    QHBoxLayout* to = on ? gain_buttons_ : buttons_;
    for (Button* b : {mute_, main_}) {
        from->removeWidget(b);
        to->addWidget(b);
        b->setMinimumHeight(on ? 22 : 26);
    }
    // The box's height hint includes its inner layout, so the outer layout has to ask for it
    // again.
    gain_->updateGeometry();
}

// The input gain moves in whole decibels: the same text as its other views.
void ChannelStrip::set_gain(double db) {
    // The value goes through the raw parameter form before formatting, so the text shows the step
    // the parameter can hold. The line break fills the two lines that sizeHint() reserves.
    gain_->set_text(QString::fromUtf8(::tr("GAIN")) + QLatin1Char('\n') +
                    QString::fromUtf8(format_value(3, static_cast<uint16_t>(display_to_raw(3, db)))));
}

void ChannelStrip::set_phantom(bool on) { phantom_->set_checked(on); }
void ChannelStrip::set_mute(bool on) { mute_->set_checked(on); }
void ChannelStrip::set_main(bool on) { main_->set_checked(on); }
void ChannelStrip::set_pan(int v) { pan_->set_value(v); }

// Fader and label are set from the same decibel value: the fader gets it directly, the label after
// conversion to the raw form.
void ChannelStrip::set_level(double db) {
    fader_->set_value(static_cast<float>(db));
    db_->set_text(QString::fromUtf8(format_value(15, static_cast<uint16_t>(display_to_raw(15, db)))));
}

void ChannelStrip::show_second_meter(bool on) { meter2_->setVisible(on); }

// The parent owns the new strip, as usual for Qt widgets. The wrappers below need a valid strip
// pointer, since they dereference it without a check.
ChannelStrip* channel_strip_create(QWidget* parent) { return new ChannelStrip(parent); }
void channel_strip_set_name(ChannelStrip* s, const char* text) { s->set_name(utf8_name(text)); }
void channel_strip_set_gain(ChannelStrip* s, double db) { s->set_gain(db); }
void channel_strip_set_gate(ChannelStrip* s, bool on) { s->set_gate(on); }
void channel_strip_set_comp(ChannelStrip* s, bool on) { s->set_comp(on); }
void channel_strip_set_phantom(ChannelStrip* s, bool on) { s->set_phantom(on); }
void channel_strip_set_mute(ChannelStrip* s, bool on) { s->set_mute(on); }
void channel_strip_set_main(ChannelStrip* s, bool on) { s->set_main(on); }
void channel_strip_set_pan(ChannelStrip* s, int v) { s->set_pan(v); }
void channel_strip_set_level(ChannelStrip* s, double db) { s->set_level(db); }
void channel_strip_show_second_meter(ChannelStrip* s, bool on) { s->show_second_meter(on); }
// Index 0 gives the first meter; any other index gives the second.
LevelMeter* channel_strip_meter(ChannelStrip* s, int i) { return s->meter(i); }
EqCurve* channel_strip_eq(ChannelStrip* s) { return s->eq_curve(); }
