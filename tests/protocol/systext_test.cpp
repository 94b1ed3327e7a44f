// key=value reader, query and command answers, safe builders, secret masking.
#include "link_fixture.h"
#include "protocol/systext.h"
#include "protocol/transport.h"

namespace {

// Collects the pairs in reading order until kv_next returns 0. The text length is passed
// explicitly, so a NUL inside the text reaches the reader instead of ending the string early. kcap
// and vcap must not exceed 128, the size of the local buffers.
std::vector<std::pair<std::string, std::string>> read_all(const std::string& text, int kcap = 64,
                                                          int vcap = 64) {
    std::vector<std::pair<std::string, std::string>> out;
    KvReader r = kv_open(text.data(), static_cast<int>(text.size()));
    char k[128], v[128];
    while (kv_next(r, k, kcap, v, vcap)) out.emplace_back(k, v);
    return out;
}

using KV = std::vector<std::pair<std::string, std::string>>;

// Pins how the reader trims and skips. Spaces around key and value go, spaces inside a value stay,
// and only the first "=" splits, so "K=a=b" gives "a=b". An empty value counts only when a line
// end follows it: "B=\n" yields a pair, "K=" at the end of the text does not. A NUL cuts the line
// it is in, and reading goes on with the next line.
TEST(KvReader, EdgeCases) {
    struct Case {
        std::string text;
        KV pairs;
    } cases[] = {
        {"A  =  1  \r\nB=\nC\n", {{"A", "1"}, {"B", ""}}},
        {"", {}},
        {"\n\n   \n", {}},
        {"=x\nK=v", {{"K", "v"}}},           // empty key skipped
        {" =x\n", {}},
        {"K=", {}},                           // the text ends right after "="
        {"K=   ", {}},
        {"K=\r\nL=2", {{"K", ""}, {"L", "2"}}},
        {"A=1\nB=2\r\n", {{"A", "1"}, {"B", "2"}}},  // a later "\r" does not stretch A
        {"K=a=b\n", {{"K", "a=b"}}},
        {std::string("K=v\0w\nL=1", 9), {{"K", "v"}, {"L", "1"}}},
        {std::string("\0K=1\nL=2", 8), {{"L", "2"}}},
        {"  KEY  =  value with spaces  \n", {{"KEY", "value with spaces"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(read_all(c.text), c.pairs) << c.text;
}

// A capacity of 64 includes the terminator, so 63 characters fit and 64 do not. The whole pair is
// dropped rather than cut short, since a shortened key could pass for another one.
TEST(KvReader, OversizedKeysAndValuesAreSkipped) {
    std::string k63(63, 'k'), k64(64, 'k'), v63(63, 'v'), v64(64, 'v');
    EXPECT_EQ(read_all(k63 + "=1\n" + k64 + "=2\n"), (KV{{k63, "1"}}));
    EXPECT_EQ(read_all("A=" + v63 + "\nB=" + v64 + "\n"), (KV{{"A", v63}}));
}

// Two reads move the cursor past CMD and RESULT. kv_find must still see CMD behind it, and the
// next kv_next must still return X.
TEST(KvReader, FindSearchesFromTheStartAndKeepsTheCursor) {
    std::string text = "CMD=CHGPWD\nRESULT=OK\nX=1\n";
    KvReader r = kv_open(text.data(), static_cast<int>(text.size()));
    char k[64], v[64];
    ASSERT_EQ(kv_next(r, k, 64, v, 64), 1);
    ASSERT_EQ(kv_next(r, k, 64, v, 64), 1);
    EXPECT_EQ(kv_find(r, "CMD", v, 64), 1);
    EXPECT_STREQ(v, "CHGPWD");
    EXPECT_EQ(kv_find(r, "NOPE", v, 64), 0);
    // The buffer held "CHGPWD" from the hit before, so a miss has to empty it and not just return
    // 0.
    EXPECT_STREQ(v, "");
    ASSERT_EQ(kv_next(r, k, 64, v, 64), 1);
    EXPECT_STREQ(k, "X");
}

struct Seen {
    std::vector<std::string> calls;
};
// The hook lambdas capture nothing, so they reach their log through this function-local static. It
// outlives each fixture object, which is why SetUp has to empty it.
Seen& seen() {
    static Seen s;
    return s;
}

class SysTextTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        seen() = Seen{};
        LinkHooks& h = link_hooks();
        h.set_device_name_label = [](const char* t) { seen().calls.push_back(std::string("name:") + t); };
        h.set_firmware_label = [](const char* t) { seen().calls.push_back(std::string("fw:") + t); };
        h.set_scene_key_lock = [](bool on) { seen().calls.push_back(on ? "lock:on" : "lock:off"); };
        h.network_on_key = [](const char* k, const char* v) {
            seen().calls.push_back(std::string("net:") + k + "=" + v);
        };
        h.network_saved = [] { seen().calls.push_back("saved"); };
        h.close_change_password = [] { seen().calls.push_back("close-pwd"); };
        h.close_factory_reset = [] { seen().calls.push_back("close-reset"); };
        // Flattens a toast to text/color/duration/modal/font, with the color as four upper-case
        // hex digits, so one string comparison checks all five arguments. Expected strings in the
        // tests must follow this layout exactly.
        h.toast_show = [](const char* t, uint16_t color, uint32_t ms, bool modal, int font) {
            char buf[256];
            snprintf(buf, sizeof buf, "toast:%s/%04X/%u/%d/%d", t, color, ms, modal, font);
            seen().calls.push_back(buf);
        };
    }
    std::vector<std::string>& calls() { return seen().calls; }
};

// Hooks fire in the order of the lines in the answer. FW_BUILD and LAYER leave no recorded call,
// and a device that already has a name causes no frame to be sent.
TEST_F(SysTextTest, QueryAnswers) {
    systext_on_query_answer(
        "DEVNAME=Stage\nFW_VER=1.2\nFW_BUILD=77\nLAYER=1\nSCENEKEYLOCK=ON\nETH_IP=10.0.0.2\n");
    EXPECT_EQ(calls(), (std::vector<std::string>{"name:Stage", "fw:1.2", "lock:on", "net:ETH_IP=10.0.0.2"}));
    EXPECT_TRUE(sent().empty());
}

// The rename is sent to the device and shown at once: the label gets the new name and never
// "unnamed".
TEST_F(SysTextTest, UnnamedDeviceIsRenamed) {
    systext_on_query_answer("DEVNAME=unnamed\n");
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0], make_frame(58, text_bytes("DEVNAME=QUVAR32")));
    EXPECT_EQ(calls(), std::vector<std::string>{"name:QUVAR32"});
}

// The comparison is case-sensitive, so "on" reports the lock as off. Query and command answers end
// in the same hook.
TEST_F(SysTextTest, SceneKeyLockIsOnOnlyForUpperCaseOn) {
    systext_on_query_answer("SCENEKEYLOCK=on\n");
    systext_on_command_answer("CMD=SCENEKEYLOCK\nSCENEKEYLOCK=ON\n");
    systext_on_command_answer("CMD=SCENEKEYLOCK\nSCENEKEYLOCK=OFF\n");
    EXPECT_EQ(calls(), (std::vector<std::string>{"lock:off", "lock:on", "lock:off"}));
}

// Each command treats RESULT in its own way. A password change without RESULT counts as failed, a
// lock change speaks up only on failure, and a reset only on success. Without a CMD line, a
// network key such as ETH_IP means the settings were saved, while DEVNAME does nothing.
TEST_F(SysTextTest, CommandAnswers) {
    struct Case {
        const char* text;
        std::vector<std::string> effect;
    } cases[] = {
        {"CMD=CHGPWD\nRESULT=OK\n", {"toast:CHANGE PASSWORD SUCCESS!/07E0/1500/1/20", "close-pwd"}},
        {"CMD=CHGPWD\nRESULT=NO\n", {"toast:CHANGE PASSWORD FAIL!/F800/1500/1/20"}},
        {"CMD=CHGPWD\n", {"toast:CHANGE PASSWORD FAIL!/F800/1500/1/20"}},
        {"CMD=CHGLOCK\nRESULT=OK\n", {}},
        {"CMD=CHGLOCK\nRESULT=BAD\n", {"toast:fail!/F800/1500/1/20"}},
        {"CMD=RESET\nRESULT=OK\n",
         {"toast:Factory settings restored successfully!\nThe device will restart automatically./07E0/5000/1/20",
          "close-reset"}},
        {"CMD=RESET\nRESULT=NO\n", {}},
        {"CMD=WHATEVER\nRESULT=OK\n", {}},
        {"ETH_IP=10.0.0.2\n", {"saved"}},
        {"DEVNAME=Stage\n", {}},
    };
    for (const Case& c : cases) {
        // Calls pile up within one test, so without this the second case would also see the toast
        // of the first.
        calls().clear();
        systext_on_command_answer(c.text);
        EXPECT_EQ(calls(), c.effect) << c.text;
    }
}

TEST_F(SysTextTest, TranslationHookIsUsedForToasts) {
    // Compares contents, not pointers, and returns either a literal or its own argument, so the
    // result stays valid after the temporary string is gone.
    link_hooks().tr = [](const char* t) -> const char* {
        return std::string(t) == "fail!" ? "失败!" : t;
    };
    systext_on_command_answer("CMD=CHGLOCK\nRESULT=BAD\n");
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0], "toast:失败!/F800/1500/1/20");
}

// A key with an empty value asks for that key. The test fixes the grouping and the order of the
// frames as well as their text.
TEST_F(SysTextTest, NetworkQueriesAreThreeFrames) {
    query_network();
    auto q = sent_of(57);
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(payload_text(q[0]), "ETH_DHCP=\nETH_IP=\nETH_NETMASK=\nETH_GATEWAY=\nETH_DNS=\n");
    EXPECT_EQ(payload_text(q[1]), "AP_SSID=\nAP_KEY=\nSTA_SSID=\nSTA_KEY=\nAPIP=\nDOMAIN=\n");
    EXPECT_EQ(payload_text(q[2]),
              "WIFI_MODE=\nWIFI_DHCP=\nWIFI_IP=\nWIFI_NETMASK=\nWIFI_GATEWAY=\nWIFI_DNS=\nWIFI_STATE=\n");
}

// A line break in user text would start a line of its own, such as LOCK=OFF, and "=" is refused
// too. The last value has 64 characters, one more than fits a 64-byte buffer with its terminator.
// Empty text is allowed.
TEST_F(SysTextTest, UserTextCannotAddLinesOrKeys) {
    struct Case {
        const char* value;
        bool accepted;
    } cases[] = {
        {"abc", true},      {"", true},           {"a b", true},
        {"a\nLOCK=OFF", false}, {"a\rb", false},  {"x=y", false},
        {"0123456789012345678901234567890123456789012345678901234567890123", false},
    };
    for (const Case& c : cases) {
        sent().clear();
        EXPECT_EQ(kv_cmd_device_name(c.value) == 0, c.accepted) << c.value;
        EXPECT_EQ(kv_cmd_change_password(c.value, "new") == 0, c.accepted) << c.value;
        EXPECT_EQ(kv_cmd_wifi_sta_net("net", c.value) == 0, c.accepted) << c.value;
        // Each of the three builders sends one frame when it accepts the value; a refusal must
        // send nothing at all.
        EXPECT_EQ(sent().size(), c.accepted ? 3u : 0u);
        for (const Bytes& f : sent()) {
            // Whatever was sent holds exactly the lines of its format.
            std::string t = payload_text(f);
            KvReader r = kv_open(t.data(), static_cast<int>(t.size()));
            char k[64], v[64];
            int n = 0;
            while (kv_next(r, k, 64, v, 64)) ++n;
            // The longest format here is the password change with CMD, PWD and NEWPWD. A line
            // smuggled into it would make four.
            EXPECT_LE(n, 3);
        }
    }
}

// Frames are compared in call order and byte for byte, including the final newline that the
// network commands have and the CMD ones lack.
TEST_F(SysTextTest, CommandTexts) {
    kv_cmd_change_password("old", "new");
    kv_cmd_change_lock("pw", true);
    kv_cmd_change_lock("pw", false);
    kv_cmd_force_lock();
    kv_cmd_scene_key_lock(true);
    kv_cmd_network_eth("0", "10.0.0.2", "255.0.0.0", "10.0.0.1", "10.0.0.1");
    kv_cmd_wifi_ap("Net", "k");
    kv_cmd_wifi_sta_addr("1", "a", "b", "c", "d");
    auto c = sent_of(58);
    std::vector<std::string> texts;
    for (const Bytes& f : c) texts.push_back(payload_text(f));
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "CMD=CHGPWD\nPWD=old\nNEWPWD=new",
                         "CMD=CHGLOCK\nPWD=pw\nLOCK=ON",
                         "CMD=CHGLOCK\nPWD=pw\nLOCK=OFF",
                         "CMD=FORCELOCK\nLOCK=ON",
                         "CMD=SCENEKEYLOCK\nSCENEKEYLOCK=ON",
                         "ETH_DHCP=0\nETH_IP=10.0.0.2\nETH_NETMASK=255.0.0.0\nETH_GATEWAY=10.0.0.1\nETH_DNS=10.0.0.1\n",
                         "WIFI_MODE=ap\nAP_SSID=Net\nAP_KEY=k\n",
                         "WIFI_MODE=sta\nWIFI_DHCP=1\nWIFI_IP=a\nWIFI_NETMASK=b\nWIFI_GATEWAY=c\nWIFI_DNS=d\n",
                     }));
    EXPECT_TRUE(tracked_test(param_table().read_set, 5092));  // lock commands ask for the state
}

std::string hex_of(const std::string& s) {
    std::string h;
    char b[3];
    // The unsigned type matters: a plain char above 7F may be negative and would print as FFFFFF..
    // instead of two digits.
    for (unsigned char c : s) {
        snprintf(b, sizeof b, "%02X", c);
        h += b;
    }
    return h;
}

// Searching for secrets alone would also succeed on an empty log. The later checks therefore
// require a dump, the six stars in place of a password, and an unmasked network name.
TEST_F(SysTextTest, PasswordsNeverAppearInSentDumps) {
    run_settings().print_tx = 1;
    kv_cmd_change_password("Secr3t", "N3wPass");
    kv_cmd_change_lock("L0ckPw", true);
    kv_cmd_wifi_ap("Net", "WifiKey9");
    for (const char* secret : {"Secr3t", "N3wPass", "L0ckPw", "WifiKey9"})
        EXPECT_EQ(logged().find(hex_of(secret)), std::string::npos) << secret;
    EXPECT_NE(logged().find("S: "), std::string::npos);
    EXPECT_NE(logged().find(hex_of("PWD=") + hex_of("******")), std::string::npos);
    EXPECT_NE(logged().find(hex_of("Net")), std::string::npos);  // other values stay readable
}

TEST_F(SysTextTest, PasswordsNeverAppearInReceivedDumpsEvenWhenSplit) {
    run_settings().print_rx = 1;
    Bytes f = make_frame(57, text_bytes("AP_HRVJ=Fkd\nED_WNE=PysUajuxo4\nZTQS=4\n"));
    ByteQueue q;
    KvMaskState mask;
    // Reset once, before the first chunk and not between the two: the state carries what was seen
    // of the key into the second call.
    kv_mask_reset(mask);
    // Two chunks that split the key and the value.
    size_t cut = 20;
    for (size_t i = 0; i < cut; ++i) byte_queue_push(q, f[i]);
    // The call drains q into the ring, so the second one handles only the rest. The first chunk
    // ends inside "AP_KEY=", and the value arrives without its full key.
    transport_queue_to_ring(q, datacenter().ring, mask);
    for (size_t i = cut; i < f.size(); ++i) byte_queue_push(q, f[i]);
    transport_queue_to_ring(q, datacenter().ring, mask);
    // The first 8 hex digits are the four characters "TopS", so even a partly masked value is
    // caught; the next check looks for its tail.
    EXPECT_EQ(logged().find(hex_of("TopSecret1").substr(0, 8)), std::string::npos);
    EXPECT_EQ(logged().find(hex_of("Secret1")), std::string::npos);
    EXPECT_NE(logged().find("R: "), std::string::npos);
    // The ring got the real bytes.
    EXPECT_EQ(byte_ring_count(datacenter().ring), static_cast<int>(f.size()));
}

}  // namespace
