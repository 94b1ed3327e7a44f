// Drives the media link against a virtual mixer on 127.0.0.1: the data
// center's step with the media hooks, a play list collected from the files
// found, and a whole disk walk with its figures. Shared by the end-to-end
// tests and the scan-time figure.
#pragma once
#include <arpa/inet.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/log.h"
#include "core/run_settings.h"
#include "media/media_status.h"
#include "media/media_text.h"
#include "media/playlist.h"
#include "media/scanner.h"
#include "os/thread.h"
#include "param/param_table.h"
#include "param/ui_hooks.h"
#include "protocol/datacenter.h"
#include "protocol/link.h"
#include "protocol/link_hooks.h"
#include "protocol/link_timer.h"
#include "sim.h"
#include "sim_client.h"

struct MediaDrive {
    Playlist list;
    int done_count = -1;
    int done_code = -1;
    int pulled = 0;
    std::vector<uint32_t> positions;  // elapsed seconds of position reports
    uint32_t last_position_id = 0;
};

inline MediaDrive& drive() {
    static MediaDrive d;
    return d;
}

inline uint32_t real_ms() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Link to the mixer at 127.0.0.1:port with the media hooks installed.
inline void media_link_open(uint16_t port) {
    run_settings_reset();
    run_settings().media_log_level = 0;
    link_hooks_reset();
    ui_hooks() = UiHooks{};
    ui_hooks().has_current_page = [] { return true; };
    log_set_sink([](const std::string&) {});
    param_table_init();
    datacenter_create();
    link_reset();
    link_timers_reset();
    link_endpoints() = LinkEndpoints{};
    link_endpoints().udp_port = port;
    link_set_peer(htonl(0x7F000001));
    run_settings().transport = TRANSPORT_UDP;
    link_open();
    media_reset();
    scanner_reset();
    media_hooks_install();
    drive() = MediaDrive{};
    MediaCallbacks cb{};
    cb.file_found = [](const MediaFolderNode* f, const char* name, uint32_t id, uint16_t, bool first) {
        playlist_collect(drive().list, f->name, id, name, first);
    };
    cb.scan_done = [](int count, int code) {
        drive().done_count = count;
        drive().done_code = code;
    };
    cb.disk_pulled = [] {
        ++drive().pulled;
        scanner_stop(SCAN_STOPPED);  // as the media page does
    };
    cb.position = [](int s, int, int, uint32_t id, uint32_t) {
        drive().positions.push_back(static_cast<uint32_t>(s));
        drive().last_position_id = id;
    };
    media_set_callbacks(cb);
}

inline void media_link_close() {
    link_reset();
    link_timers_reset();
    media_reset();
    scanner_reset();
    log_set_sink(nullptr);
    link_hooks_reset();
    ui_hooks() = UiHooks{};
    run_settings_reset();
    clock_set_manual(false);
}

// One turn of the program's loop: wait for input (at most 20 ms), then the
// data-center step.
inline void media_loop_once(uint32_t max_wait_ms = 20) {
    link_main_wait(max_wait_ms);
    datacenter_step();
}

template <typename Pred>
inline bool media_run_until(Pred pred, uint32_t timeout_ms) {
    uint32_t start = real_ms();
    while (!pred()) {
        if (real_ms() - start > timeout_ms) return false;
        media_loop_once();
    }
    return true;
}

struct ScanFigures {
    uint32_t real_ms;     // wall time of the walk
    uint32_t model_ms;    // the program's clock: wall time plus the skipped resend waits
    uint32_t requests;
    uint32_t resends;
    uint32_t stale;
    uint32_t empty_folders;  // each one a required wait of SCANNER_EMPTY_MS
    bool finished;
};

// A whole walk. With skip_waits the program's clock is manual and jumps over
// a resend wait once nothing has arrived for 20 ms (an answer over loopback
// takes well under 1 ms), so that losses cost test time only for the
// answers, not for the 2 s waits; model_ms still counts the waits.
inline ScanFigures media_scan(bool skip_waits, uint32_t limit_real_ms) {
    ScanFigures f{};
    uint32_t start = real_ms();
    uint32_t last = start;
    uint32_t last_activity = start;
    if (skip_waits) {
        clock_set_ms(1000000);
        clock_set_manual(true);
    }
    uint32_t model_start = clock_ms();
    scanner_start();
    uint32_t seen_requests = 0;
    int seen_ring = 0;
    uint32_t seen_songs = 0;
    while (scanner_running() && real_ms() - start < limit_real_ms) {
        media_loop_once(skip_waits ? 2 : 20);
        uint32_t now = real_ms();
        if (!skip_waits) continue;
        clock_advance_ms(now - last);
        last = now;
        const MediaScanner& s = scanner();
        int ring = byte_ring_count(s.ring);
        if (s.requests != seen_requests || ring != seen_ring || static_cast<uint32_t>(s.songs) != seen_songs) {
            seen_requests = s.requests;
            seen_ring = ring;
            seen_songs = static_cast<uint32_t>(s.songs);
            last_activity = now;
        } else if (now - last_activity > 20) {
            uint32_t due = s.last_request_ms + SCANNER_RESEND_MS + 1;
            if (static_cast<int32_t>(due - clock_ms()) > 0) clock_set_ms(due);
            media_note_report(clock_ms());  // the skipped wait had its status reports
            last_activity = now;
        }
    }
    f.real_ms = real_ms() - start;
    f.model_ms = clock_ms() - model_start;
    if (!skip_waits) f.model_ms = f.real_ms;
    f.requests = scanner().requests;
    f.resends = scanner().resends;
    f.stale = scanner().stale_refused;
    f.empty_folders = scanner().empty_folders;
    f.finished = !scanner_running();
    if (!f.finished) scanner_stop(SCAN_STOPPED);
    clock_set_manual(false);
    return f;
}

// The play list of a disk as a complete walk lists it, in the program's cuts.
inline Playlist media_expected(const SimDisk& disk) {
    Playlist l;
    for (const auto& f : sim_disk_expected(disk)) {
        PlaylistFolder& pf = playlist_add_folder(l, f.name.c_str());
        for (const auto& file : f.files) playlist_add_file(pf, file.first, file.second.c_str());
    }
    return l;
}

inline bool media_same(const Playlist& a, const Playlist& b, std::string* why) {
    if (a.folders.size() != b.folders.size()) {
        *why = "folder count " + std::to_string(a.folders.size()) + " vs " + std::to_string(b.folders.size());
        return false;
    }
    for (size_t i = 0; i < a.folders.size(); ++i) {
        const auto& x = a.folders[i];
        const auto& y = b.folders[i];
        if (strcmp(x.name, y.name) != 0 || x.files.size() != y.files.size()) {
            *why = std::string("folder ") + x.name + " vs " + y.name;
            return false;
        }
        for (size_t j = 0; j < x.files.size(); ++j) {
            if (x.files[j].id != y.files[j].id || strcmp(x.files[j].name, y.files[j].name) != 0) {
                *why = std::string("file ") + x.files[j].name + " vs " + y.files[j].name;
                return false;
            }
        }
    }
    return true;
}

// Average round trip of one small exchange (a value write and its
// acknowledgement) over loopback with a bare client.
inline double media_loopback_rtt_ms(uint16_t port, int n) {
    SimClient* c = sim_client_open(port);
    if (!c) return 0;
    auto t0 = std::chrono::steady_clock::now();
    int ok = 0;
    for (int i = 0; i < n; ++i) ok += sim_client_write(c, 100, static_cast<uint16_t>(1000 + i % 200), 500);
    auto t1 = std::chrono::steady_clock::now();
    sim_client_close(c);
    return ok ? std::chrono::duration<double, std::milli>(t1 - t0).count() / ok : 0;
}
