// quvar32 --headless against the virtual mixer over loopback: every error
// exit, get/set/watch, and dump -> change -> restore.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/dump_file.h"
#include "param/param_desc.h"
#include "cli/scene_diff.h"
#include "scenes/scene_file.h"
#include "sim_scenes.h"
#include "program_run.h"
#include "protocol/frame.h"
#include "sim.h"
#include "sim_client.h"

namespace {

// Each test calls start() itself, because the device model, demo content and transports differ
// between tests. TearDown stops the simulator and then removes the test's own folder.
struct CliE2e : ::testing::Test {
    Sim* sim = nullptr;
    std::string dir;

    void SetUp() override {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char tmpl[] = "/tmp/quvar_cliXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        sim_stop(sim);
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }

    // Must run before port() and link(), which ask the running simulator for its UDP port. TCP and
    // the pseudo-terminal are on only when all_transports is set.
    void start(bool demo = true, uint16_t code = 0xE001, bool all_transports = false) {
        SimOptions o = sim_loopback_options();
        o.tcp = all_transports;
        o.pty = all_transports;
        o.live_meters = false;
        o.demo = demo;
        o.device_code = code;
        sim = sim_start(o);
        ASSERT_NE(sim, nullptr);
    }
    std::string port() const { return std::to_string(sim_udp_port(sim)); }
    // Puts the connection options in front of the command. The rest may begin with more options,
    // as in link({"--yes", "import-scene", ...}), since those still come before the command word.
    std::vector<std::string> link(std::vector<std::string> rest) const {
        std::vector<std::string> a{"--headless", "--quiet", "--connect", "127.0.0.1", "--port", port()};
        a.insert(a.end(), rest.begin(), rest.end());
        return a;
    }
};

// A UDP port that is bound but never answers.
struct SilentPort {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    uint16_t port = 0;
    SilentPort() {
        // The zeroed address leaves sin_port at 0, so bind takes a free port from the system and
        // getsockname reads back which one it was.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
    }
    // The socket has to stay open while the program runs. On a closed UDP port the system may
    // answer with an ICMP error, which can read as a refusal instead of a timeout.
    ~SilentPort() { close(fd); }
};

// A TCP port with no listener.
uint16_t closed_tcp_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    // The socket was bound but never listened, and closing it gives the port up. A TCP connection
    // to that number is then refused at once, which is how the exit code 4 case comes about.
    close(fd);
    return ntohs(a.sin_port);
}

// True for folders too. A stat that fails for whatever reason, such as a missing parent folder,
// counts as absent.
bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

TEST(CliProgram, VersionAndHelp) {
    ProgramRun r = program_run({"--version"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "quvar32 0.1.0\n");
    r = program_run({"--headless", "--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("diff-scene FILE N"), std::string::npos);
    r = program_run({"--help"});
    EXPECT_NE(r.out.find("--headless"), std::string::npos);
}

// Exit codes the tests in this file expect: 0 done, 1 differences found, 2 bad arguments, 3 not
// connected, 4 refused or another model, 5 timed out, 6 file trouble, 7 the user declined.
struct ExitCase {
    const char* what;
    std::vector<std::string> args;  // after the link options when with_link
    bool with_link;
    int code;
    const char* err_part;
};

TEST_F(CliE2e, EveryErrorExitAndNothingSent) {
    start();
    const std::string bad_json = dir + "/bad.json";
    FILE* f = fopen(bad_json.c_str(), "w");
    // The object is never closed, so the file opens but does not parse. That separates "bad file"
    // from "cannot open", and the same file serves as an identifier header that holds no names.
    fputs("{\"format\":\"quvar32-dump\"", f);
    fclose(f);
    const ExitCase cases[] = {
        {"no command", {"--headless"}, false, 2, "no command"},
        {"unknown option", {"--headless", "--bogus", "get", "1"}, false, 2, "unknown option"},
        {"bad port", {"--headless", "--port", "0", "get", "1"}, false, 2, "'--port'"},
        {"unknown parameter", {"get", "ch99.fader"}, true, 2, "unknown parameter 'ch99.fader'"},
        {"bad value", {"set", "ch1.fader=+99dB"}, true, 2, "out of range"},
        {"not NAME=VALUE", {"set", "ch1.fader"}, true, 2, "NAME=VALUE"},
        {"no address", {"--headless", "get", "75"}, false, 3, "not connected"},
        {"serial port missing", {"--headless", "--serial", "/nonexistent/tty", "get", "75"}, false, 3,
         "not connected"},
        {"bad dump file", {"restore", bad_json}, true, 6, "bad file"},
        {"missing dump file", {"restore", dir + "/none.json"}, true, 6, "cannot open"},
        {"dump folder missing", {"dump", dir + "/no/such/dir/d.json"}, true, 6, "cannot write"},
        {"bad id header", {"--id-names", bad_json, "get", "75"}, true, 6, "no identifier names"},
    };
    for (const ExitCase& c : cases) {
        // The cases share one simulator, so the frame count is taken anew before each run. It must
        // not move even where link() gave the program a working address.
        SimStats before = sim_stats(sim);
        ProgramRun r = program_run(c.with_link ? link(c.args) : c.args);
        EXPECT_EQ(r.code, c.code) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.err_part), std::string::npos) << c.what << ": " << r.err;
        // Bad input is found before the mixer is asked anything.
        EXPECT_EQ(sim_stats(sim).frames_in, before.frames_in) << c.what;
    }
    // The failed dump must not have created the missing folders on its way.
    EXPECT_FALSE(exists(dir + "/no/such/dir/d.json"));
}

TEST_F(CliE2e, RefusedAndTimedOut) {
    // Neither this run nor the next needs a simulator, so start() comes only before the third.
    ProgramRun r = program_run({"--headless", "--tcp", "--port", std::to_string(closed_tcp_port()), "get", "75"});
    EXPECT_EQ(r.code, 4) << r.err;
    EXPECT_NE(r.err.find("refused"), std::string::npos) << r.err;

    SilentPort silent;
    // The silent object lives to the end of the test, so its port stays bound for this run.
    r = program_run({"--headless", "--connect", "127.0.0.1", "--port", std::to_string(silent.port), "--timeout",
                     "300", "get", "75"});
    EXPECT_EQ(r.code, 5) << r.err;
    EXPECT_NE(r.err.find("timed out"), std::string::npos) << r.err;

    // Another device model answers the identify request: the program stops talking to it.
    start(false, 0xE002);
    r = program_run(link({"get", "75"}));
    EXPECT_EQ(r.code, 4) << r.err;
    EXPECT_NE(r.err.find("another mixer model"), std::string::npos) << r.err;
}

TEST_F(CliE2e, GetAndSetByNameAndNumber) {
    start();
    // Three ways to give a value: a level in dB, a pan text and a plain raw word. The fader stores
    // tenths of a dB above a base of 1200, so -12.5dB becomes 1200 - 125 = 1075. Pan is centred on
    // 100, so L 30% becomes 70.
    ProgramRun r = program_run(link({"set", "ch1.fader=-12.5dB", "ch3.pan=L 30%", "2996=530"}));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(sim_get(sim, 75), 1075);
    EXPECT_EQ(sim_get(sim, 218), 70);
    EXPECT_EQ(sim_get(sim, 2996), 530);
    EXPECT_EQ(r.out, "75\tch1.fader\t1075\t-12.5dB\n218\tch3.pan\t70\tL 30%\n2996\taux2.eq3.gain\t530\t3.0dB\n");
    // Names match in either letter case, and an ID may be hexadecimal: 0x4b is 75. The output
    // follows the order of the arguments, so 218 comes before 75.
    r = program_run(link({"get", "CH3.PAN", "0x4b"}));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "218\tch3.pan\t70\tL 30%\n75\tch1.fader\t1075\t-12.5dB\n");
}

// A pass filter's text is one line (no break inside tab-separated output)
// and names its slope: 12 dB and 24 dB of one characteristic read apart.
TEST_F(CliE2e, FilterTypesAreOneLineWithTheirSlope) {
    start();
    // The plain numbers are raw words. Input channels lie 72 IDs apart, so the types of channel 2
    // are at 111 + 72 = 183 and 113 + 72 = 185.
    ProgramRun r = program_run(link({"set", "ch1.hpf.type=8", "ch1.lpf.type=21", "ch2.hpf.type=24", "ch2.lpf.type=11"}));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "111\tch1.hpf.type\t8\tBUTTERWORTH 12dB\n"
              "113\tch1.lpf.type\t21\tBUTTERWORTH 24dB\n"
              "183\tch2.hpf.type\t24\tLINKWITZ-RILEY 24dB\n"
              "185\tch2.lpf.type\t11\tBESSEL 12dB\n");
}

TEST_F(CliE2e, EveryTransportReadsAndWrites) {
    start(true, 0xE001, true);
    const std::vector<std::vector<std::string>> transports = {
        {"--connect", "127.0.0.1", "--port", port()},
        {"--tcp", "--port", std::to_string(sim_tcp_port(sim))},
        {"--serial", sim_pty_path(sim)},
    };
    // The three transports write 1100, 1050 and 1000 to the same fader. A write that got lost
    // would leave the previous transport's level and fail the check.
    uint16_t level = 1100;
    for (const auto& t : transports) {
        std::vector<std::string> a{"--headless", "--quiet"};
        a.insert(a.end(), t.begin(), t.end());
        // Works on a copy of the link options, so the set and get of one transport start from the
        // same list.
        auto with = [&](std::vector<std::string> rest) {
            auto all = a;
            all.insert(all.end(), rest.begin(), rest.end());
            return all;
        };
        ProgramRun r = program_run(with({"set", "ch2.fader=" + std::to_string(level)}));
        ASSERT_EQ(r.code, 0) << t[0] << ": " << r.err;
        EXPECT_EQ(sim_get(sim, 147), level) << t[0];
        r = program_run(with({"get", "ch2.fader"}));
        EXPECT_EQ(r.code, 0) << t[0] << ": " << r.err;
        char text[64];
        // The uint16_t is promoted to int before the subtraction, so levels under 1200 come out
        // negative: 1100 gives -100 / 10.0 = -10.0dB.
        snprintf(text, sizeof text, "147\tch2.fader\t%u\t%.1fdB\n", level, (level - 1200) / 10.0);
        EXPECT_EQ(r.out, text) << t[0];
        level = static_cast<uint16_t>(level - 50);  // each transport writes its own value
    }
}

TEST_F(CliE2e, SetFollowsTheStereoLinkLikeThePages) {
    start();
    SimClient* other = sim_client_open(sim_udp_port(sim));
    ASSERT_TRUE(sim_client_write(other, 5056, 0x0001, 1000));  // inputs 1 and 2 linked
    sim_client_close(other);
    // Only channel 1 is named, yet both linked faders must end at 1200 - 60 = 1140.
    ProgramRun r = program_run(link({"set", "ch1.fader=-6dB"}));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(sim_get(sim, 75), 1140);
    EXPECT_EQ(sim_get(sim, 75 + 72), 1140);
}

TEST_F(CliE2e, WatchPrintsChangesByOthers) {
    start();
    // Leaves out the --quiet that link() would add, as the test waits for a line on standard
    // error.
    ProgramChild c = program_start({"--headless", "--connect", "127.0.0.1", "--port", port(), "watch", "--count", "2"});
    // The program says on standard error when it watches.
    for (int i = 0; i < 1000 && file_text(c.err_path).find("watching") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    sim_remote_change(sim, 75, 1100);
    sim_remote_change(sim, 266, 150);
    // The second printed change ends the program by itself, so the exit code is 0 and no signal is
    // needed.
    ProgramRun r = program_wait(c, 10000);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "75\tch1.fader\t1100\t-10.0dB\n266\tch3.eq2.q\t150\t1.50\n");

    // Nothing changes during this run: the watch must end on its duration with code 0, and must
    // not print the two earlier changes again.
    r = program_run(link({"watch", "--duration", "300"}));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST_F(CliE2e, WatchEndsWhenTheMixerStopsAnswering) {
    start();
    ProgramChild c = program_start(
        {"--headless", "--connect", "127.0.0.1", "--port", port(), "--timeout", "200", "watch"});
    // Waiting for this line puts the stall into the watch itself. A mixer that is silent from the
    // start gives the same code 5 but another message, "timed out".
    for (int i = 0; i < 1000 && file_text(c.err_path).find("watching") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The stall is far longer than the --timeout of 200, so the mixer cannot come back before the
    // program gives up.
    sim_stall(sim, 8000);
    ProgramRun r = program_wait(c, 10000);
    EXPECT_EQ(r.code, 5) << r.err;
    EXPECT_NE(r.err.find("stopped answering"), std::string::npos) << r.err;
}

TEST_F(CliE2e, DumpChangeRestoreGivesTheDumpBack) {
    start();
    const std::string path = dir + "/mix.json";
    ProgramRun r = program_run(link({"dump", path}));
    ASSERT_EQ(r.code, 0) << r.err;
    std::string text, err;
    auto dumped = std::make_unique<MixerImage>();
    // The last argument limits the read to 8 MiB.
    ASSERT_TRUE(file_read_all(path.c_str(), &text, &err, 8u << 20)) << err;
    ASSERT_TRUE(dump_from_json(text.c_str(), dumped.get(), &err)) << err;
    std::vector<uint16_t> mixer(PARAM_COUNT);
    sim_get_all(sim, mixer.data());
    for (int id = 0; id < PARAM_COUNT; ++id) {
        // Values the simulator keeps per client are skipped, because the program's session and
        // this direct view need not agree on them.
        if (!sim_id_per_client(id)) { EXPECT_EQ(dumped->values[id], mixer[id]) << id; }
    }
    for (int s = 0; s < NAME_SLOT_COUNT; ++s) {
        char name[32];
        sim_name_get(sim, s, name);
        EXPECT_STREQ(dumped->names[s], name) << s;
    }

    // A second client changes the mix, a name and a scene name.
    SimClient* other = sim_client_open(sim_udp_port(sim));
    // Five values change here and a sixth, ID 1000, through sim_remote_change below. That makes
    // the 6 values which the restore must report.
    for (ParamId id : {75, 266, 2996, 4600, 5010}) ASSERT_TRUE(sim_client_write(other, id, 0x0123, 1000));
    uint8_t frame[64];
    // The payload is the slot number followed by the text, with no terminating zero; the length
    // tells where the name ends.
    const uint8_t name[] = {3, 'X', 'Y'};              // name slot 3
    const uint8_t scene_name[] = {5, 'G', 'i', 'g'};   // scene 5
    // frame_build fills the buffer and returns the length. Both happen before sim_client_send is
    // entered, so using frame twice in one call is fine.
    sim_client_send(other, frame, frame_build(frame, sizeof frame, 47, name, sizeof name));
    sim_client_send(other, frame, frame_build(frame, sizeof frame, 16, scene_name, sizeof scene_name));
    // Only the reply to the second frame is awaited. The check on slot 3 below makes sure that the
    // first one took effect too, or the restore would have no name to put back.
    ASSERT_GT(sim_client_wait(other, 16, frame, sizeof frame, 1000), 0);
    char text3[32];
    sim_name_get(sim, 3, text3);
    ASSERT_STREQ(text3, "XY");
    sim_client_close(other);
    sim_remote_change(sim, 1000, 0x0456);

    // Runs without --quiet because the progress line on standard error is checked as well.
    r = program_run({"--headless", "--connect", "127.0.0.1", "--port", port(), "restore", path});
    ASSERT_EQ(r.code, 0) << r.err;
    // The counts cover just what differs from the dump, not the whole image: 5 + 1 values, one
    // name slot and one scene name.
    EXPECT_NE(r.err.find("restored 6 values, 1 names, 1 scene names"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("reading values and names 5741/5741"), std::string::npos) << r.err;  // progress line
    sim_get_all(sim, mixer.data());
    for (int id = 0; id < PARAM_COUNT; ++id) {
        if (!sim_id_per_client(id)) { EXPECT_EQ(mixer[id], dumped->values[id]) << id; }
    }
    sim_name_get(sim, 3, text3);
    EXPECT_STREQ(text3, dumped->names[3]);
    char text5[32];
    sim_scene_name_get(sim, 5, text5);
    // The simulator numbers scenes from 1 and the dump's array from 0, so scene 5 is index 4. Name
    // slots count from 0 in both.
    EXPECT_STREQ(text5, dumped->scene_names[4]);
}

}  // namespace

namespace {

// A second client: writes values and a name, then saves the live mix as a scene.
void client_saves_scene(Sim* sim, int scene, const std::vector<std::pair<ParamId, uint16_t>>& writes,
                        int slot = -1, const char* name = nullptr) {
    // The helper returns void because the ASSERT macros need that. Its writes go to the live mix
    // first, so the mix stays changed after the scene is saved.
    SimClient* other = sim_client_open(sim_udp_port(sim));
    ASSERT_NE(other, nullptr);
    for (auto [id, v] : writes) ASSERT_TRUE(sim_client_write(other, id, v, 1000));
    uint8_t frame[64];
    if (name) {
        // One byte for the slot and at most 32 for the text, so a name must not be longer than
        // that. "Vox" is sent as 4 bytes: the slot and three letters, without a terminating zero.
        uint8_t p[33] = {static_cast<uint8_t>(slot)};
        size_t n = strlen(name);
        memcpy(p + 1, name, n);
        sim_client_send(other, frame, frame_build(frame, sizeof frame, 47, p, static_cast<int>(n + 1)));
        // The reply must be in before the save goes out, so that the scene is stored with the new
        // name.
        ASSERT_GT(sim_client_wait(other, 47, frame, sizeof frame, 1000), 0);
    }
    const uint8_t save[] = {static_cast<uint8_t>(scene)};
    sim_client_send(other, frame, frame_build(frame, sizeof frame, 17, save, 1));
    // Waiting for the reply to the save lets the caller read or export the scene straight away.
    ASSERT_GT(sim_client_wait(other, 17, frame, sizeof frame, 1000), 0);
    sim_client_close(other);
}

// The file the scenes page writes for a scene of the mixer: the sealed
// buffer's JSON text, scrambled.
std::string page_file_of(Sim* sim, int scene) {
    auto b = std::make_unique<SceneBuffer>();
    scene_buffer_clear(*b);
    // The content comes straight from the simulator and not through the program, so the result can
    // serve as the expected file for an export.
    sim_scene_get(sim, scene, b->data);
    for (int s = 0; s < NAME_SLOT_COUNT; ++s) sim_scene_slot_name_get(sim, scene, s, b->names[s]);
    sim_scene_name_get(sim, scene, b->scene_name);
    // Sealing comes after the values and names are filled in and before the text is made, so the
    // seal belongs to the final content.
    scene_buffer_seal(*b);
    std::string text = scene_file_json(*b, scene);
    // Works in place and keeps the length. Running it again restores the text, which is how the
    // tests below read exported files.
    scene_scramble(reinterpret_cast<uint8_t*>(text.data()), text.size());
    return text;
}

TEST_F(CliE2e, ExportWritesTheScenesPagesBytes) {
    start();
    client_saves_scene(sim, 3, {{75, 1075}}, 2, "Vox");
    const std::string path = dir + "/s3.scn";
    ProgramRun r = program_run(link({"export-scene", "3", path}));
    ASSERT_EQ(r.code, 0) << r.err;
    std::string bytes = file_text(path);
    EXPECT_EQ(bytes.size(), page_file_of(sim, 3).size());
    // Compared inside EXPECT_TRUE so that a failure does not print two files of scrambled bytes;
    // the size check above gives a first hint.
    EXPECT_TRUE(bytes == page_file_of(sim, 3));
}

TEST_F(CliE2e, DiffShowsExactlyWhatASecondClientChanged) {
    start(false);
    // With no writes this just stores the current mix, so that scene 2 exists and can be exported.
    client_saves_scene(sim, 2, {});
    const std::string path = dir + "/s2.scn";
    ProgramRun r = program_run(link({"export-scene", "2", path}));
    ASSERT_EQ(r.code, 0) << r.err;
    r = program_run(link({"diff-scene", path, "2"}));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Scene 2 \"Scene2\" \xE2\x86\x90 " + path + "\nno differences\n");

    // The program runs as its own process, so the parameter descriptions have to be set up here
    // too before they are used.
    param_desc_init();
    const ParamId eq_gain = param_id_of(BLOCK_INPUT, 2, 58), aux1_fader = param_id_of(BLOCK_BUS, 0, 72),
                  fx1_type = param_id_of(BLOCK_FX, 0, 229);
    client_saves_scene(sim, 2, {{eq_gain, 515}, {aux1_fader, 1000}, {fx1_type, 11}}, 2, "Vox");
    r = program_run(link({"diff-scene", path, "2"}));
    // Code 1 means that differences were found and is not a failure, much as with the diff tool.
    EXPECT_EQ(r.code, 1) << r.err;
    // The file's (old) texts and the mixer's (new) ones, as the pages format them.
    auto file = std::make_unique<SceneBuffer>();
    std::string text = file_text(path);
    scene_scramble(reinterpret_cast<uint8_t*>(text.data()), text.size());
    ASSERT_EQ(scene_file_parse(text.c_str(), file.get()), SCENE_IMPORT_OK);
    // The expected state of the mixer's scene: the file's content plus the same three values that
    // the second client wrote.
    auto now = std::make_unique<SceneBuffer>(*file);
    now->data[eq_gain] = 515, now->data[aux1_fader] = 1000, now->data[fx1_type] = 11;
    // The mixer's value stands left of the arrow and the file's right, so a line reads as what
    // importing the file would change. The whole buffer is passed because some texts depend on
    // other values, as FX parameters do on the FX type.
    auto line = [&](const char* label, ParamId id) {
        return std::string(label) + ": " + scene_value_text(*now, id) + " \xE2\x86\x92 " +
               scene_value_text(*file, id) + "\n";
    };
    // The lines above come from the formatter itself, so two texts are also pinned as literals:
    // (515 - 500) / 10 = 1.5dB and (1000 - 1200) / 10 = -20.0dB.
    EXPECT_EQ(scene_value_text(*now, eq_gain), "1.5dB");
    EXPECT_EQ(scene_value_text(*now, aux1_fader), "-20.0dB");
    // The name comes before the channel's values, and an empty line separates the groups but does
    // not follow the last one.
    EXPECT_EQ(r.out, "Scene 2 \"Scene2\" \xE2\x86\x90 " + path + "\n" +
                         "CH3 name: \"Vox\" \xE2\x86\x92 \"" + file->names[2] + "\"\n" +
                         line("CH3 EQ band 2 gain", eq_gain) + "\n" +
                         line("FX1 FX type", fx1_type) + "\n" +
                         line("AUX1 fader", aux1_fader));
}

TEST_F(CliE2e, ImportWritesTheFileIntoTheSceneAndExportGivesItBack) {
    start();
    client_saves_scene(sim, 3, {{75, 1075}, {266, 150}}, 5, "Keys");
    const std::string a = dir + "/a.scn", b = dir + "/b.scn";
    ASSERT_EQ(program_run(link({"export-scene", "3", a})).code, 0);
    // The baseline for the number of scenes written: it must hold through the bad inputs and the
    // declined import, then rise by exactly one.
    uint32_t commits = sim_scene_commits(sim);
    // Bad input: nothing is asked of the mixer, nothing is written.
    FILE* f = fopen((dir + "/bad.scn").c_str(), "wb");
    fputs("not a scene", f);
    fclose(f);
    SimStats before = sim_stats(sim);
    // --yes skips the question, so the refusal comes from the file check and not from a missing
    // answer.
    ProgramRun r = program_run(link({"--yes", "import-scene", dir + "/bad.scn", "6"}));
    EXPECT_EQ(r.code, 6);
    EXPECT_NE(r.err.find("WRONG SCENE FILE!"), std::string::npos) << r.err;
    // The file is good this time; the scene number alone makes this a bad argument with code 2.
    EXPECT_EQ(program_run(link({"--yes", "import-scene", a, "13"})).code, 2);
    EXPECT_EQ(sim_stats(sim).frames_in, before.frames_in);
    // The user says no: the diff was shown, the scene stays as it was.
    ProgramChild c = program_start(link({"import-scene", a, "6"}));
    r = program_wait(c, 10000);  // standard input is empty: no answer is no
    EXPECT_EQ(r.code, 7) << r.err;
    // The diff goes to standard output before the question, so the user can see what would be
    // overwritten.
    EXPECT_NE(r.out.find("CH1 fader"), std::string::npos) << r.out;
    EXPECT_EQ(sim_scene_commits(sim), commits);

    r = program_run(link({"--yes", "import-scene", a, "6"}));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(sim_scene_commits(sim), commits + 1);
    ASSERT_EQ(program_run(link({"export-scene", "6", b})).code, 0);
    // Same scene in both files: only the scene number of the export differs.
    std::string ta = file_text(a), tb = file_text(b);
    // Scrambling a second time gives the plain JSON, which both the parser and the text comparison
    // below need.
    scene_scramble(reinterpret_cast<uint8_t*>(ta.data()), ta.size());
    scene_scramble(reinterpret_cast<uint8_t*>(tb.data()), tb.size());
    auto sa = std::make_unique<SceneBuffer>(), sb = std::make_unique<SceneBuffer>();
    ASSERT_EQ(scene_file_parse(ta.c_str(), sa.get()), SCENE_IMPORT_OK);
    ASSERT_EQ(scene_file_parse(tb.c_str(), sb.get()), SCENE_IMPORT_OK);
    EXPECT_TRUE(scene_diff(*sa, *sb).empty());
    EXPECT_STREQ(sb->names[5], "Keys");
    EXPECT_EQ(program_run(link({"diff-scene", a, "6"})).code, 0);
    // Both strings are 7 characters long, so only the digit changes. The rest of the two texts
    // must then match byte for byte, which is stricter than the scene_diff check above.
    size_t num = ta.find("\"num\":3");
    ASSERT_NE(num, std::string::npos);
    ta.replace(num, 7, "\"num\":6");
    EXPECT_TRUE(ta == tb);
}

}  // namespace
