// Factory menu (factory_mode, type 31): all levels to 0 dB or all off.
#pragma once
#include <QWidget>

class Button;

inline constexpr uint16_t FACTORY_LEVEL_0DB = 1200;
inline constexpr uint16_t FACTORY_LEVEL_OFF = 0;


void factory_mode_create(QWidget* page, int type);

// Writes level to every input fader and send, FX return fader and send, the
// aux bus, DCA and main faders. Linked pairs stay pairs: the second of a pair
// gets the same level directly, not through the link rule; the sends keep
// their bit-15 routing flag. Pages shown are told afterwards.
void factory_levels_set(uint16_t level);

// Test access.
Button* factory_mode_button(int which);  // 0: all to 0 dB, 1: all off
