/*
 * Builds a vertical column of name, buttons and fader, and reports user actions through
 * emit_element() with the number of the element used. The constructor creates the permanent parts,
 * and the add functions put in the optional ones at most once. The setters pass state on to the
 * child widgets, and those for optional parts cope with a missing widget.
 */
#include "widgets/widget_style.h"
#include "widgets/mini_strip.h"

#include <QVBoxLayout>
#include <cstdarg>
#include <cstdio>

#include "core/i18n.h"
#include "display/value_format.h"
#include "param/param_desc.h"
#include "widgets/button.h"
#include "widgets/fader.h"

MiniStrip::MiniStrip(QWidget* parent) : StripBase(parent) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(2, 2, 2, 2);
    column_->setSpacing(8);
    name_ = new ValueLabel(this, font_px_);
    name_->set_boxed(false);
    name_->set_text(QStringLiteral("CH"));
    column_->addWidget(name_);
    mute_ = make_button("MUTE", BUTTON_VARIANT_RED, MINI_STRIP_MUTE, -1);
    solo_ = make_button("SOLO", BUTTON_VARIANT_ORANGE, MINI_STRIP_SOLO, -1);
    fader_ = new Fader(this);
    fader_->set_knob("res/common/img_slider_small.png");
    fader_->set_show_labels(true);
    fader_->set_centered(true);
    fader_->set_glow(8, 0);
    fader_->set_padding(2, 2);
    fader_->set_font_px(10);
    fader_->set_tick_len(3);
    fader_->set_tick_gap(1);
    fader_->setMinimumHeight(80);
    // The fader alone has a stretch factor, so it takes the spare height of the column.
    column_->addWidget(fader_, 1);
    connect(fader_, &Fader::valueChanged, this, [this] { emit_element(MINI_STRIP_FADER); });
}

Button* MiniStrip::make_button(const char* text, int variant, int element, int index) {
    auto* b = new Button(this);
    b->set_text(QString::fromUtf8(::tr(text)));  // fixed captions in the user's language
    b->set_variant(variant);
    b->set_font_px(font_px_);
    // Checkable buttons hold an on/off state that set_mute(), set_solo() and set_off() drive;
    // ENTER is a plain push button.
    b->set_checkable(element == MINI_STRIP_MUTE || element == MINI_STRIP_SOLO || element == MINI_STRIP_OFF);
    b->setMinimumHeight(element == MINI_STRIP_ENTER || element == MINI_STRIP_OFF ? 48 : 34);
    if (index < 0) column_->addWidget(b);
    else column_->insertWidget(index, b);
    // The element number is captured by value, because the parameter is gone by the time a click
    // arrives.
    connect(b, &Button::clicked, this, [this, element] { emit_element(element); });
    return b;
}

void MiniStrip::add_enter() {
    if (enter_) return;
    enter_ = make_button("ENTER", BUTTON_VARIANT_DEFAULT, MINI_STRIP_ENTER, 1);
}

void MiniStrip::add_off() {
    if (off_) return;
    // The order is name, ENTER, OFF whichever is added first: if OFF already sits at 1, a later
    // ENTER is inserted at 1 and pushes it to 2.
    off_ = make_button("OFF", BUTTON_VARIANT_DEFAULT, MINI_STRIP_OFF, enter_ ? 2 : 1);
}

void MiniStrip::add_db_label() {
    if (db_) return;
    db_ = new ValueLabel(this, font_px_);
    column_->addWidget(db_);
    // Levels set before the label existed reached only the fader, so the text is filled in from
    // there.
    set_level(fader_->value());
}

void MiniStrip::set_name(const QString& text) {
    name_->set_text(text);
    // A hidden label takes no room in the layout, so the rest moves up.
    name_->setVisible(!text.isEmpty());
}

void MiniStrip::set_off(bool on) {
    if (off_) off_->set_checked(on);
}
void MiniStrip::set_mute(bool on) { mute_->set_checked(on); }
void MiniStrip::set_solo(bool on) { solo_->set_checked(on); }

void MiniStrip::set_level(double db) {
    fader_->set_value(static_cast<float>(db));
    // The text is formatted from the 16-bit raw form of db, not from the fader's own value.
    if (db_) db_->set_text(QString::fromUtf8(format_value(15, static_cast<uint16_t>(display_to_raw(15, db)))));
}

void MiniStrip::set_font_px(int px) {
    // Remembered for optional parts added later. The fader keeps the smaller font set in the
    // constructor.
    font_px_ = px;
    name_->set_font_px(px);
    for (Button* b : {enter_, off_, mute_, solo_}) {
        if (b) b->set_font_px(px);
    }
    if (db_) db_->set_font_px(px);
}

MiniStrip* mini_strip_create(QWidget* parent) { return new MiniStrip(parent); }
void mini_strip_add_enter(MiniStrip* s) { s->add_enter(); }
void mini_strip_add_off(MiniStrip* s) { s->add_off(); }
void mini_strip_add_db_label(MiniStrip* s) { s->add_db_label(); }
void mini_strip_set_name(MiniStrip* s, const char* text) { s->set_name(utf8_name(text)); }
void mini_strip_set_name_fmt(MiniStrip* s, const char* format, ...) {
    char buf[64];
    va_list ap;
    va_start(ap, format);
    // Longer results are cut to 63 bytes plus the terminator.
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    mini_strip_set_name(s, buf);
}
void mini_strip_set_off(MiniStrip* s, bool on) { s->set_off(on); }
void mini_strip_set_mute(MiniStrip* s, bool on) { s->set_mute(on); }
void mini_strip_set_solo(MiniStrip* s, bool on) { s->set_solo(on); }
void mini_strip_set_level(MiniStrip* s, double db) { s->set_level(db); }
