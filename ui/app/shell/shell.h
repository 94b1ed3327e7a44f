// Start-up composition of the user interface: registry, root container,
// busy overlay, global bar, root host and the first page; and the hooks
// through which the model and the link reach the interface.
#pragma once
#include <QWidget>

class HostContainer;

// Builds the tree on the active screen; the window must exist.
void shell_build();
void shell_hooks_install();
// Link icons of the bar and of pages that show one.
using LinkIconFn = void (*)(bool online);
void shell_add_link_icon(LinkIconFn fn);
void shell_set_link_icons(bool online);
