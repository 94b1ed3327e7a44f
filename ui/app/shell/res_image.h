// Images of the resource volume for the shell's own objects.
#pragma once
#include <QImage>

// Decoded image of a path below the volume's root ("res/common/img_online.png");
// a null image when it cannot be read (the object then draws nothing).
QImage res_image(const char* relative_path);
