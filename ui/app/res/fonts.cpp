/*
 * Loads the interface font from the resource volume and keeps one record per pixel size for the
 * life of the program, so the pointers it gives out stay valid. font_init belongs at start-up,
 * once the QGuiApplication exists; it fills the global handles, which are null until then. A font
 * that cannot be loaded is replaced by the screen's text font, so callers get a usable pointer
 * either way.
 */
#include "res/fonts.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QString>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "res/res.h"

const QFont* font_10 = nullptr;
const QFont* font_12 = nullptr;
const QFont* font_14 = nullptr;
const QFont* font_16 = nullptr;
const QFont* font_20 = nullptr;
const QFont* font_22 = nullptr;
const QFont* font_24 = nullptr;
const QFont* font_32 = nullptr;

namespace {

FontRecord* g_cache[FONT_CACHE_SIZE];
QFont* g_screen_font = nullptr;

// Family registered from a font file, by path; failures are not remembered so
// that a later request tries again.
bool family_of(const char* path, QString* family) {
    // One file serves every size: the map keeps it from being read and registered with Qt again
    // for each.
    static std::map<std::string, QString> families;
    if (path[0] == '\0') return false;
    auto it = families.find(path);
    if (it != families.end()) {
        *family = it->second;
        return true;
    }
    std::vector<uint8_t> bytes;
    if (!res_read_file(path, &bytes) || bytes.empty()) return false;
    int id = QFontDatabase::addApplicationFontFromData(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    if (id < 0) return false;
    QStringList names = QFontDatabase::applicationFontFamilies(id);
    if (names.isEmpty()) return false;
    families[path] = names.first();
    *family = names.first();
    return true;
}

}  // namespace

const QFont* font_screen() {
    if (g_screen_font == nullptr) g_screen_font = new QFont(QGuiApplication::font());
    return g_screen_font;
}

const FontRecord* font_record(int size) {
    return (size >= 0 && size < FONT_CACHE_SIZE) ? g_cache[size] : nullptr;
}

const QFont* font_get(int size, bool bold) {
    if (size < 1 || size > 64) return font_screen();
    if (g_cache[size] != nullptr) return &g_cache[size]->font;
    FontRecord* rec = new FontRecord{};
    std::snprintf(rec->path, sizeof rec->path, "%s", font_path());
    rec->size = size;
    rec->style = bold ? FONT_STYLE_BOLD : FONT_STYLE_NORMAL;
    QString family;
    if (!family_of(rec->path, &family)) {
        // The slot stays null, so a later request for this size tries the file again.
        delete rec;
        g_cache[size] = nullptr;
        return font_screen();
    }
    rec->font = QFont(family);
    // Glyphs the main font lacks come from the fallback font, never from
    // whatever the machine happens to have (or a box).
    QString fallback;
    if (family_of(font_fallback_path(), &fallback) && fallback != family)
        rec->font.setFamilies({family, fallback});
    rec->font.setPixelSize(size);
    rec->font.setBold(bold);
    g_cache[size] = rec;
    return &rec->font;
}

void font_init() {
    static const int kOrder[] = {10, 12, 14, 16, 24, 32, 20, 22};
    const QFont** handles[] = {&font_10, &font_12, &font_14, &font_16, &font_24, &font_32, &font_20, &font_22};
    for (int i = 0; i < 8; ++i) *handles[i] = font_get(kOrder[i], false);
    // Size 22 comes last in kOrder, so its slot is filled only by now; slot 0 shares that record,
    // or is null if it failed to load.
    g_cache[0] = g_cache[FONT_DEFAULT_SIZE];
    // Makes sure the object exists; the assignment that follows writes into it, so pointers
    // font_screen gave out earlier show the new font too.
    font_screen();
    *g_screen_font = *font_20;
    QGuiApplication::setFont(*font_20);
}
