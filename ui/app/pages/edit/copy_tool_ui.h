// The copy-and-paste tool's user-interface side: its toasts, the floating
// badge of the armed source and the tick that blinks lamp and badge. The
// data center clears the copy-busy flag through the link hooks.
#pragma once

class QWidget;

// Installs the hooks and starts the 100 ms tick; safe to call again.
void copy_ui_install();
// The floating badge while it exists, else null (tests).
QWidget* copy_ui_badge();
