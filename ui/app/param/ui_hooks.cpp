#include "param/ui_hooks.h"

UiHooks& ui_hooks() {
    static UiHooks hooks;
    return hooks;
}
