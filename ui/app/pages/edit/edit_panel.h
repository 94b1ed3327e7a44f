// Shared part of the channel editor's panels (EQ, gate, compressor): the
// channel they are bound to and their value buttons. The hosting page routes
// its parameter-changed notifications to the panel and puts the value
// buttons into its radio group, which binds its value dial.
#pragma once
#include <QString>
#include <QWidget>
#include <vector>

#include "param/param_types.h"

class Button;

class EditPanel : public QWidget {
public:
    EditPanel(QWidget* parent, int block);

    int block() const { return block_; }
    int instance() const { return instance_; }
    // Binds the panel to another instance of its block; the page then pushes
    // the channel's parameters (param_notify) or calls push_all.
    void set_instance(int instance) { instance_ = instance; }

    // Parameter-changed entry: true when the panel shows the identifier.
    // Identifiers of other channels are ignored.
    virtual bool param_changed(ParamId id, uint16_t value) = 0;
    // Runs param_changed for every parameter the panel shows, with the
    // table's current values (pages that do not push through param_notify).
    void push_all();

    // The value buttons, in the order they are laid out.
    const std::vector<Button*>& value_buttons() const { return value_buttons_; }
    // Parameter of a value button; PARAM_ID_NONE for any other object.
    ParamId param_of(const QWidget* button) const;
    // Parameter number of a value button, -1 for any other object.
    int number_of(const QWidget* button) const;
    // The value button of a parameter number, or null.
    Button* button_of(int number) const;

protected:
    ParamId id_of(int number) const;
    // Parameter number of an identifier of this panel's channel, or -1.
    int own_number(ParamId id) const;
    Button* add_value_button(QWidget* parent, int number, const QString& initial);
    // Shows a value's text and its position on the parameter's button.
    void show_value(int number, const char* text, uint16_t value);
    // Parameters that push_all runs through.
    virtual std::vector<ParamId> shown_ids() const = 0;

private:
    int block_;
    int instance_ = 0;
    std::vector<Button*> value_buttons_;
    std::vector<int> numbers_;
};

// Toggle look of the panels: checked and reading "ON", or "OFF".
void edit_panel_show_on(Button* b, bool on);
