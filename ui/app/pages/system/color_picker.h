// Accent colour picker of the channel editor: 18 palette swatches; APPLY
// writes the chosen index to ParamId 5076. Any page switch closes it.
#pragma once

class QWidget;

inline constexpr int COLOR_PICKER_SWATCHES = 18;

// Opens the picker on the active screen with the swatch of 5076 selected
// (an index of 18 or more selects the first); nothing when it is open.
void open_colour_picker();
// Deletes the picker without writing; nothing when it is closed.
void close_colour_picker();

// Registers close_colour_picker with the page hosts, which run it before
// every page switch; open_colour_picker does it on first use.
void colour_picker_register_closer();

// The picker's layer while it is open, else null; its parts, for tests.
QWidget* colour_picker_layer();
QWidget* colour_picker_swatch(int index);
QWidget* colour_picker_apply();
QWidget* colour_picker_cancel();
int colour_picker_selected();  // -1 when closed
