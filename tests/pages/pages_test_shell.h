// Shell-side helpers of the page tests (kept apart from the widget headers).
#pragma once
#include <cstdint>

bool test_text_entry_pending();
// Types text into the native box and confirms it with Enter.
void test_text_entry_type(const char* text);
// Registers a stand-in settings page (type 15) so that a page that is not a
// mixing page can be shown; false removes it again.
void test_settings_page(bool on);
int test_root_page_type();
