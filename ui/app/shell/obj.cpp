/*
 * Implements the shell's objects and routes pointer input to them. Clicks and value changes go
 * through filter objects, created on first use as children of the widget they watch, so they die
 * with it and are found again among its children. A mouse event meets the click filter first; what
 * the filter leaves reaches Box::event, which keeps a touch or passes it to the object picked by
 * obj_hit_target. Handlers run synchronously inside the event, and a click handler may delete its
 * object, so the click code checks a guarded pointer after calling one.
 */
#include "shell/obj.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>
#include <vector>

#include "core/clock.h"
#include "shell/layout.h"

namespace {

struct ClickEntry {
    int id;
    ClickKind kind;
    ObjHandler fn;
};

// Turns mouse press/move/release on one object into the click events.
class ClickFilter : public QObject {
public:
    explicit ClickFilter(QWidget* obj) : QObject(obj), obj_(obj) {
        long_timer_.setSingleShot(true);
        long_timer_.setInterval(LONG_PRESS_MS);
        connect(&long_timer_, &QTimer::timeout, this, [this] { fire_long(); });
        obj->installEventFilter(this);
    }
    std::vector<ClickEntry> entries;
    int next_id = 1;

protected:
    bool eventFilter(QObject* w, QEvent* e) override {
        if (w != obj_) return false;
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        // Qt sends a double click in place of the second press, so without this case the second of
        // two quick taps would give no click.
        case QEvent::MouseButtonDblClick: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() != Qt::LeftButton) return false;
            down_ = true;
            inside_ = true;
            long_fired_ = false;
            press_ms_ = clock_ms();
            long_timer_.start();
            set_pressed(true);
            // Comes last because a handler may delete this filter; no member may be touched
            // afterwards.
            fire(CLICK_PRESSED);
            return true;
        }
        case QEvent::MouseMove: {
            if (!down_) return false;
            auto* me = static_cast<QMouseEvent*>(e);
            bool in = obj_->rect().contains(me->position().toPoint());
            // Once lost, a press stays lost: inside_ turns true again only with a new press, so
            // sliding out and back in before the release gives no click.
            if (!in && inside_) {
                inside_ = false;  // leaving the object loses the press
                long_timer_.stop();
                set_pressed(false);
            }
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() != Qt::LeftButton || !down_) return false;
            long_timer_.stop();
            bool in = inside_ && obj_->rect().contains(me->position().toPoint());
            // Held long enough even if the timer had no chance to run.
            if (in && !long_fired_ && clock_ms() - press_ms_ >= uint32_t(LONG_PRESS_MS)) {
                QPointer<ClickFilter> self(this);
                fire_long();
                // The long-press handler deleted the object; the release counts as handled.
                if (!self) return true;
            }
            // Cleared only after fire_long, which does nothing once down_ is false.
            down_ = false;
            set_pressed(false);
            // A long press uses up the release. With 400 ms as the limit, letting go after 250 ms
            // fires short-clicked and then clicked, while after 500 ms only the long press has
            // fired.
            if (!in || long_fired_) return true;
            QPointer<ClickFilter> self(this);
            fire(CLICK_SHORT_CLICKED);
            if (self) fire(CLICK_CLICKED);
            return true;
        }
        default:
            return false;
        }
    }

private:
    QWidget* obj_;
    QTimer long_timer_;
    bool down_ = false;
    bool inside_ = false;
    bool long_fired_ = false;
    uint32_t press_ms_ = 0;

    void set_pressed(bool on) {
        if (auto* b = dynamic_cast<Box*>(obj_)) b->set_pressed(on);
    }
    void fire_long() {
        // Reached from the timer and from the release; long_fired_ limits it to one event per
        // press.
        if (!down_ || !inside_ || long_fired_) return;
        long_fired_ = true;
        fire(CLICK_LONG_PRESSED);
    }
    // Handlers may delete the object (and this filter with it).
    void fire(ClickKind kind) {
        QPointer<ClickFilter> self(this);
        QWidget* obj = obj_;
        // The matching handlers are copied first, as a handler may add or remove entries while the
        // loop runs. One that is removed by an earlier handler therefore still runs this time.
        std::vector<ObjHandler> fns;
        for (auto& en : entries)
            if (en.kind == kind) fns.push_back(en.fn);
        for (auto& fn : fns) {
            fn(obj);
            if (!self) return;
        }
    }
};

// Needs dynamic_cast because the filter classes have no Q_OBJECT macro, so qobject_cast could not
// tell them apart.
template <typename T>
T* direct_child(QWidget* obj) {
    for (QObject* c : obj->children())
        if (auto* t = dynamic_cast<T*>(c)) return t;
    return nullptr;
}

// With create false a removal can look for the filter without installing one on an object that has
// no handlers.
ClickFilter* click_filter(QWidget* obj, bool create) {
    auto* f = direct_child<ClickFilter>(obj);
    if (!f && create) f = new ClickFilter(obj);
    return f;
}

// Value-changed listeners of one object.
class ValueFilter : public QObject {
public:
    explicit ValueFilter(QWidget* obj) : QObject(obj), obj_(obj) { obj->installEventFilter(this); }
    std::vector<ObjHandler> fns;

protected:
    bool eventFilter(QObject* w, QEvent* e) override {
        if (w == obj_ && e->type() == EVENT_VALUE_CHANGED) {
            // A handler may register another listener, which can move the storage of fns; the copy
            // keeps this loop valid, and the newcomer hears the next change.
            auto copy = fns;
            for (auto& fn : copy) fn(obj_);
            return true;
        }
        return false;
    }

private:
    QWidget* obj_;
};

}  // namespace

Box::Box(QWidget* parent) : QWidget(parent) {
    if (parent) obj_attach(this);
}

namespace {

bool is_press(QEvent::Type t) {
    return t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick || t == QEvent::Wheel;
}

// A move event carries no button of its own, only the held ones, so both have to be checked.
bool is_left(const QMouseEvent* e) {
    return e->button() == Qt::LeftButton || (e->buttons() & Qt::LeftButton);
}

bool is_pointer(QEvent::Type t) {
    return is_press(t) || t == QEvent::MouseMove || t == QEvent::MouseButtonRelease;
}

// A point of one object in another object of the same window.
QPointF map_between(QWidget* from, QWidget* to, QPointF p) {
    // The way leads through the window because mapTo and mapFrom need an ancestor, and the two
    // objects may sit in different branches.
    QWidget* top = from->window();
    return to->mapFrom(top, from->mapTo(top, p));
}

// Sends a copy of a pointer event to another object of the same window.
void send_copy(QWidget* from, QWidget* to, QEvent* e) {
    if (e->type() == QEvent::Wheel) {
        // Qt does not hand a wheel event we send on to the parents, as it
        // does the window system's: walk up until one takes it (the window
        // turns encoder 0).
        auto* we = static_cast<QWheelEvent*>(e);
        for (QWidget* w = to; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
            // Built anew for each receiver, as the position is relative to it and the accepted
            // flag must start fresh.
            QWheelEvent copy(map_between(from, w, we->position()), we->globalPosition(), we->pixelDelta(),
                             we->angleDelta(), we->buttons(), we->modifiers(), we->phase(), we->inverted());
            QCoreApplication::sendEvent(w, &copy);
            if (copy.isAccepted()) return;
        }
        return;
    }
    auto* me = static_cast<QMouseEvent*>(e);
    QMouseEvent copy(me->type(), map_between(from, to, me->position()), me->scenePosition(), me->globalPosition(),
                     me->button(), me->buttons(), me->modifiers());
    copy.setTimestamp(me->timestamp());
    QCoreApplication::sendEvent(to, &copy);
}

}  // namespace

// Qt delivers a press to the deepest object under the pointer. A box that
// takes no clicks hands it to the object the shell's own hit test picks; if
// that object is an ancestor (or came up from a descendant), the press simply
// goes on to the parent as Qt propagates it.
bool Box::event(QEvent* e) {
    if (!is_pointer(e->type())) return QWidget::event(e);
    // Touches are the left button; the others (the middle button is the
    // encoder's push) and the wheel go on to the window as Qt sends them.
    const bool touch = e->type() != QEvent::Wheel && is_left(static_cast<QMouseEvent*>(e));
    if (!clickable_) return touch || e->type() == QEvent::Wheel ? pass_through(e) : QWidget::event(e);
    // A box that takes clicks keeps its touches, handled or not, so a panel
    // over a closing layer does not close it.
    const bool r = QWidget::event(e);
    if (!touch) return r;
    e->accept();
    return true;
}

// A press looks up its target and remembers it in pass_to_; the moves and the release go to that
// same object, even when the pointer has left it. Returns false, with the event ignored, when
// there is nobody to pass it to.
bool Box::pass_through(QEvent* e) {
    QPointer<QWidget> target;
    if (is_press(e->type())) {
        QWidget* top = window();
        const QPointF pos = e->type() == QEvent::Wheel ? static_cast<QWheelEvent*>(e)->position()
                                                       : static_cast<QMouseEvent*>(e)->position();
        QWidget* hit = obj_hit_target(top, mapTo(top, pos.toPoint()));
        // An ignored copy climbs from its receiver through the parents, so a copy sent to a
        // descendant could come back to this box.
        if (hit && hit != this && !isAncestorOf(hit) && !hit->isAncestorOf(this)) target = hit;
        // A wheel step picks a target for itself alone, so turning the wheel during a drag does
        // not redirect the drag.
        if (e->type() != QEvent::Wheel) pass_to_ = target;
    } else {
        target = pass_to_;
        // On a release, buttons() lists what is still held. The target is kept while another
        // button is down; the local copy still receives this release.
        if (e->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(e)->buttons() == Qt::NoButton)
            pass_to_ = nullptr;
    }
    if (!target) {
        e->ignore();
        return false;
    }
    send_copy(this, target, e);
    e->accept();
    return true;
}

void Box::set_checked(bool on) {
    if (checked_ == on) return;
    checked_ = on;
    update();
}

void Box::set_pressed(bool on) {
    if (pressed_ == on) return;
    pressed_ = on;
    update();
}

// Leaves the parent's layout first, as the layout would otherwise set its own geometry again. From
// then on eventFilter follows the parent's resizes. Without a parent only the flag is stored.
void Box::set_floating_full(bool on) {
    floating_full_ = on;
    QWidget* p = parentWidget();
    if (!p) return;
    if (on) {
        obj_detach(this);
        p->installEventFilter(this);
        setGeometry(p->rect());
    } else {
        p->removeEventFilter(this);
        obj_attach(this);
    }
}

bool Box::eventFilter(QObject* watched, QEvent* e) {
    if (floating_full_ && watched == parentWidget() && e->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The parent must still handle its own resize.
    return false;
}

void Box::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // A checked box without a checked style keeps its default look.
    box_paint(p, rect(), checked_ && has_checked_style ? checked_style : style);
}

Label::Label(QWidget* parent, const QString& text) : Box(parent), text_(text) {
    color_ = color_text_default();
    setFont(font_px(20));
}

// An unchanged text returns early, so repeated updates cost neither a new layout nor a repaint.
void Label::set_text(const QString& text) {
    if (text_ == text) return;
    text_ = text;
    updateGeometry();
    update();
}

void Label::set_color(const QColor& c) {
    color_ = c;
    update();
}

void Label::set_font_px(int px, bool bold) {
    setFont(font_px(px, bold));
    updateGeometry();
    update();
}

void Label::set_align(Qt::Alignment a) {
    align_ = a;
    update();
}

QSize Label::sizeHint() const {
    QFontMetrics fm(font());
    // An empty text is measured as a space, so the label keeps the height of a line.
    QSize s = fm.size(0, text_.isEmpty() ? QStringLiteral(" ") : text_);
    QMargins m = contentsMargins();
    // The extra pixel is slack for paintEvent, which wraps words at the contents width. A text 60
    // wide with side margins of 4 asks for 69.
    return QSize(s.width() + m.left() + m.right() + 1, s.height() + m.top() + m.bottom());
}

void Label::paintEvent(QPaintEvent* e) {
    Box::paintEvent(e);
    // Opened only after Box::paintEvent has closed its own painter, since a widget takes one
    // active painter at a time.
    QPainter p(this);
    p.setFont(font());
    p.setPen(color_);
    p.drawText(contentsRect(), int(align_) | Qt::TextWordWrap, text_);
}

Image::Image(QWidget* parent) : Box(parent) {}

void Image::set_image(const QImage& img) {
    img_ = img;
    rebuild();
    updateGeometry();
}

void Image::set_recolor(const QColor& c) {
    recolor_ = c;
    rebuild();
}

// Derives shown_ from img_, which stays untouched, so the colour can be changed or dropped later
// without loading the image again.
void Image::rebuild() {
    shown_ = img_;
    if (recolor_.isValid() && !img_.isNull()) {
        shown_ = img_.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter p(&shown_);
        // SourceIn replaces the colour and multiplies in the alpha already there: a pixel with
        // alpha 128 ends up as the new colour at about half opacity.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(shown_.rect(), recolor_);
    }
    update();
}

QSize Image::sizeHint() const {
    QMargins m = contentsMargins();
    // An image of 32x20 with margins of 4 asks for 40x28; without image and margins the hint is
    // still 1x1.
    return img_.size().grownBy(m).expandedTo(QSize(1, 1));
}

void Image::paintEvent(QPaintEvent* e) {
    Box::paintEvent(e);
    if (shown_.isNull()) return;
    QPainter p(this);
    QRect c = contentsRect();
    QRect r(QPoint(0, 0), shown_.size());
    // Centred at its own size, not scaled; a larger image is cut off at the widget's edges.
    r.moveCenter(c.center());
    p.drawImage(r.topLeft(), shown_);
}

// Ids count up from 1 for each object, so 0 can mean that there was no object. An id is valid only
// together with the object it came from.
int obj_add_click(QWidget* obj, ClickKind kind, ObjHandler fn) {
    if (!obj) return 0;
    obj_set_clickable(obj, true);
    ClickFilter* f = click_filter(obj, true);
    int id = f->next_id++;
    f->entries.push_back({id, kind, std::move(fn)});
    return id;
}

// Unknown ids are ignored. The object stays clickable even when its last handler is gone.
void obj_remove_click(QWidget* obj, int id) {
    if (!obj) return;
    ClickFilter* f = click_filter(obj, false);
    if (!f) return;
    for (size_t i = 0; i < f->entries.size(); ++i)
        if (f->entries[i].id == id) {
            f->entries.erase(f->entries.begin() + i);
            return;
        }
}

void obj_set_clickable(QWidget* obj, bool on) {
    if (!obj) return;
    // A box passes presses on by itself and keeps its children reachable;
    // only other objects (leaf widgets) are made transparent.
    if (auto* b = dynamic_cast<Box*>(obj)) {
        b->set_clickable(on);
        obj->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    } else {
        obj->setAttribute(Qt::WA_TransparentForMouseEvents, !on);
    }
}

bool obj_is_clickable(const QWidget* obj) {
    if (!obj || obj->testAttribute(Qt::WA_TransparentForMouseEvents)) return false;
    auto* b = dynamic_cast<const Box*>(obj);
    // Widgets other than boxes count as clickable unless they are transparent for the mouse.
    return !b || b->clickable();
}

// Searches depth first and asks top itself last. A child without a taker does not block the
// siblings behind it. The caller must make sure that p lies inside top, as only children are
// checked against their rectangle.
QWidget* obj_hit_target(QWidget* top, QPoint p) {
    if (!top) return nullptr;
    const QObjectList& kids = top->children();
    // Later children are stacked above earlier ones, hence the backward loop.
    for (qsizetype i = kids.size() - 1; i >= 0; --i) {
        auto* c = qobject_cast<QWidget*>(kids[i]);
        if (!c || c->isWindow() || c->isHidden() || c->testAttribute(Qt::WA_TransparentForMouseEvents)) continue;
        // A point at (120, 50) becomes (20, 10) in a child placed at (100, 40).
        const QPoint cp = p - c->pos();
        if (!c->rect().contains(cp)) continue;
        const QRegion m = c->mask();
        // An empty region means that no mask is set, so the rectangle alone decides.
        if (!m.isEmpty() && !m.contains(cp)) continue;
        if (QWidget* hit = obj_hit_target(c, cp)) return hit;
    }
    return obj_is_clickable(top) ? top : nullptr;
}

void obj_set_checked(QWidget* obj, bool on) {
    if (auto* b = dynamic_cast<Box*>(obj)) b->set_checked(on);
    else if (auto* ab = dynamic_cast<QAbstractButton*>(obj)) ab->setChecked(on);
}

bool obj_is_checked(QWidget* obj) {
    if (auto* b = dynamic_cast<Box*>(obj)) return b->checked();
    if (auto* ab = dynamic_cast<QAbstractButton*>(obj)) return ab->isChecked();
    return false;
}

// Sent, not posted: the listeners have finished when this returns, and the event can live on the
// stack.
void obj_send_value_changed(QWidget* obj) {
    if (!obj) return;
    QEvent e(EVENT_VALUE_CHANGED);
    QCoreApplication::sendEvent(obj, &e);
}

int obj_add_value_changed(QWidget* obj, ObjHandler fn) {
    if (!obj) return 0;
    auto* f = direct_child<ValueFilter>(obj);
    if (!f) f = new ValueFilter(obj);
    f->fns.push_back(std::move(fn));
    // This is the number of listeners so far, not an id for obj_remove_click, which searches the
    // click handlers only.
    return int(f->fns.size());
}
