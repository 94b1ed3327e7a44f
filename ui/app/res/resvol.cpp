#include "res/resvol.h"

// Both symbols come from the assembler file that .incbin's the image.
extern "C" const uint8_t quvar_resvol_begin[];
extern "C" const uint8_t quvar_resvol_end[];

ResVolImage resvol_image() {
    return ResVolImage{quvar_resvol_begin, size_t(quvar_resvol_end - quvar_resvol_begin)};
}
