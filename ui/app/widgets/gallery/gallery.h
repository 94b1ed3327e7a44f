// Widget gallery: every custom widget in its typical states on one
// 1280 x 800 page, and the channel-strip grid used by the paint benchmark.
#pragma once
#include <QWidget>

class ChannelStrip;

inline constexpr int GALLERY_W = 1280;
inline constexpr int GALLERY_H = 800;

// The gallery page (root background 0x1209), sized 1280 x 800.
QWidget* gallery_build();
// 14 channel strips in 7 columns x 2 rows filling 1280 x 800, with EQ curves
// (4 bells, high-pass, low-pass) and meters. strips receives the 14 strips.
QWidget* gallery_strip_grid(ChannelStrip** strips);
// Renders a widget offscreen to an image of its size.
QImage gallery_render(QWidget* w);
