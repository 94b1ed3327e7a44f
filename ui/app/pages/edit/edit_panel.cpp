/*
 * Keeps two parallel lists, the value buttons and their parameter numbers, and combines a number
 * with the panel's block and instance to get a full identifier. A derived panel fills the lists
 * through add_value_button; its param_changed can then filter identifiers with own_number and
 * display them with show_value. Since the lists hold numbers and not identifiers, changing the
 * instance rebinds every button at once.
 */
#include "pages/edit/edit_panel.h"

#include "core/i18n.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "widgets/button.h"

EditPanel::EditPanel(QWidget* parent, int block) : QWidget(parent), block_(block) {}

void EditPanel::push_all() {
    for (ParamId id : shown_ids()) param_changed(id, param_get(id));
}

ParamId EditPanel::param_of(const QWidget* button) const {
    const int n = number_of(button);
    return n < 0 ? PARAM_ID_NONE : id_of(n);
}

int EditPanel::number_of(const QWidget* button) const {
    for (size_t i = 0; i < value_buttons_.size(); ++i)
        if (value_buttons_[i] == button) return numbers_[i];
    return -1;
}

Button* EditPanel::button_of(int number) const {
    for (size_t i = 0; i < numbers_.size(); ++i)
        if (numbers_[i] == number) return value_buttons_[i];
    return nullptr;
}

ParamId EditPanel::id_of(int number) const { return param_id_of(block_, instance_, number); }

int EditPanel::own_number(ParamId id) const {
    // The range test comes first, so param_block and param_instance are only asked about
    // identifiers up to PARAM_ID_LAST.
    if (id > PARAM_ID_LAST || param_block(id) != block_ || param_instance(id) != instance_) return -1;
    return param_number(id);
}

Button* EditPanel::add_value_button(QWidget* parent, int number, const QString& initial) {
    auto* b = new Button(parent);
    b->set_variant(BUTTON_VARIANT_ORANGE);
    b->set_font_px(16);
    b->set_text(initial);
    b->set_progress(0);
    b->setMinimumSize(80, 48);
    value_buttons_.push_back(b);
    numbers_.push_back(number);
    return b;
}

void EditPanel::show_value(int number, const char* text, uint16_t value) {
    Button* b = button_of(number);
    if (!b) return;
    b->set_text(QString::fromUtf8(text));
    b->set_progress(value_position(param_kind(id_of(number)), value));
}

void edit_panel_show_on(Button* b, bool on) {
    b->set_checked(on);
    b->set_text(QString::fromUtf8(::tr(on ? "ON" : "OFF")));
}
