// Radio group: one checked member among clickable objects (tab rows).
#pragma once
#include <QWidget>

struct RadioGroup;
using RadioHandler = void (*)(RadioGroup* group, QWidget* obj);

RadioGroup* radio_group_create(QWidget* const* objs, int count);
void radio_group_set_handler(RadioGroup* g, RadioHandler handler);
void radio_group_set_user_data(RadioGroup* g, void* data);
void* radio_group_user_data(RadioGroup* g);
// Checks obj and unchecks the old selection (both get a value-changed
// event); does not call the handler.
void radio_group_select(RadioGroup* g, QWidget* obj);
QWidget* radio_group_selected(RadioGroup* g);
// Fills empty places with the new non-null objects; an empty list clears.
void radio_group_replace(RadioGroup* g, QWidget* const* objs, int count);
void radio_group_delete(RadioGroup* g);
int radio_group_count(RadioGroup* g);
QWidget* radio_group_member(RadioGroup* g, int index);
