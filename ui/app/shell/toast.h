// Toast: a short message in the middle of the screen that hides itself.
#pragma once
#include <QFont>
#include <QWidget>
#include <cstdint>

// Shows text in colour (RGB565) for duration_ms; font null = 16 pixels;
// modal swallows touches while shown. Returns the toast's container.
QWidget* toast_show(const char* text, uint16_t color, uint32_t duration_ms, const QFont* font, bool modal);
void toast_hide();
bool toast_visible();
QWidget* toast_label();
// The 100 ms timer's work: hide once the duration has passed (clock_ms()).
void toast_tick();
bool toast_timer_running();
