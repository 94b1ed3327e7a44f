/*
 * Reads visibility, text and colour of the busy overlay and the toast for the tests. An overlay or
 * label that does not exist gives false, an empty string or an invalid colour, so a test fails on
 * a comparison and not on a null pointer.
 */
#include "scenes_test_shell.h"

#include "shell/busy.h"
#include "shell/obj.h"
#include "shell/toast.h"

bool test_busy_visible() { return busy_overlay() && busy_overlay()->isVisible(); }
QString test_busy_text() { return busy_label() ? busy_label()->text() : QString(); }
QColor test_busy_color() { return busy_label() ? busy_label()->color() : QColor(); }
bool test_toast_visible() { return toast_visible(); }
QString test_toast_text() {
    auto* l = dynamic_cast<Label*>(toast_label());
    return l ? l->text() : QString();
}
QColor test_toast_color() {
    auto* l = dynamic_cast<Label*>(toast_label());
    return l ? l->color() : QColor();
}
bool test_toast_modal() {
    QWidget* label = toast_label();
    QWidget* layer = label ? label->parentWidget() : nullptr;
    return layer && obj_is_clickable(layer);
}
void test_toast_hide() { toast_hide(); }
void test_busy_hide() { busy_hide(); }
