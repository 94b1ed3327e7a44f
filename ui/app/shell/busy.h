// Busy overlay: dims the screen with a spinner and a message while a long
// operation runs. Built by the shell at start-up, hidden until used.
#pragma once
#include <QWidget>
#include <cstdint>

class Label;

QWidget* busy_overlay_build(QWidget* screen);
QWidget* busy_overlay();
Label* busy_label();
void busy_show(const char* text, uint16_t color);
void busy_hide();
