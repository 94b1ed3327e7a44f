// Device list against the virtual mixer. Discovery broadcasts, so the test
// re-runs itself inside a network namespace of its own where only loopback
// exists: the broadcast address there is 127.0.0.255.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <unistd.h>

#include <QScrollArea>

#include "app.h"
#include "core/clock.h"
#include "core/run_settings.h"
#include "protocol/link.h"
#include "protocol/link_timer.h"
#include "shell/device_list.h"
#include "shell/obj.h"
#include "shell/recent_mixers.h"
#include "shell/text_entry.h"
#include "text_entry_box.h"
#include "ui_test_util.h"

#include <QLineEdit>
#include <QTest>

namespace {

constexpr const char* kInNs = "QUVAR_IN_NETNS";
// The virtual mixer listens on another port so that the relay below can take
// the mixer's own port at the broadcast address.
constexpr uint16_t kSimPort = 9086;

bool only_loopback() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool ok = true;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        auto* a = reinterpret_cast<sockaddr_in*>(i->ifa_addr);
        if ((ntohl(a->sin_addr.s_addr) >> 24) != 127) ok = false;
    }
    freeifaddrs(list);
    return ok;
}

sockaddr_in addr_of(const char* ip, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

int udp_bound(const char* ip, uint16_t port) {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = addr_of(ip, port);
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (s >= 0) close(s);
        return -1;
    }
    return s;
}

// Stands at the broadcast address in front of the virtual mixer and passes
// datagrams both ways; every identify reply is passed on twice, as a mixer
// that answers twice would.
struct Relay {
    int front = -1;  // 127.0.0.255:8086
    int back = -1;   // 127.0.0.255:any, towards the mixer
    sockaddr_in mixer = addr_of("127.0.0.2", kSimPort);
    sockaddr_in client{};
    std::atomic<bool> stop{false};
    std::atomic<int> identify_replies{0};
    std::thread th;

    bool start() {
        front = udp_bound("127.0.0.255", 8086);
        back = udp_bound("127.0.0.255", 0);
        if (front < 0 || back < 0) return false;
        th = std::thread([this] { run(); });
        return true;
    }
    void run() {
        uint8_t buf[2048];
        // Bounded: ends on stop or after 60 s at the latest.
        for (int rounds = 0; rounds < 6000 && !stop; ++rounds) {
            pollfd p[2] = {{front, POLLIN, 0}, {back, POLLIN, 0}};
            if (poll(p, 2, 10) <= 0) continue;
            if (p[0].revents & POLLIN) {
                socklen_t len = sizeof client;
                ssize_t n = recvfrom(front, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&client), &len);
                if (n > 0) sendto(back, buf, n, 0, reinterpret_cast<sockaddr*>(&mixer), sizeof mixer);
            }
            if (p[1].revents & POLLIN) {
                ssize_t n = recv(back, buf, sizeof buf, 0);
                if (n <= 0) continue;
                bool identify = n > 2 && buf[2] == 0;
                int copies = identify ? 2 : 1;
                if (identify) identify_replies += 2;
                for (int i = 0; i < copies; ++i)
                    sendto(front, buf, n, 0, reinterpret_cast<sockaddr*>(&client), sizeof client);
            }
        }
    }
    ~Relay() {
        stop = true;
        if (th.joinable()) th.join();
        if (front >= 0) close(front);
        if (back >= 0) close(back);
    }
};

struct SimProcess {
    pid_t pid = -1;
    ~SimProcess() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
};

pid_t start_sim() {
    pid_t pid = fork();
    if (pid == 0) {
        execl(QUVAR_SIM_PATH, QUVAR_SIM_PATH, "--bind", "127.0.0.2", "--port", "9086", "--name", "unnamed",
              (char*)nullptr);
        _exit(127);
    }
    return pid;
}

bool sim_ready() {
    // The mixer answers an identify request once it is up.
    int s = udp_bound("127.0.0.1", 0);
    if (s < 0) return false;
    sockaddr_in to = addr_of("127.0.0.2", kSimPort);
    const uint8_t identify[6] = {0x80, 0x04, 0x00, 0x00, 0x25, 0x68};
    bool ok = false;
    for (int i = 0; i < 50 && !ok; ++i) {
        sendto(s, identify, sizeof identify, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        pollfd p{s, POLLIN, 0};
        ok = poll(&p, 1, 100) > 0;
    }
    close(s);
    return ok;
}

// Types text into the address field as a user does: a touch on the field
// opens the entry box, the keys go to it, Enter hands it over.
void type_into_address_field(const char* text) {
    click_obj(device_list_address_field());
    QLineEdit* box = entry_widget();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isVisible());
    box->selectAll();
    QTest::keyClicks(box, QString::fromLatin1(text));
    QTest::keyClick(box, Qt::Key_Return);
    process_events();
}

// A mixer that discovery cannot see (another subnet): its address typed,
// Connect, and the address offered again the next time.
void type_address_and_connect(const std::string& recent_file) {
    link_timer_stop();
    device_list_open();
    process_events();
    EXPECT_EQ(device_list_recent_count(), 1);  // the mixer connected to from the list
    // A text that is no address: Connect does nothing and says why.
    type_into_address_field("127.0.0.300");
    EXPECT_EQ(device_list_address_text(), QStringLiteral("127.0.0.300"));
    device_list_connect();
    EXPECT_TRUE(device_list_is_open());
    EXPECT_TRUE(device_list_note().contains(QStringLiteral("Not a mixer address"))) << device_list_note().toStdString();
    EXPECT_EQ(link_state().peer_addr, 0u);

    // The mixer itself (no relay in front of it): its own port.
    type_into_address_field(" 127.0.0.2 ");
    EXPECT_EQ(device_list_address_text(), QStringLiteral("127.0.0.2"));
    EXPECT_TRUE(device_list_note().isEmpty());
    const uint16_t port = link_endpoints().udp_port;
    link_endpoints().udp_port = kSimPort;
    device_list_connect();
    EXPECT_FALSE(device_list_is_open());
    EXPECT_EQ(link_state().peer_addr, addr_of("127.0.0.2", 0).sin_addr.s_addr);
    clock_set_manual(true);
    clock_set_ms(2000000);
    link_timer_start();
    for (int i = 0; i < 300 && !link_state().online; ++i) {
        main_loop_step();
        clock_advance_ms(100);
    }
    EXPECT_TRUE(link_state().online) << "no answer from the typed address";
    clock_set_manual(false);
    link_timer_stop();
    link_endpoints().udp_port = port;

    // Remembered, most recent first; offered under the field next time.
    std::vector<std::string> recent = recent_mixers_load();
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0], "127.0.0.2");
    EXPECT_EQ(recent[1], "127.0.0.255");
    FILE* f = fopen(recent_file.c_str(), "r");
    ASSERT_NE(f, nullptr) << "not written to " << recent_file;
    fclose(f);
    device_list_open();
    process_events();
    ASSERT_EQ(device_list_recent_count(), 2);
    click_obj(device_list_recent_button(1));
    EXPECT_EQ(device_list_address_text(), QStringLiteral("127.0.0.255"));
    device_list_demo();
    process_events();
}

void run_inside_namespace() {
    ASSERT_TRUE(only_loopback()) << "refusing to run discovery outside a namespace";
    SimProcess sim;
    sim.pid = start_sim();
    ASSERT_GT(sim.pid, 0);
    ASSERT_TRUE(sim_ready());
    Relay relay;
    ASSERT_TRUE(relay.start());

    run_settings_reset();
    ui_build();
    char recent_dir[] = "/tmp/quvar_recent_XXXXXX";
    ASSERT_NE(mkdtemp(recent_dir), nullptr);
    const std::string recent_file = std::string(recent_dir) + "/" + RECENT_MIXERS_FILE;
    recent_mixers_set_path(recent_file.c_str());
    device_list_open();
    ASSERT_TRUE(device_list_is_open());
    EXPECT_EQ(device_list_recent_count(), 0);  // nothing connected to yet
    EXPECT_EQ(device_list_count(), 0);
    // The scan starts 100 ms after the overlay and blocks for at least 400 ms.
    QTRY_VERIFY_WITH_TIMEOUT(device_list_count() > 0, 5000);
    EXPECT_EQ(relay.identify_replies.load(), 2);            // answered twice ...
    ASSERT_EQ(device_list_count(), 1);                      // ... listed once
    EXPECT_EQ(device_list_button_text(0), QStringLiteral("QUVAR32 (127.0.0.255)"));  // "unnamed" renamed

    device_list_connect();  // nothing checked: nothing happens
    EXPECT_TRUE(device_list_is_open());
    EXPECT_EQ(link_state().peer_addr, 0u);

    process_events();  // laid out and drawn: what a user sees and touches
    click_obj(device_list_button(0));
    EXPECT_TRUE(obj_is_checked(device_list_button(0)));
    device_list_connect();
    EXPECT_FALSE(device_list_is_open());
    EXPECT_EQ(link_state().peer_addr, addr_of("127.0.0.255", 0).sin_addr.s_addr);

    // The link timer ticks on the manual clock; the mixer's replies are real.
    clock_set_manual(true);
    clock_set_ms(1000000);
    link_timer_start();
    for (int i = 0; i < 300 && !link_state().online; ++i) {
        main_loop_step();
        clock_advance_ms(100);
    }
    EXPECT_TRUE(link_state().online);
    clock_set_manual(false);
    process_events();
    EXPECT_EQ(device_list_overlay(), nullptr);

    // More answers than the 200-pixel list shows: the list scrolls to each one.
    device_list_open();
    std::vector<DeviceEntry> many(8);
    for (int i = 0; i < 8; ++i) {
        many[i].addr = htonl(0x7F000010u + uint32_t(i));
        snprintf(many[i].name, sizeof many[i].name, "Mixer %d", i + 1);
    }
    device_list_fill(many.data(), int(many.size()));
    ASSERT_EQ(device_list_count(), 8);
    for (int i = 0; i < 5; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QWidget* last = device_list_button(7);
    QScrollArea* area = nullptr;
    for (QWidget* w = last; w && !area; w = w->parentWidget()) area = qobject_cast<QScrollArea*>(w);
    ASSERT_NE(area, nullptr) << "the list does not scroll";
    EXPECT_EQ(area->height(), 200);
    EXPECT_EQ(last->height(), 44);
    area->ensureWidgetVisible(last, 0, 0);
    QRect shown(last->mapTo(area->viewport(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(area->viewport()->rect().contains(shown)) << "last entry at " << shown.y();
    device_list_demo();  // closed before its scan
    process_events();

    type_address_and_connect(recent_file);
    unlink(recent_file.c_str());
    rmdir(recent_dir);
    recent_mixers_set_path(nullptr);
}

TEST(DeviceListNetns, ListsConnectsAndComesOnline) {
    if (getenv(kInNs)) {
        run_inside_namespace();
        return;
    }
    if (system("unshare -n true >/dev/null 2>&1") != 0) GTEST_SKIP() << "unshare -n is not permitted here";
    std::string cmd = std::string("unshare -n sh -c 'ip link set lo up && ") + kInNs +
                      "=1 exec /proc/" + std::to_string(getpid()) +
                      "/exe --gtest_filter=DeviceListNetns.*'";
    // /proc/<pid>/exe of this process stays valid while it waits.
    int rc = system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 0) << "the run inside the namespace failed";
}

}  // namespace
