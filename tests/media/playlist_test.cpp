/*
 * Builds playlists in memory, writes them as JSON, reads them back and checks what happens with
 * damaged input and failed writes. Saving goes through a temporary file beside the target, so the
 * tests look at both names. Loading and parsing replace the contents of the list they are given,
 * even when nothing usable is found. Files live in a fresh directory for each test, and log text
 * is checked through the record of the media fixture.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "media/media_text.h"
#include "media/playlist.h"
#include "media_fixture.h"

namespace {

class PlaylistTest : public MediaTest {
protected:
    std::string dir;
    void SetUp() override {
        MediaTest::SetUp();
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/playlist_testXXXXXX";
        dir = mkdtemp(tmpl);
    }
    // Removal is recursive because a test may leave subdirectories behind. A failed cleanup is
    // recorded without returning, so the base teardown still runs.
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir + "'";
        if (system(cmd.c_str()) != 0) ADD_FAILURE() << "cleanup";
        MediaTest::TearDown();
    }
    std::string path(const char* name) { return dir + "/" + name; }
    // The temporary stream is closed at the end of the statement, so the text is on file before
    // the caller goes on.
    static void write(const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    static std::string read(const std::string& p) {
        std::ifstream f(p, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
};

// Codes are written as strings, including the largest 32-bit value. Names stay plain UTF-8 without
// escapes, and an empty folder still gets its "files" array.
TEST_F(PlaylistTest, CompactTextInMemberOrder) {
    Playlist l;
    PlaylistFolder& a = playlist_add_folder(l, "ROOT");
    playlist_add_file(a, 1, "a.mp3");
    playlist_add_file(a, 4294967295u, "周杰伦 \xF0\x9F\x8E\xB5.flac");
    playlist_add_folder(l, "Empty");
    EXPECT_EQ(playlist_to_json(l),
              "{\"folders\":[{\"c\":\"0\",\"n\":\"ROOT\",\"files\":[{\"c\":\"1\",\"n\":\"a.mp3\"},"
              "{\"c\":\"4294967295\",\"n\":\"周杰伦 \xF0\x9F\x8E\xB5.flac\"}]},"
              "{\"c\":\"0\",\"n\":\"Empty\",\"files\":[]}]}");
}

TEST_F(PlaylistTest, SaveAndLoadRoundTrip) {
    Playlist l;
    PlaylistFolder& a = playlist_add_folder(l, "专辑1");
    playlist_add_file(a, 4294967295u, "x.mp3");
    playlist_add_file(playlist_add_folder(l, "B"), 7, "y.wav");
    ASSERT_EQ(playlist_save(l, path("playlist.json").c_str()), 0);
    EXPECT_NE(rec().log.find("saving play list..."), std::string::npos);
    EXPECT_NE(rec().log.find("save play list finish!"), std::string::npos);
    // A successful save leaves no temporary file behind.
    EXPECT_NE(access(path("playlist.json.tmp").c_str(), F_OK), 0);
    Playlist back;
    EXPECT_EQ(playlist_load(back, path("playlist.json").c_str()), 2);
    ASSERT_EQ(back.folders.size(), 2u);
    EXPECT_STREQ(back.folders[0].name, "专辑1");
    EXPECT_EQ(back.folders[0].files[0].id, 4294967295u);
    EXPECT_STREQ(back.folders[1].files[0].name, "y.wav");
    EXPECT_NE(rec().log.find("parse play list file finished!  elapsed time: "), std::string::npos);
}

TEST_F(PlaylistTest, FailedWriteIsReportedAndKeepsTheOldFile) {
    std::string p = path("playlist.json");
    write(p, "{\"folders\":[]}");
    // A directory in its place blocks the open even for root, which removing write permission
    // would not do.
    ASSERT_EQ(mkdir((p + ".tmp").c_str(), 0700), 0);  // the temporary file cannot be made
    Playlist l;
    playlist_add_file(playlist_add_folder(l, "A"), 1, "a");
    EXPECT_EQ(playlist_save(l, p.c_str()), -1);
    EXPECT_NE(rec().log.find("[ERROR] save play list fail"), std::string::npos);
    EXPECT_EQ(read(p), "{\"folders\":[]}");
    EXPECT_EQ(playlist_save(l, (dir + "/missing/playlist.json").c_str()), -1);
}

TEST_F(PlaylistTest, EmptyAndMissingFiles) {
    Playlist l;
    // Put in first to show that loading empties the list even when the file does not exist. A
    // missing file is also silent, while an empty one logs its size.
    playlist_add_folder(l, "stale");
    EXPECT_EQ(playlist_load(l, path("none.json").c_str()), 0);
    EXPECT_TRUE(l.folders.empty());
    EXPECT_TRUE(rec().log.empty());
    write(path("empty.json"), "");
    EXPECT_EQ(playlist_load(l, path("empty.json").c_str()), 0);
    EXPECT_EQ(rec().log, "play list file size: 0\n");
}

// A bad element is dropped alone and parsing goes on, so B is found after the broken folders.
// Codes must be strings holding an unsigned 32-bit number: 4294967296 is one too large, and the
// bare number 2 is refused as well.
TEST_F(PlaylistTest, ElementsWithoutTheirMembersAreSkipped) {
    const char* text =
        "{\"folders\":[{\"c\":\"0\",\"n\":\"A\",\"files\":[{\"c\":\"1\",\"n\":\"a\"},{\"n\":\"no code\"},"
        "{\"c\":2,\"n\":\"number\"},{\"c\":\"-3\",\"n\":\"negative\"},{\"c\":\"4294967296\",\"n\":\"too big\"},7]},"
        "{\"n\":\"no c\",\"files\":[]},{\"c\":\"0\",\"n\":\"no files\"},{\"c\":\"0\",\"n\":5,\"files\":[]},"
        "{\"c\":\"0\",\"n\":\"B\",\"files\":[{\"c\":\"9\",\"n\":\"b\"}]}]}";
    Playlist l;
    EXPECT_EQ(playlist_parse(l, text, strlen(text)), 2);
    ASSERT_EQ(l.folders.size(), 2u);
    EXPECT_STREQ(l.folders[0].name, "A");
    EXPECT_STREQ(l.folders[1].name, "B");
    // The list still holds A and B when the first bad text is parsed, so the old contents must go
    // even on failure.
    for (const char* bad : {"", "[]", "{\"folders\":{}}", "{\"folders\":[", "nonsense"}) {
        EXPECT_EQ(playlist_parse(l, bad, strlen(bad)), 0) << bad;
        EXPECT_TRUE(l.folders.empty());
    }
}

TEST_F(PlaylistTest, NamesCutAtCharacterBoundariesAndMadeValid) {
    std::string long_name;
    for (int i = 0; i < 40; ++i) long_name += "歌";  // 120 bytes
    Playlist l;
    PlaylistFolder& f = playlist_add_folder(l, long_name.c_str());
    playlist_add_file(f, 1, long_name.c_str());
    // The literal is split because a hex escape takes in every hex digit that follows, and "b" is
    // one. The invalid byte becomes the three-byte replacement character.
    playlist_add_file(f, 2, "a\xFF" "b");
    EXPECT_EQ(strlen(f.name), 63u);  // 21 characters of 3 bytes
    // 33 characters of 3 bytes; file names have a larger limit than folder names.
    EXPECT_EQ(strlen(f.files[0].name), 99u);
    EXPECT_TRUE(media_utf8_valid(f.files[0].name, 99));
    EXPECT_STREQ(f.files[1].name, "a\xEF\xBF\xBD" "b");
}

}  // namespace
