// QR code of the phone page's address, for the engineer's window: a square
// of modules (true = dark) without the quiet zone, from libqrencode.
#pragma once
#include <cstddef>
#include <vector>

struct RemoteQr {
    int width = 0;              // modules per side, 0 when nothing was encoded
    std::vector<bool> dark;     // width * width, row by row
    bool at(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < width && dark[size_t(y * width + x)]; }
};

// Medium error correction, the smallest version that holds text.
RemoteQr remote_qr(const char* text);
