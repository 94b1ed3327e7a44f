// The resource volume image compiled into the program.
#pragma once
#include <cstddef>
#include <cstdint>

struct ResVolImage {
    const uint8_t* data;
    size_t size;
};

ResVolImage resvol_image();
