/*
 * Hands out the BRIEF_TAB_SYSTEM tab widget through a call without arguments.
 */
#include "pages/pages_internal.h"
#include "widgets/button.h"

QWidget* test_system_tab() { return brief_cont_tab(BRIEF_TAB_SYSTEM); }
