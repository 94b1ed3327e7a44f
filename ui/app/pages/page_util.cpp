/*
 * Provides the small hand-painted widgets and the helpers that pages share. Labels, boxes and
 * icons keep their own look and repaint when a setter changes it. Press helpers watch a widget
 * through event filters without consuming its events. The link box combines these widgets to show
 * the connection state or an offline show's caption. Veils cover their targets until parameter
 * values have come from the mixer; they are kept in one list, so a single update call switches
 * them together.
 */
#include "pages/page_util.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <vector>

#include "core/i18n.h"
#include "pages/system/offline_show.h"
#include "param/param_table.h"
#include "shell/obj.h"
#include "shell/style.h"
#include "widgets/button.h"
#include "widgets/strip_base.h"
#include "widgets/widget_style.h"

PageLabel::PageLabel(QWidget* parent, const QString& text, int font_px)
    : QWidget(parent), text_(text), font_px_(font_px) {
    // Presses fall through to the widget beneath, so a label on a clickable parent does not block
    // it.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void PageLabel::set_text(const QString& text) {
    // Callers may set the same text repeatedly without causing a new layout or repaint.
    if (text == text_) return;
    text_ = text;
    updateGeometry();
    update();
}

void PageLabel::set_font_px(int px) {
    font_px_ = px;
    updateGeometry();
    update();
}

void PageLabel::set_color(QColor c) {
    color_ = c;
    update();
}

void PageLabel::set_background(uint16_t c, int opa) {
    bg_ = rgb565(c, opa);
    update();
}

void PageLabel::set_padding(int px) {
    pad_ = px;
    updateGeometry();
}

void PageLabel::set_align(Qt::Alignment a) {
    align_ = a;
    update();
}

// Measures the text as a single line, without the padding that sizeHint adds.
int PageLabel::text_width() const {
    return QFontMetrics(widget_font(font_px_)).horizontalAdvance(text_);
}

QSize PageLabel::sizeHint() const {
    QFontMetrics fm(widget_font(font_px_));
    // The oversized rectangle keeps long text from being limited by the widget's present size,
    // while line breaks still add height. Empty text keeps one line's height: with a 24 px font
    // height and padding 4 the hint is 8 by 32.
    QRect r = fm.boundingRect(QRect(0, 0, 4000, 4000), Qt::AlignLeft, text_);
    return QSize(r.width() + 2 * pad_, qMax(fm.height(), r.height()) + 2 * pad_);
}

void PageLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (bg_.alpha()) p.fillRect(rect(), bg_);
    p.setFont(widget_font(font_px_));
    p.setPen(color_);
    p.drawText(rect().adjusted(pad_, pad_, -pad_, -pad_), int(align_), text_);
}

PageBox::PageBox(QWidget* parent, uint16_t bg, int bg_opa, int radius)
    : QWidget(parent), bg_(rgb565(bg, bg_opa)), radius_(radius) {}

void PageBox::set_border(uint16_t c, int opa, int width) {
    border_ = rgb565(c, opa);
    border_w_ = width;
    update();
}

void PageBox::set_background(uint16_t c, int opa) {
    bg_ = rgb565(c, opa);
    update();
}

void PageBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke is centred on the path, so insetting by half the border width keeps it inside: a
    // 2 px border moves each edge in by 1 px.
    QRectF r = QRectF(rect()).adjusted(border_w_ / 2.0, border_w_ / 2.0, -border_w_ / 2.0, -border_w_ / 2.0);
    // Zero width needs NoPen, because Qt draws a pen of width 0 as a one-pixel line.
    p.setPen(border_w_ > 0 ? QPen(border_, border_w_) : Qt::NoPen);
    p.setBrush(bg_);
    p.drawRoundedRect(r, radius_, radius_);
}

PageIcon::PageIcon(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents, true); }

void PageIcon::set_image(const char* path, QColor recolor) {
    path_ = QString::fromUtf8(path);
    color_ = recolor;
    // The alpha format is needed for SourceIn, which replaces the colour but keeps the icon's
    // transparency. An invalid recolor leaves the image's own colours.
    QImage src = widget_image(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (recolor.isValid() && !src.isNull()) {
        QPainter p(&src);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(src.rect(), recolor);
    }
    img_ = src;
    updateGeometry();
    update();
}

// Without an image the icon still reserves 24 by 24 pixels in a layout.
QSize PageIcon::sizeHint() const { return img_.isNull() ? QSize(24, 24) : img_.size(); }

void PageIcon::paintEvent(QPaintEvent*) {
    if (img_.isNull()) return;
    QPainter p(this);
    p.drawImage((width() - img_.width()) / 2, (height() - img_.height()) / 2, img_);
}

namespace {

// Calls fn once when a press is held for LONG_PRESS_MS. Release or leaving the widget cancels it,
// and moving back in does not restart the timer. Being a child of obj, the filter is deleted with
// it.
class LongPressFilter : public QObject {
public:
    LongPressFilter(QWidget* obj, void (*fn)(QWidget*, void*), void* user)
        : QObject(obj), obj_(obj), fn_(fn), user_(user) {
        timer_.setSingleShot(true);
        timer_.setInterval(LONG_PRESS_MS);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { fn_(obj_, user_); });
        obj_set_clickable(obj, true);
        obj->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress: timer_.start(); break;
        case QEvent::MouseMove:
            if (!obj_->rect().contains(static_cast<QMouseEvent*>(e)->position().toPoint())) timer_.stop();
            break;
        case QEvent::MouseButtonRelease: timer_.stop(); break;
        default: break;
        }
        // Returning false lets the widget handle the event as usual, so a long press here does not
        // suppress the normal click.
        return false;
    }

private:
    QWidget* obj_;
    void (*fn_)(QWidget*, void*);
    void* user_;
    QTimer timer_;
};

class AnyPressFilter : public QObject {
public:
    AnyPressFilter(QObject* parent, void (*fn)(void*), void* user) : QObject(parent), fn_(fn), user_(user) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress) fn_(user_);
        return false;
    }

private:
    void (*fn_)(void*);
    void* user_;
};

}  // namespace

void page_on_long_press(QWidget* obj, void (*fn)(QWidget*, void*), void* user) {
    // Buttons have their own long press, which also swallows the click.
    if (auto* b = qobject_cast<PressWidget*>(obj)) {
        QObject::connect(b, &PressWidget::longPressed, b, [obj, fn, user] { fn(obj, user); });
        return;
    }
    new LongPressFilter(obj, fn, user);
}

// Covers obj and the children that exist now; widgets added later are not watched, and Button
// children get no filter. Qt passes an ignored press on to the parent, where the filter may see it
// again, so fn must tolerate repeated calls for one press.
void page_on_any_press(QWidget* obj, void (*fn)(void*), void* user) {
    auto* f = new AnyPressFilter(obj, fn, user);
    obj->installEventFilter(f);
    for (QWidget* w : obj->findChildren<QWidget*>())
        if (!qobject_cast<Button*>(w)) w->installEventFilter(f);
}

// Returns true when an offline show's caption is displayed, false for the plain link state.
// Without a caption the text appears only while offline, but the icon stays visible in both
// states.
bool link_box_show(PageBox* box, PageIcon* icon, ValueLabel* text, bool online, int text_room) {
    static constexpr const char* kIconDown = "res/setting/png_icon_wifi_disconn.png";
    static constexpr const char* kIconUp = "res/setting/png_icon_wifi_conn.png";
    icon->set_image(online ? kIconUp : kIconDown, online ? rgb565(0x57EF) : QColor(Qt::white));
    box->set_background(online ? 0x1106 : 0xF800, 255);
    box->set_border(0xFFFF, online ? 0 : 255, online ? 0 : 2);
    const QString show = offline_show_caption();
    if (show.isEmpty()) {
        text->set_text(QString::fromUtf8(::tr("OFFLINE")));
        text->setVisible(!online);
        icon->setVisible(true);
        box->update();
        return false;
    }
    // An offline show says so, in its own colour, whether or not the link to
    // its built-in mixer is up.
    const int room = text_room - (online ? 0 : icon->sizeHint().width() + 8);
    // While the link is down the icon takes its width plus 8 px from the text: 200 px of room and
    // a 24 px icon leave 168. The icon image must be set beforehand, since its size is used here.
    text->set_text(QFontMetrics(font_px(20)).elidedText(show, Qt::ElideMiddle, room));
    text->setVisible(true);
    icon->setVisible(!online);
    // Replaces the online background set above; without a link the offline background and border
    // remain.
    if (online) box->set_background(0x801F, 255);
    box->update();
    return true;
}

namespace {

// A dimming layer with a centred message, kept as a child of its target. It lets mouse input
// through, so the page beneath still responds.
class NoValuesVeil : public QWidget {
public:
    explicit NoValuesVeil(QWidget* target) : QWidget(target) {
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        target->installEventFilter(this);
        setGeometry(target->rect());
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // No layout manages the veil, so it follows the target's size by watching its resize
        // events.
        if (o == parentWidget() && e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 200));
        const QFont f = widget_font(24);
        p.setFont(f);
        const QString text = QString::fromUtf8(::tr("No values from the mixer yet"));
        const QFontMetrics fm(f);
        const QRect box = QRect(0, 0, fm.horizontalAdvance(text) + 48, fm.height() + 24);
        BoxStyle st;
        st.bg = 0x1106;
        st.bg_opa = 255;
        st.radius = 6;
        st.border = 0xFCC0;
        st.border_opa = 255;
        st.border_width = 2;
        const QRect r = box.translated(rect().center() - box.center());
        draw_box(p, r, st);
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, text);
    }
};

// QPointer turns null when Qt deletes a veil with its target, so the list owns nothing and the
// next refresh drops dead entries.
std::vector<QPointer<QWidget>>& veils() {
    static std::vector<QPointer<QWidget>> v;
    return v;
}

// Whether the veils were last shown (-1: not yet set).
int g_veils_shown = -1;

}  // namespace

QWidget* no_values_veil_create(QWidget* target) {
    auto* veil = new NoValuesVeil(target);
    veils().push_back(veil);
    g_veils_shown = -1;  // the next update sets every veil again
    veil->setVisible(!param_values_from_mixer());
    veil->raise();
    return veil;
}

// Cheap enough to call often: it returns at once unless the wanted state differs from the last one
// applied or a new veil has reset it.
void no_values_veils_update() {
    if (g_veils_shown == (param_values_from_mixer() ? 0 : 1)) return;
    no_values_veils_refresh();
}

void no_values_veils_refresh() {
    auto& v = veils();
    const bool show = !param_values_from_mixer();
    g_veils_shown = show ? 1 : 0;
    for (auto it = v.begin(); it != v.end();) {
        if (it->isNull()) {
            it = v.erase(it);
            continue;
        }
        (*it)->setVisible(show);
        // Raised on every showing, because siblings created after the veil would otherwise lie
        // above it.
        if (show) (*it)->raise();
        ++it;
    }
}

// Centres the panel at its current size: a 400 by 200 panel in an 800 by 480 layer starts at 200,
// 140.
QRect DimPanelLayer::panel_rect() const {
    return QRect((width() - panel_.width()) / 2, (height() - panel_.height()) / 2, panel_.width(), panel_.height());
}

void DimPanelLayer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Alpha 204 of 255 darkens what lies behind by 80 percent before the panel is drawn on top.
    p.fillRect(rect(), QColor(0, 0, 0, 204));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(color_565(0x4A49));
    p.setBrush(color_565(0x2945));
    p.drawRoundedRect(panel_rect(), 8, 8);
}
