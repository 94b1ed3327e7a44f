// A bare link client: one UDP socket talking to a virtual mixer on
// 127.0.0.1 with plain request/reply exchanges. It is the "second client" of
// the tests and the floor of the link benchmark.
#pragma once
#include <cstdint>

#include "param/param_types.h"

struct SimClient;

SimClient* sim_client_open(uint16_t port);  // 127.0.0.1:port
void sim_client_close(SimClient* c);

// One type-3 write; true when the acknowledgement arrived within timeout_ms.
bool sim_client_write(SimClient* c, ParamId id, uint16_t value, int timeout_ms);
// Reads every identifier with requests of 60 ids, one at a time, each sent
// when the previous reply arrived (resent after timeout_ms). Fills out when
// not null. Returns the number of values received.
int sim_client_read_all(SimClient* c, uint16_t* out, int timeout_ms);
// Waits for one frame of the given type (any type: -1); returns its length
// and copies it to buf, or 0 on time-out.
int sim_client_wait(SimClient* c, int type, uint8_t* buf, int cap, int timeout_ms);
// Sends raw bytes to the mixer.
void sim_client_send(SimClient* c, const uint8_t* bytes, int n);
