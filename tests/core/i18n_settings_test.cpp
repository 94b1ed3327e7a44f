/*
 * Tests the settings file and the translation tables. The settings tests point the library at a
 * temporary file, write raw text into it and compare what the readers return or what a write
 * leaves behind. The locale tests check the table itself first and then the lookups through tr.
 * Both the settings path and the current locale are process-wide state, so the fixtures reset them
 * after each test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/i18n.h"
#include "core/log.h"
#include "core/settings_file.h"

#include <sys/stat.h>

namespace {

// ------------------------------------------------------------ settings file

struct SettingsFixture : ::testing::Test {
    std::string path;
    void SetUp() override {
        const char* tmp = getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/nativecfgXXXXXX";
        // mkstemp changes its argument in place and needs a closing zero, hence the writable copy.
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back(0);
        int fd = mkstemp(buf.data());
        ASSERT_GE(fd, 0);
        close(fd);
        path = buf.data();
        // mkstemp was needed only for a unique name; tests that want a file create it with put.
        unlink(path.c_str());  // start without a file
        settings_set_path(path.c_str());
    }
    void TearDown() override {
        unlink(path.c_str());
        // Null returns to the default path, which SettingsPath checks.
        settings_set_path(nullptr);
    }
    void put(const char* text) {
        FILE* f = fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(text, f);
        fclose(f);
    }
    // The file byte for byte, or an empty string if it does not exist. Used to see what a write
    // left untouched.
    std::string contents() {
        std::string s;
        FILE* f = fopen(path.c_str(), "r");
        if (!f) return s;
        int c;
        while ((c = fgetc(f)) != EOF) s += static_cast<char>(c);
        fclose(f);
        return s;
    }
    // Goes through the settings reader, unlike contents. A missing file or key gives an empty
    // string.
    std::string read(const char* key) {
        char buf[SETTINGS_VALUE_MAX + 1];
        settings_read(key, buf, sizeof buf);
        return buf;
    }
};

}  // namespace

TEST(SettingsPath, DefaultIsWorkingDirectoryFile) {
    settings_set_path(nullptr);
    EXPECT_STREQ(settings_path(), "./nativecfg.ini");
}

TEST_F(SettingsFixture, MissingFileGivesDefaults) {
    EXPECT_EQ(read("LANG"), "");
    char lang[SETTINGS_VALUE_MAX + 1];
    settings_lang(lang, sizeof lang);
    EXPECT_STREQ(lang, "en");
    EXPECT_FALSE(settings_debug_mode());
}

TEST_F(SettingsFixture, ReadsSectionApp) {
    // The cases cover line ends, spaces, quotes and comments. Section and key names match in any
    // case, but DEBUG counts only as exactly "yes": "YES" and "yes please" are both false. An
    // empty LANG gives the default "en", and keys of other sections are ignored.
    struct Case {
        const char* file;
        const char* lang;
        bool debug;
    } cases[] = {
        {"[app]\nLANG=zh-cn\nDEBUG=yes\n", "zh-cn", true},
        {"[app]\r\nLANG = zh-cn \r\nDEBUG=yes\r\n", "zh-cn", true},
        {"[app]\nDEBUG=YES\n", "en", false},
        {"[app]\nLANG=\nDEBUG=no\n", "en", false},
        {"[other]\nLANG=zh-cn\nDEBUG=yes\n[app]\nLANG=fr\n", "fr", false},
        {"[APP]\nlang=zh-cn\n", "zh-cn", false},
        {"; comment\n[app]\n;LANG=zh-cn\n", "en", false},
        {"[app]\nLANG=\"zh-cn\"\n", "zh-cn", false},
        {"[app]\nDEBUG=yes please\n", "en", false},
    };
    for (const Case& c : cases) {
        put(c.file);
        char lang[SETTINGS_VALUE_MAX + 1];
        settings_lang(lang, sizeof lang);
        EXPECT_STREQ(lang, c.lang) << c.file;
        EXPECT_EQ(settings_debug_mode(), c.debug) << c.file;
    }
}

TEST_F(SettingsFixture, ValuesAreCutToElevenCharacters) {
    put("[app]\nLANG=abcdefghijklmnop\n");
    char buf[SETTINGS_VALUE_MAX + 1];
    // The 16 letters are cut to 11, and the return value is the length stored, not the length in
    // the file.
    EXPECT_EQ(settings_read("LANG", buf, sizeof buf), 11);
    EXPECT_STREQ(buf, "abcdefghijk");
    char small[4];
    // A buffer of 4 holds 3 characters and the closing zero.
    EXPECT_EQ(settings_read("LANG", small, sizeof small), 3);
    EXPECT_STREQ(small, "abc");
    // settings_lang never gives more than 11 characters, however big the buffer.
    char big[64];
    settings_lang(big, sizeof big);
    EXPECT_STREQ(big, "abcdefghijk");
}

TEST_F(SettingsFixture, WriteLangCreatesAndReplaces) {
    // There is no file yet, so this write has to create it.
    ASSERT_EQ(settings_write_lang("zh-cn"), 0);
    EXPECT_EQ(read("LANG"), "zh-cn");
    put("; kept\n[app]\nDEBUG=yes\nLANG=zh-cn\n[net]\nLANG=other\n");
    ASSERT_EQ(settings_write_lang("en"), 0);
    // Only the LANG line in [app] changes. The comment, the other key and the LANG of [net] stay.
    EXPECT_EQ(contents(), "; kept\n[app]\nDEBUG=yes\nLANG=en\n[net]\nLANG=other\n");
    put("[app]\nDEBUG=yes\n\n[net]\nX=1\n");
    ASSERT_EQ(settings_write_lang("zh-cn"), 0);
    // Without a LANG line the new one goes after the last entry of [app], before the blank line
    // and not at the end of the file.
    EXPECT_EQ(contents(), "[app]\nDEBUG=yes\nLANG=zh-cn\n\n[net]\nX=1\n");
    EXPECT_TRUE(settings_debug_mode());
}

TEST_F(SettingsFixture, OnlyASmallRegularFileIsRead) {
    // Static, so that the lambda can use it without a capture and still convert to a plain
    // function pointer.
    static std::string log;
    log.clear();
    log_set_sink([](const std::string& s) { log += s; });
    // A FIFO: neither read nor written (both would hang), and said so.
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    EXPECT_EQ(read("LANG"), "");
    EXPECT_EQ(settings_write_lang("zh-cn"), -1);
    EXPECT_NE(log.find("not a regular file"), std::string::npos);
    // The FIFO has to go before put opens the same path for writing, which would block with no
    // reader.
    unlink(path.c_str());
    // A device that never ends.
    settings_set_path("/dev/zero");
    EXPECT_EQ(read("LANG"), "");
    // Back to the test's own file, which put writes and the next reads expect.
    settings_set_path(path.c_str());
    // A huge file: one 1 MB line.
    std::string huge = "[app]\nLANG=zh-cn\n" + std::string(1 << 20, 'x') + "\n";
    put(huge.c_str());
    // LANG stands near the top of the file, yet nothing is read: the file is refused as a whole
    // because of its size.
    EXPECT_EQ(read("LANG"), "");
    // A normal one still reads.
    put("[app]\nLANG=zh-cn\n");
    EXPECT_EQ(read("LANG"), "zh-cn");
    log_set_sink(nullptr);
}

TEST_F(SettingsFixture, UnwritablePathFails) {
    settings_set_path("/nonexistent-dir/nativecfg.ini");
    EXPECT_EQ(settings_write_lang("en"), -1);
}

// ------------------------------------------------------------------ locales

namespace {

struct LocaleFixture : ::testing::Test {
    // The current locale outlives a test, so English is set again for the next one.
    void TearDown() override { locale_set("en"); }
};

// A text that is not in the Chinese table, as the table test checks, so tr must hand it back
// unchanged.
const char* kLockOut =
    "Your device is experiencing connection issues.\nThis may be due to outdated browser cache.\n"
    "You can clear your browser cache and try reconnecting to resolve this problem.";

// The printf conversions of a text, in order ("%%" is no conversion).
std::vector<std::string> conversions(const char* s) {
    std::vector<std::string> out;
    for (const char* p = s; *p; ++p) {
        if (*p != '%') continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        const char* q = p + 1;
        while (*q && strchr("-+ #0123456789.lhzjt", *q)) ++q;
        out.emplace_back(p, static_cast<size_t>(q - p + (*q ? 1 : 0)));
        // If the text ends inside a conversion, p steps back by one so that the loop's ++p lands
        // on the closing zero and stops there.
        p = *q ? q : q - 1;
    }
    return out;
}

int count(const char* s, char c) {
    int n = 0;
    for (; *s; ++s) n += *s == c;
    return n;
}

}  // namespace

TEST(Locales, ListInOrder) {
    int n = 0;
    const Locale* l = locale_list(&n);
    ASSERT_EQ(n, 2);
    EXPECT_STREQ(l[0].name, "en");
    // English has no table because the keys are the English texts themselves.
    EXPECT_EQ(l[0].table, nullptr);
    EXPECT_EQ(l[0].plural(1), PLURAL_ONE);
    EXPECT_EQ(l[0].plural(-1), PLURAL_ONE);
    EXPECT_EQ(l[0].plural(0), PLURAL_OTHER);
    EXPECT_EQ(l[0].plural(2), PLURAL_OTHER);
    EXPECT_STREQ(l[1].name, "zh-cn");
    EXPECT_EQ(l[1].table, kZhCnTable);
    EXPECT_EQ(l[1].plural(1), PLURAL_OTHER);
}

TEST(ZhCnTable, Has206UniquePairsKeepingFormats) {
    std::set<std::string> keys;
    int n = 0;
    // The table has no length; an entry with an empty key ends it.
    for (const LocalePair* p = kZhCnTable; p->key[0]; ++p, ++n) {
        keys.insert(p->key);
        ASSERT_NE(p->text, nullptr) << p->key;
        EXPECT_STRNE(p->text, "") << p->key;
        // Number, kind and order of the conversions must agree, since a translated format receives
        // the same arguments as the original.
        EXPECT_EQ(conversions(p->text), conversions(p->key)) << p->key;
        EXPECT_EQ(count(p->text, '\n'), count(p->key, '\n')) << p->key;
    }
    // The interface's 206 texts first, then the program's own messages.
    EXPECT_GE(n, 206);
    // The set drops duplicates, so equal sizes mean that no key occurs twice.
    EXPECT_EQ(keys.size(), static_cast<size_t>(n));
    EXPECT_STREQ(kZhCnTable[0].key, "Local Scene");
    EXPECT_STREQ(kZhCnTable[205].key, "Please select background color");
    EXPECT_EQ(keys.count(kLockOut), 0u);
}

TEST_F(LocaleFixture, UnknownNameKeepsCurrent) {
    ASSERT_EQ(locale_set("zh-cn"), 0);
    EXPECT_EQ(locale_set("fr"), -1);
    // Locale names are matched by exact case, and a failed call leaves the current locale in
    // place.
    EXPECT_EQ(locale_set("ZH-CN"), -1);
    EXPECT_EQ(locale_set(nullptr), -1);
    EXPECT_STREQ(locale_current()->name, "zh-cn");
    EXPECT_STREQ(tr("Refresh"), "刷新");
}

TEST_F(LocaleFixture, TranslationsByLocale) {
    struct Case {
        const char* key;
        const char* zh;
    } cases[] = {
        {"Mute", "静音"},
        {"MUTE", "静音"},
        {"Solo", "监听"},
        {"SOLO", "监听"},
        {"Are you sure to turn on the phantom power?", "确认要打开48V吗？"},
        {"Device List:", "设备列表"},
        {"Refresh", "刷新"},
        {"Connect", "连接"},
        {"Demo", "演示"},
        {"FADER", "推子"},
        {"GAIN", "增益"},
        {"PAN", "平衡"},
        {"LINK L&R", "联调(L&R)"},
        {"not in the table", "not in the table"},
        {"mute", "mute"},  // exact match only
        {kLockOut, kLockOut},
    };
    ASSERT_EQ(locale_set("zh-cn"), 0);
    for (const Case& c : cases) EXPECT_STREQ(tr(c.key), c.zh) << c.key;
    ASSERT_EQ(locale_set("en"), 0);
    // With English set, each key must come back as it is, including those translated a moment
    // before.
    for (const Case& c : cases) EXPECT_STREQ(tr(c.key), c.key) << c.key;
    const char* text = "Device List:";
    // Compares the pointers, not the characters: tr returns its argument and makes no copy.
    EXPECT_EQ(tr(text), text);  // the very same text comes back
    EXPECT_EQ(tr(nullptr), nullptr);
}

TEST_F(LocaleFixture, EveryKeyTranslatesInZhCn) {
    ASSERT_EQ(locale_set("zh-cn"), 0);
    for (const LocalePair* p = kZhCnTable; p->key[0]; ++p) {
        // Keys are unique, so each one finds its own pair.
        EXPECT_EQ(tr(p->key), p->text) << p->key;
    }
}
