/*
 * Holds several full-size panels in one box and shows one by hiding the others. Which panel is
 * visible is not stored but read from the widgets themselves. A destroyed panel leaves a null
 * entry, so the indexes of the others stay valid.
 */
#include "shell/stack.h"

#include <QPointer>
#include <vector>

#include "shell/layout.h"
#include "shell/obj.h"

namespace {

class StackBox : public Box {
public:
    explicit StackBox(QWidget* parent) : Box(parent) {}
    std::vector<QPointer<QWidget>> panels;
};

// Gives null for a null pointer or another kind of widget; the public functions then do nothing or
// return -1, 0 or null.
StackBox* as_stack(QWidget* w) { return dynamic_cast<StackBox*>(w); }

}  // namespace

QWidget* stack_create(QWidget* parent) {
    auto* s = new StackBox(parent);
    obj_style_box(s, SIZE_FULL, SIZE_FULL, 0, 0, 0, 0, 0);
    obj_flex(s, FLEX_COLUMN, FLEX_START, FLEX_START, FLEX_START, 0);
    return s;
}

int stack_add(QWidget* stack, QWidget* panel) {
    StackBox* s = as_stack(stack);
    if (!s || !panel) return -1;
    if (panel->parentWidget() != s) panel->setParent(s);
    obj_attach(panel);
    if (auto* b = dynamic_cast<Box*>(panel)) {
        b->style.bg = QColor(0, 0, 0, 0);
        b->style.border_width = 0;
        b->style.radius = 0;
    }
    obj_set_width(panel, SIZE_FULL);
    obj_set_height(panel, SIZE_FULL);
    s->panels.push_back(panel);
    // Qt's setParent hides the widget it moves, so the first panel has to be shown explicitly.
    if (s->panels.size() == 1) panel->show();
    return int(s->panels.size()) - 1;
}

void stack_show(QWidget* stack, QWidget* panel) {
    StackBox* s = as_stack(stack);
    if (!s) return;
    // A panel that is null or not in this stack matches no entry, so all panels end up hidden.
    for (auto& p : s->panels)
        if (p) p->setVisible(p == panel);
}

void stack_show_index(QWidget* stack, int index) {
    StackBox* s = as_stack(stack);
    if (!s || index < 0 || index >= int(s->panels.size())) return;
    stack_show(stack, s->panels[index]);
}

QWidget* stack_visible(QWidget* stack) {
    int i = stack_visible_index(stack);
    return i < 0 ? nullptr : as_stack(stack)->panels[i].data();
}

int stack_visible_index(QWidget* stack) {
    StackBox* s = as_stack(stack);
    if (!s) return -1;
    for (size_t i = 0; i < s->panels.size(); ++i)
        if (s->panels[i] && !s->panels[i]->isHidden()) return int(i);
    return -1;
}

int stack_count(QWidget* stack) {
    StackBox* s = as_stack(stack);
    return s ? int(s->panels.size()) : 0;
}
