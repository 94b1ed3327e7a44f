// Stacked panels: a container that shows exactly one of its panels.
#pragma once
#include <QWidget>

QWidget* stack_create(QWidget* parent);
int stack_add(QWidget* stack, QWidget* panel);  // index, or -1 for a non-stack
void stack_show(QWidget* stack, QWidget* panel);
void stack_show_index(QWidget* stack, int index);
QWidget* stack_visible(QWidget* stack);
int stack_visible_index(QWidget* stack);
int stack_count(QWidget* stack);
