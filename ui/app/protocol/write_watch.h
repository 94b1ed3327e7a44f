// Watch over a batch of parameter writes: which of them the mixer has
// acknowledged. A write that runs out of tries leaves the write set like an
// acknowledged one, so a page that must report success (channel copy) takes
// a snapshot of the marked writes and counts the acknowledgements itself.
#pragma once
#include "param/param_types.h"

// Every write now marked for sending is to be acknowledged.
void write_watch_start();
// The mixer acknowledged id with the value the table holds (dispatcher).
void write_watch_ack(ParamId id);
// Writes of the snapshot not acknowledged yet.
int write_watch_outstanding();
void write_watch_stop();
