// show-pull, show-push and show-diff end to end: the quvar32 program against
// in-process virtual mixers on 127.0.0.1.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "display/param_names.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "program_run.h"
#include "protocol/frame.h"
#include "scenes/scene_file.h"
#include "show/show_file.h"
#include "sim.h"
#include "sim_client.h"
#include "sim_scenes.h"

namespace {

// Each test works in its own temporary directory against mixers it starts itself. Every mixer that
// came up is kept in sims, so a test may leave early on a failed ASSERT and TearDown still stops
// it.
struct ShowE2e : ::testing::Test {
    std::vector<Sim*> sims;
    std::string dir;

    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so the template has to be a
        // writable array and is copied into dir only after the call.
        char tmpl[] = "/tmp/quvar_showe2eXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        param_desc_init();
    }
    void TearDown() override {
        for (Sim* s : sims) sim_stop(s);
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    // The same loss percentage is applied to frames coming in and going out, and the seed is
    // constant. The default code 0xE001 is also the text the foreign-file test looks for in a
    // pulled show.
    Sim* start(bool demo, int loss_percent = 0, uint16_t code = 0xE001) {
        SimOptions o = sim_loopback_options();
        o.live_meters = false;
        o.demo = demo;
        o.device_code = code;
        o.drop_in_percent = loss_percent;
        o.drop_out_percent = loss_percent;
        o.seed = 7;
        Sim* s = sim_start(o);
        // A mixer that failed to start is not recorded, because TearDown hands each entry to
        // sim_stop. The caller gets the null and has to check it.
        if (s) sims.push_back(s);
        return s;
    }
    static std::vector<std::string> link(Sim* s, std::vector<std::string> rest) {
        std::vector<std::string> a{"--headless", "--quiet", "--connect", "127.0.0.1", "--port",
                                   std::to_string(sim_udp_port(s))};
        a.insert(a.end(), rest.begin(), rest.end());
        return a;
    }
};

// A show prepared on the demo mixer: mix values, a name, and scenes 2 and 14
// saved with their own values, slot names and scene names.
void prepare(Sim* sim) {
    // The ASSERT macros return from the enclosing function, which is why prepare returns void and
    // takes the mixer as an argument.
    SimClient* c = sim_client_open(sim_udp_port(sim));
    ASSERT_NE(c, nullptr);
    // Input indexes count from 0: index 2 is the channel that the show-diff check below expects as
    // CH3. eq_gain is used again further down, so the mix and the two scenes hold different values
    // for it.
    const ParamId eq_gain = param_id_of(BLOCK_INPUT, 2, 58), send = param_id_of(BLOCK_INPUT, 4, 20);
    ASSERT_TRUE(sim_client_write(c, eq_gain, 515, 1000));
    ASSERT_TRUE(sim_client_write(c, send, 900, 1000));
    uint8_t frame[64];
    // The payload is the slot index followed by the name without a closing zero. Slot 7 is what
    // the diff later reports as CH8.
    const uint8_t name[] = {7, 'S', 'a', 'x'};
    sim_client_send(c, frame, frame_build(frame, sizeof frame, 47, name, sizeof name));
    ASSERT_GT(sim_client_wait(c, 47, frame, sizeof frame, 1000), 0);
    for (int n : {2, 14}) {
        // The scene number comes first, then a title that differs per scene: 'A' + 2 gives "SongC"
        // and 'A' + 14 gives "SongO".
        const uint8_t title[] = {static_cast<uint8_t>(n), 'S', 'o', 'n', 'g', static_cast<uint8_t>('A' + n)};
        sim_client_send(c, frame, frame_build(frame, sizeof frame, 16, title, sizeof title));
        ASSERT_GT(sim_client_wait(c, 16, frame, sizeof frame, 1000), 0);
    }
    sim_client_close(c);
    std::vector<uint16_t> v(PARAM_COUNT);
    for (int n : {2, 14}) {
        // The whole scene is read, two values are changed and everything is written back, so the
        // scene's other values stay as they were. This goes straight to the simulator, not through
        // the client closed above.
        sim_scene_get(sim, n, v.data());
        // Scene 2 gets 402 and 1002, scene 14 gets 414 and 1014. Since the scenes differ from each
        // other as well as from the mix, swapped scenes would show up in the comparison.
        v[eq_gain] = static_cast<uint16_t>(400 + n);
        v[param_id_of(BLOCK_INPUT, 0, 12)] = static_cast<uint16_t>(1000 + n);
        sim_scene_set(sim, n, v.data());
        // Scene 14 gets a name of two three-byte UTF-8 characters, so the round trip covers more
        // than ASCII.
        sim_scene_slot_name_set(sim, n, 5, n == 2 ? "Keys" : "\xE4\xB8\xBB\xE5\x94\xB1");
    }
}

// Words of the mixer a show does not carry.
bool not_in_show(int id) { return param_is_status_word(static_cast<ParamId>(id)); }

// The mixer's state against a show: every difference as the push reports it
// ("mix: LABEL", "mix: CH3 name", "scene N").
std::set<std::string> differences(Sim* sim, const Show& show) {
    // A set gives a fixed order and lets tests compare the result with an exact list. Parameters
    // that share a label collapse into one entry, so its size is not a count of differing values.
    std::set<std::string> out;
    // One buffer serves the mix and then each scene in turn, so it has to be refilled before every
    // comparison.
    std::vector<uint16_t> v(PARAM_COUNT);
    sim_get_all(sim, v.data());
    for (int id = 0; id < PARAM_COUNT; ++id)
        if (!not_in_show(id) && v[id] != show.mix.values[id])
            out.insert(std::string("mix: ") + param_label(static_cast<ParamId>(id)));
    char name[32];
    for (int s = 0; s < NAME_SLOT_COUNT; ++s) {
        sim_name_get(sim, s, name);
        if (strcmp(name, show.mix.names[s]) != 0) out.insert(std::string("mix: ") + place_group_name(s) + " name");
    }
    // Scenes are numbered from 1 on the mixer and from 0 in the show: scene 14 is show.scenes[13].
    for (int n = 1; n <= SCENE_COUNT; ++n) {
        const SceneBuffer& b = show.scenes[n - 1];
        bool same = true;
        sim_scene_get(sim, n, v.data());
        // Once same is false it stays false, so a scene yields one entry however many values or
        // names differ. The loop stops before PARAM_ID_LAST, while the mix loop above runs to
        // PARAM_COUNT and filters out status words.
        for (int id = 0; id < PARAM_ID_LAST; ++id) same = same && v[id] == b.data[id];
        for (int s = 0; s < NAME_SLOT_COUNT; ++s) {
            sim_scene_slot_name_get(sim, n, s, name);
            same = same && strcmp(name, b.names[s]) == 0;
        }
        sim_scene_name_get(sim, n, name);
        same = same && strcmp(name, b.scene_name) == 0;
        if (!same) out.insert("scene " + std::to_string(n));
    }
    return out;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed read
// marks the test as failed, but the show object is still returned.
std::unique_ptr<Show> read_show(const std::string& path) {
    auto s = show_new();
    std::string err;
    EXPECT_EQ(show_read_file(path.c_str(), s.get(), &err), SHOW_OK) << err;
    return s;
}

// Takes a show from prepared mixer a to plain mixer b and back to a second file. Equality is
// checked on the mixer's state, on the exit codes and finally on the bytes of both files.
TEST_F(ShowE2e, PullPushPullGivesTheSameShow) {
    Sim* a = start(true);
    ASSERT_NE(a, nullptr);
    prepare(a);
    const std::string path = dir + "/gig.show";
    ProgramRun r = program_run(link(a, {"show-pull", path}), 120000);
    ASSERT_EQ(r.code, 0) << r.err;
    auto show = read_show(path);
    // Nothing here sets a show name; the expected one is the file name without its extension.
    EXPECT_STREQ(show->name, "gig");
    EXPECT_TRUE(differences(a, *show).empty());
    EXPECT_STREQ(show->scenes[13].names[5], "\xE4\xB8\xBB\xE5\x94\xB1");
    EXPECT_STREQ(show->mix.scene_names[1], "SongC");

    Sim* b = start(false);
    ASSERT_NE(b, nullptr);
    const std::set<std::string> before = differences(b, *show);
    // Makes sure b really differs first. Without this, the empty difference after the push would
    // prove nothing.
    ASSERT_TRUE(before.count("scene 2") && before.count("scene 14") && before.count("mix: CH8 name"));
    // What a push would change, with exit code 1 as diff-scene.
    r = program_run(link(b, {"show-diff", path}), 120000);
    // Exit code 1 means that differences were found. The same command gives 0 further down, once b
    // holds the show.
    EXPECT_EQ(r.code, 1) << r.err;
    // The bytes are a UTF-8 right arrow: the mixer's present name stands on the left and the
    // show's name on the right.
    EXPECT_NE(r.out.find("CH8 name: \"CH8\" \xE2\x86\x92 \"Sax\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Scene 14 \"Scene14\" \xE2\x86\x90 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("CH3 EQ band 2 gain"), std::string::npos) << r.out;
    // Asked and not confirmed: nothing written.
    const uint32_t commits = sim_scene_commits(b);
    // Both counters are read after the diff and before the unconfirmed push, so any write by that
    // push would change them. commits is also the base for the counts after the confirmed push.
    const uint32_t writes = sim_stats(b).writes;
    r = program_run(link(b, {"show-push", path}), 120000);
    EXPECT_EQ(r.code, 7) << r.err;
    EXPECT_EQ(sim_scene_commits(b), commits);
    EXPECT_EQ(sim_stats(b).writes, writes);

    r = program_run(link(b, {"--yes", "show-push", path}), 120000);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(differences(b, *show).empty());
    // Only the scenes that differed were imported.
    EXPECT_EQ(sim_scene_commits(b), commits + 2);
    EXPECT_NE(r.err.find(", 2 scenes"), std::string::npos) << r.err;

    // The second pull needs the same base name, because the show name follows it and the files are
    // compared byte for byte. The subfolder keeps the first file from being replaced.
    ASSERT_EQ(mkdir((dir + "/back").c_str(), 0755), 0);
    r = program_run(link(b, {"show-pull", dir + "/back/gig.show"}), 120000);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(file_text(path) == file_text(dir + "/back/gig.show"));
    r = program_run(link(b, {"show-diff", path}), 120000);
    EXPECT_EQ(r.code, 0) << r.out;
    r = program_run(link(b, {"--yes", "show-push", path}), 120000);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("already holds this show; nothing written"), std::string::npos) << r.err;
    // Still two more than at the start, so the repeated push stored no scene.
    EXPECT_EQ(sim_scene_commits(b), commits + 2);
}

// With one frame in ten lost both ways the push ends equal, or names
// exactly what the mixer does not hold.
TEST_F(ShowE2e, PushOverALossyLinkEndsEqualOrSaysWhatDiffers) {
    Sim* a = start(true);
    ASSERT_NE(a, nullptr);
    prepare(a);
    const std::string path = dir + "/gig.show";
    ASSERT_EQ(program_run(link(a, {"show-pull", path}), 120000).code, 0);
    auto show = read_show(path);
    // Only b loses frames. Mixer a is lossless, so the show file itself is complete.
    Sim* b = start(false, 10);
    ASSERT_NE(b, nullptr);
    // The process gets 300 seconds here, against 120 in the lossless tests.
    ProgramRun r = program_run(link(b, {"--yes", "--timeout", "5000", "show-push", path}), 300000);
    // The state is read from the simulator directly, so lost frames cannot distort the comparison.
    std::set<std::string> left = differences(b, *show);
    printf("push over 10%% loss: exit %d, %zu differences left, %u + %u frames lost\n", r.code, left.size(),
           sim_stats(b).dropped_in, sim_stats(b).dropped_out);
    if (r.code == 0) {
        EXPECT_TRUE(left.empty());
    } else {
        EXPECT_TRUE(r.code == 4 || r.code == 5) << r.code << r.err;
        // Each difference left must appear in the error output after two spaces, in the wording
        // differences() builds. The check runs one way: the program may list more than what is
        // left.
        for (const std::string& d : left) EXPECT_NE(r.err.find("  " + d), std::string::npos) << d << "\n" << r.err;
    }
    // At least one frame must have been dropped, or the run would say nothing about a lossy link.
    EXPECT_GT(sim_stats(b).dropped_in + sim_stats(b).dropped_out, 0u);
}

// Scenes the mixer never stores are reported one by one; the mix still goes.
TEST_F(ShowE2e, ScenesThatWereNotStoredAreReported) {
    Sim* a = start(true);
    ASSERT_NE(a, nullptr);
    prepare(a);
    const std::string path = dir + "/gig.show";
    ASSERT_EQ(program_run(link(a, {"show-pull", path}), 120000).code, 0);
    auto show = read_show(path);
    Sim* b = start(false);
    ASSERT_NE(b, nullptr);
    sim_scene_faults(b, -1, true);
    ProgramRun r = program_run(link(b, {"--yes", "show-push", path}), 120000);
    EXPECT_EQ(r.code, 4) << r.err;
    // The text is matched only up to "all of it", so whatever follows in the message is left open.
    EXPECT_NE(r.err.find("  scene 2 (all of it"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("  scene 14 (all of it"), std::string::npos) << r.err;
    // An exact match: besides the two scenes nothing may differ, which proves that the mix values
    // and names did arrive.
    EXPECT_EQ(differences(b, *show), (std::set<std::string>{"scene 2", "scene 14"}));
    EXPECT_EQ(sim_scene_commits(b), 0u);
}

// A damaged or foreign file reaches neither the mixer nor the file system.
// A FIFO (or a device) named as a show is refused at once instead of being
// waited on for ever: before the window, and by the show commands.
TEST_F(ShowE2e, AShowThatIsNotARegularFileIsRefusedAtOnce) {
    Sim* a = start(false);
    ASSERT_NE(a, nullptr);
    const std::string fifo = dir + "/gig.show";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // No process ever opens the FIFO for writing, so a plain blocking open for reading would hang.
    // After 10 seconds program_run would kill the child and return code -1, which fails the check.
    ProgramRun r = program_run({"-platform", "offscreen", "--offline", fifo}, 10000);
    EXPECT_EQ(r.code, 1) << "out: " << r.out << "\nerr: " << r.err;
    EXPECT_NE(r.out.find("is not a regular file"), std::string::npos) << r.out;
    for (const char* cmd : {"show-diff", "show-push"}) {
        r = program_run(link(a, {"--yes", cmd, fifo}), 10000);
        // The show commands report on the error output with code 6, while the window start above
        // reports on standard output with code 1.
        EXPECT_EQ(r.code, 6) << cmd << " " << r.err;
        EXPECT_NE(r.err.find("is not a regular file"), std::string::npos) << cmd << " " << r.err;
    }
}

TEST_F(ShowE2e, DamagedOrForeignFilesAreRefusedAndNothingIsWritten) {
    Sim* a = start(true);
    ASSERT_NE(a, nullptr);
    const std::string good = dir + "/good.show";
    ASSERT_EQ(program_run(link(a, {"show-pull", good}), 120000).code, 0);
    const std::string text = file_text(good);
    struct Bad {
        const char* name;
        std::string text;
        const char* reason;
    };
    std::string damaged = text;
    size_t at = damaged.find("\"values\":");
    ASSERT_NE(at, std::string::npos);
    // The key with its quotes and colon is 9 characters long, so the search starts right behind it
    // and finds the first digit of the values.
    at = damaged.find_first_of("0123456789", at + 9);
    // One digit is swapped for another, 9 to 8 and otherwise one higher. The length stays the same
    // and the text is still valid JSON, so parsing alone cannot notice it.
    damaged[at] = damaged[at] == '9' ? '8' : static_cast<char>(damaged[at] + 1);
    std::string foreign = text;
    // Only the model code is changed, and the expected message is the one about the model, not the
    // one about damage.
    foreign.replace(foreign.find("0xE001"), 6, "0xE002");
    const Bad bads[] = {
        {"damaged", damaged, "the file is damaged"},
        {"foreign", foreign, "another mixer model"},
        {"cut short", text.substr(0, text.size() / 3), "not JSON"},
    };
    Sim* b = start(false);
    ASSERT_NE(b, nullptr);
    for (const Bad& bad : bads) {
        const std::string path = dir + "/" + bad.name + ".show";
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(bad.text.data(), 1, bad.text.size(), f);
        fclose(f);
        const SimStats before = sim_stats(b);
        for (const char* cmd : {"show-push", "show-diff"}) {
            ProgramRun r = program_run(link(b, {"--yes", cmd, path}));
            EXPECT_EQ(r.code, 6) << bad.name << " " << cmd << r.err;
            EXPECT_NE(r.err.find(bad.reason), std::string::npos) << bad.name << r.err;
        }
        // Not a single frame reached the mixer, so the file was refused before any contact with
        // it.
        EXPECT_EQ(sim_stats(b).frames_in, before.frames_in) << bad.name;
        EXPECT_TRUE(file_text(path) == bad.text) << bad.name;
    }
    // A mixer of another model: refused, the existing file stays as it was.
    Sim* other = start(false, 0, 0xE002);
    ASSERT_NE(other, nullptr);
    ProgramRun r = program_run(link(other, {"show-pull", good}));
    // The target already exists with good content, so this also shows that a refused pull does not
    // replace it.
    EXPECT_EQ(r.code, 4) << r.err;
    EXPECT_TRUE(file_text(good) == text);
    // A file that cannot be written: the mixer is not asked.
    const SimStats before = sim_stats(a);
    r = program_run(link(a, {"show-pull", dir + "/no/such/folder.show"}));
    EXPECT_EQ(r.code, 6) << r.err;
    EXPECT_EQ(sim_stats(a).frames_in, before.frames_in);
    struct stat st;
    // The missing parent folder must not have been created on the way to the failure.
    EXPECT_NE(stat((dir + "/no").c_str(), &st), 0);
}

}  // namespace
