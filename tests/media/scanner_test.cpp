#include <functional>

#include "media/media_text.h"
#include "media_fixture.h"
#include "protocol/link_timer.h"

namespace {

Bytes pkt(uint8_t kind, uint16_t item, uint8_t flags, uint32_t id, const Bytes& name) {
    uint8_t buf[SCANNER_PACKET_MAX];
    int n = scanner_build_packet(buf, sizeof buf, kind, item, flags, id, name.data(), static_cast<int>(name.size()));
    return Bytes(buf, buf + n);
}
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes utf16(const std::u16string& s) {
    Bytes b;
    for (char16_t c : s) b.push_back(static_cast<uint8_t>(c)), b.push_back(static_cast<uint8_t>(c >> 8));
    b.push_back(0);
    b.push_back(0);
    return b;
}

void feed(const Bytes& b) {
    for (size_t i = 0; i < b.size(); i += 10) {
        int n = static_cast<int>(b.size() - i < 10 ? b.size() - i : 10);
        scanner_feed(b.data() + i, n);
    }
}
void step() { scanner_step(clock_ms()); }

// A tiny disk answering the requests it is sent, the way the mixer does.
struct Node {
    std::string name;
    bool folder;
    uint32_t id;
    std::vector<Node> items;
};
Node file(const std::string& n, uint32_t id) { return Node{n, false, id, {}}; }
Node folder(const std::string& n, uint32_t id, std::vector<Node> items) { return Node{n, true, id, items}; }

struct Disk {
    Node root;
    const Node* open = nullptr;
    size_t answered = 0;  // requests answered so far

    const Node* find(const Node& n, uint32_t id) {
        if (n.folder && n.id == id) return &n;
        for (const Node& c : n.items) {
            if (const Node* f = find(c, id)) return f;
        }
        return nullptr;
    }
    Bytes item(size_t pos) {
        const Node& n = open->items[pos];
        uint8_t flags = (n.folder ? 0 : PACKET_FLAG_FILE) | (pos + 1 == open->items.size() ? PACKET_FLAG_LAST : 0);
        return pkt(1, static_cast<uint16_t>(pos + 1), flags, n.id, text(n.name));
    }
    // Answer to the last request sent (empty when there is nothing to say).
    Bytes answer() {
        const Bytes& r = rec().sent.back();
        if (r.size() == 9 && r[8] == 0xD0 && r[6] == 2) {
            uint32_t id = (uint32_t(r[0] | (r[1] << 8)) << 16) | (r[3] | (r[4] << 8));
            open = find(root, id);
            if (!open) return {};
            if (open->items.empty()) return pkt(PACKET_EMPTY, 0, 0, open->id, {});
            return item(0);
        }
        if (r.size() == 6 && r[5] == 0xD0 && r[3] == 8) {
            size_t after = r[0] | (r[1] << 8);
            if (!open || after >= open->items.size()) return {};
            return item(after);
        }
        return {};
    }
    // Runs the walk to its end: each new request is answered, steps go on.
    void run(int max_steps = 2000, const std::function<Bytes(Bytes)>& tamper = nullptr) {
        for (int i = 0; i < max_steps && scanner_running(); ++i) {
            if (rec().sent.size() > answered) {
                answered = rec().sent.size();
                Bytes a = answer();
                feed(tamper ? tamper(a) : a);
            }
            clock_advance_ms(20);
            step();
        }
    }
};

class ScannerTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        run_settings().media_log_level = 3;
    }
    std::vector<std::string> files_found() {
        std::vector<std::string> out;
        for (const auto& c : rec().calls) {
            if (c.rfind("file ", 0) == 0) out.push_back(c);
        }
        return out;
    }
};

TEST_F(ScannerTest, GarbageBeforePacketIsSkipped) {
    Bytes p = pkt(PACKET_PLAYING, 3, PACKET_FLAG_FILE, 77, text("a.mp3"));
    Bytes b = {0x00, 0x13};
    b.insert(b.end(), p.begin(), p.end());
    feed(b);
    step();
    ASSERT_EQ(rec().calls.size(), 1u);
    EXPECT_EQ(rec().calls[0], "playing a.mp3 id77 item3");
    EXPECT_EQ(scanner().bytes_dropped, 2u);
}

TEST_F(ScannerTest, WrongChecksumCostsOneByte) {
    Bytes bad = pkt(PACKET_PLAYING, 1, 1, 1, text("bad"));
    bad.back() ^= 1;
    Bytes good = pkt(PACKET_PLAYING, 2, 1, 2, text("good"));
    Bytes b = bad;
    b.insert(b.end(), good.begin(), good.end());
    feed(b);
    step();
    ASSERT_EQ(rec().calls.size(), 1u);
    EXPECT_EQ(rec().calls[0], "playing good id2 item2");
}

TEST_F(ScannerTest, LengthOutOfBoundsIsAFalseStart) {
    // A start byte with a length beyond 256 or below a packet's minimum costs
    // one byte; the packet right behind it is found without waiting.
    Bytes good = pkt(PACKET_PLAYING, 2, 1, 2, text("x"));
    for (Bytes head : {Bytes{0xAA, 0xFF, 0xF0}, Bytes{0xAA, 0x00, 0x02}, Bytes{0xAA, 0x00, 0xFE}}) {
        rec().calls.clear();
        Bytes b = head;
        b.insert(b.end(), good.begin(), good.end());
        feed(b);
        step();
        ASSERT_EQ(rec().calls.size(), 1u) << int(head[1]) << " " << int(head[2]);
        EXPECT_EQ(byte_ring_count(scanner().ring), 0);
    }
}

TEST_F(ScannerTest, PacketWaitsForItsBytes) {
    Bytes p = pkt(PACKET_PLAYING, 1, 1, 5, text("wait.mp3"));
    scanner_feed(p.data(), 10);
    step();
    EXPECT_TRUE(rec().calls.empty());
    scanner_feed(p.data() + 10, static_cast<int>(p.size() - 10));
    step();
    EXPECT_EQ(rec().calls.size(), 1u);
}

TEST_F(ScannerTest, Utf16NamesWithSurrogates) {
    struct Case {
        Bytes units;
        const char* utf8;
    } cases[] = {
        {utf16(u"歌曲"), "歌曲"},
        {utf16(u"\U0001F3B5x"), "\xF0\x9F\x8E\xB5x"},
        {Bytes{0x00, 0xD8, 'A', 0, 0, 0}, "\xEF\xBF\xBD" "A"},      // lone high surrogate
        {Bytes{0x00, 0xDC, 0, 0}, "\xEF\xBF\xBD"},                  // lone low surrogate
        {Bytes{0x3D, 0xD8}, "\xEF\xBF\xBD"},                        // high surrogate at the end
    };
    for (const Case& c : cases) {
        rec().calls.clear();
        feed(pkt(PACKET_PLAYING, 1, PACKET_FLAG_FILE | PACKET_FLAG_UTF16, 9, c.units));
        step();
        ASSERT_EQ(rec().calls.size(), 1u);
        EXPECT_EQ(rec().calls[0], std::string("playing ") + c.utf8 + " id9 item1");
    }
}

TEST_F(ScannerTest, Utf8NamesAreMadeValid) {
    feed(pkt(PACKET_PLAYING, 1, PACKET_FLAG_FILE, 9, Bytes{'a', 0xC0, 0xAF, 0xE4, 0xB8, 'b'}));
    step();
    ASSERT_EQ(rec().calls.size(), 1u);
    EXPECT_EQ(rec().calls[0], "playing a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "b id9 item1");
}

TEST_F(ScannerTest, RootWithFilesOnly) {
    Disk d{folder("ROOT", 0, {file("a.mp3", 10), file("b.mp3", 11), file("c.mp3", 12)})};
    scanner_start();
    d.run();
    std::vector<std::string> want = {"file ROOT/a.mp3 id10 item1 first", "file ROOT/b.mp3 id11 item2",
                                     "file ROOT/c.mp3 id12 item3", "done 3 code0"};
    EXPECT_EQ(rec().calls, want);
    EXPECT_EQ(rec().log.find("exit folder"), std::string::npos);
    EXPECT_NE(rec().log.find("[INFO] enter folder: ROOT\n"), std::string::npos);
    EXPECT_NE(rec().log.find("[INFO] query item: 2\n"), std::string::npos);
    EXPECT_EQ(scanner().nodes, 0);
    // ENTER ROOT, then READ_ITEM 1 and 2.
    ASSERT_EQ(rec().sent.size(), 3u);
    EXPECT_EQ(rec().sent[0], (Bytes{0, 0, 0xD1, 0, 0, 0xD2, 2, 0, 0xD0}));
    EXPECT_EQ(rec().sent[2], (Bytes{2, 0, 0xD1, 8, 0, 0xD0}));
}

TEST_F(ScannerTest, DepthFirstWalkOfNestedFolders) {
    Disk d{folder("ROOT", 0,
                  {folder("A", 100, {folder("A1", 110, {file("x", 1)}), file("y", 2), folder("Empty", 120, {})}),
                   file("z", 3), folder("B", 200, {folder("B1", 210, {folder("B11", 211, {file("w", 4)})})})})};
    scanner_start();
    d.run();
    std::vector<std::string> want = {"file ROOT/z id3 item2 first", "file A/y id2 item2 first",
                                     "file A1/x id1 item1 first", "file B11/w id4 item1 first", "done 4 code0"};
    EXPECT_EQ(rec().calls, want);
    EXPECT_EQ(scanner().nodes, 0);
    EXPECT_NE(rec().log.find("[INFO] exit folder: B11\n"), std::string::npos);
}

TEST_F(ScannerTest, EmptyFolderLeftAfterWaitWithoutReadRequest) {
    Disk d{folder("ROOT", 0, {folder("E", 5, {}), file("f", 6)})};
    scanner_start();
    feed(d.answer());  // E, not last
    step();
    feed(d.answer());  // f, last
    d.answered = rec().sent.size();
    step();
    // Now entering E: answer kind 2.
    ASSERT_EQ(rec().sent.back()[6], 2);
    feed(d.answer());
    size_t sent = rec().sent.size();
    step();
    EXPECT_EQ(scanner().phase, PHASE_EMPTY);
    step();  // uses up the one further step
    clock_advance_ms(SCANNER_EMPTY_MS);
    step();
    EXPECT_TRUE(scanner_running());
    clock_advance_ms(1);
    step();
    EXPECT_FALSE(scanner_running());
    EXPECT_EQ(rec().sent.size(), sent);  // no read-item request for E
    EXPECT_EQ(rec().calls.back(), "done 1 code0");
}

TEST_F(ScannerTest, TenResendsThenGiveUpWithSongsSoFar) {
    Disk d{folder("ROOT", 0, {file("a", 1), file("b", 2)})};
    scanner_start();
    feed(d.answer());
    step();  // a found, READ_ITEM 1 sent; the disk stays silent from here
    for (int i = 1; i <= 10; ++i) {
        clock_advance_ms(SCANNER_RESEND_MS + 1);
        step();
        EXPECT_EQ(scanner().retries, i);
        EXPECT_TRUE(scanner_running());
    }
    size_t lines = 0;
    for (size_t p = 0; (p = rec().log.find("#### retry read item ####", p)) != std::string::npos; ++p) ++lines;
    EXPECT_EQ(lines, 10u);
    step();
    EXPECT_FALSE(scanner_running());
    EXPECT_EQ(rec().calls.back(), "done 1 code2");
}

TEST_F(ScannerTest, LateAnswerToResentRequestIsNotWalkedTwice) {
    Disk d{folder("ROOT", 0, {file("a", 1), folder("F", 50, {file("c", 3)}), file("b", 2)})};
    scanner_start();
    Bytes first = d.answer();
    clock_advance_ms(SCANNER_RESEND_MS + 1);
    step();  // resend of ENTER ROOT
    ASSERT_EQ(scanner().resends, 1u);
    // Both answers arrive: the late one and the one to the resend.
    feed(first);
    feed(first);
    d.answered = rec().sent.size();
    d.run(2000, [&](Bytes a) {
        Bytes twice = a;
        twice.insert(twice.end(), a.begin(), a.end());  // every answer arrives twice
        return twice;
    });
    std::vector<std::string> want = {"file ROOT/a id1 item1 first", "file ROOT/b id2 item3",
                                     "file F/c id3 item1 first", "done 3 code0"};
    EXPECT_EQ(rec().calls, want);
    EXPECT_EQ(scanner().stale_refused, 3u);  // the copy after the last answer finds no scan
}

TEST_F(ScannerTest, LostChunkRecoversWithOneResend) {
    Disk d{folder("ROOT", 0, {file("one.mp3", 1), file("two.mp3", 2), file("three.mp3", 3)})};
    scanner_start();
    int answers = 0;
    d.run(2000, [&](Bytes a) {
        if (++answers == 2) a.erase(a.begin() + 10, a.begin() + 20 < a.end() ? a.begin() + 20 : a.end());
        return a;
    });
    EXPECT_EQ(rec().calls.back(), "done 3 code0");
    EXPECT_EQ(scanner().resends, 1u);
}

TEST_F(ScannerTest, AllocationFailureEndsWithCode3) {
    Disk d{folder("ROOT", 0, {file("a", 1), folder("F", 50, {file("c", 3)})})};
    scanner_start();
    scanner_fail_allocations(1);
    d.run();
    EXPECT_EQ(rec().calls.back(), "done 1 code3");
    EXPECT_NE(rec().log.find("[ERROR] alloc node fail!"), std::string::npos);
    EXPECT_EQ(scanner().nodes, 0);
}

TEST_F(ScannerTest, SecondStartIsRefusedAndStopReports) {
    scanner_start();
    size_t sent = rec().sent.size();
    scanner_start();
    EXPECT_NE(rec().log.find("[WARNING] scanner is working!"), std::string::npos);
    EXPECT_EQ(rec().sent.size(), sent);
    scanner_stop(SCAN_STOPPED);
    EXPECT_EQ(rec().calls.back(), "done 0 code1");
    rec().calls.clear();
    scanner_stop(SCAN_STOPPED);  // no scan: no callback
    EXPECT_TRUE(rec().calls.empty());
}

TEST_F(ScannerTest, CommandHoldLeavesTheRingAlone) {
    media_command(MEDIA_OP_PLAY);
    feed(pkt(PACKET_PLAYING, 1, 1, 1, text("held")));
    clock_advance_ms(SCANNER_HOLD_MS - 1);
    step();
    EXPECT_TRUE(rec().calls.empty());
    clock_advance_ms(1);
    step();
    EXPECT_EQ(rec().calls.size(), 1u);
}

TEST_F(ScannerTest, FullRingLosesTheWholeChunk) {
    std::vector<uint8_t> junk(SCANNER_RING_BYTES - 4, 0x11);
    scanner_feed(junk.data(), static_cast<int>(junk.size()));
    uint8_t chunk[10] = {};
    scanner_feed(chunk, 10);
    EXPECT_EQ(byte_ring_count(scanner().ring), SCANNER_RING_BYTES - 4);
    EXPECT_EQ(scanner().chunks_lost, 1u);
}

// The page stops the walk from inside its file callback when the disk holds
// more files than the mixer counts; the walk must not touch its freed tree
// nor send another request after that.
TEST_F(ScannerTest, StopFromTheFileCallbackEndsTheWalkCleanly) {
    struct Case {
        const char* what;
        Node root;
    } cases[] = {
        {"extra file last of its folder", folder("ROOT", 0, {file("a", 1), folder("F", 50, {file("b", 2)})})},
        {"extra file in the middle", folder("ROOT", 0, {file("a", 1), file("b", 2), file("c", 3)})},
    };
    for (Case& c : cases) {
        scanner_reset();
        rec() = MediaRecord{};
        MediaCallbacks cb = recording_callbacks();
        cb.file_found = [](const MediaFolderNode*, const char* name, uint32_t, uint16_t, bool) {
            call(std::string("file ") + name);
            if (std::string(name) == "b") scanner_stop(SCAN_STOPPED);
        };
        media_set_callbacks(cb);
        Disk d{c.root};
        scanner_start();
        size_t sent_at_stop = 0;
        for (int i = 0; i < 200 && rec().calls.size() < 4; ++i) {
            if (rec().sent.size() > d.answered) {
                d.answered = rec().sent.size();
                feed(d.answer());
            }
            clock_advance_ms(20);
            step();
            if (!scanner_running() && sent_at_stop == 0) sent_at_stop = rec().sent.size();
        }
        EXPECT_FALSE(scanner_running()) << c.what;
        std::vector<std::string> want = {"file a", "file b", "done 2 code1"};
        EXPECT_EQ(rec().calls, want) << c.what;
        EXPECT_EQ(rec().sent.size(), sent_at_stop) << c.what;  // nothing asked after the stop
        EXPECT_EQ(scanner().nodes, 0) << c.what;
        clock_advance_ms(SCANNER_RESEND_MS + 1);
        step();
        EXPECT_EQ(rec().sent.size(), sent_at_stop) << c.what;
    }
}

// Two empty folders the mixer answers alike (kind 2, item 0, id 0): each
// answers its own enter request, neither is a late copy of the other.
TEST_F(ScannerTest, LikeAnswersOfTwoEmptyFoldersAreBothTaken) {
    Disk d{folder("ROOT", 0, {folder("E1", 5, {}), folder("E2", 6, {}), file("f", 7)})};
    scanner_start();
    d.run(2000, [](Bytes a) {
        if (a.size() > 3 && a[3] == PACKET_EMPTY) return pkt(PACKET_EMPTY, 0, 0, 0, {});
        return a;
    });
    std::vector<std::string> want = {"file ROOT/f id7 item3 first", "done 1 code0"};
    EXPECT_EQ(rec().calls, want);
    EXPECT_EQ(scanner().resends, 0u);
    EXPECT_EQ(scanner().stale_refused, 0u);
}

// A copy of an empty answer arriving while the next folder is entered was
// the answer to another folder: it is not taken for this one.
TEST_F(ScannerTest, EmptyAnswerNamingAnotherFolderIsRefused) {
    Disk d{folder("ROOT", 0, {folder("E1", 5, {}), folder("F", 6, {file("x", 8)})})};
    scanner_start();
    Bytes empty_e1;
    d.run(2000, [&](Bytes a) {
        if (a.size() > 3 && a[3] == PACKET_EMPTY) {
            empty_e1 = a;
            return a;
        }
        if (!empty_e1.empty() && a.size() > 5 && a[5] == 1 && a[6] == (PACKET_FLAG_FILE | PACKET_FLAG_LAST)) {
            Bytes late = empty_e1;  // E1's answer again, just before F's own
            late.insert(late.end(), a.begin(), a.end());
            return late;
        }
        return a;
    });
    std::vector<std::string> want = {"file F/x id8 item1 first", "done 1 code0"};
    EXPECT_EQ(rec().calls, want);
    EXPECT_EQ(scanner().stale_refused, 1u);
}

// A mixer that answers every enter request with one more folder, or every
// read request with one more folder, cannot grow the walk without end.
TEST_F(ScannerTest, EndlessFoldersEndTheWalkAtItsLimits) {
    struct Case {
        const char* what;
        bool deeper;  // a chain of folders; else one folder listing folders forever
        int code;
        const char* log;
    } cases[] = {
        {"chain", true, SCAN_TOO_DEEP, "[ERROR] folder depth limit"},
        {"wide", false, SCAN_TOO_MANY_FOLDERS, "[ERROR] folder count limit"},
    };
    for (const Case& c : cases) {
        scanner_reset();
        rec() = MediaRecord{};
        scanner_start();
        uint32_t next_id = 100;
        size_t answered = 0;
        for (int i = 0; i < 3 * SCANNER_MAX_NODES && scanner_running(); ++i) {
            if (rec().sent.size() > answered) {
                answered = rec().sent.size();
                const Bytes& r = rec().sent.back();
                bool enter_request = r.size() == 9;
                uint16_t item = enter_request ? 1 : static_cast<uint16_t>((r[0] | (r[1] << 8)) + 1);
                uint8_t flags = c.deeper ? PACKET_FLAG_LAST : 0;
                feed(pkt(1, item, flags, next_id++, text("d")));
            }
            clock_advance_ms(1);
            step();
        }
        EXPECT_FALSE(scanner_running()) << c.what;
        ASSERT_FALSE(rec().calls.empty()) << c.what;
        EXPECT_EQ(rec().calls.back(), "done 0 code" + std::to_string(c.code)) << c.what;
        EXPECT_NE(rec().log.find(c.log), std::string::npos) << c.what;
        EXPECT_EQ(scanner().nodes, 0) << c.what;
    }
}

// The walk's next request goes out in the pass that lets it: a late copy in
// front of an answer does not cost a step, and the main loop's wait ends
// when an empty folder may be left (nothing arrives to end it then).
TEST_F(ScannerTest, NextRequestGoesOutInThePassThatAllowsIt) {
    link_timers_reset();
    Disk d{folder("ROOT", 0, {file("a", 1), file("b", 2), folder("E", 9, {}), file("c", 3)})};
    scanner_start();
    Bytes first = d.answer();  // a, item 1
    feed(first);
    d.answered = rec().sent.size();
    step();  // READ_ITEM 1 out
    Bytes second = d.answer();  // b, item 2
    d.answered = rec().sent.size();
    Bytes both = first;  // a late copy of the first answer, then the answer
    both.insert(both.end(), second.begin(), second.end());
    feed(both);
    size_t sent = rec().sent.size();
    step();
    EXPECT_EQ(scanner().stale_refused, 1u);
    ASSERT_EQ(rec().sent.size(), sent + 1);  // READ_ITEM 2 in the same step
    EXPECT_EQ(rec().sent.back(), (Bytes{2, 0, 0xD1, 8, 0, 0xD0}));
    // E is entered after the root's listing; its empty answer starts the wait.
    while (scanner_running() && scanner().phase != PHASE_EMPTY) {
        if (rec().sent.size() > d.answered) {
            d.answered = rec().sent.size();
            feed(d.answer());
        }
        step();
    }
    ASSERT_EQ(scanner().phase, PHASE_EMPTY);
    EXPECT_EQ(link_tick_wait_ms(1000), SCANNER_EMPTY_MS + 1);
    clock_advance_ms(SCANNER_EMPTY_MS + 1);
    EXPECT_EQ(link_tick_wait_ms(1000), 0u);
    step();  // the one further step
    step();
    EXPECT_FALSE(scanner_running());
    EXPECT_EQ(rec().calls.back(), "done 3 code0");
    EXPECT_EQ(link_tick_wait_ms(1000), 1000u);  // the wake-up was used once
    link_timers_reset();
}

TEST(MediaText, CutNeverSplitsACharacter) {
    char out[16];
    media_copy_cut(out, 4, "ab歌");  // 2 + 3 bytes: the character does not fit
    EXPECT_STREQ(out, "ab");
    media_copy_cut(out, 5, "ab歌");
    EXPECT_STREQ(out, "ab歌");
    char small[6];
    int n = media_utf16_to_utf8(utf16(u"歌曲").data(), 6, small, sizeof small);
    EXPECT_EQ(n, 3);
    EXPECT_TRUE(media_utf8_valid(small, strlen(small)));
}

}  // namespace
