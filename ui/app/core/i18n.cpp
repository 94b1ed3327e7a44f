#include "core/i18n.h"

#include <cstring>

namespace {

PluralForm plural_en(int32_t n) { return n == 1 || n == -1 ? PLURAL_ONE : PLURAL_OTHER; }
PluralForm plural_zh(int32_t) { return PLURAL_OTHER; }

const Locale kLocales[] = {
    {"en", nullptr, plural_en},
    {"zh-cn", kZhCnTable, plural_zh},
};
constexpr int kLocaleCount = sizeof kLocales / sizeof kLocales[0];

const Locale* g_current = nullptr;

// The translation of the first pair whose key is text, or null.
const char* lookup(const LocalePair* table, const char* text) {
    for (const LocalePair* p = table; p->key && p->key[0]; ++p) {
        if (strcmp(p->key, text) == 0) return p->text;
    }
    return nullptr;
}

}  // namespace

const Locale* locale_list(int* count) {
    if (count) *count = kLocaleCount;
    return kLocales;
}

int locale_set(const char* name) {
    if (!name) return -1;
    for (const Locale& l : kLocales) {
        if (strcmp(l.name, name) == 0) {
            g_current = &l;
            return 0;
        }
    }
    return -1;
}

const Locale* locale_current() { return g_current; }

const char* tr(const char* text) {
    if (!g_current || !text) return text;
    const LocalePair* table = g_current->table;
    // A locale without its own table falls back to the first locale's table.
    if (!table && g_current != &kLocales[0]) table = kLocales[0].table;
    if (!table) return text;
    const char* t = lookup(table, text);
    return t ? t : text;
}
