#include "pages/edit/edit_thumbs.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "core/i18n.h"
#include "pages/page_util.h"
#include "param/param_desc.h"
#include "widgets/dynamics_graph.h"
#include "widgets/eq_curve.h"
#include "widgets/widget_style.h"

EditThumb::EditThumb(QWidget* parent, const char* caption, std::function<void()> on_click)
    : QWidget(parent), on_click_(std::move(on_click)) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(3, 2, 3, 3);
    col->setSpacing(1);
    caption_ = new PageLabel(this, QString::fromUtf8(::tr(caption)), 14);
    caption_->setAttribute(Qt::WA_TransparentForMouseEvents);
    col->addWidget(caption_);
}

void EditThumb::set_content(QWidget* w) {
    w->setParent(this);
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    static_cast<QVBoxLayout*>(layout())->addWidget(w, 1);
}

void EditThumb::mousePressEvent(QMouseEvent*) {
    down_ = true;
    update();
}

void EditThumb::mouseReleaseEvent(QMouseEvent* e) {
    const bool inside = down_ && rect().contains(e->position().toPoint());
    down_ = false;
    update();
    if (inside && on_click_) on_click_();
}

void EditThumb::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    BoxStyle s;
    s.bg = down_ ? 0x3A8C : 0x1082;
    s.border = 0x4208;
    s.border_width = 1;
    s.radius = 4;
    draw_box(p, rect(), s);
}

EqCurve* edit_eq_thumb_create(QWidget* parent, int bells) {
    auto* c = new EqCurve(parent, nullptr, 0, nullptr, 0);
    c->set_hide_scale(true);
    c->set_solid_grid(true);
    c->set_line(false);
    c->set_fill_opa(204);
    c->set_color(0x24BE);
    c->set_background(0x1082);
    c->add_high_pass(23, 8);
    c->add_low_pass(16000, 9);
    c->add_default_bells(bells);
    c->setMinimumSize(60, 40);
    c->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    return c;
}

bool edit_eq_follow(EqCurve* c, int block, int instance, int number, uint16_t value) {
    const ParamId id = param_id_of(block, instance, number);
    const int kind = param_kind(id);
    const double d = raw_to_display(kind, value);
    switch (kind) {
    case 17: eq_band_set_filter(c->high_pass(), value); return true;
    case 18: eq_band_set_filter(c->low_pass(), value); return true;
    case 19: eq_band_set_freq(c->high_pass(), d); return true;
    case 20: eq_band_set_freq(c->low_pass(), d); return true;
    case 21: case 22: case 23: {
        EqBand* b = c->bell(eq_band_of(block, instance, number));
        if (!b) return true;  // a band the curve does not have
        if (kind == 21) eq_band_set_freq(b, d);
        else if (kind == 22) eq_band_set_gain(b, d);
        else eq_band_set_q(b, d);
        return true;
    }
    default: return false;
    }
}

DynamicsGraph* edit_comp_thumb_create(QWidget* parent) {
    int n = 0;
    const ScaleEntry* s = dyn_default_scale(&n);
    auto* g = new DynamicsGraph(parent, s, n, s, n);
    g->set_compact(true);
    g->setMinimumSize(60, 40);
    g->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    return g;
}

bool edit_comp_follow(DynamicsGraph* g, int block, int number, uint16_t value) {
    const bool bus = block == BLOCK_BUS;
    const int ratio = bus ? 79 : 40, threshold = bus ? 82 : 43, makeup = bus ? 83 : 45;
    if (number == ratio) g->set_ratio(raw_to_display(12, value));
    else if (number == threshold) g->set_threshold(raw_to_display(10, value));
    else if (number == makeup) g->set_makeup(raw_to_display(14, value));
    else return false;
    return true;
}
