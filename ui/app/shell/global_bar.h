// Global bar (started with -gbar): group buttons with mini faders, MEDIA,
// SYSTEM and the link icon across the top of the window.
#pragma once
#include <QWidget>

QWidget* global_bar_create(QWidget* parent);
QWidget* global_bar();  // the bar, or null when it was not built
void global_bar_set_level(QWidget* bar, int block, int instance, float db);
void global_bar_set_online(QWidget* bar, bool online);
// Mini fader position (ladder index) at group g (0..4), fader i; -1 when none.
int global_bar_level_index(QWidget* bar, int group, int index);
