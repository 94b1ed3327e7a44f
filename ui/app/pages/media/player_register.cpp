// The player page's record and the shell services it uses.
#include "pages/media/player_shell.h"
#include "shell/layout.h"
#include "shell/page.h"
#include "shell/stack.h"
#include "shell/toast.h"

namespace {
PlayerHooks g_hooks;
PageOps g_ops;
}  // namespace

QWidget* player_stack_create(QWidget* parent) { return stack_create(parent); }
void player_stack_add(QWidget* stack, QWidget* view) {
    stack_add(stack, view);
    obj_set_width(view, SIZE_FULL);
    obj_set_height(view, -1);  // each view fills the stack
}
void player_stack_show(QWidget* stack, QWidget* view) { stack_show(stack, view); }
void player_toast_hide() { toast_hide(); }

void player_register_record(const PlayerHooks& hooks) {
    g_hooks = hooks;
    // The initialiser is positional, so these values must keep the field order of PageOps; nullptr
    // marks callbacks this page leaves out.
    g_ops = PageOps{PAGE_PLAYER, "player", hooks.create, nullptr, hooks.enter, hooks.set_argument, nullptr,
                    nullptr, nullptr, hooks.param_changed, nullptr, nullptr};
    // The registry receives the address of g_ops, which therefore lives at file scope and is
    // completely filled before this call.
    page_registry_set(&g_ops);
}
