#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/utf8_cut.h"

namespace {
int cut(const std::string& s, int limit) { return utf8_cut(s.data(), int(s.size()), limit); }
}  // namespace

TEST(Utf8Cut, NeverSplitsACharacter) {
    const std::string zh = "\xE4\xB8\xAD\xE6\x96\x87";  // two 3-byte characters
    struct {
        std::string text;
        int limit;
        int want;
    } cases[] = {
        {"ABC", 2, 2},
        {"ABC", 10, 3},
        {zh, 6, 6},
        {zh, 5, 3},
        {zh, 4, 3},
        {zh, 3, 3},
        {zh, 2, 0},
        {"a\xC3\xA9", 2, 1},                    // 2-byte e-acute cut after its lead byte
        {"a\xC3\xA9", 3, 3},
        {"\xF0\x9F\x8E\x9A" "x", 3, 0},         // 4-byte character
        {"\xF0\x9F\x8E\x9A" "x", 4, 4},
        {"ab\xE4\xB8", 10, 2},                  // broken tail received from outside
        {"\x80\x80", 2, 2},                     // stray continuation bytes stay bytes
        {std::string("ab\0cd", 5), 5, 2},       // stops at a zero byte
        {"", 5, 0},
    };
    for (auto& c : cases) EXPECT_EQ(cut(c.text, c.limit), c.want) << c.text << " limit " << c.limit;
    EXPECT_EQ(utf8_cut(nullptr, 4, 4), 0);
}

TEST(Utf8Cut, CopyOfThirtyOneBytesKeepsWholeCharacters) {
    std::string eleven_zh;
    for (int i = 0; i < 11; ++i) eleven_zh += "\xE9\x9F\xB3";  // 33 bytes
    char dst[32];
    EXPECT_EQ(utf8_copy(dst, sizeof dst, eleven_zh.c_str()), 30);
    EXPECT_EQ(std::strlen(dst), 30u);
    EXPECT_EQ(std::string(dst), eleven_zh.substr(0, 30));
    char tiny[1] = {'x'};
    EXPECT_EQ(utf8_copy(tiny, 1, "abc"), 0);
    EXPECT_EQ(tiny[0], '\0');
}

TEST(NameCheck, CleanCopyAndCheckAgree) {
    struct {
        std::string in;
        std::string out;  // name_copy into 32 bytes
        bool ok;          // name_text_ok of the input
    } cases[] = {
        {"Kick", "Kick", true},
        {"Caf\xC3\xA9 \xE4\xBA\x8C", "Caf\xC3\xA9 \xE4\xBA\x8C", true},
        {std::string(30, 'x') + "\xC3\xA9", std::string(30, 'x'), true},  // the cut never leaves a lone 0xC3
        {"a\nb\tc\x1b[2K", "a?b?c?[2K", false},
        {"x\x7F" "y\xC2\x85z", "x?y?z", false},                           // DEL and the C1 NEL
        {"\xED\xA0\x80" "ab", "???ab", false},                             // a lone surrogate, byte by byte
        {"\xC0\xAF" "a", "??a", false},                                    // overlong '/'
        {"\xF4\x90\x80\x80", "????", false},                               // above U+10FFFF
        {"ab\xE4\xB8", "ab", false},                                       // cut off by the sender's limit
        {"ab\xE4\xB8" "c", "ab??c", false},                                // broken inside
        {"", "", true},
    };
    for (auto& c : cases) {
        char dst[32];
        const int n = name_copy(dst, sizeof dst, c.in.data(), c.in.size());
        EXPECT_EQ(std::string(dst, size_t(n)), c.out) << c.in;
        EXPECT_EQ(name_text_ok(c.in.data(), c.in.size()), c.ok) << c.in;
        EXPECT_TRUE(name_text_ok(dst, size_t(n))) << c.in;  // a copy always passes the check
    }
}

TEST(TermEscape, ControlsAndBrokenBytesBecomeVisible) {
    struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"CH1 Kick", "CH1 Kick"},
        {"Caf\xC3\xA9", "Caf\xC3\xA9"},
        {"\x1b[1A\x1b[2K", "\\e[1A\\e[2K"},
        {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
        {std::string("x\0y", 3), "x\\x00y"},
        {"\x7F\xC2\x9B", "\\x7F\\u{009B}"},       // DEL and the C1 CSI
        {"\xE2\x80\xAE" "abc", "\\u{202E}abc"},  // right-to-left override
        {"\xC3", "\\xC3"},
        {"back\\slash", "back\\\\slash"},
    };
    for (auto& c : cases) EXPECT_EQ(term_escape(c.in), c.out) << c.in;
}
