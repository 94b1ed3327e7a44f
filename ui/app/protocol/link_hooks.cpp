/*
 * Holds the one hook table and translates text, falling back to the input text.
 */
#include "protocol/link_hooks.h"

namespace {
LinkHooks g_hooks;
}

LinkHooks& link_hooks() { return g_hooks; }
void link_hooks_reset() { g_hooks = LinkHooks{}; }

const char* link_tr(const char* text) {
    if (g_hooks.tr) {
        const char* t = g_hooks.tr(text);
        if (t) return t;
    }
    return text;
}
