// The program's start-up with the home page modules registered, for the
// page tests, the end-to-end test and the figures (the same steps as
// app_init and ui_build).
#pragma once
#include <cstdint>

// Builds the model, the link, the shell and the pages on the window made by
// driver_init. peer: "127.0.0.1" to connect at once (no device list), or
// null to stay offline without a peer. port: the mixer's UDP port.
void pages_app_start(const char* peer, uint16_t port);
// Language of the next start ("en" when null).
void pages_app_lang(const char* lang);
// Deletes the root container and closes the link.
void pages_app_stop();
// One turn of the main loop (at most wait_ms on the main-loop semaphore).
void pages_app_step();
