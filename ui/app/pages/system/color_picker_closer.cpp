// The picker's tie to the page hosts, apart from the widget code (the shell's
// object header and the widget headers do not mix).
#include "pages/system/color_picker.h"
#include "shell/page.h"

namespace {
constexpr int kCloserSlot = 1;  // slot 0 is the text entry's
}

void colour_picker_register_closer() { page_set_transient_closer(kCloserSlot, close_colour_picker); }
