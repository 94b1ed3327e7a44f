/*
 * Builds one translucent black layer with a centred label on the window's top layer at the first
 * call; later calls only change the text and raise it again.
 */
#include "shell/lockout.h"

#include <QPointer>

#include "shell/layout.h"
#include "shell/obj.h"
#include "window.h"

namespace {
// Both pointers turn null when Qt deletes their object, so a later lockout_show builds a new
// layer.
QPointer<Box> g_layer;
QPointer<Label> g_label;
}

void lockout_show(const char* text) {
    if (!layer_top()) return;
    if (!g_layer) {
        auto* layer = new Box(layer_top());
        layer->set_floating_full(true);
        layer_top_add(layer);
        layer->style.bg = QColor(0, 0, 0, 204);
        obj_set_clickable(layer, true);
        obj_flex(layer, FLEX_COLUMN, FLEX_CENTER, FLEX_CENTER, FLEX_CENTER, 0);
        auto* label = new Label(layer);
        label->set_color(QColor(255, 255, 255));
        label->set_font_px(24);
        g_layer = layer;
        g_label = label;
    }
    if (g_label) g_label->set_text(QString::fromUtf8(text ? text : ""));
    g_layer->show();
    obj_move_foreground(g_layer);
}

QWidget* lockout_layer() { return g_layer; }
