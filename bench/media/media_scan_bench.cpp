// Walks a 1000-file disk of the virtual mixer over loopback and prints the
// scan time next to the floor of the same walk: the number of requests
// times one loopback round trip, plus the wait every empty folder requires
// before the walk may leave it. Run inside a private network namespace.
#include <cstdio>
#include <cstdlib>

#include "scan_driver.h"

namespace {

struct Row {
    const char* what;
    int lost;
    bool skip_waits;
};

}  // namespace

int main(int argc, char** argv) {
    int files = argc > 1 ? atoi(argv[1]) : 1000;
    const Row rows[] = {{"no losses", 0, false}, {"10 % reports lost", 10, true}};
    printf("media scan: %d files in nested folders\n", files);
    for (const Row& r : rows) {
        SimOptions o = sim_loopback_options();
        o.live_meters = false;
        o.media.files = files;
        o.media.lost_percent = r.lost;
        Sim* sim = sim_start(o);
        if (!sim) {
            fprintf(stderr, "cannot start the virtual mixer\n");
            return 1;
        }
        double rtt = media_loopback_rtt_ms(sim_udp_port(sim), 500);
        media_link_open(sim_udp_port(sim));
        ScanFigures f = media_scan(r.skip_waits, 600000);
        int found = drive().done_count;
        media_link_close();
        sim_stop(sim);
        double trips_ms = f.requests * rtt;
        double waits_ms = f.empty_folders * double(SCANNER_EMPTY_MS);
        double floor_ms = trips_ms + waits_ms;
        printf("%-18s files %d, requests %u (resends %u, late copies refused %u), round trip %.3f ms\n", r.what,
               found, f.requests, f.resends, f.stale, rtt);
        printf("%-18s floor %.0f ms (round trips %.0f ms + %u empty-folder waits %.0f ms)\n", "", floor_ms, trips_ms,
               f.empty_folders, waits_ms);
        printf("%-18s scan %u ms on the program's clock (%.2f x floor), %u ms wall%s\n", "", f.model_ms,
               floor_ms > 0 ? f.model_ms / floor_ms : 0.0, f.real_ms, r.skip_waits ? " (2 s resend waits skipped)" : "");
    }
    return 0;
}
