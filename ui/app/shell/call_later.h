// Delayed call on the user-interface thread.
#pragma once
#include <cstdint>

using LaterCall = void (*)(void* user_data, intptr_t argument);

// fn(user_data, argument) once, delay_ms from now, from the event loop.
void call_later(LaterCall fn, void* user_data, intptr_t argument, uint32_t delay_ms);
