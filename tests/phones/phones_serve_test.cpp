// quvar32 --headless serve as a separate process against the virtual mixer,
// inside a private network namespace (the outer test re-runs this binary
// under "unshare -n"): a phone connects, enters its mix's PIN and moves a
// send, which reaches the mixer; SIGTERM ends the program with 0.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUrl>
#include <QWebSocket>
#include <cstdlib>
#include <string>

#include "param/param_desc.h"
#include "program_run.h"
#include "remote/remote_settings.h"
#include "sim.h"

namespace {

// Tells the two runs of this binary apart: the outer test skips itself when the variable is set,
// the inner one when it is not.
constexpr const char* kChildEnv = "QUVAR_SERVE_NETNS_CHILD";
constexpr int kAux3 = 2;
// A fixed number works because the private namespace has its own ports, so no other program can
// occupy it.
constexpr uint16_t kPhonesPort = 8099;

// Processes Qt events between checks, since the sockets of this process only make progress that
// way. The time limit is looked at once per round, after done() has had its turn.
template <class F>
bool pump_until(F done, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (done()) return true;
    }
    return false;
}

TEST(ServeNamespace, RunsServeInsideAPrivateNetworkNamespace) {
    if (getenv(kChildEnv)) GTEST_SKIP() << "already inside the namespace";
    // A trial run, so that a system which forbids namespaces leads to a skip instead of a failure.
    if (system("unshare -n true > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "creating a network namespace is not permitted here";
    char self[4096];
    // readlink adds no terminator, so one byte is kept free for it.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    // A new namespace starts with its loopback interface down, so it is brought up first. The
    // binary's path is passed as $0, and exec makes the test's exit status that of the command.
    // The filter Serve.* does not match ServeNamespace, whose name goes on before the dot.
    const std::string cmd = std::string(kChildEnv) +
                            "=1 unshare -n sh -c 'ip link set lo up && exec \"$0\" --gtest_filter=Serve.*' '" + self +
                            "'";
    const int rc = system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 0);
}

TEST(Serve, PhoneWritesThroughServeAndSigtermEndsItWithZero) {
    if (!getenv(kChildEnv)) GTEST_SKIP() << "runs only inside its own network namespace";
    // mkdtemp replaces the X characters in place, so this must be a writable array.
    char tmpl[] = "/tmp/quvar_serveXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // With nativecfg.ini here (portable use) the program reads phones.cfg here.
    FILE* ini = fopen("nativecfg.ini", "w");
    ASSERT_NE(ini, nullptr);
    fputs("[app]\n", ini);
    fclose(ini);
    // The PIN and the permission are saved before the program starts, because it gets them from
    // this file.
    RemoteSettings s;
    ASSERT_TRUE(remote_settings_set_pin(&s, kAux3, "2580"));
    s.mix[kAux3].allowed = true;
    ASSERT_TRUE(remote_settings_save("phones.cfg", s));

    // The mixer runs in this process, so sim_get can look at its values directly while the program
    // runs as a child.
    SimOptions o = sim_loopback_options();
    Sim* sim = sim_start(o);
    ASSERT_NE(sim, nullptr);
    ProgramChild child = program_start({"--headless", "--connect", "127.0.0.1", "--port",
                                        std::to_string(sim_udp_port(sim)), "--phones", std::to_string(kPhonesPort),
                                        "serve"});
    ASSERT_GT(child.pid, 0);
    // The child's error output is polled for the line that says the server is up; connecting
    // earlier could fail.
    const bool serving = pump_until([&] { return file_text(child.err_path).find("serving the phones' page") != std::string::npos; }, 30000);
    EXPECT_TRUE(serving) << file_text(child.err_path);
    EXPECT_NE(file_text(child.err_path).find("http://127.0.0.1:8099/"), std::string::npos);

    QWebSocket ws;
    std::string got;
    QObject::connect(&ws, &QWebSocket::textMessageReceived, [&](const QString& m) { got += m.toStdString() + "\n"; });
    ws.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(kPhonesPort)));
    ASSERT_TRUE(pump_until([&] { return ws.state() == QAbstractSocket::ConnectedState; }, 10000));
    ws.sendTextMessage(QStringLiteral("{\"t\":\"auth\",\"mix\":3,\"pin\":\"2580\"}"));
    ASSERT_TRUE(pump_until([&] { return got.find("\"t\":\"mix\",\"mix\":3") != std::string::npos; }, 10000)) << got;
    EXPECT_TRUE(pump_until([&] { return got.find("\"t\":\"link\",\"online\":true") != std::string::npos; }, 5000));
    const ParamId send = param_id_of(BLOCK_INPUT, 4, 13 + kAux3);
    // Picks a level other than the present one, so that reaching it proves the write: 777 becomes
    // 778, anything else 777.
    const int want = (sim_get(sim, send) & LEVEL_MASK) == 777 ? 778 : 777;
    ws.sendTextMessage(QStringLiteral("{\"t\":\"set\",\"id\":%1,\"v\":%2}").arg(send).arg(want));
    EXPECT_TRUE(pump_until([&] { return (sim_get(sim, send) & LEVEL_MASK) == want; }, 10000));

    ASSERT_EQ(kill(child.pid, SIGTERM), 0);
    // The phone must see its connection end as well, before the exit code is collected.
    EXPECT_TRUE(pump_until([&] { return ws.state() == QAbstractSocket::UnconnectedState; }, 10000));
    const ProgramRun r = program_wait(child, 10000);
    EXPECT_EQ(r.code, 0) << r.err;
    // The mixer outlives the program, so the shutdown happens with its peer still there.
    sim_stop(sim);
    const std::string rm = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(rm.c_str()), 0);
}

}  // namespace

// gtest takes its own flags out of argv first. The application object must exist before the tests,
// since their sockets and processEvents depend on it.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
