// Translation of the interface's English texts into the current locale.
#pragma once
#include <cstdint>

struct LocalePair {
    const char* key;   // English text; an empty key ends a table
    const char* text;  // translation, or null when there is none
};

enum PluralForm { PLURAL_ONE, PLURAL_OTHER };
using PluralRule = PluralForm (*)(int32_t n);

struct Locale {
    const char* name;
    const LocalePair* table;  // null: texts are shown as written
    PluralRule plural;
};

// The built-in locales, "en" then "zh-cn".
const Locale* locale_list(int* count);
// 0 when a locale of exactly that name exists (it becomes current), else -1.
int locale_set(const char* name);
const Locale* locale_current();  // null before the first locale_set
// Translation of text in the current locale, or text itself.
const char* tr(const char* text);

extern const LocalePair kZhCnTable[];  // ends with {"", nullptr}
