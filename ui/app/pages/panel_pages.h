// Connects the takeover of the mixer's panel to the pages: installs the
// panel's hooks and fills its view of the user interface.
#pragma once

void panel_pages_install();
