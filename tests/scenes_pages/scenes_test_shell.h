// Shell-side looks of the scenes tests (kept apart from the widget headers):
// the busy overlay's and the toast's text and colour.
#pragma once
#include <QColor>
#include <QString>

bool test_busy_visible();
QString test_busy_text();
QColor test_busy_color();
bool test_toast_visible();
void test_busy_hide();
QString test_toast_text();
QColor test_toast_color();
bool test_toast_modal();
void test_toast_hide();
