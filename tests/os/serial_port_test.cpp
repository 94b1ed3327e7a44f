#include "os/serial_port.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <mutex>
#include <vector>

#include "os/thread.h"

namespace {

// Collects what the reader thread delivers; the callback does what a
// transport's does: queue the bytes and wake the main loop.
struct Received {
    std::mutex mutex;
    std::vector<uint8_t> bytes;
    std::vector<int> chunks;
};

void on_bytes(SerialPort*, const uint8_t* b, int n, void* ctx) {
    Received* r = static_cast<Received*>(ctx);
    {
        std::lock_guard<std::mutex> lock(r->mutex);
        r->bytes.insert(r->bytes.end(), b, b + n);
        r->chunks.push_back(n);
    }
    sem_main_loop_release();
}

// A pseudo-terminal pair stands in for the mixer's port: the test holds the
// master side, the driver opens the slave by path.
struct PtyFixture : ::testing::Test {
    int master = -1;
    int slave = -1;
    char name[128] = {};
    Received received;

    void SetUp() override {
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        termios tio;
        ASSERT_EQ(tcgetattr(master, &tio), 0);
        cfmakeraw(&tio);
        ASSERT_EQ(tcsetattr(master, TCSANOW, &tio), 0);
        while (sem_main_loop_wait(0)) {
        }
    }
    void TearDown() override {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
    size_t received_count() {
        std::lock_guard<std::mutex> lock(received.mutex);
        return received.bytes.size();
    }
    // Waits on the main-loop semaphore, as the main loop does, until n bytes came.
    bool wait_for(size_t n) {
        for (int i = 0; i < 100 && received_count() < n; ++i) sem_main_loop_wait(50);
        return received_count() >= n;
    }
    std::vector<uint8_t> read_master(size_t n) {
        std::vector<uint8_t> out;
        uint8_t buf[512];
        for (int i = 0; i < 50 && out.size() < n; ++i) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            ssize_t r = read(master, buf, sizeof buf);
            if (r > 0) out.insert(out.end(), buf, buf + r);
        }
        return out;
    }
};

}  // namespace

TEST(SerialOpen, RejectsNamesThatAreNoDevicePath) {
    EXPECT_EQ(serial_open("USB0", 128000), nullptr);
    EXPECT_EQ(serial_open("COM5", 128000), nullptr);
    EXPECT_EQ(serial_open(nullptr, 128000), nullptr);
    EXPECT_EQ(serial_open("/dev/quvar-no-such-port", 128000), nullptr);
    EXPECT_EQ(serial_open("/dev/null", 128000), nullptr);  // not a tty
}

TEST(SerialOpen, MissingPortLeavesNoDescriptorOpen) {
    int probe = open("/dev/null", O_RDONLY);
    ASSERT_GE(probe, 0);
    close(probe);
    EXPECT_EQ(serial_open("/dev/quvar-no-such-port", 128000), nullptr);
    int next = open("/dev/null", O_RDONLY);
    EXPECT_EQ(next, probe);  // the lowest free descriptor is still the same
    close(next);
}

TEST_F(PtyFixture, ReaderDeliversBytesAt128000) {
    SerialPort* port = serial_open(name, 128000);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(serial_baud_get(port->fd), 128000);
    serial_set_callback(port, on_bytes, &received);
    const uint8_t ping[] = {0x80, 0x05, 0x06, 0x00, 0x00, 0x13, 0xC5};
    ASSERT_EQ(write(master, ping, sizeof ping), static_cast<ssize_t>(sizeof ping));
    ASSERT_TRUE(wait_for(sizeof ping));
    {
        std::lock_guard<std::mutex> lock(received.mutex);
        EXPECT_EQ(received.bytes, std::vector<uint8_t>(ping, ping + sizeof ping));
    }
    serial_close(port);
    EXPECT_EQ(port->fd, -1);
    serial_close(port);  // a second close does nothing
    EXPECT_EQ(serial_write(port, ping, 7), -1);
    serial_free(port);
}

TEST_F(PtyFixture, BurstArrivesInChunksOfAtMost256) {
    SerialPort* port = serial_open(name, 128000);
    ASSERT_NE(port, nullptr);
    serial_set_callback(port, on_bytes, &received);
    std::vector<uint8_t> burst(1000);
    for (size_t i = 0; i < burst.size(); ++i) burst[i] = static_cast<uint8_t>(i * 7);
    ASSERT_EQ(write(master, burst.data(), burst.size()), static_cast<ssize_t>(burst.size()));
    ASSERT_TRUE(wait_for(burst.size()));
    {
        std::lock_guard<std::mutex> lock(received.mutex);
        EXPECT_EQ(received.bytes, burst);
        for (int n : received.chunks) EXPECT_LE(n, 256);
    }
    serial_free(port);
}

TEST_F(PtyFixture, WritesArriveAtOtherSide) {
    SerialPort* port = serial_open(name, 128000);
    ASSERT_NE(port, nullptr);
    std::vector<uint8_t> data(600);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(255 - i);
    data[10] = '\n';  // raw mode: no newline translation
    EXPECT_EQ(serial_write(port, data.data(), static_cast<int>(data.size())), 1);
    EXPECT_EQ(read_master(data.size()), data);
    serial_free(port);
}

TEST_F(PtyFixture, BytesWaitInDeviceUntilCallbackIsSet) {
    SerialPort* port = serial_open(name, 128000);
    ASSERT_NE(port, nullptr);
    const uint8_t early[] = {1, 2, 3};
    ASSERT_EQ(write(master, early, 3), 3);
    sem_main_loop_wait(150);  // give the reader a chance to (wrongly) take them
    serial_set_callback(port, on_bytes, &received);
    ASSERT_TRUE(wait_for(3));
    serial_free(port);
}

TEST_F(PtyFixture, VanishedDeviceClosesPortAndWritesFail) {
    SerialPort* port = serial_open(name, 128000);
    ASSERT_NE(port, nullptr);
    serial_set_callback(port, on_bytes, &received);
    close(slave);
    slave = -1;
    close(master);  // the other end goes away
    master = -1;
    for (int i = 0; i < 100 && !port->gone.load(); ++i) sem_main_loop_wait(20);
    EXPECT_EQ(port->gone.load(), 1);
    const uint8_t b[] = {1};
    EXPECT_EQ(serial_write(port, b, 1), -1);
    serial_close(port);
    serial_close(port);
    serial_free(port);
}

// Exclusive mode stays on a terminal after its last close (a pty keeps it):
// a port that leaves it set could not be opened again by a normal user.
TEST_F(PtyFixture, ExclusiveWhileOpenAndReleasedOnClose) {
    int excl = -1;
    SerialPort* port = serial_open(name, 128000);
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(ioctl(slave, TIOCGEXCL, &excl), 0);
    EXPECT_EQ(excl, 1);
    serial_free(port);
    ASSERT_EQ(ioctl(slave, TIOCGEXCL, &excl), 0);
    EXPECT_EQ(excl, 0);
    port = serial_open(name, 128000);
    EXPECT_NE(port, nullptr);
    serial_free(port);
}

TEST_F(PtyFixture, BaudSetAnyRate) {
    EXPECT_EQ(serial_baud_set(slave, 128000), 0);
    EXPECT_EQ(serial_baud_get(slave), 128000);
    EXPECT_EQ(serial_baud_set(slave, 19200), 0);
    EXPECT_EQ(serial_baud_get(slave), 19200);
    EXPECT_EQ(serial_baud_set(slave, 0), -1);
    EXPECT_EQ(serial_baud_set(-1, 9600), -1);
}
