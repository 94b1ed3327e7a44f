#include "core/log.h"
#include "os/serial_port.h"
#include "os/thread.h"
#include "protocol/transport.h"

struct SerialTransport {
    SerialPort* port;
    ByteQueue queue;
    KvMaskState mask;
};

namespace {

// Reader thread: queue the bytes (dropping them when the queue is full) and
// wake the main loop.
void on_serial_bytes(SerialPort*, const uint8_t* bytes, int n, void* ctx) {
    SerialTransport* t = static_cast<SerialTransport*>(ctx);
    for (int i = 0; i < n; ++i) byte_queue_push(t->queue, bytes[i]);
    sem_main_loop_release();
}

}  // namespace

SerialTransport* serial_transport_open(const char* name, int baud) {
    SerialTransport* t = new SerialTransport();
    kv_mask_reset(t->mask);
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

void serial_transport_send(SerialTransport* t, const uint8_t* bytes, int n) {
    if (t && t->port) serial_write(t->port, bytes, n);
}

int serial_transport_receive(SerialTransport* t, ByteRing& ring) {
    if (!t) return 0;
    return transport_queue_to_ring(t->queue, ring, t->mask);
}

int serial_transport_queued(const SerialTransport* t) { return t ? byte_queue_count(t->queue) : 0; }
