// Serial port driver: a tty device opened raw (8N1, no flow control) with a
// reader thread that hands received bytes to a callback.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "os/thread.h"

struct SerialPort;
// Runs on the reader thread: it must only queue the bytes and release the
// main-loop semaphore.
using SerialCallback = void (*)(SerialPort* port, const uint8_t* bytes, int n, void* ctx);

struct SerialPort {
    int fd = -1;                       // the open device, or -1
    ThreadId reader = 0;               // reader thread, 0 when none
    std::atomic<int> running{0};       // 1 while the reader thread should run
    std::atomic<int> gone{0};          // set by the reader when the device vanished
    std::mutex fd_mutex;               // guards fd between a write and the reader closing it
    uint8_t read_buffer[256] = {};
    std::atomic<SerialCallback> callback{nullptr};
    std::atomic<void*> callback_ctx{nullptr};
};

// Opens a device path such as "/dev/ttyUSB0" (it must begin with "/dev/") at
// the given speed; any baud rate is accepted. Returns null on failure.
SerialPort* serial_open(const char* name, int baud);
// Until a callback is set the reader leaves received bytes in the device.
void serial_set_callback(SerialPort* port, SerialCallback callback, void* ctx);
// 1 when all n bytes were handed to the device, 0 when the write failed,
// -1 when the port is closed or the device went away.
int serial_write(SerialPort* port, const uint8_t* bytes, int n);
// Writes what the device takes now, without waiting: the number of bytes
// written (0 when it would block), -1 when the port is closed or gone or the
// write failed.
int serial_write_some(SerialPort* port, const uint8_t* bytes, int n);
// Stops and joins the reader thread and closes the device. A second call does
// nothing. The record itself is freed by its owner with serial_free.
void serial_close(SerialPort* port);
void serial_free(SerialPort* port);

// Speed of an open tty, set with termios2/BOTHER so that non-standard rates
// such as 128000 work. 0 on success, -1 on failure; get returns -1 on failure.
int serial_baud_set(int fd, int baud);
int serial_baud_get(int fd);
