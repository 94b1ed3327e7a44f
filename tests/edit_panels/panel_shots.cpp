// Offscreen pictures of the panels and the picker in both languages. With
// QUVAR_SHOTS_DIR set the pictures are written there as PNG files.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <memory>

#include "core/i18n.h"
#include "pages/edit/dyn_panel.h"
#include "pages/edit/eq_panel.h"
#include "pages/system/color_picker.h"
#include "panel_fixture.h"
#include "param/param_desc.h"
#include "widgets/eq_curve.h"
#include "window.h"

namespace {

// Builds the EQ, gate and compressor panels and the colour picker from preset parameter values,
// draws each one offscreen and fails when a picture holds too few distinct colours; the input EQ
// is drawn without that count. In each round the locale is set first, then the values are stored,
// then each panel is shown, told to push_all and left to settle before it is drawn. Image files
// are an extra that depends on the environment.
void set(int block, int instance, int number, double display) {
    const ParamId id = param_id_of(block, instance, number);
    param_store(id, static_cast<uint16_t>(display_to_raw(param_kind(id), display)));
}

// A typical vocal bus: low cut, a little body, presence and air.
void bus_eq_values(int instance) {
    set(BLOCK_BUS, instance, 87, 1);
    // Stored raw, bypassing the display conversion in set(), because 20 is a code for the filter
    // shape and not a quantity.
    param_store(param_id_of(BLOCK_BUS, instance, 89), 20);  // Butterworth 24 dB
    set(BLOCK_BUS, instance, 90, 80);
    param_store(param_id_of(BLOCK_BUS, instance, 91), 9);
    set(BLOCK_BUS, instance, 92, 18000);
    const double bands[7][3] = {{60, -3, 0.7},   {180, 2, 1.2}, {400, -4, 2.0}, {1000, 0, 1},
                                {3000, 3.5, 1.5}, {6000, -2, 3}, {12000, 4, 0.8}};
    // Each band owns four consecutive numbers starting at 94 + 4k, and the first three are
    // written. For k = 6 these are 118, 119 and 120; the fourth keeps its value.
    for (int k = 0; k < 7; ++k) {
        set(BLOCK_BUS, instance, 94 + 4 * k, bands[k][0]);
        set(BLOCK_BUS, instance, 95 + 4 * k, bands[k][1]);
        set(BLOCK_BUS, instance, 96 + 4 * k, bands[k][2]);
    }
    param_store(5075, 1);
    param_store(5076, 5);
}

void dyn_values() {
    set(BLOCK_INPUT, 0, GATE_ON, 1);
    set(BLOCK_INPUT, 0, GATE_THRESHOLD, -50);
    set(BLOCK_INPUT, 0, GATE_ATTACK, 120);
    param_store(param_id_of(BLOCK_INPUT, 0, GATE_DECAY), 8);
    set(BLOCK_INPUT, 0, GATE_HOLD, 800);
    set(BLOCK_BUS, 0, 78, 1);
    set(BLOCK_BUS, 0, 79, 4);
    set(BLOCK_BUS, 0, 80, 10);
    set(BLOCK_BUS, 0, 81, 150);
    set(BLOCK_BUS, 0, 82, -24);
    set(BLOCK_BUS, 0, 83, 4);
}

// Renders a panel on the root background; counts the distinct colours so a
// blank or unpainted picture fails.
QImage render(QWidget* w) {
    QImage img(w->size(), QImage::Format_RGB32);
    img.fill(QColor(0x10, 0x40, 0x48));  // the root background 0x1209
    QPainter p(&img);
    // DrawChildren alone leaves out the widget's own window background, so the fill above shows
    // wherever the panel paints nothing.
    w->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

int colours(const QImage& img) {
    QSet<QRgb> seen;
    // Sampling every third pixel both ways reads 320 x 167 points of a 960 x 500 picture. Colours
    // that fall between the samples are missed, so the result is a lower bound.
    for (int y = 0; y < img.height(); y += 3)
        for (int x = 0; x < img.width(); x += 3) seen.insert(img.pixel(x, y));
    return seen.size();
}

void save(const QImage& img, const char* name, const char* lang) {
    const QByteArray dir = qgetenv("QUVAR_SHOTS_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    // For example "eq_bus" and "zh-cn" give eq_bus_zh-cn.png.
    img.save(QString::fromLocal8Bit(dir) + QStringLiteral("/%1_%2.png").arg(name, lang));
}

using PanelShots = PanelTest;

TEST_F(PanelShots, PanelsAndPickerRenderInBothLanguages) {
    for (const char* lang : {"en", "zh-cn"}) {
        locale_set(lang);
        bus_eq_values(0);
        dyn_values();
        int32_t levels[EQ_SPECTRUM_BARS];
        // Gives uneven bars between 20 and 64: 20, 57, 49 and so on.
        for (int i = 0; i < EQ_SPECTRUM_BARS; ++i) levels[i] = 20 + (i * 37 % 45);

        auto eq = std::make_unique<EqPanel>(nullptr, BLOCK_BUS);
        eq->resize(960, 500);
        eq->show();
        eq->push_all();
        eq->curve()->set_spectrum(true);
        eq->curve()->set_spectrum_levels(levels, EQ_SPECTRUM_BARS);
        // Recomputes the curve at once instead of waiting for its timer.
        eq->curve()->run_update();
        panel_settle();
        QImage img = render(eq.get());
        EXPECT_GT(colours(img), 40) << lang;
        save(img, "eq_bus", lang);

        auto eq_in = std::make_unique<EqPanel>(nullptr, BLOCK_INPUT);
        eq_in->resize(960, 500);
        eq_in->show();
        eq_in->push_all();
        eq_in->curve()->run_update();
        panel_settle();
        save(render(eq_in.get()), "eq_input", lang);

        auto gate = std::make_unique<GatePanel>(nullptr);
        gate->resize(700, 420);
        gate->show();
        gate->push_all();
        panel_settle();
        img = render(gate.get());
        EXPECT_GT(colours(img), 10) << lang;
        save(img, "gate", lang);

        auto comp = std::make_unique<CompPanel>(nullptr, BLOCK_BUS);
        comp->resize(700, 420);
        comp->show();
        comp->push_all();
        panel_settle();
        img = render(comp.get());
        EXPECT_GT(colours(img), 10) << lang;
        save(img, "comp", lang);

        param_store(5076, 5);
        open_colour_picker();
        panel_settle();
        ASSERT_NE(colour_picker_layer(), nullptr);
        img = screen_active()->grab().toImage();
        EXPECT_GT(colours(img), 18) << lang;
        save(img, "picker", lang);
        close_colour_picker();
        // The close has to finish before the next round, since opening while a layer still exists
        // changes nothing.
        panel_settle();
    }
    locale_set("en");
}

}  // namespace
