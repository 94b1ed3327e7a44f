// How the 1280 x 800 design surface sits in a window of any size: scaled
// uniformly (aspect kept) and centred, the spare strip left to the window's
// background. Plain arithmetic, shared by the window and the tests.
#pragma once
#include <algorithm>

struct DesignFit {
    double scale = 1;         // window pixels per design pixel
    double x = 0, y = 0;      // where the design's top-left lies in the window
};

// The fit of a design of dw x dh in a window of ww x wh.
inline DesignFit design_fit(double ww, double wh, double dw, double dh) {
    DesignFit f;
    if (ww <= 0 || wh <= 0 || dw <= 0 || dh <= 0) return f;
    f.scale = std::min(ww / dw, wh / dh);
    f.x = (ww - dw * f.scale) / 2;
    f.y = (wh - dh * f.scale) / 2;
    return f;
}

struct FitPoint {
    double x, y;
};

inline FitPoint design_to_window(const DesignFit& f, FitPoint p) { return {f.x + p.x * f.scale, f.y + p.y * f.scale}; }
inline FitPoint window_to_design(const DesignFit& f, FitPoint p) {
    return {(p.x - f.x) / f.scale, (p.y - f.y) / f.scale};
}

struct FitSize {
    int w, h;
};

// The largest window of the design's aspect that fits an available area of
// aw x ah, never below the minimum (min_w x min_h) nor above the area.
inline FitSize design_window_size(int aw, int ah, int dw, int dh, int min_w, int min_h) {
    if (aw <= 0 || ah <= 0 || dw <= 0 || dh <= 0) return {dw, dh};
    FitSize s{aw, aw * dh / dw};  // whole pixels, rounded down so it still fits
    if (s.h > ah) s = {ah * dw / dh, ah};
    s.w = std::max(s.w, std::min(min_w, aw));
    s.h = std::max(s.h, std::min(min_h, ah));
    return s;
}
