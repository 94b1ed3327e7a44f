/*
 * Runs the edit page of one of four FX instances: effect type, two effect parameters, PEQ and
 * sends. An EditFrame hosts the panels, the dial and the sends, while g_ef holds the widgets and
 * the open instance that fx_id() uses for parameter ids. open() switches the instance and then has
 * its parameters notified. Changes arrive in edit_efx_param_changed, which passes them to the EQ
 * panel and the frame before updating the type buttons and the two tiles. edit_efx_create must run
 * before an instance is opened.
 */
#include "pages/edit/edit_efx.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include "core/i18n.h"
#include "display/fx_types.h"
#include "display/value_format.h"
#include "pages/edit/edit_frame.h"
#include "pages/edit/edit_groups.h"
#include "pages/edit/edit_thumbs.h"
#include "pages/edit/eq_panel.h"
#include "pages/page_util.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/strips.h"
#include "protocol/fx_type.h"
#include "shell/page.h"
#include "widgets/button.h"
#include "widgets/eq_curve.h"
#include "widgets/param_tile.h"

namespace {

constexpr int kFirstParam = 181, kLastParam = 252;

// effect_index and eq_index are the panel numbers returned by the frame, -1 until edit_efx_create
// has added the panels. instance is the one shown, 0..3.
struct EditEfx {
    EditFrame* frame = nullptr;
    Button* types_btn = nullptr;
    Button* types[EDIT_EFX_TYPES] = {};
    ParamTile* param1 = nullptr;
    ParamTile* param2 = nullptr;
    EditThumb* eq_thumb = nullptr;
    EqCurve* eq_curve = nullptr;
    EqPanel* eq_panel = nullptr;
    int effect_index = -1, eq_index = -1;
    int instance = 0;
};
EditEfx g_ef;

ParamId fx_id(int number) { return param_id_of(BLOCK_FX, g_ef.instance, number); }
// Read from the parameter table on each call, so it follows the open instance and the latest type
// written.
int fx_type() { return param_get(fx_id(229)); }
bool second_set() { return g_ef.instance == 1 || g_ef.instance == 3; }

// Type button position of a type number (0: none).
int position_of(int type) {
    // Instances 1 and 3 use type numbers shifted by 16, so type 20 there is position 4. A result
    // outside the buttons becomes 0.
    const int pos = second_set() && type > 16 ? type - 16 : type;
    return pos >= 1 && pos <= EDIT_EFX_TYPES ? pos : 0;
}

// The inverse of position_of: on instance 1 or 3, button 4 carries the name of type 20 but still
// shows the number 4.
void label_types() {
    for (int a = 1; a <= EDIT_EFX_TYPES; ++a) {
        const int type = second_set() ? a + 16 : a;
        g_ef.types[a - 1]->set_text(QStringLiteral("%1. %2").arg(a).arg(QString::fromUtf8(fx_type_name(type))));
    }
}

void show_type(int type) {
    const int pos = position_of(type);
    // Positions start at 1, so pos 0 matches no button and leaves them all unchecked.
    for (int a = 1; a <= EDIT_EFX_TYPES; ++a) g_ef.types[a - 1]->set_checked(a == pos);
    g_ef.param1->set_title(QString::fromUtf8(fx_param1_caption(type)));
    g_ef.param2->set_title(QString::fromUtf8(fx_param2_caption(type)));
}

// PARAM1's range follows the type; PARAM2 is 0..100 for every valid type.
void bind_param(int number) {
    // The upper limit of the dial is taken from the type at bind time, so a binding made before a
    // type change keeps the old limit until this runs again.
    const int type = fx_type();
    g_ef.frame->bind(fx_id(number), DIAL_RAW, number == 230 ? fx_param1_max(type) : fx_param2_max(type));
}

// Renews the binding just when the dial holds PARAM1 or PARAM2 of the open instance; a dial on a
// send or an EQ value is left as it is.
void rebind_after_type() {
    const DialBinding& d = g_ef.frame->dial();
    if (d.bound && (d.id == fx_id(230) || d.id == fx_id(231))) bind_param(d.id == fx_id(230) ? 230 : 231);
}

void type_clicked(int position) {
    // The choice has to be made before the rebind, because bind_param reads the type back from the
    // table. The argument is the button position, not the shifted type number.
    fx_type_choose(g_ef.instance, position);
    rebind_after_type();
}

QWidget* build_effect_panel(QWidget* parent) {
    auto* panel = new QWidget(parent);
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(6, 6, 6, 6);
    col->setSpacing(6);
    auto* tiles = new QHBoxLayout();
    for (int k = 0; k < 2; ++k) {
        auto* t = new ParamTile(panel);
        t->set_title(QString::fromUtf8(tr(k == 0 ? "PARAM1" : "PARAM2")));
        t->set_value(QStringLiteral("-"));
        t->hide_badge(true);
        t->setFixedHeight(64);
        // 230 is PARAM1 and 231 PARAM2. The number is captured by value, as the handler outlives
        // the loop.
        const int number = 230 + k;
        QObject::connect(t, &PressWidget::clicked, [t, number] {
            g_ef.frame->select_control(t);
            bind_param(number);
        });
        tiles->addWidget(t);
        (k == 0 ? g_ef.param1 : g_ef.param2) = t;
    }
    col->addLayout(tiles);
    auto* grid = new QGridLayout();
    grid->setSpacing(4);
    for (int a = 1; a <= EDIT_EFX_TYPES; ++a) {
        auto* b = new Button(panel);
        b->set_variant(BUTTON_VARIANT_LINK);
        b->set_font_px(14);
        b->setMinimumHeight(44);
        QObject::connect(b, &PressWidget::clicked, [a] { type_clicked(a); });
        // Four buttons to a row, counted from a = 1: a = 6 goes to row 1, column 1.
        grid->addWidget(b, (a - 1) / 4, (a - 1) % 4);
        g_ef.types[a - 1] = b;
    }
    col->addLayout(grid, 1);
    return panel;
}

void build_strip(QVBoxLayout* area) {
    EditFrame* f = g_ef.frame;
    g_ef.types_btn = new Button(f);
    g_ef.types_btn->set_text(QString::fromUtf8(tr("EFFECT\nTYPES")));
    g_ef.types_btn->setFixedHeight(80);
    // The index is read at the tap and not captured, because it is still -1 while the strip is
    // being built. The PEQ thumbnail below does the same with eq_index.
    QObject::connect(g_ef.types_btn, &PressWidget::clicked, [] { g_ef.frame->show_panel(g_ef.effect_index); });
    area->addWidget(g_ef.types_btn);

    g_ef.eq_thumb = new EditThumb(f, "PEQ", [] { g_ef.frame->show_panel(g_ef.eq_index); });
    g_ef.eq_curve = new EqCurve(g_ef.eq_thumb, nullptr, 0, nullptr, 0);
    eq_thumbnail_setup(g_ef.eq_curve, BLOCK_FX);
    g_ef.eq_curve->setMinimumSize(60, 40);
    g_ef.eq_curve->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    g_ef.eq_thumb->set_content(g_ef.eq_curve);
    area->addWidget(g_ef.eq_thumb, 1);
}

void build_sends() {
    EditFrame* f = g_ef.frame;
    // Buses 0..13 use the consecutive numbers 183..196 and end at cell 3, 1. Buses 16 and 17 have
    // the separate numbers 199 and 200 and fill the last two cells of that row.
    for (int k = 0; k < 14; ++k) f->add_send(183 + k, BLOCK_BUS, k, k / 4, k % 4);
    f->add_send(199, BLOCK_BUS, 16, 3, 2);
    f->add_send(200, BLOCK_BUS, 17, 3, 3);
}

// Both ends are included.
void notify_range(int block, int instance, int first, int last) {
    for (int n = first; n <= last; ++n) param_notify(param_id_of(block, instance, n));
}

// An instance out of range leaves the page as it was. g_ef.instance is set first because fx_id()
// and second_set() depend on it; the EQ panel and the frame are switched before the notifications,
// so that these meet widgets already set to the new instance.
void open(int instance) {
    if (instance < 0 || instance > 3) return;
    EditFrame* f = g_ef.frame;
    g_ef.instance = instance;
    g_ef.eq_panel->set_instance(instance);
    f->open(instance);
    label_types();
    show_type(fx_type());
    notify_range(BLOCK_FX, instance, kFirstParam, kLastParam);
    // The DCA and mute group numbers are notified as well, over 8 DCAs and 6 groups, ahead of the
    // refresh of the frame's groups.
    for (int d = 0; d < 8; ++d) notify_range(BLOCK_DCA, d, 239, 242);
    for (int g = 0; g < 6; ++g) notify_range(BLOCK_MUTE_GROUP, g, 244, 248);
    f->groups()->refresh();
    f->timers_start();
    select_channel(BLOCK_FX, instance);
    g_ef.eq_curve->run_update();  // the thumbnail shows the pushed bands at once
}

}  // namespace

void edit_efx_create(QWidget* page, int) {
    page_fill(page);
    g_ef = EditEfx{};
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(0, 0, 0, 0);
    g_ef.frame = new EditFrame(page, BLOCK_FX, 8, 1);
    lay->addWidget(g_ef.frame);
    // Must come before the EQ panel is built, since it creates the eq_curve that set_thumbnail
    // receives.
    build_strip(g_ef.frame->strip_area());
    build_sends();
    g_ef.effect_index = g_ef.frame->add_panel(build_effect_panel(g_ef.frame));
    g_ef.eq_panel = new EqPanel(g_ef.frame, BLOCK_FX);
    g_ef.eq_panel->set_thumbnail(g_ef.eq_curve);
    g_ef.frame->add_panel_controls(g_ef.eq_panel);
    g_ef.eq_index = g_ef.frame->add_panel(g_ef.eq_panel);
    g_ef.frame->set_param_panel(g_ef.effect_index);
    g_ef.frame->show_panel(g_ef.effect_index);
    // Links a parameter number to the panel and button that edit it, which edit_efx_jump relies
    // on. The EQ panel must already be added, because its index and buttons are used here.
    g_ef.frame->add_jump(203, g_ef.eq_index, g_ef.eq_panel->bypass_button());
    for (int n : {206, 208, 210, 214, 218, 222})
        g_ef.frame->add_jump(n, g_ef.eq_index, g_ef.eq_panel->button_of(n));
    g_ef.frame->set_encoder_rules({{3, {206, 208}}, {4, {210, 214, 218, 222}}});
    // Clears the pointers with the page, so that later calls stop at their test of g_ef.frame and
    // do not reach deleted widgets.
    QObject::connect(page, &QObject::destroyed, [] { g_ef = EditEfx{}; });
}

void edit_efx_leave(QWidget*) {
    if (g_ef.frame) g_ef.frame->timers_stop();
}

void edit_efx_set_argument(QWidget*, int32_t instance) { open(instance); }

void edit_efx_panel_encoder(QWidget*, int encoder, int delta) {
    if (g_ef.frame) g_ef.frame->encoder(encoder, delta);
}

void edit_efx_param_changed(QWidget*, ParamId id, uint16_t value, int) {
    EditFrame* f = g_ef.frame;
    if (!f) return;
    // The EQ panel sees the change before the frame's result can end the function.
    g_ef.eq_panel->param_changed(id, value);
    if (!f->param_changed(id, value)) return;
    switch (param_number(id)) {
    case 229:
        show_type(value);
        // After a type change the values 230..233 are requested again, except while
        // fx_type_loading() reports a load in progress.
        if (!fx_type_loading()) param_request_range(fx_id(230), fx_id(233));
        break;
    // The text depends on the type as well as the value, so the same word can read differently
    // under another effect.
    case 230: g_ef.param1->set_value(QString::fromUtf8(format_fx_param1(fx_type(), value))); break;
    case 231: g_ef.param2->set_value(QString::fromUtf8(format_fx_param2(fx_type(), value))); break;
    default: break;
    }
}

void edit_efx_name_changed(QWidget*, int slot, const char*) {
    if (g_ef.frame) g_ef.frame->name_changed(slot);
}

int edit_efx_current_instance() { return g_ef.instance; }
bool edit_efx_jump(int number) { return g_ef.frame && g_ef.frame->jump(number); }
EditFrame* edit_efx_frame() { return g_ef.frame; }
Button* edit_efx_type_button(int a) { return a >= 1 && a <= EDIT_EFX_TYPES ? g_ef.types[a - 1] : nullptr; }
Button* edit_efx_types_button() { return g_ef.types_btn; }
ParamTile* edit_efx_param1() { return g_ef.param1; }
ParamTile* edit_efx_param2() { return g_ef.param2; }
EqPanel* edit_efx_eq_panel() { return g_ef.eq_panel; }
int edit_efx_effect_index() { return g_ef.effect_index; }
int edit_efx_eq_index() { return g_ef.eq_index; }
