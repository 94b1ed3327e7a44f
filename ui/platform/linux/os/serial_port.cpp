#include "os/serial_port.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <new>

namespace {

constexpr int kPollMs = 100;          // the reader notices a cleared running flag this fast
constexpr int kWriteTimeoutMs = 2000; // a write stuck this long (flow-controlled device) fails

bool configure_raw(int fd) {
    termios tio;
    if (tcgetattr(fd, &tio) != 0) return false;
    cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

// Exclusive mode belongs to the terminal, not to the descriptor: a pty keeps
// it after the last close, and the next open by a normal user fails with
// EBUSY. Every close therefore gives it up first.
void close_device(int fd) {
    ioctl(fd, TIOCNXCL);
    close(fd);
}

bool device_gone_error(int err) { return err == EIO || err == ENXIO || err == ENODEV || err == EBADF; }

// The device vanished: close it from the reader so later writes fail at once.
void close_from_reader(SerialPort* port) {
    std::lock_guard<std::mutex> lock(port->fd_mutex);
    port->gone.store(1);
    if (port->fd >= 0) {
        close_device(port->fd);
        port->fd = -1;
    }
}

// Reads everything queued, in chunks of at most 256 bytes. False when the
// device went away.
bool drain_input(SerialPort* port, int fd) {
    for (;;) {
        SerialCallback cb = port->callback.load();
        if (!cb) return true;
        ssize_t n = read(fd, port->read_buffer, sizeof port->read_buffer);
        if (n > 0) {
            cb(port, port->read_buffer, static_cast<int>(n), port->callback_ctx.load());
            continue;
        }
        // A non-blocking tty read returns 0 when nothing is waiting; a vanished
        // device shows as an error or as POLLHUP in the reader's poll.
        if (n == 0) return true;
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
        if (n < 0 && !device_gone_error(errno)) {
            tcflush(fd, TCIOFLUSH);  // transient error: in-flight data is lost
            return true;
        }
        return false;  // a vanished device
    }
}

void reader_thread(void* arg) {
    SerialPort* port = static_cast<SerialPort*>(arg);
    int fd = port->fd;  // only the reader closes it while running
    while (port->running.load()) {
        pollfd p{fd, POLLIN, 0};
        int r = poll(&p, 1, kPollMs);
        if (r == 0 || (r < 0 && errno == EINTR)) continue;
        if (r < 0 || (p.revents & POLLNVAL)) {
            close_from_reader(port);
            break;
        }
        if (!port->callback.load()) {
            // No consumer yet: leave the bytes in the device, do not spin.
            if (p.revents & (POLLHUP | POLLERR)) {
                close_from_reader(port);
                break;
            }
            poll(nullptr, 0, kPollMs);
            continue;
        }
        if (!drain_input(port, fd) || (p.revents & (POLLHUP | POLLERR))) {
            close_from_reader(port);
            break;
        }
    }
}

}  // namespace

SerialPort* serial_open(const char* name, int baud) {
    if (!name || strncmp(name, "/dev/", 5) != 0 || baud <= 0) return nullptr;
    int fd = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // Not shared: a second open of the device by anyone but root fails.
    ioctl(fd, TIOCEXCL);
    if (!isatty(fd) || !configure_raw(fd) || serial_baud_set(fd, baud) != 0) {
        close_device(fd);
        return nullptr;
    }
    SerialPort* port = new (std::nothrow) SerialPort;
    if (!port) {
        close_device(fd);
        return nullptr;
    }
    // Stale bytes from before the open are discarded here, not in the reader,
    // so that nothing written after serial_open returns can be lost.
    tcflush(fd, TCIOFLUSH);
    port->fd = fd;
    port->running.store(1);
    if (thread_start(reader_thread, port, &port->reader) != 0) {
        close_device(fd);
        delete port;
        return nullptr;
    }
    return port;
}

void serial_set_callback(SerialPort* port, SerialCallback callback, void* ctx) {
    if (!port) return;
    port->callback_ctx.store(ctx);
    port->callback.store(callback);
}

int serial_write(SerialPort* port, const uint8_t* bytes, int n) {
    if (!port) return -1;
    std::lock_guard<std::mutex> lock(port->fd_mutex);
    if (port->fd < 0 || port->gone.load()) return -1;
    if (!bytes || n <= 0) return n == 0 ? 1 : 0;
    int done = 0;
    int waited = 0;
    while (done < n) {
        ssize_t w = write(port->fd, bytes + done, static_cast<size_t>(n - done));
        if (w > 0) {
            done += static_cast<int>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno != EAGAIN) return 0;
        if (waited >= kWriteTimeoutMs) return 0;
        pollfd p{port->fd, POLLOUT, 0};
        poll(&p, 1, kPollMs);
        waited += kPollMs;
    }
    return 1;
}

int serial_write_some(SerialPort* port, const uint8_t* bytes, int n) {
    if (!port) return -1;
    std::lock_guard<std::mutex> lock(port->fd_mutex);
    if (port->fd < 0 || port->gone.load()) return -1;
    if (!bytes || n <= 0) return 0;
    ssize_t w = write(port->fd, bytes, static_cast<size_t>(n));
    if (w >= 0) return static_cast<int>(w);
    return errno == EAGAIN || errno == EINTR ? 0 : -1;
}

void serial_close(SerialPort* port) {
    if (!port) return;
    port->running.store(0);
    if (port->reader != 0) {
        thread_join(port->reader);
        port->reader = 0;
    }
    std::lock_guard<std::mutex> lock(port->fd_mutex);
    if (port->fd >= 0) {
        close_device(port->fd);
        port->fd = -1;
    }
}

void serial_free(SerialPort* port) {
    if (!port) return;
    serial_close(port);
    delete port;
}
