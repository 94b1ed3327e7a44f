#include "app.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QAbstractEventDispatcher>
#include <QImage>
#include <QTimer>
#include <csignal>
#include <atomic>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <sys/stat.h>

#include "cli/cli_args.h"
#include "cli/cli_main.h"
#include "core/app_files.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/log.h"
#include "core/opt_table.h"
#include "core/run_settings.h"
#include "core/settings_file.h"
#include "debug_dialog.h"
#include "display_check.h"
#include "input.h"
#include "os/thread.h"
#include "param/defaults.h"
#include "param/id_names.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/strips.h"
#include "protocol/datacenter.h"
#include "protocol/discovery.h"
#include "protocol/link.h"
#include "protocol/link_hooks.h"
#include "media/playlist.h"
#include "pages/media/player.h"
#include "pages/scenes/set_scene.h"
#include "remote/osc_map.h"
#include "remote/osc_server.h"
#include "remote/remote_client.h"
#include "pages/panel_pages.h"
#include "pages/pages.h"
#include "pages/system/offline_show.h"
#include "pages/system/system_pages.h"
#include "pages/scenes/scenes_pages.h"
#include "protocol/link_timer.h"
#include "remote/phone_server.h"
#include "cli/cli_args.h"
#include "cli/cli_session.h"
#include "shell/device_list.h"
#include "shell/recent_mixers.h"
#include "shell/page.h"
#include "shell/page_open.h"
#include "shell/shell.h"
#include "window.h"

#if defined(QUVAR_HAVE_RES)
#include "res/fonts.h"
#include "res/res.h"
#endif

namespace {

AppOptions g_opt;
int g_exit_code = 0;

// The next argument is an option's value unless it is missing or is itself
// an option ("-x"; "-5" is a value).
bool value_present(int argc, char** argv, int i) {
    if (i + 1 >= argc) return false;
    const char* v = argv[i + 1];
    return v[0] != '-' || (v[1] >= '0' && v[1] <= '9');
}

// Decimal value of an option; text that is not a number reads as 0. A
// missing value sets *missing and takes nothing.
int32_t option_value(int argc, char** argv, int* i, bool* missing) {
    if (!value_present(argc, argv, *i)) {
        *missing = true;
        return 0;
    }
    ++*i;
    return int32_t(strtol(argv[*i], nullptr, 10));
}

const char* option_text(int argc, char** argv, int* i) {
    if (!value_present(argc, argv, *i)) return nullptr;
    return argv[++*i];
}

// A unicast IPv4 address in dotted form (see discovery_unicast_address).
bool unicast_ipv4(const char* text, in_addr* out) {
    uint32_t a = 0;
    if (!discovery_unicast_address(text, &a)) return false;
    out->s_addr = a;
    return true;
}

bool flag_given(int argc, char** argv, const char* flag) {
    for (int i = 1; i < argc; ++i)
        if (!strcmp(argv[i], flag)) return true;
    return false;
}

bool mixer_chosen(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (!strcmp(argv[i], "--connect") || !strcmp(argv[i], "--serial") || !strcmp(argv[i], "--offline"))
            return true;
    return false;
}

bool file_exists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

void load_id_names() {
    const char* path = "id_32ch.h";
    if (!file_exists(path)) path = "../../app/protocol/id_32ch.h";
    if (!file_exists(path)) return;
    id_names_load(path);
    log_printf("parse id enum %s!!!!\n",
               strcmp(param_name(ID_NAMES_EXPECTED - 1), "ID_M0_END") == 0 ? "success" : "fail");
}

// The wheel turns encoder 0 of the control panel.
void wheel_to_encoder(int encoder, int delta) {
    if (auto f = link_hooks().panel_encoder_event) f(encoder, uint16_t(int16_t(delta)));
    else page_panel_encoder(encoder, delta);
}

long rss_kb() {
    FILE* f = fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (fgets(line, sizeof line, f))
        if (strncmp(line, "VmRSS:", 6) == 0) kb = strtol(line + 6, nullptr, 10);
    fclose(f);
    return kb;
}

long long realtime_us() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// The main loop sleeps in Qt's event wait, so that window-system input wakes
// it at once; link threads end that sleep through the dispatcher's wake-up.
std::atomic<QAbstractEventDispatcher*> g_dispatcher{nullptr};

void wake_dispatcher() {
    if (QAbstractEventDispatcher* d = g_dispatcher.load(std::memory_order_acquire)) d->wakeUp();
}

QTimer* wait_timer() {
    static QTimer* t = nullptr;
    if (!t) {
        t = new QTimer(qApp);
        t->setSingleShot(true);
        t->setTimerType(Qt::PreciseTimer);
        g_dispatcher.store(QAbstractEventDispatcher::instance(), std::memory_order_release);
        sem_main_loop_set_waker(wake_dispatcher);
    }
    return t;
}

// Steps 1 and 2 of the main loop: wait at most max_ms, ended early by link
// bytes, a due link timer or input, and handle the window system's events
// (in the same dispatcher pass when it had to wait).
void main_loop_wait_and_events(uint32_t max_ms) {
    QTimer* timer = wait_timer();
    uint32_t ms = link_main_wait_budget(max_ms);
    if (ms == 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    timer->start(static_cast<int>(ms));
    QAbstractEventDispatcher::instance()->processEvents(QEventLoop::WaitForMoreEvents);
    timer->stop();
}

bool startup_report() { return getenv("QUVAR_STARTUP_REPORT") != nullptr; }

void first_frame() {
    if (startup_report()) printf("startup: first_frame_realtime_us=%lld\n", realtime_us()), fflush(stdout);
}

void screenshot_take();

int g_argc = 0;
char** g_argv = nullptr;
volatile sig_atomic_t g_serve_stop = 0;

// OSC on bind:port for the clients of the allow-list: CLI_OK, CLI_USAGE when
// an entry is not a network, CLI_PORT_BUSY when it cannot listen there (a
// line on stderr each).
int osc_start_with(const std::string& bind, int port, const std::vector<std::string>& allow_texts) {
    std::vector<RemoteCidr> allow;
    for (const std::string& t : allow_texts) {
        RemoteCidr c;
        if (!remote_cidr_parse(t.c_str(), &c)) {
            fprintf(stderr, "osc: not a network: %s\n", t.c_str());
            return CLI_USAGE;
        }
        allow.push_back(c);
    }
    if (!osc_start(QString::fromStdString(bind), uint16_t(port), allow)) {
        fprintf(stderr, "osc: cannot listen on %s:%d: the port is taken or the address is not this machine's\n",
                bind.c_str(), port);
        return CLI_PORT_BUSY;
    }
    fprintf(stderr, "serving OSC on %s:%d\n", bind.c_str(), int(osc_server()->port()));
    return CLI_OK;
}

void files_prepare();

void serve_log_line(const char* line) { fprintf(stderr, "phones: %s\n", line); }

// The phones' page for serve: --phones PORT, or the settings' port when
// switched on there; none otherwise. CLI_OK, or CLI_PORT_BUSY.
int serve_phones(const CliOptions& o) {
    RemoteSettings& s = phones_settings();
    const int port = o.phones_port > 0 ? o.phones_port : (s.enabled ? s.port : 0);
    if (port <= 0) return CLI_OK;
    const QString addr = phones_local_address(link_state().peer_addr);
    phones_set_log_sink(serve_log_line);
    if (phones_start(addr, uint16_t(port)) == 0) {
        fprintf(stderr, "serve: cannot serve the phones' page on %s:%d: the port is taken or the address is not this machine's\n",
                addr.toUtf8().constData(), port);
        return CLI_PORT_BUSY;
    }
    fprintf(stderr, "serving the phones' page on http://%s:%d/\n", addr.toUtf8().constData(), int(phones_server()->port()));
    return CLI_OK;
}

// quvar32 --headless serve: the link without a window, the phones' page and
// OSC when asked, until SIGINT or SIGTERM. It waits as the window does, woken
// at once by the link, phones and OSC clients.
int serve_main(const CliOptions& o) {
    QCoreApplication qapp(g_argc, g_argv);
    files_prepare();
    if (int r = session_open(o)) return r;
    if (int r = session_read_all()) return r;
    // From now on the link reads everything again when the mixer comes back
    // (restarted, replaced), as the window does: phones and OSC subscribers
    // then hear what changed meanwhile.
    run_settings().disable_reconnect = 0;
    if (int r = serve_phones(o)) return r;
    // Without the scenes page, the mixer's scene key lock is kept here for OSC.
    static bool scene_keys_locked = false;
    if (!link_hooks().set_scene_key_lock) {
        link_hooks().set_scene_key_lock = [](bool on) { scene_keys_locked = on; };
        osc_set_scene_lock_query([] { return scene_keys_locked; });
    }
    if (o.osc_port > 0) {
        if (int r = osc_start_with(o.osc_bind, o.osc_port, o.osc_allow)) {
            phones_stop();
            return r;
        }
    }
    g_serve_stop = 0;
    signal(SIGINT, [](int) { g_serve_stop = 1; });
    signal(SIGTERM, [](int) { g_serve_stop = 1; });
    while (!g_serve_stop) {
        main_loop_wait_and_events(20);
        link_tick();
        datacenter_step();
        if (OscServer* osc = osc_server()) osc->pump();
    }
    osc_stop();
    phones_stop();
    phones_set_log_sink(nullptr);
    sem_main_loop_set_waker(nullptr);
    g_dispatcher.store(nullptr);
    return CLI_OK;
}

// The phones' page: --phones PORT, or the settings' port when switched on
// there. It listens on the address that reaches the mixer.
void phones_start_at_launch() {
    RemoteSettings& s = phones_settings();
    const int port = g_opt.phones_port > 0 ? g_opt.phones_port : (s.enabled ? s.port : 0);
    if (port <= 0) return;
    const QString addr = phones_local_address(link_state().peer_addr);
    if (phones_start(addr, uint16_t(port)) == 0)
        fprintf(stderr, "phones: cannot listen on %s:%d\n", addr.toUtf8().constData(), port);
}

// Open Sound Control: --osc PORT; the scene keys' lock is the scenes page's.
void osc_start_at_launch() {
    osc_set_scene_lock_query(set_scene_key_lock_state);
    if (g_opt.osc_port > 0) (void)osc_start_with(g_opt.osc_bind, g_opt.osc_port, g_opt.osc_allow);
}

void screenshot_later() {
    if (!g_opt.screenshot.empty()) QTimer::singleShot(qMax(0, g_opt.after_ms), qApp, screenshot_take);
}

// --page: waits for the link's first full read, then opens the page.
void page_open_when_synced() {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        if (!link_state().online || !param_table().read_finished) return;
        poll->deleteLater();
        if (!page_open_by_name(g_opt.page.c_str(), g_opt.page_arg)) {
            fprintf(stderr, "--page %s:%d: the page did not open (bad argument?)\n", g_opt.page.c_str(),
                    int(g_opt.page_arg));
            g_exit_code = 1;
        }
        screenshot_later();
    });
    poll->start(50);
}

void screenshot_take() {
    // The design picture at scale 1 unless the window's own size is asked.
    QWidget* w = g_opt.screenshot_window ? driver_frame() : driver_window();
    bool ok = w && w->grab().save(QString::fromStdString(g_opt.screenshot), "PNG");
    if (!ok) {
        fprintf(stderr, "cannot save the screenshot '%s'\n", g_opt.screenshot.c_str());
        g_exit_code = 1;
    }
    if (startup_report()) printf("startup: rss_kb=%ld\n", rss_kb()), fflush(stdout);
    run_settings().quit_requested = 1;
}

void fonts_start() {
#if defined(QUVAR_HAVE_RES)
    font_init();
#endif
}

void resource_mount() {
#if defined(QUVAR_HAVE_RES)
    res_mount();
#endif
}

}  // namespace

namespace {

// The window's command line: --help and the bash completion come from here.
constexpr OptDoc kAppOptions[] = {
    {"-ps", "N", OPT_TEXT, nullptr, "dump sent frames when N is not 0"},
    {"-pr", "N", OPT_TEXT, nullptr, "dump received bytes when N is not 0"},
    {"-gbar", "N", OPT_TEXT, nullptr, "show the global bar when N is not 0"},
    {"-log6951", "N", OPT_TEXT, nullptr, "media scanner log level"},
    {"-wdc", nullptr, OPT_FLAG, nullptr, "wait for a data center on this machine first"},
    {"-mkdef", nullptr, OPT_FLAG, nullptr, "write the default-preset file and exit"},
    {"--connect", "ADDR", OPT_TEXT, nullptr, "connect to the mixer at ADDR (UDP) without the device list"},
    {"--offline", "SHOW", OPT_FILE, nullptr,
     "prepare the show file SHOW without a mixer, on the built-in\nvirtual mixer (a missing file starts a new show)"},
    {"--port", "N", OPT_TEXT, nullptr, "the mixer's UDP port (default 8086)"},
    {"--tcp", nullptr, OPT_FLAG, nullptr, "talk to a data center on this machine over TCP"},
    {"--serial", "PATH", OPT_FILE, nullptr, "use the serial port PATH"},
    {"--baud", "N", OPT_TEXT, nullptr, "serial speed (default 128000)"},
    {"--screenshot", "F", OPT_FILE, nullptr, "save the window as PNG file F and exit"},
    {"--after", "MS", OPT_TEXT, nullptr,
     "... MS milliseconds after start (default 1000), or after\nthe page of --page opened"},
    {"--screenshot-window", nullptr, OPT_FLAG, nullptr,
     "... of the window at its size on screen (default: the\n1280 x 800 design at scale 1)"},
    {"--fullscreen", nullptr, OPT_FLAG, nullptr, "open the window full screen (F11 switches)"},
    {"--page", "NAME[:N]", OPT_WORDS,
     "edit_cont edit_output brief_channel brief_cont brief_fader player setting set_scene set_sys",
     "once the link is synced, open the page NAME of the page\n"
     "registry the way a user reaches it, with argument N:\n"
     "edit_cont:SLOT, edit_output:BUS, brief_channel:SLOT,\n"
     "brief_cont:BANK, brief_fader, player, setting, set_scene,\n"
     "set_sys, ... (pages not built yet are refused)"},
    {"--phones", "PORT", OPT_TEXT, nullptr,
     "serve the musicians' monitor-mix page on PORT, on the\naddress that reaches the mixer"},
    {"--osc", "PORT", OPT_TEXT, nullptr, "serve Open Sound Control on PORT (UDP, and TCP with SLIP)"},
    {"--osc-bind", "ADDRESS", OPT_TEXT, nullptr, "the address OSC listens on (default 127.0.0.1)"},
    {"--osc-allow", "CIDR", OPT_TEXT, nullptr,
     "OSC clients allowed from the network CIDR (repeatable;\nnone given: this machine only)"},
    {"--headless", "...", OPT_FLAG, nullptr, "run one command without a window (--headless --help)"},
    {"--bash-completion", nullptr, OPT_FLAG, nullptr, "print the bash completion script and exit"},
    {"--help-man", nullptr, OPT_FLAG, nullptr, "print the options as manual page source (roff) and exit"},
    {"--version", nullptr, OPT_FLAG, nullptr, "print the version and exit"},
    {"--help", nullptr, OPT_FLAG, nullptr, "this text"},
};
constexpr OptSection kAppSections[] = {{nullptr, kAppOptions, std::size(kAppOptions), false}};

}  // namespace

const char* app_usage() {
    static const std::string text =
        opt_usage("Usage: quvar32 [options]\n\n", kAppSections, std::size(kAppSections),
                  "Qt options such as -platform offscreen are accepted as well.\n", 19);
    return text.c_str();
}

std::string app_manual_options() {
    size_t n = 0;
    const OptSection* headless = cli_sections(&n);
    return ".SH OPTIONS\n" + opt_roff(kAppSections, std::size(kAppSections)) +
           "Qt's own options, such as \\fB\\-platform offscreen\\fR, are accepted as well.\n"
           ".SH \"HEADLESS MODE\"\n"
           ".B quvar32 \\-\\-headless\n"
           "[\\fIOPTIONS\\fR] \\fICOMMAND\\fR [\\fIARGUMENTS\\fR]\n"
           ".PP\n"
           "runs one command against a mixer without a window (no display needed), over the same link "
           "code as the window.\n" +
           opt_roff(headless, n);
}

namespace {

// Every page --page opens in this program, from the page registry.
std::string page_names() {
    page_registry_init();
    pages_register();
    std::string words;
    for (int t = 0; t < PAGE_TYPE_SLOTS; ++t) {
        const PageOps* ops = page_ops(t);
        if (!ops || !ops->name || page_open_check(ops->name)) continue;
        words += (words.empty() ? "" : " ") + std::string(ops->name);
    }
    return words;
}

}  // namespace

std::string app_bash_completion() {
    size_t n = 0;
    const OptSection* headless = cli_sections(&n);
    static const std::string pages = page_names();
    std::vector<OptDoc> options(std::begin(kAppOptions), std::end(kAppOptions));
    for (OptDoc& d : options)
        if (!strcmp(d.name, "--page")) d.words = pages.c_str();
    const OptSection sections[] = {{nullptr, options.data(), options.size(), false}};
    const OptMode modes[] = {{nullptr, sections, std::size(sections)}, {"--headless", headless, n}};
    return opt_bash_completion("quvar32", modes, std::size(modes));
}

bool app_early_pass(int argc, char** argv, int* exit_code) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (a[0] != '-') continue;
        if (strcmp(a, "-mkdef") == 0) {
            *exit_code = preset_file_ensure("preset.bin") == 0 ? 0 : 1;
            return true;
        }
        if (strcmp(a, "--version") == 0) {
            printf("quvar32 %s\n", cli_version());
            *exit_code = 0;
            return true;
        }
        if (strcmp(a, "--help") == 0) {
            fputs(app_usage(), stdout);
            *exit_code = 0;
            return true;
        }
        if (strcmp(a, "--bash-completion") == 0) {
            fputs(app_bash_completion().c_str(), stdout);
            *exit_code = 0;
            return true;
        }
        if (strcmp(a, "--help-man") == 0) {
            fputs(app_manual_options().c_str(), stdout);
            *exit_code = 0;
            return true;
        }
        if (strcmp(a, "-wdc") == 0) {
            log_printf("waiting datacenter...");
            log_line(wait_for_datacenter() ? "ok!" : "error!");
        }
    }
    return false;
}

ParseResult app_parse_cmdline(int argc, char** argv, AppOptions* opt, const char** bad) {
    RunSettings& rs = run_settings();
    bool missing = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (a[0] != '-') continue;
        if (!strcmp(a, "-ps")) rs.print_tx = option_value(argc, argv, &i, &missing) != 0;
        else if (!strcmp(a, "-pr")) rs.print_rx = option_value(argc, argv, &i, &missing) != 0;
        else if (!strcmp(a, "-wdc") || !strcmp(a, "-mkdef") || !strcmp(a, "--help") ||
                 !strcmp(a, "--bash-completion") || !strcmp(a, "--help-man"))
            continue;
        else if (!strcmp(a, "-gbar")) rs.global_bar_enabled = option_value(argc, argv, &i, &missing) != 0;
        else if (!strcmp(a, "-log6951")) rs.media_log_level = option_value(argc, argv, &i, &missing);
        else if (!strcmp(a, "--tcp")) rs.transport = TRANSPORT_TCP, opt->tcp = true;
        else if (!strcmp(a, "--fullscreen")) opt->fullscreen = true;
        else if (!strcmp(a, "--screenshot-window")) opt->screenshot_window = true;
        else if (!strcmp(a, "--baud")) {
            opt->baud = option_value(argc, argv, &i, &missing);
            if (opt->baud > 0) rs.serial_baud = opt->baud;
        } else if (!strcmp(a, "--port")) {
            opt->port = option_value(argc, argv, &i, &missing);
            if (opt->port <= 0 || opt->port > 65535) missing = true;
        } else if (!strcmp(a, "--phones")) {
            opt->phones_port = option_value(argc, argv, &i, &missing);
            if (opt->phones_port <= 0 || opt->phones_port > 65535) missing = true;
        } else if (!strcmp(a, "--osc")) {
            opt->osc_port = option_value(argc, argv, &i, &missing);
            if (opt->osc_port <= 0 || opt->osc_port > 65535) missing = true;
        } else if (!strcmp(a, "--osc-bind") || !strcmp(a, "--osc-allow")) {
            const char* v = option_text(argc, argv, &i);
            in_addr ia{};
            RemoteCidr c;
            const bool bind = !strcmp(a, "--osc-bind");
            if (!v || (bind ? inet_pton(AF_INET, v, &ia) != 1 : !remote_cidr_parse(v, &c))) {
                *bad = a;
                return PARSE_BAD_VALUE;
            }
            if (bind) opt->osc_bind = v;
            else opt->osc_allow.push_back(v);
        } else if (!strcmp(a, "--after")) {
            opt->after_ms = option_value(argc, argv, &i, &missing);
        } else if (!strcmp(a, "--page")) {
            const char* v = option_text(argc, argv, &i);
            if (!page_spec_parse(v, &opt->page, &opt->page_arg)) {
                *bad = a;
                return PARSE_BAD_VALUE;
            }
        } else if (!strcmp(a, "--offline")) {
            const char* v = option_text(argc, argv, &i);
            if (!v || !v[0]) missing = true;
            else opt->offline = v;
        } else if (!strcmp(a, "--connect") || !strcmp(a, "--serial") || !strcmp(a, "--screenshot")) {
            const char* v = option_text(argc, argv, &i);
            in_addr addr{};
            bool ok = v && v[0];
            if (ok && !strcmp(a, "--connect")) ok = unicast_ipv4(v, &addr);
            if (ok && !strcmp(a, "--serial")) ok = strlen(v) < sizeof rs.serial_port;
            if (!ok) missing = true;
            else if (!strcmp(a, "--connect")) opt->connect = v;
            else if (!strcmp(a, "--screenshot")) opt->screenshot = v;
            else {
                opt->serial = v;
                snprintf(rs.serial_port, sizeof rs.serial_port, "%s", v);
                rs.transport = TRANSPORT_SERIAL;
            }
        } else {
            *bad = a;
            return PARSE_UNKNOWN;
        }
        if (missing) {
            *bad = a;
            return PARSE_BAD_VALUE;
        }
    }
    return PARSE_OK;
}

void pages_register() {
    pages_home_register();
    pages_system_register();
    pages_scenes_settings_register();
    pages_media_register();
    pages_edit_register();
}

void ui_build() {
    param_desc_init();
    strips_init();
    param_table_init();  // defaults, values, scene names "Scene1".."Scene16"
    datacenter_create();
    link_open();
    page_registry_init();
    pages_register();
    shell_hooks_install();
    panel_pages_install();
    shell_build();
    sem_main_loop();
    run_settings().datacenter_running = 1;
}

int app_init(int argc, char** argv) {
    RunSettings& rs = run_settings();
    if (rs.print_writes) load_id_names();
    char lang[SETTINGS_VALUE_MAX + 1];
    settings_lang(lang, sizeof lang);
    locale_set(lang);
    rs.english_interface = strcmp(lang, "en") == 0;
    // A mixer chosen on the command line (--connect, --serial) is not a data
    // center on this machine: no need to wait for the probe's answer.
    rs.local_device = mixer_chosen(argc, argv) ? 0 : local_probe();
    log_printf("local device: %s\r\n", rs.local_device ? "true" : "false");
    log_line("parsing cmdline...");
    const char* bad = nullptr;
    ParseResult r = app_parse_cmdline(argc, argv, &g_opt, &bad);
    if (r == PARSE_UNKNOWN) {
        printf("unknow parameter '%s'!\n", bad);
        fflush(stdout);
        return 1;
    }
    if (r == PARSE_BAD_VALUE) {
        printf("bad value for '%s'!\n", bad);
        fflush(stdout);
        return 1;
    }
    log_line("parse cmdline finished!");
    fonts_start();
    if (g_opt.port > 0) link_endpoints().udp_port = static_cast<uint16_t>(g_opt.port);
    ui_build();
    if (!g_opt.page.empty()) {
        if (const char* why = page_open_check(g_opt.page.c_str())) {
            printf("--page %s: %s\n", g_opt.page.c_str(), why);
            fflush(stdout);
            return 1;
        }
    }
    if (!g_opt.offline.empty()) {
        std::string err;
        if (!offline_show_open(g_opt.offline.c_str(), false, &err)) {
            printf("--offline: %s\n", err.c_str());
            fflush(stdout);
            return 1;
        }
    } else if (!g_opt.connect.empty()) {
        in_addr a{};
        inet_pton(AF_INET, g_opt.connect.c_str(), &a);
        link_set_peer(a.s_addr);
        resync_all();
    } else {
        device_list_open();
    }
    input_set_encoder_sink(wheel_to_encoder);
    phones_start_at_launch();
    osc_start_at_launch();
    link_timer_start();
    if (!g_opt.page.empty()) page_open_when_synced();
    else screenshot_later();
    return -1;
}

void main_loop_step() {
    main_loop_wait_and_events(20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    link_tick();
    if (run_settings().datacenter_running) datacenter_step();
    // What the link just took in reaches OSC subscribers now, not at their timer.
    if (OscServer* osc = osc_server()) osc->pump();
}

namespace {

std::string g_geometry_file = "quvar32-window.ini";

// The program's own files: in the working directory when it holds
// nativecfg.ini (portable use), else in the user's config and cache folders.
void files_locate() {
    app_files_init();
    if (app_files_portable()) return;
    settings_set_path(app_file_path("nativecfg.ini", APP_FILE_CONFIG).c_str());
    phones_set_settings_path(app_file_path("phones.cfg", APP_FILE_CONFIG).c_str());
    g_geometry_file = app_file_path("quvar32-window.ini", APP_FILE_CONFIG);
    playlist_set_path(app_file_path(PLAYLIST_FILE, APP_FILE_CACHE).c_str());
    recent_mixers_set_path(app_file_path(RECENT_MIXERS_FILE, APP_FILE_CONFIG).c_str());
}

// Before the window or serve writes any of them.
void files_prepare() {
    if (!app_files_prepare())
        fprintf(stderr, "quvar32: cannot create %s and %s\n", app_files_dir(APP_FILE_CONFIG).c_str(),
                app_files_dir(APP_FILE_CACHE).c_str());
}

}  // namespace

int app_main(int argc, char** argv) {
    RunSettings& rs = run_settings();
    files_locate();
    preset_file_ensure("preset.bin");
    int code = 0;
    // The command line without a window never brings up the window system.
    if (cli_requested(argc, argv)) {
        g_argc = argc, g_argv = argv;
        cli_set_serve(serve_main);
        return cli_main(argc, argv);
    }
    if (app_early_pass(argc, argv, &code)) return code;
    // Without a display Qt would abort; say what works instead.
    if (!display_check(argc, argv, "quvar32")) return DISPLAY_CHECK_EXIT;
    // The window system comes up before the debug dialog, which needs it;
    // Qt takes its own options (-platform ...) out of argv here.
    display_guard(true, "quvar32");
    QApplication qapp(argc, argv);
    display_guard(false, nullptr);
    files_prepare();
    rs.shift_at_start = (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0;
    if (settings_debug_mode() && debug_start_dialog() == 0) return 0;
    resource_mount();
    srand(clock_ms());
    // The window opens before the command line's main pass; size and place
    // are remembered on a real screen only (the offscreen platform's runs are
    // tests and screenshots).
    WindowOptions wo;
    wo.fullscreen = flag_given(argc, argv, "--fullscreen");
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) wo.geometry_file = g_geometry_file.c_str();
    if (!driver_open(wo)) return -1;
    driver_set_title("QUVAR32");
    driver_on_first_frame(first_frame);
    int r = app_init(argc, argv);
    if (r >= 0) {
        driver_shutdown();
        return r;
    }
    while (!rs.quit_requested) main_loop_step();
    offline_show_close();  // the autosave copy stays only for an unsaved show
    osc_stop();
    phones_stop();
    link_close();
    sem_main_loop_set_waker(nullptr);
    g_dispatcher.store(nullptr);
    driver_shutdown();
    return g_exit_code;
}
