/*
 * Builds a strip as one column: name button, M and S side by side, fader, dB text. User input goes
 * outward as element numbers: a click or a fader change calls emit_element with the number of the
 * part touched. State comes inward through the setters, which hand it to the child widgets. The
 * free functions at the end forward to the class.
 */
#include "widgets/widget_style.h"
#include "widgets/bank_strip.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "display/value_format.h"
#include "param/param_desc.h"
#include "widgets/button.h"
#include "widgets/fader.h"

BankStrip::BankStrip(QWidget* parent) : StripBase(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(4, 4, 4, 4);
    col->setSpacing(4);
    name_ = new Button(this);
    name_->set_text(QStringLiteral("CH1"));
    name_->set_font_px(16);
    name_->setMinimumHeight(34);
    col->addWidget(name_);
    auto* row = new QHBoxLayout();
    row->setSpacing(4);
    mute_ = new Button(this);
    mute_->set_text(QStringLiteral("M"));
    mute_->set_variant(BUTTON_VARIANT_RED);
    solo_ = new Button(this);
    solo_->set_text(QStringLiteral("S"));
    solo_->set_variant(BUTTON_VARIANT_GREEN);
    for (Button* b : {mute_, solo_}) {
        b->set_checkable(true);
        b->set_font_px(16);
        b->setMinimumHeight(30);
        row->addWidget(b);
    }
    // The row has no owner until this call; its two buttons already belong to the strip.
    col->addLayout(row);
    fader_ = new Fader(this);
    fader_->set_knob("res/common/img_slider_small.png");
    fader_->set_show_labels(true);
    fader_->set_centered(true);
    fader_->set_glow(8, 0);
    // The knob stays inside the fader's rounded box at both ends.
    fader_->set_padding(6, 6);
    fader_->set_font_px(10);
    fader_->set_tick_len(4);
    fader_->set_tick_gap(4);
    fader_->set_x_offset(4);
    fader_->setMinimumHeight(80);
    // The fader alone has a stretch factor, so it takes the spare height of a tall strip.
    col->addWidget(fader_, 1);
    // The dB text sits below the fader, where no knob position can hide it.
    db_ = new ValueLabel(this, 12);
    db_->set_alignment(Qt::AlignCenter);
    col->addWidget(db_);
    // Passing this as context ends the connections with the strip. The lambdas send on just the
    // element number, not a value.
    connect(name_, &Button::clicked, this, [this] { emit_element(BANK_STRIP_NAME); });
    connect(mute_, &Button::clicked, this, [this] { emit_element(BANK_STRIP_MUTE); });
    connect(solo_, &Button::clicked, this, [this] { emit_element(BANK_STRIP_SOLO); });
    connect(fader_, &Fader::valueChanged, this, [this] { emit_element(BANK_STRIP_FADER); });
    // Has to follow the creation of fader_ and db_, which set_level uses; it also fills
    // level_text_, empty until then.
    set_level(0.0);
}

void BankStrip::set_name(const QString& text) { name_->set_text(text); }

void BankStrip::set_level(double db) {
    fader_->set_value(static_cast<float>(db));
    // The dB value goes to a raw step and back to text, so the label shows what that step stands
    // for, while the fader gets db itself. Both calls need the same index, 15.
    level_text_ = QString::fromUtf8(format_value(15, static_cast<uint16_t>(display_to_raw(15, db))));
    db_->set_text(level_text_);
    place_db();
}

void BankStrip::place_db() {}

bool BankStrip::eventFilter(QObject* o, QEvent* e) { return StripBase::eventFilter(o, e); }

void BankStrip::set_mute(bool on) { mute_->set_checked(on); }
void BankStrip::set_solo(bool on) { solo_->set_checked(on); }

BankStrip* bank_strip_create(QWidget* parent) { return new BankStrip(parent); }
void bank_strip_set_name(BankStrip* s, const char* text) { s->set_name(utf8_name(text)); }
void bank_strip_set_level(BankStrip* s, double db) { s->set_level(db); }
void bank_strip_set_mute(BankStrip* s, bool on) { s->set_mute(on); }
