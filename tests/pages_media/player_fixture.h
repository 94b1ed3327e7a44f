// Media page tests: the program's start-up without a link, the media page
// shown through the MEDIA tab, a working directory of its own (the play list
// file), media frames handed to the decoder as the dispatcher does.
#pragma once
#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/clock.h"
#include "core/i18n.h"
#include "core/run_settings.h"
#include "media/media_status.h"
#include "media/player_claim.h"
#include "media/playlist.h"
#include "media/scanner.h"
#include "pages/media/player.h"
#include "pages/pages_internal.h"
#include "pages/pages_internal.h"
#include "shell/page.h"
#include "pages_app.h"
#include "param/param_table.h"
#include "protocol/frame.h"
#include "protocol/link.h"
#include "widgets/button.h"
#include "widgets/list_view.h"
#include "../support/window_input.h"

using Bytes = std::vector<uint8_t>;

inline void tap(QWidget* w) {
    const QPointF c = QRectF(w->rect()).center();
    window_left(w, QEvent::MouseButtonPress, c);
    window_left(w, QEvent::MouseButtonRelease, c);
}

// processEvents does not carry out deleteLater here, so deferred deletes are sent separately; the
// rounds repeat because handling one batch can post further events.
inline void settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A static inside an inline function is one list for the whole program; SetUp empties it and the
// send tap fills it.
inline std::vector<Bytes>& media_sent() {
    static std::vector<Bytes> s;
    return s;
}

// Pads a short payload with zeros, or cuts a long one, to the fixed size, then hands the built
// frame straight to media_on_frame.
inline void media_frame(std::vector<uint8_t> payload) {
    payload.resize(MEDIA_PAYLOAD_BYTES);
    uint8_t buf[FRAME_MAX];
    int n = frame_build(buf, sizeof buf, FRAME_MEDIA_STATUS, payload.data(), MEDIA_PAYLOAD_BYTES);
    media_on_frame(buf, n);
}

// Status report: usb, device, state, count, current, minutes, seconds, b14.
inline void media_report(int usb, int dev, int state, int count = 0, int cur = 0, int m = 0, int s = 0,
                         int b14 = 0x10) {
    // Count and current go low byte first: a count of 300 is sent as 0x2C, 0x01.
    media_frame({uint8_t(usb), uint8_t(dev), uint8_t(state), 0, 0, uint8_t(count), uint8_t(count >> 8), uint8_t(cur),
                 uint8_t(cur >> 8), uint8_t(m), uint8_t(s), uint8_t(b14)});
}

inline void media_position(int s, int tm, int ts, uint32_t id) {
    // Unlike the counts above, the id goes high byte first: 1004 is sent as 0, 0, 3, 0xEC.
    media_frame({0x80, uint8_t(s), uint8_t(tm), uint8_t(ts), uint8_t(id >> 24), uint8_t(id >> 16), uint8_t(id >> 8),
                 uint8_t(id)});
}

class PlayerTest : public ::testing::Test {
protected:
    std::string old_dir, dir;

    void SetUp() override {
        char buf[4096];
        old_dir = getcwd(buf, sizeof buf) ? buf : ".";
        // mkdtemp writes the final name into its argument, so this must be an array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/player_testXXXXXX";
        dir = mkdtemp(tmpl);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        clock_set_manual(true);
        clock_set_ms(100000);
        run_settings_reset();
        media_reset();
        scanner_reset();
        media_sent().clear();
        link_set_send_tap(
            [](const uint8_t* b, int n, void*) {
                // Keeps what lies between the three leading and two trailing bytes, so an 8-byte
                // frame is stored as 3 bytes; n >= 5 keeps the range from running backwards.
                if (n >= 5 && b[2] == FRAME_MEDIA_COMMAND) media_sent().emplace_back(b + 3, b + n - 2);
            },
            nullptr);
    }
    // Stops the app unconditionally, so a test that stops it itself starts it again before ending.
    // The old working directory is restored before the temporary one is deleted.
    void TearDown() override {
        pages_app_stop();
        settle();
        link_set_send_tap(nullptr, nullptr);
        scanner_reset();
        media_reset();
        clock_set_manual(false);
        if (chdir(old_dir.c_str()) != 0) ADD_FAILURE();
        std::string cmd = "rm -rf '" + dir + "'";
        if (system(cmd.c_str()) != 0) ADD_FAILURE();
    }
    // Start-up and the media page on screen.
    void open_page() {
        pages_app_start(nullptr, 0);
        settle();
        tap(brief_cont_tab(BRIEF_TAB_MEDIA));
        settle();
        ASSERT_EQ(pages_brief_shown_type(), PAGE_PLAYER);
        ASSERT_NE(player_view(), nullptr);
    }
    // Matches a whole command anywhere in the log, so a test clears media_sent() first when an
    // earlier identical command would count.
    static bool sent(const Bytes& b) {
        for (const auto& s : media_sent()) {
            if (s == b) return true;
        }
        return false;
    }
    static void write_playlist(int folders, int files_each) {
        Playlist l;
        // Ids run on across folders: with 2 folders of 3 files the second folder holds 1003 to
        // 1005.
        uint32_t id = 1000;
        for (int f = 0; f < folders; ++f) {
            PlaylistFolder& pf = playlist_add_folder(l, ("专辑" + std::to_string(f + 1)).c_str());
            for (int j = 0; j < files_each; ++j) playlist_add_file(pf, id++, ("歌曲" + std::to_string(j + 1) + ".mp3").c_str());
        }
        ASSERT_EQ(playlist_save(l, PLAYLIST_FILE), 0);
    }
};
