#include <cstdio>

#include "core/log.h"
#include "os/serial_port.h"
#include "os/thread.h"
#include "protocol/send_backlog.h"
#include "protocol/transport.h"

namespace {
constexpr uint32_t kSendStallMs = 2000;  // a port that takes nothing this long is stuck
}  // namespace

struct SerialTransport {
    SerialPort* port;
    ByteQueue queue;
    KvMaskState mask;
    SendBacklog backlog;
    char name[32];
};

namespace {

// Reader thread: queue the bytes and wake the main loop. When the queue is
// full the reader waits for the main loop to drain it; the device holds the
// rest meanwhile.
void on_serial_bytes(SerialPort* port, const uint8_t* bytes, int n, void* ctx) {
    SerialTransport* t = static_cast<SerialTransport*>(ctx);
    if (!transport_wait_for_room(t->queue, n, port->running)) return;
    byte_queue_push_n(t->queue, bytes, n);
    sem_main_loop_release();
}

int port_write(void* ctx, const uint8_t* bytes, int n) {
    return serial_write_some(static_cast<SerialPort*>(ctx), bytes, n);
}

// The port stopped taking bytes (flow control, a stuck adapter) or failed:
// close it rather than let sends pile up; the link timer reopens it.
void port_failed(SerialTransport* t) {
    log_printf("serial port '%s' does not take data, closed\r\n", t->name);
    serial_close(t->port);
    serial_free(t->port);
    t->port = nullptr;
    backlog_clear(t->backlog);
}

}  // namespace

SerialTransport* serial_transport_open(const char* name, int baud) {
    SerialTransport* t = new SerialTransport();
    kv_mask_reset(t->mask);
    snprintf(t->name, sizeof t->name, "%s", name ? name : "");
    t->port = serial_open(name, baud);
    if (t->port) {
        serial_set_callback(t->port, on_serial_bytes, t);
        log_printf("open serial port '%s' success!\r\n", name);
    } else {
        log_printf("open serial port '%s' fail\r\n", name);
    }
    return t;
}

void serial_transport_close(SerialTransport* t) {
    if (!t) return;
    if (t->port) {
        serial_close(t->port);
        serial_free(t->port);
    }
    delete t;
}

bool serial_transport_is_open(const SerialTransport* t) { return t && t->port; }

bool serial_transport_needs_reopen(const SerialTransport* t) { return t && !t->port; }

int serial_transport_backlog(const SerialTransport* t) {
    return t ? static_cast<int>(t->backlog.bytes.size()) : 0;
}

void serial_transport_send(SerialTransport* t, const uint8_t* bytes, int n) {
    if (!t || !t->port) return;
    if (backlog_send(t->backlog, bytes, n, port_write, t->port) != 0) port_failed(t);
}

int serial_transport_receive(SerialTransport* t, ByteRing& ring) {
    if (!t) return 0;
    if (t->port && (backlog_flush(t->backlog, port_write, t->port) != 0 ||
                    backlog_stalled(t->backlog, kSendStallMs)))
        port_failed(t);
    return transport_queue_to_ring(t->queue, ring, t->mask);
}

int serial_transport_queued(const SerialTransport* t) { return t ? byte_queue_count(t->queue) : 0; }
