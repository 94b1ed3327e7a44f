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
