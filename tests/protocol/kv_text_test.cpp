// The one check of user text for key=value messages, the strict IPv4 form,
// the character-boundary cut and the builders that refuse what fails.
#include <string>

#include "link_fixture.h"
#include "protocol/kv_text.h"
#include "protocol/systext.h"

namespace {

// The explicit length keeps a zero byte inside the text, where building from a plain C string
// would end at it.
std::string s(const char* bytes, size_t n) { return std::string(bytes, n); }

struct Hostile {
    std::string text;
    KvTextError error;
};

// Texts no field may take, whatever its length limit.
const Hostile kHostile[] = {
    {"abc\ndef", KV_TEXT_CONTROL},
    {"abc\r", KV_TEXT_CONTROL},
    {"\nLOCK=OFF", KV_TEXT_CONTROL},
    {s("ab\0cd", 5), KV_TEXT_CONTROL},
    {"tab\there", KV_TEXT_CONTROL},
    {"del\x7f", KV_TEXT_CONTROL},
    {"a=b", KV_TEXT_EQUALS},
    {"=", KV_TEXT_EQUALS},
    {"bad\xC3", KV_TEXT_BAD_UTF8},            // cut sequence
    {"\xC0\xAF", KV_TEXT_BAD_UTF8},           // overlong '/'
    {"\xED\xA0\x80", KV_TEXT_BAD_UTF8},       // surrogate
    {"\xF4\x90\x80\x80", KV_TEXT_BAD_UTF8},   // above U+10FFFF
    {"\xFF", KV_TEXT_BAD_UTF8},
    {"\x80x", KV_TEXT_BAD_UTF8},              // lone continuation byte
};

TEST(KvText, HostileTextsAreRefused) {
    // The widest limit applies, so length cannot be the reason for a refusal. Where a text has two
    // faults the expected one is that found first: "\nLOCK=OFF" counts as a control character, not
    // as an equals sign.
    for (const Hostile& h : kHostile)
        EXPECT_EQ(kv_text_check(h.text.data(), h.text.size(), KV_TEXT_MAX), h.error) << h.text;
}

TEST(KvText, LengthLimitsCountBytes) {
    // The limit of 31 is in bytes without the terminator, and a name must have at least one.
    std::string name31(31, 'n'), name32(32, 'n');
    EXPECT_EQ(kv_text_check_field(KV_FIELD_DEVICE_NAME, name31.c_str()), KV_TEXT_OK);
    EXPECT_EQ(kv_text_check_field(KV_FIELD_DEVICE_NAME, name32.c_str()), KV_TEXT_TOO_LONG);
    EXPECT_EQ(kv_text_check_field(KV_FIELD_DEVICE_NAME, ""), KV_TEXT_TOO_SHORT);
    // Ten Chinese characters are 30 bytes; eleven are 33.
    std::string zh10, zh11;
    for (int i = 0; i < 10; ++i) zh10 += "声";
    zh11 = zh10 + "声";
    EXPECT_EQ(kv_text_check_field(KV_FIELD_DEVICE_NAME, zh10.c_str()), KV_TEXT_OK);
    EXPECT_EQ(kv_text_check_field(KV_FIELD_DEVICE_NAME, zh11.c_str()), KV_TEXT_TOO_LONG);

    // An access point key has 8 to 63 bytes and, unlike the key for joining a network, may not be
    // empty.
    EXPECT_EQ(kv_text_check_field(KV_FIELD_AP_KEY, "1234567"), KV_TEXT_TOO_SHORT);
    EXPECT_EQ(kv_text_check_field(KV_FIELD_AP_KEY, "12345678"), KV_TEXT_OK);
    EXPECT_EQ(kv_text_check_field(KV_FIELD_AP_KEY, std::string(63, 'k').c_str()), KV_TEXT_OK);
    EXPECT_EQ(kv_text_check_field(KV_FIELD_AP_KEY, std::string(64, 'k').c_str()), KV_TEXT_TOO_LONG);
    // Empty is the one exception to the minimum of 8 for this field; "short", with 5 letters, is
    // refused.
    EXPECT_EQ(kv_text_check_field(KV_FIELD_WIFI_KEY, ""), KV_TEXT_OK);  // open network
    EXPECT_EQ(kv_text_check_field(KV_FIELD_WIFI_KEY, "short"), KV_TEXT_TOO_SHORT);
    EXPECT_EQ(kv_text_check_field(KV_FIELD_SSID, std::string(32, 's').c_str()), KV_TEXT_OK);
    EXPECT_EQ(kv_text_check_field(KV_FIELD_SSID, std::string(33, 's').c_str()), KV_TEXT_TOO_LONG);
    // The admin password has only an upper limit, 8 bytes, and is the field shown to refuse
    // spaces. Empty is allowed.
    EXPECT_EQ(kv_text_check_field(KV_FIELD_ADMIN_PWD, "12345678"), KV_TEXT_OK);
    EXPECT_EQ(kv_text_check_field(KV_FIELD_ADMIN_PWD, "123456789"), KV_TEXT_TOO_LONG);
    EXPECT_EQ(kv_text_check_field(KV_FIELD_ADMIN_PWD, "ab cd"), KV_TEXT_SPACE);
    EXPECT_EQ(kv_text_check_field(KV_FIELD_ADMIN_PWD, ""), KV_TEXT_OK);
    EXPECT_EQ(kv_text_check_field(KV_FIELD_LOCK_PWD, std::string(31, 'p').c_str()), KV_TEXT_OK);
    EXPECT_EQ(kv_text_check_field(KV_FIELD_LOCK_PWD, std::string(32, 'p').c_str()), KV_TEXT_TOO_LONG);
}

TEST(KvText, EveryFieldRefusesTheHostileTable) {
    for (KvField f : {KV_FIELD_ANY, KV_FIELD_DEVICE_NAME, KV_FIELD_SSID, KV_FIELD_WIFI_KEY, KV_FIELD_AP_KEY,
                      KV_FIELD_ADMIN_PWD, KV_FIELD_LOCK_PWD}) {
        for (const Hostile& h : kHostile) {
            if (h.text.find('\0') != std::string::npos) continue;  // a C string ends there
            // Padded so that no field refuses it only for being short.
            std::string padded = h.text + "xxxxxxxx";
            // Only "not OK" is asked for, because the padding pushes the text over the 8 bytes of
            // the admin password, where the length may be reported instead of the character.
            EXPECT_NE(kv_text_check_field(f, padded.c_str()), KV_TEXT_OK) << f << " " << h.text;
        }
    }
}

TEST(KvText, MessagesNameTheFault) {
    EXPECT_STREQ(kv_text_message(KV_TEXT_OK, KV_FIELD_ANY), "");
    EXPECT_STREQ(kv_text_message(KV_TEXT_TOO_LONG, KV_FIELD_ADMIN_PWD), "Password length must not exceed 8 characters.");
    EXPECT_STREQ(kv_text_message(KV_TEXT_SPACE, KV_FIELD_ADMIN_PWD), "Password cannot contain spaces.");
    EXPECT_STREQ(kv_text_message(KV_TEXT_TOO_SHORT, KV_FIELD_AP_KEY), "Password must be at least 8 characters!");
    // Gives the bound that the error refers to as a number, here the longest device name in bytes.
    EXPECT_EQ(kv_text_limit(KV_TEXT_TOO_LONG, KV_FIELD_DEVICE_NAME), 31);
    for (KvTextError e : {KV_TEXT_CONTROL, KV_TEXT_EQUALS, KV_TEXT_TOO_LONG, KV_TEXT_BAD_UTF8})
        EXPECT_GT(strlen(kv_text_message(e, KV_FIELD_SSID)), 10u) << e;
}

// Cutting at 31 bytes would leave one byte of the three-byte character after 30 letters, so the
// cut moves back to 30. After 28 letters the same character ends exactly at 31 and stays. A
// two-byte letter with a limit of 1 leaves nothing.
TEST(KvText, CutKeepsWholeCharacters) {
    struct Case {
        std::string in;
        size_t max;
        std::string out;
    } cases[] = {
        {"abc", 31, "abc"},
        {std::string(40, 'a'), 31, std::string(31, 'a')},
        {std::string(30, 'a') + "声", 31, std::string(30, 'a')},  // 33 bytes: the 3-byte character goes
        {std::string(28, 'a') + "声", 31, std::string(28, 'a') + "声"},
        {"é", 1, ""},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        // The cut shortens the text in place, so it needs a writable copy with its terminator.
        // Reading it back through c_str() shows that the new end was written, and the returned
        // length must agree with it.
        std::string buf = c.in;
        buf.push_back('\0');
        size_t n = utf8_cut_at(buf.data(), c.max);
        EXPECT_EQ(std::string(buf.c_str()), c.out) << c.in;
        EXPECT_EQ(n, c.out.size());
        EXPECT_TRUE(utf8_valid(buf.c_str(), n));
    }
}

// Exactly four decimal parts from 0 to 255, with nothing before, between or after them. A leading
// zero is refused too, since some parsers read 01 as octal; a lone 0 is fine.
TEST(KvText, Ipv4IsStrict) {
    for (const char* ok : {"0.0.0.0", "10.0.0.7", "192.168.1.255", "255.255.255.255", "8.8.8.8"})
        EXPECT_TRUE(ipv4_valid(ok)) << ok;
    for (const char* bad : {"192.168.1.256", "1.2.3", "1.2.3.4.5", "1..2.3", " 1.2.3.4", "1.2.3.4 ", "+1.2.3.4",
                            "1.2.3.-4", "a.b.c.d", "01.2.3.4", "1.2.3.4\n", "1.2.3.4x", "", "1.2.3.", ".1.2.3",
                            "1234.1.1.1", "1.2.3.4.", "0x1.2.3.4", "1.2.3.4567"})
        EXPECT_FALSE(ipv4_valid(bad)) << bad;
    EXPECT_FALSE(ipv4_valid(nullptr));
}

TEST(KvText, WipeClearsTheBuffer) {
    char buf[16] = "secret";
    secret_wipe(buf, sizeof buf);
    // Looks at all 16 bytes, not just the six letters, so wiping only up to the terminator of a
    // longer text would not be enough either.
    for (char c : buf) EXPECT_EQ(c, 0);
}

class KvBuilderTest : public LinkTest {};

// Nothing leaves for any hostile value in any position of any builder.
TEST_F(KvBuilderTest, HostileValuesSendNothing) {
    // Each call puts the hostile value in one position and acceptable values in the others, so a
    // refusal can only come from that position.
    for (const Hostile& h : kHostile) {
        if (h.text.find('\0') != std::string::npos) continue;
        const char* v = h.text.c_str();
        // Emptied for each value, so a message that slips out is reported with the text that
        // caused it and not again for later ones.
        sent().clear();
        EXPECT_EQ(kv_cmd_device_name(v), -1);
        EXPECT_EQ(kv_cmd_change_password(v, "new"), -1);
        EXPECT_EQ(kv_cmd_change_password("old", v), -1);
        EXPECT_EQ(kv_cmd_change_lock(v, true), -1);
        EXPECT_EQ(kv_cmd_wifi_ap(v, "12345678"), -1);
        EXPECT_EQ(kv_cmd_wifi_ap("net", v), -1);
        // The empty key is valid here, being that of an open network, so the name alone must cause
        // the refusal.
        EXPECT_EQ(kv_cmd_wifi_sta_net(v, ""), -1);
        EXPECT_EQ(kv_cmd_wifi_sta_net("net", v), -1);
        EXPECT_EQ(kv_cmd_network_eth("off", v, "0.0.0.0", "0.0.0.0", "0.0.0.0"), -1);
        EXPECT_EQ(kv_cmd_wifi_sta_addr("off", "0.0.0.0", v, "0.0.0.0", "0.0.0.0"), -1);
        EXPECT_TRUE(sent_of(58).empty()) << h.text;
    }
    // Plain letters, so only the length, 64 against a limit of 31, can be at fault. The builder
    // refuses the name rather than cutting it, and nothing of any type is sent.
    std::string long64(64, 'x');
    sent().clear();
    EXPECT_EQ(kv_cmd_device_name(long64.c_str()), -1);
    EXPECT_TRUE(sent().empty());
}

}  // namespace
