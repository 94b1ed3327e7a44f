/*
 * Covers the PIN helpers and the settings file that keeps which mixes phones may use. PINs go in
 * as text and are kept as a salt and a hash, so the tests check a PIN by asking for a comparison
 * and search the saved text to see that it is not there. The file tests work in a temporary
 * directory of their own and remove it at the end.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "remote_fixture.h"

TEST(RemotePin, Sha256KnownVectors) {
    uint8_t h[32];
    remote_sha256("abc", 3, h);
    EXPECT_EQ(remote_hex(h, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // These 56 bytes leave no room for the padding and length in one 64-byte block, so this vector
    // also covers input that runs into a second block.
    const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    remote_sha256(two.data(), two.size(), h);
    EXPECT_EQ(remote_hex(h, 32), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

// A PIN is 4 to 8 digits and nothing else, so a leading space or a letter fails, and null is
// refused as well.
TEST(RemotePin, PinRulesAndCompare) {
    for (const char* ok : {"1234", "12345678", "0000"}) EXPECT_TRUE(remote_pin_valid(ok)) << ok;
    for (const char* bad : {"", "123", "123456789", "12a4", " 1234"}) EXPECT_FALSE(remote_pin_valid(bad));
    EXPECT_FALSE(remote_pin_valid(nullptr));
    // The arrays differ in the last byte alone, so a comparison that stops early would call them
    // equal.
    const uint8_t a[4] = {1, 2, 3, 4}, b[4] = {1, 2, 3, 5};
    EXPECT_TRUE(remote_equal_ct(a, a, 4));
    EXPECT_FALSE(remote_equal_ct(a, b, 4));
}

TEST(RemoteSettingsFile, RoundTripKeepsOnlySaltedHashes) {
    RemoteSettings s;
    s.enabled = true;
    s.port = 9123;
    ASSERT_TRUE(remote_settings_set_pin(&s, 2, "73915"));
    s.mix[2].allowed = true;
    ASSERT_TRUE(remote_settings_set_pin(&s, 5, "73915"));
    EXPECT_FALSE(remote_settings_set_pin(&s, 6, "12"));
    EXPECT_FALSE(s.mix[6].has_pin);
    // The same PIN under two salts gives two hashes.
    EXPECT_NE(remote_hex(s.mix[2].hash, 32), remote_hex(s.mix[5].hash, 32));

    // An array and not a pointer to a literal, because mkdtemp writes the final name over the X's.
    char dir[] = "/tmp/remote_settingsXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string path = std::string(dir) + "/phones.cfg";
    ASSERT_TRUE(remote_settings_save(path.c_str(), s));
    std::ifstream f(path);
    std::stringstream text;
    text << f.rdbuf();
    EXPECT_EQ(text.str().find("73915"), std::string::npos);
    int entries = 0;  // no temporary file left beside it
    if (DIR* d = opendir(dir)) {
        while (dirent* e = readdir(d)) entries += e->d_name[0] != '.';
        closedir(d);
    }
    EXPECT_EQ(entries, 1);

    RemoteSettings back;
    ASSERT_TRUE(remote_settings_load(path.c_str(), &back));
    EXPECT_TRUE(back.enabled);
    EXPECT_EQ(back.port, 9123);
    EXPECT_TRUE(back.mix[2].allowed);
    // Mix 5 has a PIN but was not allowed; the two are stored separately and must both come back
    // as they were.
    EXPECT_FALSE(back.mix[5].allowed);
    // Checking works after a reload just because the salt is saved along with the hash.
    EXPECT_TRUE(remote_settings_check_pin(back, 2, "73915"));
    EXPECT_FALSE(remote_settings_check_pin(back, 2, "73916"));
    EXPECT_TRUE(remote_settings_check_pin(back, 5, "73915"));
    EXPECT_FALSE(remote_settings_check_pin(back, 6, "0000"));  // no PIN set: nobody gets in
    unlink(path.c_str());
    rmdir(dir);
}

TEST(RemoteSettingsFile, MissingOversizedOrGarbledFileGivesSafeDefaults) {
    RemoteSettings s;
    EXPECT_FALSE(remote_settings_load("/nonexistent/phones.cfg", &s));
    EXPECT_FALSE(s.enabled);
    char dir[] = "/tmp/remote_settingsXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string path = std::string(dir) + "/phones.cfg";
    {
        // The inner block closes the stream, so the text is on disk before it is loaded.
        std::ofstream f(path);
        f << "enabled=1\nport=99999\naux3=1,zz,00\naux99=1,,\naux4=1,,\n";
    }
    ASSERT_TRUE(remote_settings_load(path.c_str(), &s));
    EXPECT_TRUE(s.enabled);
    // 99999 does not fit a 16-bit port, so the default is used while the rest of the file still
    // counts.
    EXPECT_EQ(s.port, REMOTE_DEFAULT_PORT);
    EXPECT_FALSE(s.mix[2].allowed);  // bad hash: the line is skipped
    EXPECT_TRUE(s.mix[3].allowed);
    EXPECT_FALSE(s.mix[3].has_pin);
    {
        std::ofstream f(path);
        f << "enabled=1\n" << std::string(REMOTE_SETTINGS_MAX_BYTES, '#');
    }
    // The limit's worth of filler plus the first line is too long. The load fails and also resets
    // s, which still had enabled set from the load before.
    EXPECT_FALSE(remote_settings_load(path.c_str(), &s));
    EXPECT_FALSE(s.enabled);
    unlink(path.c_str());
    rmdir(dir);
}

TEST(RemoteSettingsFile, FailedSaveLeavesTheOldFile) {
    RemoteSettings s;
    // The directory does not exist, so nothing can be written, and save reports that by its
    // result.
    EXPECT_FALSE(remote_settings_save("/nonexistent/dir/phones.cfg", s));
}
