// Export and import machines on the manual clock against a small stand-in
// mixer that answers the captured requests through the dispatcher.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/run_settings.h"
#include "param/param_table.h"
#include "param/undo.h"
#include "protocol/datacenter.h"
#include "protocol/frame.h"
#include "protocol/link.h"
#include "protocol/link_hooks.h"
#include "scenes/scene_file.h"
#include "scenes/scene_transfer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A toast as the hook received it. The manual clock's time is kept in at, so a test can measure
// how long after some event the message came.
struct Toast {
    std::string text;
    uint16_t color;
    uint32_t ms;
    bool modal;
    uint32_t at;
};

// Collects what the send tap and the UI hooks report. SetUp assigns a fresh value, so no frame or
// toast carries over from the test before.
struct Seen {
    std::vector<Bytes> sent;
    std::vector<Toast> toasts;
    std::string busy;
    uint16_t busy_color = 0;
    bool busy_on = false;
    int timer_starts = 0;
    std::vector<std::string> saved;
    // The save dialog hook returns this; false plays a dialog that cannot open.
    bool save_opens = true;
};
// One static record, because the hook lambdas capture nothing and must reach it without the
// fixture.
Seen& seen() {
    static Seen s;
    return s;
}

// High byte first, as in the frames: 0x04 0xB0 reads as 1200.
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
void put16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}

// The mixer's side of one scene: answers 90..94, 106, 107.
struct Mixer {
    std::vector<uint16_t> data = std::vector<uint16_t>(PARAM_COUNT);
    // Kept apart from data, so a value found here came from a type 91 request and not from the
    // fixture's pattern.
    std::vector<uint16_t> written = std::vector<uint16_t>(PARAM_COUNT);
    std::string names[NAME_SLOT_COUNT];
    std::string written_names[NAME_SLOT_COUNT];
    std::string title = "Band";
    std::string written_title;
    // Silences reads (90) and writes (91) alike; names, title and store are still answered. -1
    // switches it off.
    int silent_from = -1;      // data requests from this id on get no answer
    int drop_next_of = -1;     // the first request for this first id is lost once
    bool drop_store = false;
    int stores = 0;
    int answered = 0;
    uint32_t last_answer = 0;

    // A request has its type at byte 2, the scene at 3, a count or name slot at 4, the first id at
    // 5 and 6 and values from 7. The answer repeats the scene and, for data, the count and first
    // id. Each early return means silence and leaves answered and last_answer as they were.
    void answer(const Bytes& f) {
        int type = f[2];
        uint8_t scene = f[3];
        Bytes p{scene};
        if (type == 90 || type == 91) {
            uint16_t first = get16(&f[5]);
            // Decided by the chunk's first id: with 1200, the chunk 1140..1199 is still answered
            // and the one starting at 1200 is not.
            if (silent_from >= 0 && first >= silent_from) return;
            if (drop_next_of == first) {
                // Cleared on the first hit, so the resend of the same chunk gets its answer.
                drop_next_of = -1;
                return;
            }
            p.push_back(f[4]);
            put16(p, first);
            if (type == 90) {
                // Ids past the table read as 0, so the answer still carries as many values as were
                // asked for.
                for (int i = 0; i < f[4]; ++i) put16(p, first + i < PARAM_COUNT ? data[first + i] : 0);
            } else {
                // Value i sits at byte 7 + 2 * i; the third one (i = 2) is at bytes 11 and 12.
                for (int i = 0; i < f[4]; ++i) written[first + i] = get16(&f[7 + 2 * i]);
            }
        } else if (type == 92) {
            // Counted before the drop, so a test that loses its stores can still tell how many
            // were tried.
            ++stores;
            if (drop_store) return;
        } else if (type == 93) {
            p.push_back(f[4]);
            p.insert(p.end(), names[f[4]].begin(), names[f[4]].end());
        } else if (type == 94) {
            // The name runs from behind the slot byte up to the last two bytes of the frame, which
            // are not text. A frame without name bytes gives an empty string.
            written_names[f[4]] = std::string(f.begin() + 5, f.end() - 2);
            p.push_back(f[4]);
        } else if (type == 106) {
            p.insert(p.end(), title.begin(), title.end());
        } else if (type == 107) {
            // This request has no slot byte, so its text starts one byte earlier than a slot name.
            written_title = std::string(f.begin() + 4, f.end() - 2);
        } else {
            return;
        }
        uint8_t buf[FRAME_MAX];
        int n = frame_build(buf, sizeof buf, static_cast<uint8_t>(type), p.data(), static_cast<int>(p.size()));
        ++answered;
        last_answer = clock_ms();
        // Dispatched at once, within the tick that sent the request, so the machine finds the
        // answer on its next tick.
        datacenter_dispatch(buf, n);
    }
};

class SceneTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock_set_manual(true);
        // A start other than zero lets a test use a time of 0 for "not seen yet", as the import
        // test does with commit_entered.
        clock_set_ms(50000);
        run_settings_reset();
        run_settings().transport = TRANSPORT_UDP;
        link_hooks_reset();
        param_table_init();
        datacenter_create();
        link_reset();
        seen() = Seen{};
        scene_transfer_reset();
        link_set_send_tap([](const uint8_t* b, int n, void*) { seen().sent.emplace_back(b, b + n); }, nullptr);
        SceneUiHooks& h = scene_ui_hooks();
        h.busy_show = [](const char* t, uint16_t c) {
            seen().busy = t;
            seen().busy_color = c;
            seen().busy_on = true;
        };
        h.busy_hide = [] { seen().busy_on = false; };
        h.toast = [](const char* t, uint16_t c, uint32_t ms, bool modal) {
            seen().toasts.push_back(Toast{t, c, ms, modal, clock_ms()});
        };
        h.save_dialog = [](const char* t) {
            seen().saved.emplace_back(t);
            return seen().save_opens;
        };
        h.timer_start = [] { ++seen().timer_starts; };
        // Each id gets its own value, from 3 up to 5741 * 7 + 3 = 40190, which still fits 16 bits.
        // A chunk stored at the wrong offset therefore shows.
        for (int i = 0; i < PARAM_COUNT; ++i) mixer.data[i] = static_cast<uint16_t>(i * 7 + 3);
        for (int i = 0; i < NAME_SLOT_COUNT; ++i) mixer.names[i] = "N" + std::to_string(i);
    }
    void TearDown() override {
        link_set_send_tap(nullptr, nullptr);
        // The hooks and the tap are global, so they are put back to their defaults before the next
        // test.
        scene_ui_hooks() = SceneUiHooks{};
        scene_transfer_reset();
        link_reset();
        clock_set_manual(false);
    }
    // One 10 ms tick; the mixer answers what went out.
    void tick() {
        // Only frames sent from here on are answered. The loop reads the size again on each pass,
        // so a frame sent while an answer is dispatched is answered in the same tick.
        size_t before = seen().sent.size();
        clock_advance_ms(SCENE_TICK_MS);
        scene_transfer_tick();
        for (size_t i = before; i < seen().sent.size(); ++i) mixer.answer(seen().sent[i]);
    }
    // The limit keeps a machine that never ends from hanging the test. A result below max_ticks
    // means it stopped by itself.
    int run_until_idle(int max_ticks = 5000) {
        int n = 0;
        while (scene_transfer_running() && n < max_ticks) tick(), ++n;
        return n;
    }
    // Counts frames, not distinct requests: a resend counts again.
    int count_type(int type) const {
        int n = 0;
        for (const Bytes& f : seen().sent) n += f[2] == type;
        return n;
    }
    Mixer mixer;
};

}  // namespace

TEST_F(SceneTransferTest, ExportReadsTheWholeSceneAndReportsAfterTheFileIsWritten) {
    // 95 * 60 + 42 = 5742 values, so the last request starts at 5700 and ends at id 5741.
    ASSERT_TRUE(scene_export_start(3));
    EXPECT_EQ(seen().busy, "EXPORT FROM SCENE 3...");
    EXPECT_EQ(seen().busy_color, 0xFFFF);
    EXPECT_EQ(seen().timer_starts, 1);
    run_until_idle();
    EXPECT_FALSE(seen().busy_on);
    EXPECT_EQ(count_type(90), 96);  // 95 chunks of 60 and one of 42
    EXPECT_EQ(count_type(93), 60);
    EXPECT_EQ(count_type(106), 1);
    // Searched from the back, because name and title requests are in the same list. The front
    // frame is returned just to have something to refer to if no data request was sent.
    const Bytes& last = [&]() -> const Bytes& {
        for (auto it = seen().sent.rbegin(); it != seen().sent.rend(); ++it)
            if ((*it)[2] == 90) return *it;
        return seen().sent.front();
    }();
    EXPECT_EQ(last[4], 42);
    EXPECT_EQ(get16(&last[5]), 5700);
    ASSERT_EQ(seen().saved.size(), 1u);
    EXPECT_TRUE(seen().toasts.empty());  // nothing told before the file exists
    SceneBuffer back;
    ASSERT_EQ(scene_file_parse(seen().saved[0].c_str(), &back), SCENE_IMPORT_OK);
    // The last id is left out: the file carries a checksum there, not the mixer's value.
    for (int i = 0; i < PARAM_ID_LAST; ++i) ASSERT_EQ(back.data[i], mixer.data[i]) << i;
    EXPECT_STREQ(back.names[17], "N17");
    EXPECT_STREQ(back.scene_name, "Band");
    EXPECT_NE(seen().saved[0].find("\"num\":3"), std::string::npos);

    // The hook only records the text, so the test reports the outcome of the write itself.
    scene_export_saved(true);
    ASSERT_EQ(seen().toasts.size(), 1u);
    EXPECT_EQ(seen().toasts[0].text, "EXPORT SCENE SUCCESS!");
    EXPECT_EQ(seen().toasts[0].color, 0x07E0);
    EXPECT_EQ(seen().toasts[0].ms, 2000u);
    EXPECT_FALSE(seen().toasts[0].modal);
    scene_export_saved(false);
    EXPECT_EQ(seen().toasts[1].text, "EXPORT SCENE FAIL!");
    EXPECT_EQ(seen().toasts[1].color, 0xF800);
}

TEST_F(SceneTransferTest, ExportWhoseDialogCannotOpenFails) {
    seen().save_opens = false;
    scene_export_start(1);
    // No scene_export_saved call follows: the false from the dialog hook alone must bring the
    // failure toast.
    run_until_idle();
    ASSERT_EQ(seen().toasts.size(), 1u);
    EXPECT_EQ(seen().toasts[0].text, "EXPORT SCENE FAIL!");
}

TEST_F(SceneTransferTest, UnansweredRequestIsSentAgainAfter100Ms) {
    // 300 is the first id of the sixth chunk, so the loss falls in the middle of the run. One
    // resend makes 96 + 1 = 97 data requests.
    mixer.drop_next_of = 300;
    scene_export_start(2);
    run_until_idle();
    std::vector<uint32_t> at;
    int n300 = 0;
    for (const Bytes& f : seen().sent) n300 += f[2] == 90 && get16(&f[5]) == 300;
    EXPECT_EQ(n300, 2);
    EXPECT_EQ(count_type(90), 97);
    EXPECT_EQ(seen().saved.size(), 1u);
}

TEST_F(SceneTransferTest, ResendTimingOnTheClock) {
    mixer.silent_from = 0;  // nothing answered
    scene_export_start(2);
    tick();  // first request
    EXPECT_EQ(count_type(90), 1);
    for (int i = 0; i < 10; ++i) tick();  // 100 ms: not yet "more than 100"
    EXPECT_EQ(count_type(90), 1);
    tick();  // 110 ms
    EXPECT_EQ(count_type(90), 2);
}

TEST_F(SceneTransferTest, ExportWhoseMixerStopsAnsweringFailsAbout3SecondsLater) {
    // 1200 is the first id of the 21st chunk, so twenty chunks succeed and the time limit has to
    // count from the last answer, not from the start.
    mixer.silent_from = 1200;
    scene_export_start(5);
    int ticks = run_until_idle();
    EXPECT_LT(ticks, 5000);
    ASSERT_EQ(seen().toasts.size(), 1u);
    EXPECT_EQ(seen().toasts[0].text, "EXPORT SCENE FAIL!");
    EXPECT_EQ(seen().toasts[0].color, 0xF800);
    uint32_t after = seen().toasts[0].at - mixer.last_answer;
    // Above 3000 ms because the limit must have passed; the 30 ms on top leave room for three
    // ticks.
    EXPECT_GT(after, 3000u);
    EXPECT_LE(after, 3030u);
    EXPECT_TRUE(seen().saved.empty());
    EXPECT_FALSE(seen().busy_on);
    // Requests for 1200 were repeated about every 110 ms meanwhile.
    int n1200 = 0;
    for (const Bytes& f : seen().sent) n1200 += f[2] == 90 && get16(&f[5]) == 1200;
    // 3000 / 110 is about 27 requests; the bounds allow for where the first and last of them fall.
    EXPECT_GE(n1200, 25);
    EXPECT_LE(n1200, 28);
}

TEST_F(SceneTransferTest, ImportWritesEverythingThenStores) {
    SceneBuffer& b = datacenter().scene;
    scene_buffer_clear(b);
    // Runs from 65535 down to 59794, never 0, so an id that was not written would stand out
    // against the zeros in mixer.written.
    for (int i = 0; i < PARAM_COUNT; ++i) b.data[i] = static_cast<uint16_t>(0xFFFF - i);
    strcpy(b.names[4], "Snare");
    strcpy(b.scene_name, "Imported");
    // Cleared first, so the full mask checked at the end can only have been set during the import.
    param_table().scene_name_read.bits[0] = 0;
    undo_clear();
    param_set(0, 1000);  // one step of the user's own, not yet sent
    clear_tracking();
    // Without a step to undo here, the check at the end would prove nothing.
    ASSERT_TRUE(undo_can_undo());
    ASSERT_TRUE(scene_import_start(7));
    EXPECT_EQ(seen().busy, "IMPORT TO SCENE 7...");
    uint32_t commit_entered = 0;
    while (scene_transfer_running()) {
        tick();
        // Keeps the time of the first tick that ended in the commit phase; later ticks find it
        // set.
        if (!commit_entered && scene_import_state().phase == IMPORT_COMMIT) commit_entered = clock_ms();
    }
    EXPECT_EQ(count_type(91), 96);
    EXPECT_EQ(count_type(94), 60);
    EXPECT_EQ(count_type(107), 1);
    EXPECT_EQ(mixer.stores, 1);
    for (int i = 0; i < PARAM_ID_LAST; ++i) ASSERT_EQ(mixer.written[i], 0xFFFF - i) << i;
    EXPECT_EQ(mixer.written[PARAM_ID_LAST], scene_data_crc(b));  // sealed before writing
    EXPECT_EQ(mixer.written_names[4], "Snare");
    EXPECT_EQ(mixer.written_names[5], "");
    EXPECT_EQ(mixer.written_title, "Imported");
    ASSERT_EQ(seen().toasts.size(), 1u);
    EXPECT_EQ(seen().toasts[0].text, "IMPORT SCENE SUCCESS!");
    EXPECT_EQ(seen().toasts[0].color, 0x07E0);
    // The store is sent 500 ms into the commit phase and answered in the same tick, so success
    // follows within a few ticks.
    EXPECT_GE(seen().toasts[0].at - commit_entered, 500u);
    EXPECT_LE(seen().toasts[0].at - commit_entered, 530u);
    // All sixteen scene names are read again.
    EXPECT_EQ(param_table().scene_name_read.bits[0], 0xFFFFu);
    EXPECT_FALSE(seen().busy_on);
    // The imported names replaced the user's: nothing of before is undone.
    EXPECT_FALSE(undo_can_undo());
}

TEST_F(SceneTransferTest, ImportWithTheStoreDroppedFails) {
    scene_buffer_clear(datacenter().scene);
    mixer.drop_store = true;
    scene_import_start(7);
    run_until_idle();
    // Store at 500, 1000, ... 3000 ms, then given up.
    EXPECT_EQ(mixer.stores, 6);
    ASSERT_EQ(seen().toasts.size(), 1u);
    EXPECT_EQ(seen().toasts[0].text, "IMPORT SCENE FAIL!");
    EXPECT_EQ(seen().toasts[0].color, 0xF800);
    EXPECT_FALSE(seen().toasts[0].modal);
}

TEST_F(SceneTransferTest, ExportAndImportNeverRunAtOnce) {
    ASSERT_TRUE(scene_export_start(3));
    EXPECT_FALSE(scene_export_start(4));
    EXPECT_FALSE(scene_import_start(4));
    // A file chosen meanwhile waits for the export to end.
    auto src = std::make_unique<SceneBuffer>();
    scene_buffer_clear(*src);
    scene_buffer_seal(*src);
    // The text names scene 1, yet the import must go to 9: the target decides, not the number in
    // the file.
    std::string text = scene_file_json(*src, 1);
    // Must come before the text is queued, since setting a target drops a pending text.
    scene_import_target_set(9);
    scene_text_queue(text.c_str());
    tick();
    // A poll during the export has to leave the text queued instead of losing it.
    scene_poll_text();
    EXPECT_TRUE(scene_text_pending());
    EXPECT_EQ(count_type(91), 0);
    run_until_idle();
    scene_poll_text();
    EXPECT_FALSE(scene_text_pending());
    EXPECT_TRUE(scene_transfer_running());
    EXPECT_EQ(scene_import_state().scene, 9);
    run_until_idle();
    // One store request shows that the waiting import ran to its end.
    EXPECT_EQ(count_type(92), 1);
}

TEST_F(SceneTransferTest, RefusedFileShowsItsReasonAndSendsNothing) {
    struct Case {
        const char* text;
        const char* toast;
        uint32_t ms;
    } cases[] = {
        {"not json", "WRONG SCENE FILE!", 1500},
        {"{\"code\":\"0xE002\",\"type\":\"0x27\",\"magic\":1,\"scenes\":[]}", "WRONG DEVICE CODE!", 2000},
        {"{\"code\":\"0xE001\",\"type\":\"0x27\",\"magic\":27941}", "IMPORT FAIL!", 2000},
    };
    // Set once ahead of the loop; setting it after a text was queued would drop that text.
    scene_import_target_set(2);
    for (const Case& c : cases) {
        // Emptied for each case, so index 0 is this case's toast.
        seen().toasts.clear();
        scene_text_queue(c.text);
        scene_poll_text();
        ASSERT_EQ(seen().toasts.size(), 1u) << c.text;
        EXPECT_EQ(seen().toasts[0].text, c.toast);
        EXPECT_EQ(seen().toasts[0].ms, c.ms);
        EXPECT_EQ(seen().toasts[0].color, 0xF800);
        EXPECT_TRUE(seen().toasts[0].modal);
    }
    EXPECT_FALSE(scene_transfer_running());
    EXPECT_TRUE(seen().sent.empty());
}

TEST_F(SceneTransferTest, PendingTextIsReplacedAndClearedByImport) {
    scene_text_queue("a");
    scene_text_queue("b");
    std::string t;
    ASSERT_TRUE(scene_text_take(&t));
    EXPECT_EQ(t, "b");
    // Taking the text empties the slot, so one file cannot start two imports.
    EXPECT_FALSE(scene_text_take(&t));
    scene_text_queue("c");
    scene_import_target_set(4);  // IMPORT drops a text not yet consumed
    EXPECT_FALSE(scene_text_pending());
    scene_poll_text();  // nothing pending: nothing happens
    EXPECT_TRUE(seen().toasts.empty());
}

TEST_F(SceneTransferTest, OnlyLocalScenesTransfer) {
    // 0 and 13 lie just outside the accepted range of 1 to 12.
    EXPECT_FALSE(scene_export_start(0));
    EXPECT_FALSE(scene_export_start(13));
    EXPECT_FALSE(scene_import_start(13));
    EXPECT_FALSE(scene_transfer_running());
}

// The show transfers reach the four scene memories the page does not show.
TEST_F(SceneTransferTest, ShowTransfersReachAllSixteenScenes) {
    // Here the range is 1 to 16, so 0 and 17 are the nearest refused numbers.
    EXPECT_FALSE(scene_export_start_any(0));
    EXPECT_FALSE(scene_export_start_any(17));
    EXPECT_FALSE(scene_import_start_any(17));
    EXPECT_FALSE(scene_transfer_running());
    ASSERT_TRUE(scene_export_start_any(16));
    EXPECT_EQ(scene_export_state().scene, 16);
    EXPECT_FALSE(scene_import_start_any(13));  // one machine at a time
    // Drops the running export; the import below would be refused otherwise.
    scene_transfer_reset();
    ASSERT_TRUE(scene_import_start_any(13));
    EXPECT_EQ(scene_import_state().scene, 13);
}

TEST_F(SceneTransferTest, LateAnswerOfAnEarlierChunkDoesNotAdvance) {
    // Otherwise the mixer would answer the request for 0 in the same tick and the export would
    // move on by itself.
    mixer.silent_from = 0;
    scene_export_start(3);
    tick();  // request for 0 goes out, unanswered
    // An answer for first id 60 (not the one in flight) is ignored.
    Bytes p{3, 1};
    // Same layout as the mixer's own answer: scene 3, one value, first id 60, value 1234. The
    // scene fits the export, but the first id does not.
    put16(p, 60);
    put16(p, 1234);
    uint8_t buf[FRAME_MAX];
    int n = frame_build(buf, sizeof buf, 90, p.data(), static_cast<int>(p.size()));
    datacenter_dispatch(buf, n);
    tick();
    // next is still 0, so the chunk in flight is still the one waited for.
    EXPECT_EQ(scene_export_state().next, 0);
}
