/*
 * Gives the page tests plain functions over the shell: typing into the native text box, swapping
 * the settings page's registration and reading the current page's type, which is 0 when no page is
 * current.
 */
#include "pages_test_shell.h"

#include <QLineEdit>

#include "shell/page.h"
#include "shell/text_entry.h"
#include "text_entry_box.h"

namespace {
void stand_in_create(PageObj, int) {}
const PageOps kSettings = {PAGE_SETTING, "setting", stand_in_create, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
// Differs from kSettings only in its null create pointer; test_settings_page(false) registers it.
const PageOps kSettingsEmpty = {PAGE_SETTING, "setting", nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}  // namespace

bool test_text_entry_pending() { return text_entry_pending(); }

void test_text_entry_type(const char* text) {
    if (QLineEdit* e = entry_widget()) e->setText(QString::fromUtf8(text));
    text_entry_accept();
}

void test_settings_page(bool on) { page_registry_set(on ? &kSettings : &kSettingsEmpty); }

int test_root_page_type() {
    PageRef r = current_page();
    return r.ops ? r.ops->type : 0;
}
