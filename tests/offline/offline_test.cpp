// Offline show preparation: the built-in virtual mixer starts from the show
// file, a client's changes to it are what Save writes, and a refused file
// starts nothing.
#include "show/offline/offline.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "param/param_desc.h"
#include "param/param_table.h"
#include "protocol/frame.h"
#include "show/show_file.h"
#include "sim_client.h"

namespace {

// Takes shows through their offline life: started from a file, changed by a client over UDP, then
// saved, autosaved, recovered or refused. The tests drive one process-wide mixer through the
// offline_ calls and check it from two sides, by reading values as a client and by reading the
// written files back. Each test works in its own temporary folder. TearDown stops the mixer before
// it deletes that folder, so nothing of one test is left running for the next.
struct OfflineTest : ::testing::Test {
    std::string dir;
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char t[] = "/tmp/quvar_offlineXXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
        param_desc_init();
    }
    void TearDown() override {
        offline_stop();
        std::string c = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(c.c_str()), 0);
    }
};

// Builds a show whose values follow from their position, so a word stored under the wrong id or in
// the wrong scene shows up in a comparison.
std::unique_ptr<Show> sample() {
    auto s = show_new();
    snprintf(s->name, sizeof s->name, "Festival");
    // Values repeat every 1000 ids and stay within 0 to 999: id 1234 gets 234. Status words are
    // left at 0.
    for (int id = 0; id < PARAM_COUNT; ++id)
        s->mix.values[id] = param_is_status_word(static_cast<ParamId>(id)) ? 0 : static_cast<uint16_t>(id % 1000);
    snprintf(s->mix.names[2], NAME_BYTES, "Snare");
    for (int n = 0; n < SCENE_COUNT; ++n) {
        SceneBuffer& b = s->scenes[n];
        // The scene number shifts each value, so the same id differs between scenes: id 10 holds
        // 10 in the first scene and 12 in the third.
        for (int id = 0; id < PARAM_COUNT; ++id) b.data[id] = static_cast<uint16_t>(id + n);
        snprintf(b.names[1], NAME_BYTES, "Bass %d", n + 1);
        snprintf(b.scene_name, NAME_BYTES, "Set %d", n + 1);
        // The mix keeps its own copy of the scene names; the whole field is copied so that both
        // agree to the last byte.
        memcpy(s->mix.scene_names[n], b.scene_name, NAME_BYTES);
    }
    return s;
}

// Returns the raw bytes of a file. A file that can't be opened gives an empty string, the same as
// an empty file.
std::string text_of(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    std::string t;
    if (!f) return t;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) t.append(buf, n);
    fclose(f);
    return t;
}

TEST_F(OfflineTest, MixerStartsWithTheShowAndSaveWritesWhatItHolds) {
    const std::string path = dir + "/fest.show";
    auto show = sample();
    std::string err;
    ASSERT_TRUE(show_write_file(path.c_str(), *show, &err)) << err;
    const std::string before = text_of(path);
    ASSERT_TRUE(offline_start(path.c_str(), &err)) << err;
    EXPECT_TRUE(offline_active());
    EXPECT_STREQ(offline_show_name(), "Festival");
    // Saving untouched gives the same file back.
    ASSERT_TRUE(offline_save(&err)) << err;
    // Compared inside EXPECT_TRUE, so a mismatch doesn't print both whole files.
    EXPECT_TRUE(text_of(path) == before);

    // A client (the window) reads the show from the mixer and changes it.
    SimClient* c = sim_client_open(offline_udp_port());
    ASSERT_NE(c, nullptr);
    std::vector<uint16_t> values(PARAM_COUNT);
    // The count has to be complete before the values are compared, since a short read would leave
    // zeros in the vector.
    ASSERT_EQ(sim_client_read_all(c, values.data(), 1000), PARAM_COUNT);
    for (int id = 0; id < PARAM_COUNT; ++id)
        if (!param_is_status_word(static_cast<ParamId>(id))) { EXPECT_EQ(values[id], show->mix.values[id]) << id; }
    const ParamId fader = param_id_of(BLOCK_INPUT, 2, 12);
    // 1075 lies above the 0 to 999 that sample() hands out, so finding it in the saved file proves
    // that the client's write got there.
    ASSERT_TRUE(sim_client_write(c, fader, 1075, 1000));
    uint8_t frame[64];
    // The first byte is the index of the name and the text follows without a closing zero; the
    // saved show has it in names[4].
    const uint8_t name[] = {4, 'T', 'o', 'm'};
    sim_client_send(c, frame, frame_build(frame, sizeof frame, 47, name, sizeof name));
    // Waiting for the mixer's frame of the same type makes sure the new name has been handled
    // before the client closes and the show is saved.
    ASSERT_GT(sim_client_wait(c, 47, frame, sizeof frame, 1000), 0);
    sim_client_close(c);

    ASSERT_TRUE(offline_save(&err)) << err;
    auto saved = show_new();
    ASSERT_EQ(show_read_file(path.c_str(), saved.get(), &err), SHOW_OK) << err;
    EXPECT_EQ(saved->mix.values[fader], 1075);
    EXPECT_STREQ(saved->mix.names[4], "Tom");
    // The two known changes are put back so that one memcmp over the whole mix can show that
    // nothing else changed. Name 4 goes back to zeros because sample() sets only names[2].
    saved->mix.values[fader] = show->mix.values[fader];
    memset(saved->mix.names[4], 0, NAME_BYTES);
    EXPECT_EQ(memcmp(&saved->mix, &show->mix, sizeof show->mix), 0);
    EXPECT_EQ(memcmp(saved->scenes, show->scenes, sizeof show->scenes), 0);
    EXPECT_STREQ(saved->name, "Festival");
}

TEST_F(OfflineTest, MissingFileIsANewShowNamedAfterIt) {
    const std::string path = dir + "/new gig.show";
    std::string err;
    ASSERT_TRUE(offline_start(path.c_str(), &err)) << err;
    // The name is the file name without folder and extension; the space in it is kept.
    EXPECT_STREQ(offline_show_name(), "new gig");
    struct stat st;
    EXPECT_NE(stat(path.c_str(), &st), 0);  // nothing written before Save
    ASSERT_TRUE(offline_save(&err)) << err;
    auto saved = show_new();
    ASSERT_EQ(show_read_file(path.c_str(), saved.get(), &err), SHOW_OK) << err;
    EXPECT_STREQ(saved->name, "new gig");
    // A new show also has to keep the two copies of a scene name in step.
    EXPECT_STREQ(saved->mix.scene_names[0], saved->scenes[0].scene_name);
}

TEST_F(OfflineTest, RefusedFileStartsNothingAndStaysAsItWas) {
    const std::string path = dir + "/bad.show";
    auto show = sample();
    std::string err;
    ASSERT_TRUE(show_write_file(path.c_str(), *show, &err)) << err;
    std::string text = text_of(path);
    // Snare becomes Xnare: the length and the structure of the file stay the same, so it still
    // reads as a well-formed show.
    text[text.find("Snare")] = 'X';  // damaged: the checksum no longer matches
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    EXPECT_FALSE(offline_start(path.c_str(), &err));
    EXPECT_NE(err.find("damaged"), std::string::npos) << err;
    EXPECT_FALSE(offline_active());
    EXPECT_EQ(offline_udp_port(), 0);
    // With no show running there is nothing to save, and the refused file must keep its bytes,
    // damage included.
    EXPECT_FALSE(offline_save(&err));
    EXPECT_TRUE(text_of(path) == text);
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// One fader of the running mixer, written as a client does.
void write_fader(ParamId id, uint16_t value) {
    SimClient* c = sim_client_open(offline_udp_port());
    ASSERT_NE(c, nullptr);
    // The write waits up to 1000 ms for the mixer's acknowledgement, so a caller can check the
    // unsaved state right after this returns.
    ASSERT_TRUE(sim_client_write(c, id, value, 1000));
    sim_client_close(c);
}

TEST_F(OfflineTest, AChangeMakesTheShowUnsavedUntilSavedOrUndone) {
    const std::string path = dir + "/gig.show";
    std::string err;
    ASSERT_TRUE(offline_start(path.c_str(), &err)) << err;
    EXPECT_FALSE(offline_dirty());
    const ParamId fader = param_id_of(BLOCK_INPUT, 3, 12);
    auto before = show_new();
    // The file doesn't exist yet, so the new show is saved first to read the fader's starting
    // value from it.
    ASSERT_TRUE(offline_save(&err)) << err;
    ASSERT_EQ(show_read_file(path.c_str(), before.get(), &err), SHOW_OK) << err;
    const uint16_t old_value = before->mix.values[fader];
    write_fader(fader, uint16_t(old_value + 100));
    EXPECT_TRUE(offline_dirty());
    write_fader(fader, old_value);  // undone by hand
    // Unsaved means different from what was last saved, not touched since: writing the old value
    // back makes the show clean again.
    EXPECT_FALSE(offline_dirty());
    write_fader(fader, uint16_t(old_value + 7));
    ASSERT_TRUE(offline_save(&err)) << err;
    EXPECT_FALSE(offline_dirty());
}

TEST_F(OfflineTest, AutosaveEveryMinuteOnlyWhenUnsavedAndGoneAfterSave) {
    const std::string path = dir + "/gig.show";
    const std::string copy = path + ".autosave";
    EXPECT_EQ(offline_autosave_path(path.c_str()), copy);
    std::string err;
    ASSERT_TRUE(offline_start(path.c_str(), &err)) << err;
    // This is 7296 ms below 2^32. With an interval of one minute the next tick is 52704, a smaller
    // number than t0, so the elapsed time has to come from an unsigned difference and not from
    // comparing ticks.
    const uint32_t t0 = 4294960000u;  // the tick wraps during the test
    // The first tick only starts the interval.
    EXPECT_FALSE(offline_autosave_tick(t0));
    EXPECT_FALSE(offline_autosave_tick(t0 + OFFLINE_AUTOSAVE_MS));  // clean: nothing to keep
    EXPECT_FALSE(exists(copy));
    const ParamId fader = param_id_of(BLOCK_INPUT, 0, 12);
    write_fader(fader, 321);
    // The due tick on the clean show wrote nothing but still began a new interval. Counted from t0
    // this tick would be long overdue; counted from the second tick it is 1 ms early.
    EXPECT_FALSE(offline_autosave_tick(t0 + 2 * OFFLINE_AUTOSAVE_MS - 1));
    EXPECT_TRUE(offline_autosave_tick(t0 + 2 * OFFLINE_AUTOSAVE_MS));
    ASSERT_TRUE(exists(copy));
    EXPECT_FALSE(exists(path));  // the show file itself is written only by Save
    auto a = show_new();
    ASSERT_EQ(show_read_file(copy.c_str(), a.get(), &err), SHOW_OK) << err;
    EXPECT_EQ(a->mix.values[fader], 321);
    // Unchanged since the last copy: not written again.
    EXPECT_FALSE(offline_autosave_tick(t0 + 3 * OFFLINE_AUTOSAVE_MS));
    EXPECT_TRUE(offline_autosave_exists(path.c_str()));
    // A save makes the copy pointless, so it removes it along with writing the show file.
    ASSERT_TRUE(offline_save(&err)) << err;
    EXPECT_FALSE(exists(copy));
}

TEST_F(OfflineTest, AutosaveCopyIsRecoveredIntoTheMixerAndLeavesTheShowUnsaved) {
    const std::string path = dir + "/gig.show";
    std::string err;
    ASSERT_TRUE(offline_start(path.c_str(), &err)) << err;
    // Puts a show file on disk without the change, to tell it apart later from the autosave copy.
    ASSERT_TRUE(offline_save(&err)) << err;
    const std::string saved_text = text_of(path);
    const ParamId fader = param_id_of(BLOCK_INPUT, 5, 12);
    write_fader(fader, 555);
    // Starts the interval; the tick one interval later is the one that writes the copy.
    offline_autosave_tick(1000);
    ASSERT_TRUE(offline_autosave_tick(1000 + OFFLINE_AUTOSAVE_MS));
    offline_stop();  // as after a crash: the copy stays

    ASSERT_TRUE(offline_start(path.c_str(), &err)) << err;
    ASSERT_TRUE(offline_autosave_exists(path.c_str()));
    // Starting loads the show file and not the copy, so the show is clean until the recovery is
    // asked for.
    EXPECT_FALSE(offline_dirty());
    ASSERT_TRUE(offline_recover(&err)) << err;
    EXPECT_TRUE(offline_dirty());
    // Recovery changes only the running mixer. The show file keeps its old contents until the next
    // save, which is why the show counts as unsaved.
    EXPECT_TRUE(text_of(path) == saved_text);
    SimClient* c = sim_client_open(offline_udp_port());
    ASSERT_NE(c, nullptr);
    std::vector<uint16_t> values(PARAM_COUNT);
    ASSERT_EQ(sim_client_read_all(c, values.data(), 1000), PARAM_COUNT);
    sim_client_close(c);
    EXPECT_EQ(values[fader], 555);
    // A damaged copy is refused and changes nothing.
    FILE* f = fopen((path + ".autosave").c_str(), "wb");
    // Well-formed JSON with nothing of a show in it; the error has to name the copy and not the
    // show file.
    fputs("{}", f);
    fclose(f);
    EXPECT_FALSE(offline_recover(&err));
    EXPECT_NE(err.find(".autosave"), std::string::npos) << err;
}

// Until the user answers the offer to recover, the copy of a crash is
// neither removed (by a save, a close, a quit) nor overwritten by the
// autosave; declining removes it.
TEST_F(OfflineTest, AnAutosaveCopyStaysUntilTheUserAnswers) {
    const std::string path = dir + "/gig.show";
    const std::string copy = path + ".autosave";
    std::string err;
    ASSERT_TRUE(offline_start(path.c_str(), &err)) << err;
    ASSERT_TRUE(offline_save(&err)) << err;
    write_fader(param_id_of(BLOCK_INPUT, 5, 12), 555);
    offline_autosave_tick(1000);
    ASSERT_TRUE(offline_autosave_tick(1000 + OFFLINE_AUTOSAVE_MS));
    // Keeps the bytes of the copy, so that an overwrite is noticed as well as a removal.
    const std::string crash = text_of(copy);
    offline_stop();  // a crash

    ASSERT_TRUE(offline_start(path.c_str(), &err)) << err;
    EXPECT_TRUE(offline_recovery_pending());
    offline_autosave_remove();  // what closing a clean show does
    EXPECT_TRUE(exists(copy)) << "removed before the user answered";
    // Another fader with another value makes the show unsaved, so the ticks below would have
    // something to write, and a copy written by them would differ from the first.
    write_fader(param_id_of(BLOCK_INPUT, 6, 12), 444);
    offline_autosave_tick(5000);
    offline_autosave_tick(5000 + OFFLINE_AUTOSAVE_MS);
    // A save normally removes the copy; while the offer is open it writes the show and leaves the
    // copy alone.
    ASSERT_TRUE(offline_save(&err)) << err;
    EXPECT_TRUE(text_of(copy) == crash) << "the copy of the crash was overwritten or removed";
    offline_stop();

    // The offer comes back after a restart because it went unanswered and the copy is still on
    // disk.
    ASSERT_TRUE(offline_start(path.c_str(), &err)) << err;
    EXPECT_TRUE(offline_recovery_pending());
    offline_recovery_discard();
    EXPECT_FALSE(offline_recovery_pending());
    EXPECT_FALSE(exists(copy));
}

// A save killed mid-write leaves its temporary file ("gig.show.XXXXXX"): the
// next open or save of the show removes it, but not one a save still writes,
// nor any other file beside the show.
TEST_F(OfflineTest, TemporaryFilesOfAKilledSaveGoOnTheNextOpenOrSave) {
    const std::string path = dir + "/gig.show";
    std::string err;
    ASSERT_TRUE(show_write_file(path.c_str(), *sample(), &err)) << err;
    // A lambda without a return value, as ASSERT_NE needs: on failure it returns from the function
    // it stands in.
    auto put = [](const std::string& p) {
        FILE* f = fopen(p.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fputs("{\"format\":\"quvar32-sh", f);  // cut off mid-write
        fclose(f);
    };
    // Both names are the show's path, a dot and six characters, the pattern of a save's temporary
    // file. Only the lock taken below tells them apart.
    const std::string killed = path + ".k1LLd9";
    const std::string writing = path + ".wR1t3s";
    // Near misses that must survive: the first three have suffixes of four or three characters,
    // and the last has six but belongs to another show.
    const std::vector<std::string> others = {path + ".orig", path + ".bak", path + ".ab12", dir + "/other.show.Ab12Cd"};
    put(killed);
    put(writing);
    for (const std::string& o : others) put(o);
    // A save in progress (in another process, as far as locks go) holds its file.
    const int held = open(writing.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    // A flock lock belongs to the open file and not to the process, so a second open of the same
    // file in this process meets the lock as a stranger would.
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    ASSERT_TRUE(offline_start(path.c_str(), &err)) << err;
    EXPECT_FALSE(exists(killed)) << "open left the temporary file of a killed save";
    EXPECT_TRUE(exists(writing)) << "open removed the file of a save in progress";
    // The open above already removed this one, so it is put back to test the save on its own.
    put(killed);
    ASSERT_TRUE(offline_save(&err)) << err;
    EXPECT_FALSE(exists(killed)) << "save left the temporary file of a killed save";
    EXPECT_TRUE(exists(writing));
    close(held);  // the writer ended without finishing: its file is stale now
    ASSERT_TRUE(offline_save(&err)) << err;
    EXPECT_FALSE(exists(writing));
    for (const std::string& o : others) EXPECT_TRUE(exists(o)) << o;
}

// Only a regular file is read as a show: a FIFO is refused at once.
TEST_F(OfflineTest, AFifoIsRefusedNotWaitedFor) {
    const std::string path = dir + "/gig.show";
    // Opening a FIFO for reading normally blocks until a writer opens it. No writer comes here, so
    // a plain open would hang the test.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    std::string err;
    EXPECT_FALSE(offline_start(path.c_str(), &err));
    EXPECT_NE(err.find("is not a regular file"), std::string::npos) << err;
    EXPECT_FALSE(offline_active());
    // The reader is also called directly, so the refusal is checked there too and not only on the
    // way through offline_start.
    auto show = show_new();
    EXPECT_NE(show_read_file(path.c_str(), show.get(), &err), SHOW_OK);
}

TEST_F(OfflineTest, SaveAsMovesTheShowToTheNewFileAndName) {
    const std::string path = dir + "/gig.show";
    const std::string other = dir + "/festival 2027.show";
    std::string err;
    ASSERT_TRUE(offline_start(path.c_str(), &err)) << err;
    write_fader(param_id_of(BLOCK_INPUT, 1, 12), 111);
    ASSERT_TRUE(offline_save_as(other.c_str(), &err)) << err;
    EXPECT_FALSE(offline_dirty());
    // The first path was never saved, and saving under the new one must not create it.
    EXPECT_FALSE(exists(path));
    EXPECT_STREQ(offline_show_name(), "festival 2027");
    EXPECT_EQ(std::string(offline_path()), other);
    auto saved = show_new();
    ASSERT_EQ(show_read_file(other.c_str(), saved.get(), &err), SHOW_OK) << err;
    // The new name has to be stored in the file as well, not only held by the running show.
    EXPECT_STREQ(saved->name, "festival 2027");
    // A folder that does not exist: refused, the show keeps its file and name.
    EXPECT_FALSE(offline_save_as((dir + "/no/such/x.show").c_str(), &err));
    EXPECT_STREQ(offline_show_name(), "festival 2027");
    EXPECT_EQ(std::string(offline_path()), other);
}

TEST_F(OfflineTest, NewShowIgnoresAnExistingFileUntilSaved) {
    const std::string path = dir + "/old.show";
    auto show = sample();
    std::string err;
    ASSERT_TRUE(show_write_file(path.c_str(), *show, &err)) << err;
    ASSERT_TRUE(offline_start_new(path.c_str(), &err)) << err;
    EXPECT_STREQ(offline_show_name(), "old");
    SimClient* c = sim_client_open(offline_udp_port());
    ASSERT_NE(c, nullptr);
    std::vector<uint16_t> values(PARAM_COUNT);
    ASSERT_EQ(sim_client_read_all(c, values.data(), 1000), PARAM_COUNT);
    sim_client_close(c);
    // A new show's own values can equal the sample's by chance, so matches are counted and not
    // forbidden. Had the old file been loaded, each word that isn't a status word would match.
    int from_file = 0;
    for (int id = 0; id < PARAM_COUNT; ++id)
        if (!param_is_status_word(static_cast<ParamId>(id)) && values[id] == show->mix.values[id]) ++from_file;
    EXPECT_LT(from_file, PARAM_COUNT / 2);
}

}  // namespace
