/*
 * Lays a screen-sized layer with a grid of colour squares over the active screen and writes the
 * chosen index to the parameter table on APPLY. A click on a square only moves the selection held
 * in g_picker, so CANCEL has nothing to undo. One picker exists at a time: the layer pointer says
 * whether it is open, and the accessors at the end test it before they hand out a widget. Building
 * has to come before selecting, because the selection walks the swatch pointers that the build
 * fills in.
 */
#include "pages/system/color_picker.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "core/i18n.h"
#include "pages/page_util.h"
#include "param/param_table.h"
#include "widgets/button.h"
#include "widgets/press_widget.h"
#include "widgets/widget_style.h"
#include "window.h"

namespace {

constexpr ParamId ID_ACCENT_COLOR = 5076;
constexpr int kSwatchPx = 80;

class Swatch : public PressWidget {
public:
    Swatch(QWidget* parent, int index) : PressWidget(parent), index_(index) {
        setFixedSize(kSwatchPx, kSwatchPx);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(is_pressed() ? QPen(Qt::white, 2) : Qt::NoPen);
        p.setBrush(palette_main(index_));
        // The path is pulled in by one pixel because the 2 px pressed outline is centred on it; on
        // the widget's edge, half of the line would be cut off.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        if (!is_checked()) return;
        // The check mark of the selected swatch.
        p.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        // Points in widget pixels, chosen to fit the 80 px square; they do not scale with
        // kSwatchPx.
        const QPointF pts[3] = {{22, 42}, {35, 55}, {59, 28}};
        p.drawPolyline(pts, 3);
    }

private:
    int index_;
};

struct Picker {
    // Turns null by itself when the screen deletes the layer. The plain pointers below do not, so
    // they may be used only while this one is set.
    QPointer<PageBox> layer;
    Swatch* swatches[COLOR_PICKER_SWATCHES] = {};
    Button* apply = nullptr;
    Button* cancel = nullptr;
    int selected = 0;
};
Picker g_picker;

// Checks one swatch and unchecks the others. The pointers are used without a null test, so the
// whole grid must exist.
void select_swatch(int index) {
    g_picker.selected = index;
    for (int i = 0; i < COLOR_PICKER_SWATCHES; ++i) g_picker.swatches[i]->set_checked(i == index);
}

Button* picker_button(QWidget* parent, const char* text, int variant) {
    auto* b = new Button(parent);
    b->set_variant(variant);
    b->set_font_px(20);
    b->set_text(QString::fromUtf8(::tr(text)));
    b->setFixedSize(160, 52);
    return b;
}

void build(QWidget* screen) {
    auto* layer = new PageBox(screen, 0x0000, 127, 0);
    layer->setGeometry(screen->rect());
    auto* outer = new QVBoxLayout(layer);
    outer->setAlignment(Qt::AlignCenter);
    auto* panel = new PageBox(layer, 0x2104, 255, 8);
    panel->set_border(0xFFFF, 102, 1);
    outer->addWidget(panel, 0, Qt::AlignCenter);
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(24, 20, 24, 20);
    col->setSpacing(20);
    col->addWidget(new PageLabel(panel, QString::fromUtf8(::tr("Please select background color")), 24), 0,
                   Qt::AlignHCenter);
    auto* grid = new QGridLayout();
    grid->setSpacing(12);
    for (int i = 0; i < COLOR_PICKER_SWATCHES; ++i) {
        auto* s = new Swatch(panel, i);
        QObject::connect(s, &PressWidget::clicked, s, [i] { select_swatch(i); });
        // Six to a row: index 7 lands in row 1, column 1, and 18 swatches fill three rows.
        grid->addWidget(s, i / 6, i % 6);
        g_picker.swatches[i] = s;
    }
    col->addLayout(grid);
    auto* row = new QHBoxLayout();
    row->setSpacing(48);
    row->addStretch(1);
    g_picker.apply = picker_button(panel, "APPLY", BUTTON_VARIANT_GREEN);
    QObject::connect(g_picker.apply, &Button::clicked, g_picker.apply, [] {
        param_set(ID_ACCENT_COLOR, static_cast<uint16_t>(g_picker.selected));
        close_colour_picker();
    });
    row->addWidget(g_picker.apply);
    g_picker.cancel = picker_button(panel, "CANCEL", BUTTON_VARIANT_DEFAULT);
    QObject::connect(g_picker.cancel, &Button::clicked, g_picker.cancel, [] { close_colour_picker(); });
    row->addWidget(g_picker.cancel);
    row->addStretch(1);
    col->addLayout(row);
    g_picker.layer = layer;
    layer->show();
    obj_move_foreground(layer);
}

}  // namespace

void open_colour_picker() {
    int index = param_get(ID_ACCENT_COLOR);
    if (index >= COLOR_PICKER_SWATCHES) index = 0;
    if (g_picker.layer) return;
    QWidget* screen = screen_active();
    if (!screen) return;
    colour_picker_register_closer();
    build(screen);
    select_swatch(index);
}

void close_colour_picker() {
    if (!g_picker.layer) return;
    // Deleted later: APPLY and CANCEL close the picker from their own click.
    g_picker.layer->hide();
    g_picker.layer->deleteLater();
    // Cleared at once, although the layer itself lives on until its deferred deletion: the picker
    // counts as closed from here and can be opened again without waiting.
    g_picker.layer = nullptr;
    for (auto& s : g_picker.swatches) s = nullptr;
    g_picker.apply = g_picker.cancel = nullptr;
}

QWidget* colour_picker_layer() { return g_picker.layer; }
QWidget* colour_picker_swatch(int index) {
    return g_picker.layer && index >= 0 && index < COLOR_PICKER_SWATCHES ? g_picker.swatches[index] : nullptr;
}
QWidget* colour_picker_apply() { return g_picker.layer ? g_picker.apply : nullptr; }
QWidget* colour_picker_cancel() { return g_picker.layer ? g_picker.cancel : nullptr; }
int colour_picker_selected() { return g_picker.layer ? g_picker.selected : -1; }
