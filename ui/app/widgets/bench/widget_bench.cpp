// Paint cost of the channel page: a full offscreen repaint of 14 channel
// strips with EQ thumbnails and meters at 1280 x 800, and the cost of one EQ
// band change (response recompute plus repaint of that curve).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "gallery/gallery.h"
#include "scaled_host.h"
#include "widgets/channel_strip.h"
#include "widgets/eq_curve.h"
#include "widgets/level_meter.h"
#include "widgets/widget_style.h"

namespace {

struct Grid {
    QWidget* root = nullptr;
    ChannelStrip* strips[14] = {};
    QImage target{GALLERY_W, GALLERY_H, QImage::Format_RGB32};
    Grid() {
        root = gallery_strip_grid(strips);
        root->show();  // lays out the grid; the offscreen platform has no real window
    }
    ~Grid() { delete root; }
};

Grid& grid() {
    static Grid g;
    return g;
}

void BM_StripGridFullRepaint(benchmark::State& state) {
    Grid& g = grid();
    QApplication::processEvents();
    int tick = 0;
    for (auto _ : state) {
        // Meters move between frames, as they do on the page every 100 ms.
        for (int i = 0; i < 14; ++i) g.strips[i]->meter(0)->set_value((tick * 7 + i * 13) % 121);
        ++tick;
        QPainter p(&g.target);
        g.root->render(&p);
    }
    state.SetLabel("1280x800, 14 ChannelStrips");
}
BENCHMARK(BM_StripGridFullRepaint)->Unit(benchmark::kMillisecond);

// One meter tick as the page sees it: every strip's meter moves, the window
// system repaints what was marked dirty (only the meters, if nothing else
// repaints with them).
void BM_StripGridMeterTick(benchmark::State& state) {
    Grid& g = grid();
    QApplication::processEvents();
    QApplication::processEvents();
    int tick = 0;
    for (auto _ : state) {
        for (int i = 0; i < 14; ++i) g.strips[i]->meter(0)->set_value((tick * 7 + i * 13) % 121);
        ++tick;
        QApplication::processEvents();  // the update request paints the dirty region
    }
    state.SetLabel("14 meters move, dirty region repainted");
}
BENCHMARK(BM_StripGridMeterTick)->Unit(benchmark::kMicrosecond);

// The same grid shown the way the program's window shows its design: in a
// view scaled to the window (argument: the scale in percent; 100 is a window
// of the design's size, 150 a 1920 x 1200 window).
struct ScaledGrid {
    ChannelStrip* strips[14] = {};
    ScaledHost* view = nullptr;
    explicit ScaledGrid(int percent) {
        QWidget* root = gallery_strip_grid(strips);
        view = new ScaledHost(root, QColor(0x10, 0x40, 0x4A));
        view->resize(GALLERY_W * percent / 100, GALLERY_H * percent / 100);
        view->show();
        QApplication::processEvents();
        QApplication::processEvents();
    }
    ~ScaledGrid() { delete view; }
};

ScaledGrid& scaled_grid(int percent) {
    static ScaledGrid g100(100), g150(150);
    return percent == 150 ? g150 : g100;
}

// Every widget of the surface repainted, as after a page change.
void BM_ScaledFullRepaint(benchmark::State& state) {
    ScaledGrid& g = scaled_grid(int(state.range(0)));
    int tick = 0;
    for (auto _ : state) {
        for (int i = 0; i < 14; ++i) g.strips[i]->meter(0)->set_value((tick * 7 + i * 13) % 121);
        ++tick;
        g.view->surface()->update();
        QApplication::processEvents();
    }
    state.SetLabel("14 ChannelStrips in the scaled window");
}
BENCHMARK(BM_ScaledFullRepaint)->Arg(100)->Arg(150)->Unit(benchmark::kMillisecond);

// The meter tick of BM_StripGridMeterTick in the scaled window.
void BM_ScaledMeterTick(benchmark::State& state) {
    ScaledGrid& g = scaled_grid(int(state.range(0)));
    int tick = 0;
    for (auto _ : state) {
        for (int i = 0; i < 14; ++i) g.strips[i]->meter(0)->set_value((tick * 7 + i * 13) % 121);
        ++tick;
        QApplication::processEvents();
    }
    state.SetLabel("14 meters move in the scaled window");
}
BENCHMARK(BM_ScaledMeterTick)->Arg(100)->Arg(150)->Unit(benchmark::kMicrosecond);

// The grid's own window repainted whole through the window system: the
// unscaled counterpart of BM_ScaledFullRepaint.
void BM_StripGridWindowRepaint(benchmark::State& state) {
    Grid& g = grid();
    QApplication::processEvents();
    int tick = 0;
    for (auto _ : state) {
        for (int i = 0; i < 14; ++i) g.strips[i]->meter(0)->set_value((tick * 7 + i * 13) % 121);
        ++tick;
        g.root->update();
        QApplication::processEvents();
    }
    state.SetLabel("1280x800, 14 ChannelStrips, own window");
}
BENCHMARK(BM_StripGridWindowRepaint)->Unit(benchmark::kMillisecond);

void BM_EqBandChange(benchmark::State& state) {
    Grid& g = grid();
    EqCurve* eq = g.strips[3]->eq_curve();
    QImage target(eq->size(), QImage::Format_RGB32);
    double gain = 0;
    for (auto _ : state) {
        gain = gain >= 11.5 ? -11.5 : gain + 0.5;
        eq_band_set_gain(eq->bell(1), gain);
        eq->run_update();  // the 100 ms timer's work, run at once
        QPainter p(&target);
        eq->render(&p);
    }
    state.SetLabel("strip thumbnail, recompute + repaint");
}
BENCHMARK(BM_EqBandChange)->Unit(benchmark::kMicrosecond);

void BM_EqPanelBandChange(benchmark::State& state) {
    auto* eq = new EqCurve(nullptr, nullptr, 0, nullptr, 0);
    eq->resize(900, 360);
    eq->add_high_pass(80, 20);
    eq->add_low_pass(12000, 21);
    eq->add_default_bells(7);
    eq->run_update();
    QImage target(eq->size(), QImage::Format_RGB32);
    double gain = 0;
    for (auto _ : state) {
        gain = gain >= 11.5 ? -11.5 : gain + 0.5;
        eq_band_set_gain(eq->bell(3), gain);
        eq->run_update();
        QPainter p(&target);
        eq->render(&p);
    }
    delete eq;
    state.SetLabel("900x360 EQ panel, 7 bells");
}
BENCHMARK(BM_EqPanelBandChange)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
