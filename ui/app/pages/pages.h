// Home page, fader banks, overview page and meter bridge.
#pragma once

// Installs the PageOps records of "home", "brief_cont", "brief_channel" and
// "brief_fader" (after page_registry_init, before the first page is shown).
void pages_home_register();
// Installs the channel editor's records: "edit_cont" and "edit_output".
void pages_edit_register();
