/*
 * Keeps one of a set of clickable objects checked. A click first moves the selection with
 * radio_group_select and then calls the group's handler, so the handler sees the new selection.
 * Members and the selection are QPointers: a destroyed object reads as null, and
 * radio_group_replace can fill its place again.
 */
#include "shell/radio_group.h"

#include <QPointer>
#include <vector>

#include "shell/obj.h"

struct RadioMember {
    QPointer<QWidget> obj;
    int handler_id = 0;
};

struct RadioGroup {
    std::vector<RadioMember> members;
    QPointer<QWidget> selected;
    RadioHandler handler = nullptr;
    void* user_data = nullptr;
};

namespace {

// The click callback holds the raw group pointer, so it must be removed through handler_id before
// the group is freed.
void member_register(RadioGroup* g, RadioMember& m, QWidget* obj) {
    m.obj = obj;
    m.handler_id = obj_add_click(obj, CLICK_SHORT_CLICKED, [g](QWidget* o) {
        radio_group_select(g, o);
        if (g->handler) g->handler(g, o);
    });
}

void member_unregister(RadioMember& m) {
    if (m.obj) obj_remove_click(m.obj, m.handler_id);
    m.obj = nullptr;
    m.handler_id = 0;
}

}  // namespace

RadioGroup* radio_group_create(QWidget* const* objs, int count) {
    auto* g = new RadioGroup;
    // Null entries keep an empty place, so member indexes match those of objs.
    g->members.resize(count > 0 ? count : 0);
    for (int i = 0; i < count; ++i)
        if (objs[i]) member_register(g, g->members[i], objs[i]);
    return g;
}

void radio_group_set_handler(RadioGroup* g, RadioHandler handler) {
    if (g) g->handler = handler;
}
void radio_group_set_user_data(RadioGroup* g, void* data) {
    if (g) g->user_data = data;
}
void* radio_group_user_data(RadioGroup* g) { return g ? g->user_data : nullptr; }

void radio_group_select(RadioGroup* g, QWidget* obj) {
    // Selecting the current member again sends no events, though a click on it still reaches the
    // group's handler. A null obj unchecks the old member and leaves nothing selected.
    if (!g || g->selected == obj) return;
    if (QWidget* old = g->selected) {
        obj_set_checked(old, false);
        obj_send_value_changed(old);
    }
    if (obj) {
        obj_set_checked(obj, true);
        obj_send_value_changed(obj);
    }
    g->selected = obj;
}

QWidget* radio_group_selected(RadioGroup* g) { return g ? g->selected.data() : nullptr; }

void radio_group_replace(RadioGroup* g, QWidget* const* objs, int count) {
    if (!g) return;
    if (count <= 0) {
        // The old selection is forgotten here without being unchecked or notified.
        for (auto& m : g->members) member_unregister(m);
        g->members.clear();
        g->selected = nullptr;
        return;
    }
    // The list grows but does not shrink, and a living member keeps its place: if only the second
    // of three was destroyed, only objs[1] is taken.
    if (int(g->members.size()) < count) g->members.resize(count);
    for (int i = 0; i < count; ++i)
        if (!g->members[i].obj && objs[i]) member_register(g, g->members[i], objs[i]);
}

void radio_group_delete(RadioGroup* g) {
    if (!g) return;
    for (auto& m : g->members) member_unregister(m);
    delete g;
}

int radio_group_count(RadioGroup* g) { return g ? int(g->members.size()) : 0; }

QWidget* radio_group_member(RadioGroup* g, int index) {
    if (!g || index < 0 || index >= int(g->members.size())) return nullptr;
    return g->members[index].obj;
}
