/*
 * Builds two demonstration pages from the widget set and renders a widget to an image.
 * gallery_build places widgets at fixed pixel positions in three rows, and gallery_strip_grid lets
 * a grid layout arrange 14 channel strips. Both take strip states from kStrips and apply them
 * through fill_strip, which also sets up each strip's EQ curve. The widgets are children of the
 * returned root, so deleting the root frees them, and the caller owns it. Fixed seeds and constant
 * inputs keep the pages repeatable.
 */
#include "gallery/gallery.h"

#include <QGridLayout>
#include <QPainter>
#include <cstdlib>

#include "widgets/bank_strip.h"
#include "widgets/button.h"
#include "widgets/card.h"
#include "widgets/channel_selector.h"
#include "widgets/channel_strip.h"
#include "widgets/disc.h"
#include "widgets/dynamics_graph.h"
#include "widgets/envelope_graph.h"
#include "widgets/eq_curve.h"
#include "widgets/fader.h"
#include "widgets/level_meter.h"
#include "widgets/list_view.h"
#include "widgets/mini_strip.h"
#include "widgets/pan_indicator.h"
#include "widgets/param_tile.h"
#include "widgets/routing_matrix.h"
#include "widgets/sends_panel.h"
#include "widgets/title_bars.h"
#include "widgets/widget_style.h"

namespace {

// Plain page background. Its colour matches the fill in gallery_render, so the shown page and the
// rendered image agree.
class Root : public QWidget {
public:
    explicit Root(QWidget* parent = nullptr) : QWidget(parent) {
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, rgb565(0x1209));
        setPalette(pal);
    }
};

// Returns the widget with its own type, so creation, placement and later setup can share one
// expression.
template <class W>
W* place(W* w, int x, int y, int width, int height) {
    w->setGeometry(x, y, width, height);
    return w;
}

// gains must hold four entries, as C++ does not enforce the size in the parameter. The bells are
// added before the loop because it fetches them by index, and run_update comes last so that one
// update covers the bands and gains together.
void setup_eq(EqCurve* eq, const double gains[4], int hp_code, double hp_freq) {
    eq->add_high_pass(hp_freq, hp_code);
    eq->add_low_pass(16000, 9);
    eq->add_default_bells(4);
    for (int i = 0; i < 4; ++i) eq_band_set_gain(eq->bell(i), gains[i]);
    eq->run_update();
}

struct StripState {
    const char* name;
    double level, gain;
    int meter, pan;
    bool checked, mute, main, phantom, gate, comp;
    double eq[4];
};

// Both meters get the same frame, but the state's level goes to meter 0 alone.
void fill_strip(ChannelStrip* s, const StripState& st) {
    s->set_name(QString::fromUtf8(st.name));
    s->set_level(st.level);
    s->set_gain(st.gain);
    s->set_checked(st.checked);
    s->set_mute(st.mute);
    s->set_main(st.main);
    s->set_phantom(st.phantom);
    s->set_gate(st.gate);
    s->set_comp(st.comp);
    s->set_pan(st.pan);
    for (int i = 0; i < 2; ++i) s->meter(i)->set_frame(178, 3);
    s->meter(0)->set_value(st.meter);
    // The phantom flag doubles as the choice of high-pass frequency, 80 or 23 Hz, giving the
    // strips different curves. Even 23 lies above the 19.6 Hz at which eq_response.h counts a
    // high-pass as off.
    setup_eq(s->eq_curve(), st.eq, 8, st.phantom ? 80 : 23);
}

// The last entry is the quiet case: level -120, muted and with flat bells. gallery_strip_grid
// repeats these four in turn, so adding or removing an entry means changing its i % 4 as well.
const StripState kStrips[] = {
    {"Kick", 0.0, 32.5, 92, -30, false, false, true, true, true, true, {4, -6, 2, 0}},
    {"Snare", -12.5, 18.0, 104, 20, true, false, true, false, false, true, {-2, 3, 5, -4}},
    {"Vocal", 5.0, 40.0, 118, 0, false, false, true, true, true, false, {0, -3, 6, 3}},
    {"CH4", -120.0, 0.0, 20, 100, false, true, false, false, false, false, {0, 0, 0, 0}},
};

}  // namespace

QImage gallery_render(QWidget* w) {
    // The image takes the widget's current size and a pixel ratio of 1, so a 1280 x 800 page gives
    // 1280 x 800 pixels on any screen. The widget must therefore have been sized before the call.
    QImage img(w->size(), QImage::Format_RGB32);
    img.fill(rgb565(0x1209));
    QPainter p(&img);
    w->render(&p);
    return img;
}

// The rows start at y 8, 336 and 594 with heights 320, 250 and 198, which leaves gaps of 8 and a
// bottom margin of 8 on the 800-pixel page. A taller row means moving the ones below it.
QWidget* gallery_build() {
    // A fixed seed makes std::rand repeat the same sequence on each build, so renders can be
    // compared.
    std::srand(1);
    auto* root = new Root();
    root->resize(GALLERY_W, GALLERY_H);
    // Row A: strips and faders.
    int x = 8;
    for (const StripState& st : kStrips) {
        fill_strip(place(new ChannelStrip(root), x, 8, 138, 320), st);
        // x carries on through the whole row: four strips bring it to 576, three bank strips to
        // 876 and two mini strips to 1084. The second fader then ends at 1184 + 96 = 1280, the
        // page's right edge, so there is no room for another widget.
        x += 142;
    }
    const char* bank_names[3] = {"CH1", "CH2", "FX1"};
    const double bank_levels[3] = {0.0, -30.0, 10.0};
    for (int i = 0; i < 3; ++i) {
        auto* b = place(new BankStrip(root), x, 8, 96, 320);
        b->set_name(QString::fromUtf8(bank_names[i]));
        b->set_level(bank_levels[i]);
        b->set_mute(i == 1);
        b->set_solo(i == 0);
        b->set_checked(i == 0);
        x += 100;
    }
    for (int i = 0; i < 2; ++i) {
        auto* m = place(new MiniStrip(root), x, 8, 100, 320);
        m->set_name(QString::asprintf("DCA%d", i + 1));
        if (i == 1) {
            m->add_enter();
            m->add_off();
        }
        m->add_db_label();
        m->set_level(i == 0 ? -5.0 : 3.6);
        m->set_off(i == 1);
        m->set_mute(i == 0);
        x += 104;
    }
    auto* f1 = place(new Fader(root), x, 8, 96, 320);
    f1->set_font_px(14);
    f1->set_value(0.0f);
    auto* f2 = place(new Fader(root), x + 100, 8, 96, 320);
    f2->set_font_px(14);
    f2->set_knob("res/common/img_slider_small.png");
    // Switches this fader to linear mode, so 50 sits at 500 per mille and no scale labels appear,
    // in contrast to f1 on the default ladder.
    f2->set_range(0, 100);
    f2->set_value(50);
    f2->set_glow(12, 120);

    // Row B: EQ, dynamics, envelope, disc, meters and pan.
    const int yb = 336;
    auto* eq = place(new EqCurve(root, nullptr, 0, nullptr, 0), 8, yb, 420, 250);
    eq->set_color(0x24BE);
    eq->set_line(true);
    eq->set_fill_opa(153);
    eq->set_spectrum(true);
    int32_t levels[EQ_SPECTRUM_BARS];
    // A falling slope with a three-bar ripple imitates a spectrum: bars 0 to 3 get 70, 63, 55 and
    // 65, and bar 31 gets 11.
    for (int i = 0; i < EQ_SPECTRUM_BARS; ++i) levels[i] = 70 - (i * 53) / 31 - (i % 3) * 6;
    eq->add_high_pass(80, 20);
    eq->add_low_pass(12000, 21);
    eq->add_bell(120, 5.5, 1.4);
    eq->add_bell(450, -7, 2.5);
    eq->add_bell(2500, 3, 0.8);
    eq->add_bell(8000, -3.5, 1.0);
    eq->run_update();
    eq->set_spectrum_levels(levels, EQ_SPECTRUM_BARS);
    auto* dyn = place(new DynamicsGraph(root, nullptr, 0, nullptr, 0), 432, yb, 220, 250);
    dyn->set_threshold(-30);
    dyn->set_ratio(4);
    dyn->set_makeup(6);
    auto* env = place(new EnvelopeGraph(root, nullptr, 0, nullptr, 0), 656, yb, 220, 250);
    env->set_threshold(-30);
    auto* disc = place(new Disc(root), 880, yb, 296, 250);
    disc->play();
    disc->arm_step();
    // The ticks are called directly, because a render without a running event loop would get none
    // from a timer.
    for (int i = 0; i < 9; ++i) disc->rotation_tick();
    const int meter_levels[5] = {0, 40, 75, 112, 120};
    for (int i = 0; i < 5; ++i) {
        auto* m = place(new LevelMeter(root), 1190 + i * 17, yb + 4, 10, 170);
        m->set_frame(178, 3);
        m->set_value(meter_levels[i]);
    }
    const int pans[3] = {-100, 0, 60};
    for (int i = 0; i < 3; ++i) {
        // Starts below the meters, which end at yb + 174, and the third indicator ends at yb +
        // 240, inside the row's 250.
        auto* p = place(new PanIndicator(root), 1178, yb + 186 + i * 20, 100, 14);
        p->set_value(pans[i]);
    }

    // Row C: list, matrix, sends, buttons, cards, tiles, selector, header.
    const int yc = 594;
    auto* list = place(new ListView(root), 8, yc, 200, 198);
    const char* songs[] = {"01 Intro.mp3", "02 Soundcheck.wav", "03 Live set 2024.mp3", "04 Encore.mp3",
                           "05 Outro.wav", "06 Crowd.wav"};
    // The rows go in before select, so that there is an entry to select.
    for (const char* s : songs) list->insert(-1, s, nullptr);
    list->set_row_height(40);
    list->select(1);
    auto* matrix = place(new RoutingMatrix(root), 212, yc, 300, 198);
    matrix->set_size(8, 8);
    matrix->assign(2, 5);
    auto* sends = place(new SendsPanel(root), 516, yc, 160, 198);
    sends->build(4, 2);
    sends->set_compact(true);
    sends->set_background(0x1106, 255);
    const int sv[4] = {80, 35, 60, 0};
    for (int i = 0; i < 4; ++i) sends->set_bar(SENDS_AUX, i, sv[i], i == 2);
    sends->set_bar(SENDS_FX, 0, 45, false);
    sends->set_bar(SENDS_MAIN, 0, 80, true);
    sends->set_bar(SENDS_MAIN, 1, 80, true);

    struct ButtonCase {
        const char* text;
        int variant;
        bool checked;
    };
    const ButtonCase buttons[] = {{"EDIT", 0, false}, {"SELECT", 0, true}, {"MUTE", 1, true}, {"SOLO", 2, true},
                                  {"ON", 3, true},    {"LINK", 4, true}};
    int bx = 680;
    for (const ButtonCase& c : buttons) {
        auto* b = place(new Button(root), bx, yc, 80, 44);
        b->set_text(QString::fromUtf8(c.text));
        b->set_variant(c.variant);
        b->set_checked(c.checked);
        bx += 84;
    }
    // Six buttons have moved bx to 1184, so the progress example ends at 1264, still on the page.
    auto* pb = place(new Button(root), bx, yc, 80, 44);
    pb->set_text(QStringLiteral("REC"));
    pb->set_progress(60);
    for (int v = 0; v < 8; ++v) {
        auto* c = place(new Card(root), 680 + v * 74, yc + 50, 70, 40);
        c->set_variant(v);
        c->set_checked(v > 0);
        // Variant 0 is the one unchecked card and also shows the progress state.
        if (v == 0) c->set_progress(30);
    }
    auto* t1 = place(new ParamTile(root), 680, yc + 96, 96, 102);
    t1->set_title(QStringLiteral("GAIN"));
    t1->set_value(QStringLiteral("32dB"));
    auto* t2 = place(new ParamTile(root), 780, yc + 96, 96, 102);
    t2->set_title(QStringLiteral("THRESH"));
    t2->set_value(QStringLiteral("-12.5dB"));
    t2->hide_badge(false);
    t2->set_checked(true);
    auto* t3 = place(new ParamTile(root), 880, yc + 96, 96, 102);
    t3->set_title(QStringLiteral("HPF"));
    t3->set_value(QStringLiteral("80Hz"));
    t3->set_caption(QStringLiteral("24dB"));
    auto* sel = place(new ChannelSelector(root), 980, yc + 96, 180, 48);
    sel->set_name(QStringLiteral("CH12"));
    auto* sel2 = place(new ChannelSelector(root), 980, yc + 150, 180, 48);
    sel2->set_name(QStringLiteral("AUX3"));
    sel2->set_checked(true);
    auto* head = place(new TitleBars(root), 1164, yc + 96, 108, 102);
    head->set_title(QStringLiteral("INPUT"));
    head->set_count(8);
    for (int i = 0; i < 8; ++i) head->set_value(i, 15 + i * 11);
    return root;
}

// strips may be null; otherwise it must have room for 14 pointers. The pointers stay owned by the
// returned root and become invalid once it is deleted.
QWidget* gallery_strip_grid(ChannelStrip** strips) {
    std::srand(7);
    auto* root = new Root();
    root->resize(GALLERY_W, GALLERY_H);
    auto* grid = new QGridLayout(root);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(3);
    for (int i = 0; i < 14; ++i) {
        auto* s = new ChannelStrip(root);
        // Works on a copy, so the changes below leave the shared table as it is.
        StripState st = kStrips[i % 4];
        st.checked = i == 0;
        // Spreads the meters over 0 to 120: strips 0 to 4 get 0, 37, 74, 111 and 148 % 121 = 27.
        st.meter = (i * 37) % 121;
        fill_strip(s, st);
        // Must follow fill_strip, which sets the name from the table.
        s->set_name(QString::asprintf("CH%d", i + 1));
        // Index 13 lands in row 1, column 6, the last of the 7 x 2 cells.
        grid->addWidget(s, i / 7, i % 7);
        if (strips) strips[i] = s;
    }
    return root;
}
