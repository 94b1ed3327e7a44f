// The QR code of the page's address: the size the QR tables give for its
// length at medium correction, the three finder patterns, the timing rows,
// and both copies of the format information naming level M.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "remote/remote_qr.h"

namespace {

bool finder_at(const RemoteQr& q, int x0, int y0) {
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            const bool ring = x == 0 || y == 0 || x == 6 || y == 6;
            const bool core = x >= 2 && x <= 4 && y >= 2 && y <= 4;
            if (q.at(x0 + x, y0 + y) != (ring || core)) return false;
        }
    return true;
}

// The 15 format bits, read the way a scanner reads each copy.
int format_copy(const RemoteQr& q, bool second) {
    int bits = 0;
    auto take = [&](int x, int y) { bits = (bits << 1) | (q.at(x, y) ? 1 : 0); };
    const int n = q.width;
    if (!second) {
        for (int x = 0; x < 6; ++x) take(x, 8);
        take(7, 8);
        take(8, 8);
        take(8, 7);
        for (int y = 5; y >= 0; --y) take(8, y);
    } else {
        for (int y = n - 1; y >= n - 7; --y) take(8, y);
        for (int x = n - 8; x < n; ++x) take(x, 8);
    }
    return bits;
}

TEST(RemoteQr, AddressGivesAReadableSymbolOfTheRightSize) {
    struct Case {
        const char* text;
        int width;  // version 1 (M) holds 14 bytes, 2 holds 26, 3 holds 42
    } cases[] = {
        {"http://10.0.0.1/", 21},
        {"http://192.168.1.37:8080/", 25},
        {"http://192.168.100.200:65535/index.html", 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const RemoteQr q = remote_qr(c.text);
        ASSERT_EQ(q.width, c.width);
        ASSERT_EQ(q.dark.size(), size_t(c.width * c.width));
        EXPECT_TRUE(finder_at(q, 0, 0));
        EXPECT_TRUE(finder_at(q, c.width - 7, 0));
        EXPECT_TRUE(finder_at(q, 0, c.width - 7));
        EXPECT_FALSE(finder_at(q, c.width - 7, c.width - 7));
        for (int i = 8; i < c.width - 8; ++i) {
            EXPECT_EQ(q.at(i, 6), i % 2 == 0) << i;
            EXPECT_EQ(q.at(6, i), i % 2 == 0) << i;
        }
        EXPECT_TRUE(q.at(8, c.width - 8));  // the dark module
        const int f1 = format_copy(q, false), f2 = format_copy(q, true);
        EXPECT_EQ(f1, f2);
        const int data = (f1 ^ 0x5412) >> 10;
        EXPECT_EQ((data >> 3) & 3, 0);  // level M
    }
    // Different addresses, different symbols.
    EXPECT_NE(remote_qr("http://10.0.0.1/").dark, remote_qr("http://10.0.0.2/").dark);
    EXPECT_EQ(remote_qr("").width, 0);
    EXPECT_EQ(remote_qr(nullptr).width, 0);
}

}  // namespace
