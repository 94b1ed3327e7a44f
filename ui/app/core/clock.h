// Millisecond tick source for the whole program.
// The link and model code never read the system clock directly: tests switch
// the clock to manual mode and drive time themselves.
#pragma once
#include <cstdint>

uint32_t clock_ms();                 // current tick (wraps like a 32-bit tick count)
void clock_set_manual(bool manual);  // manual: clock_ms() returns the value set below
void clock_set_ms(uint32_t ms);
void clock_advance_ms(uint32_t ms);
