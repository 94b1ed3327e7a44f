// A window showing one fixed-size widget (the design surface) scaled
// uniformly to the window's size, centred, the spare strip in a background
// colour. The surface is a top-level of its own that is never put on screen:
// it lays out, takes focus and hit-tests its children as usual, but what it
// would paint is painted by this window instead, through a scaled painter
// (text and shapes drawn at the real pixel size, not a scaled bitmap), and
// only under the rectangles the surface marked dirty. The window system's
// pointer and key events reach the surface's own window mapped to design
// coordinates, so Qt picks the control, grabs the mouse and gives focus
// exactly as at scale 1.
#pragma once
#include <QColor>
#include <QRegion>
#include <QWidget>

#include "design_fit.h"

class QImage;
class QWindow;

class ScaledHost : public QWidget {
public:
    // Takes surface (a widget without parent) and shows it at its size.
    ScaledHost(QWidget* surface, QColor background);
    ~ScaledHost() override;
    QWidget* surface() const { return surface_; }
    const DesignFit& fit() const { return fit_; }

    // Key presses the window keeps for itself (full screen), before the
    // surface sees them; true when taken.
    using KeyHook = bool (*)(ScaledHost* host, int key, bool repeat);
    void set_key_hook(KeyHook hook) { key_hook_ = hook; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void refit();
    bool one_to_one() const;
    const QImage* surface_store() const;
    bool forward(QEvent* e);
    bool surface_paint(QWidget* w, QEvent* e);
    void show_dirty(const QRegion& design);
    QRect window_rect(const QRectF& design) const;
    QWidget* surface_ = nullptr;
    QColor background_;
    DesignFit fit_;
    KeyHook key_hook_ = nullptr;
    bool rendering_ = false;  // this window is painting the surface
    bool syncing_ = false;    // the surface is painting its own unseen store
    QRegion pending_;         // what it painted meanwhile (design pixels)
};
