/*
 * Builds the widgets the system pages share and holds their common rules for popups, refused text
 * and linked strips. The factories create each widget under the given parent, then set its box
 * style and its flex layout. Captions passed as const char* go through sys_tr() first, while
 * sys_field() and SysButton::set_text() take text that is ready to show. The checks for user text
 * end in sys_text_refused_in(), which raises the toast, and the popup is tracked in g_popup so
 * that a new one replaces the old.
 */
#include "pages/system/sys_ui.h"

#include <QFontMetrics>
#include <QPointer>
#include <QTimer>

#include "core/i18n.h"
#include "display/value_format.h"
#include "param/strips.h"
#include "shell/toast.h"
#include "window.h"

QString sys_tr(const char* text) { return QString::fromUtf8(tr(text)); }

Box* sys_box(QWidget* parent, int w, int h, FlexFlow flow, FlexPlace main, FlexPlace cross, int gap) {
    auto* b = new Box(parent);
    obj_style_box(b, w, h, 0, 0, 0, 0, 0);
    obj_flex(b, flow, main, cross, FLEX_START, gap);
    return b;
}

Box* sys_panel(QWidget* parent, int w, int h, FlexFlow flow, int gap) {
    auto* b = new Box(parent);
    obj_style_box(b, w, h, 16, 255, 0x2104, 10, 1);
    b->style.border = color_565(0x4208);
    obj_flex(b, flow, FLEX_START, FLEX_START, FLEX_START, gap);
    return b;
}

Label* sys_label(QWidget* parent, const char* text, int px, uint16_t color) {
    auto* l = new Label(parent, sys_tr(text));
    l->set_font_px(px);
    l->set_color(color_565(color));
    return l;
}

SysButton::SysButton(QWidget* parent) : Box(parent) {
    style.bg = color_565(0x5AEB);
    style.bg_grad = color_565(0x3186);
    style.border = QColor(255, 255, 255, 102);
    style.border_width = 1;
    style.radius = 4;
    set_variant(SYS_VARIANT_DEFAULT);
    obj_flex(this, FLEX_ROW, FLEX_CENTER, FLEX_CENTER, FLEX_CENTER, 0);
    obj_set_pad(this, 2, 2, 2, 2);
    label_ = new Label(this);
    label_->set_color(QColor(255, 255, 255));
    label_->set_font_px(20);
    // Lets a press on the text fall through to the button; otherwise the label would be the widget
    // under the pointer.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    obj_set_clickable(this, true);
}

// An empty text also hides the label, so it takes no part in the button's layout.
void SysButton::set_text(const QString& text) {
    label_->set_text(text);
    label_->setVisible(!text.isEmpty());
}

QString SysButton::text() const { return label_->text(); }
void SysButton::set_font_px(int px) { label_->set_font_px(px); }

// Copies the normal style and replaces only the two gradient colours, so border and radius stay
// the same when checked. It is a snapshot: after a later change to style, call this again or the
// checked look keeps the old values. A variant other than SYS_VARIANT_GREEN gives blue.
void SysButton::set_variant(int variant) {
    checked_style = style;
    checked_style.bg = color_565(variant == SYS_VARIANT_GREEN ? 0x2567 : 0x34DF);
    checked_style.bg_grad = color_565(variant == SYS_VARIANT_GREEN ? 0x156C : 0x020F);
    has_checked_style = true;
    update();
}

void sys_on_click(QWidget* obj, std::function<void()> fn) {
    obj_add_click(obj, CLICK_CLICKED, [fn](QWidget*) { fn(); });
}

SysButton* sys_button(QWidget* parent, const char* text, int w, int h, int px) {
    auto* b = new SysButton(parent);
    b->set_text(sys_tr(text));
    b->set_font_px(px);
    // Zero or a negative size leaves that dimension to the layout.
    if (w > 0) b->setFixedWidth(w);
    if (h > 0) b->setFixedHeight(h);
    return b;
}

Label* sys_field(QWidget* parent, const QString& text, int w, int h) {
    auto* l = new Label(parent, text);
    obj_style_box(l, w, h, 6, 255, 0x18C3, 4, 1);
    l->style.border = color_565(0x6B4D);
    l->set_color(QColor(255, 255, 255));
    l->set_font_px(20);
    obj_set_clickable(l, true);
    return l;
}

// The enabled colours repeat those set in sys_field(); change both together, or a field looks
// different after being disabled and enabled again.
void sys_field_set_enabled(Label* f, bool on) {
    obj_set_clickable(f, on);
    f->set_color(on ? QColor(255, 255, 255) : color_565(0x7BEF));
    f->style.bg = on ? color_565(0x18C3) : color_565(0x10A2);
    f->update();
}

namespace {
// Becomes null by itself when the layer is destroyed, whether by its timer or along with its
// screen, so it never dangles.
QPointer<Box> g_popup;
}

QWidget* sys_popup(const char* text, uint16_t color) {
    // Removes the previous popup at once; deleting null does nothing.
    delete g_popup.data();
    auto* layer = new Box(screen_active());
    layer->set_floating_full(true);
    obj_set_clickable(layer, true);
    obj_flex(layer, FLEX_COLUMN, FLEX_CENTER, FLEX_CENTER, FLEX_CENTER, 0);
    auto* panel = new Box(layer);
    obj_style_box(panel, SIZE_CONTENT, SIZE_CONTENT, 24, 255, 0x2104, 10, 2);
    panel->style.border = color_565(color);
    // As large as its text: the panel lays the label out (without a layout
    // of its own it has no content, and nothing shows).
    obj_flex(panel, FLEX_COLUMN, FLEX_CENTER, FLEX_CENTER, FLEX_CENTER, 0);
    auto* l = new Label(panel, sys_tr(text));
    l->set_color(color_565(color));
    l->set_font_px(20);
    l->set_align(Qt::AlignCenter);
    layer->show();
    obj_move_foreground(layer);
    g_popup = layer;
    QPointer<Box> guard = layer;
    // With the layer as context, the timer is dropped when the layer dies, so a replaced popup's
    // timer cannot close its successor.
    QTimer::singleShot(2000, layer, [guard] {
        if (guard) guard->deleteLater();
    });
    return layer;
}

QWidget* sys_popup_current() { return g_popup; }

bool sys_text_refused(KvTextError e, KvField field) { return sys_text_refused_in(nullptr, e, field); }

bool sys_text_refused_in(const char* caption, KvTextError e, KvField field) {
    if (e == KV_TEXT_OK) return false;
    // The message is translated with its %d still in place and the limit is filled in afterwards,
    // so a translation has to keep the %d.
    QString msg = sys_tr(kv_text_message(e, field));
    if (msg.contains(QLatin1String("%d"))) msg.replace(QLatin1String("%d"), QString::number(kv_text_limit(e, field)));
    if (caption) msg = sys_tr(caption) + QLatin1Char(' ') + msg;
    QByteArray u = msg.toUtf8();
    toast_show(u.constData(), 0xF800, 3000, nullptr, true);
    return true;
}

bool sys_text_ok(KvField field, const char* text) { return !sys_text_refused(kv_text_check_field(field, text), field); }

Box* sys_layer(int opa) {
    auto* layer = new Box(screen_active());
    layer->set_floating_full(true);
    layer->style.bg = QColor(0x12, 0x12, 0x18, opa);
    obj_set_clickable(layer, true);
    obj_flex(layer, FLEX_COLUMN, FLEX_CENTER, FLEX_CENTER, FLEX_CENTER, 0);
    layer->hide();
    return layer;
}

namespace {
// Instances count from 0 and both ranges have an even size, so every even instance has its partner
// inside the range.
bool pairable(int block, int instance) {
    return (block == BLOCK_INPUT && instance >= 0 && instance < 32) ||
           (block == BLOCK_BUS && instance >= 0 && instance < 14);
}
}  // namespace

bool sys_hidden_second(int block, int instance) {
    return pairable(block, instance) && (instance & 1) && link_of(block, instance);
}

// Only the even, first instance of a linked pair gets both names; an odd one returns its own. With
// px 0 nothing is measured and the result is one line. With width 100, a joined name 110 pixels
// wide breaks after the slash.
QString sys_strip_name(int block, int instance, int px, int width) {
    const QString first = QString::fromUtf8(channel_name(block, instance));
    if (!pairable(block, instance) || (instance & 1) || !link_of(block, instance)) return first;
    const QString second = QString::fromUtf8(channel_name(block, instance + 1));
    const QString one = first + QLatin1Char('/') + second;
    if (px <= 0 || QFontMetrics(font_px(px)).horizontalAdvance(one) <= width) return one;
    return first + QStringLiteral("/\n") + second;
}
