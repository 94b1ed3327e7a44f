// Lock-out layer: dims the whole window for good when another device model
// answered. Nothing removes it.
#pragma once
#include <QWidget>

void lockout_show(const char* text);
QWidget* lockout_layer();
