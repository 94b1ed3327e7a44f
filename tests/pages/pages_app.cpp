/*
 * Starts and tears down the whole program inside a test process: language, transport and port are
 * set before ui_build, and the link runs only when a peer is given.
 */
#include "pages_app.h"

#include <QApplication>
#include <arpa/inet.h>

#include "app.h"
#include "core/i18n.h"
#include "core/run_settings.h"
#include "param/param_table.h"
#include "protocol/link.h"
#include "protocol/link_timer.h"
#include "res/fonts.h"
#include "res/res.h"
#include "shell/page.h"

// The program's own start-up from ui_build on, in this process, with the
// link pointed at a virtual mixer on 127.0.0.1 and a chosen port.
namespace {
const char* g_lang = "en";
}

// Keeps the pointer, not a copy, so the string must live until the next pages_app_start has read
// it.
void pages_app_lang(const char* lang) { g_lang = lang ? lang : "en"; }

void pages_app_start(const char* peer, uint16_t port) {
    static bool mounted = false;
    // A process may start the pages several times, but resources and fonts are set up on the first
    // start only.
    if (!mounted) {
        res_mount();
        font_init();
        mounted = true;
    }
    locale_set(g_lang);
    RunSettings& rs = run_settings();
    rs.transport = peer ? TRANSPORT_UDP : TRANSPORT_NONE;
    link_endpoints().udp_port = port;
    ui_build();
    if (peer) {
        in_addr a{};
        inet_pton(AF_INET, peer, &a);
        link_set_peer(a.s_addr);
        resync_all();
        link_timer_start();
    }
}

void pages_app_stop() {
    link_timer_stop();
    link_timers_reset();
    delete root_container();
    root_container_set(nullptr);
    link_reset();
    run_settings().datacenter_running = 0;
}

void pages_app_step() { main_loop_step(); }
