/*
 * Gives Qt widgets a flex-style layout. obj_flex stores flow, placement and gap in a FlexInfo
 * child of the container, and the size functions store each widget's size mode in its dynamic
 * properties. When these settings or the member list change, relayout throws the container's Qt
 * layout away and builds a new one from the stored state, so it is the one place where settings
 * become a layout. Members appear in the order they are stored.
 */
#include "shell/layout.h"

#include <QBoxLayout>
#include <QPointer>
#include <vector>

#include "shell/obj.h"

namespace {

// Lays children out in rows that wrap at the owner's width.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(bool column, int gap) : column_(column), gap_(gap) { setContentsMargins(0, 0, 0, 0); }
    // QLayout leaves its items to the subclass, so they are freed here; the widgets inside them
    // belong to their parent and stay alive.
    ~FlowLayout() override {
        while (QLayoutItem* it = takeAt(0)) delete it;
    }
    void addItem(QLayoutItem* item) override { items_.push_back(item); }
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int i) const override { return i >= 0 && i < count() ? items_[i] : nullptr; }
    QLayoutItem* takeAt(int i) override {
        if (i < 0 || i >= count()) return nullptr;
        QLayoutItem* it = items_[i];
        items_.erase(items_.begin() + i);
        return it;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return !column_; }
    int heightForWidth(int w) const override { return place(QRect(0, 0, w, 0), false); }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override {
        QSize s;
        // The widest and the tallest item set the minimum, since the rest can wrap.
        for (auto* it : items_) s = s.expandedTo(it->minimumSize());
        return s;
    }
    void setGeometry(const QRect& r) override {
        QLayout::setGeometry(r);
        place(r, true);
    }

private:
    std::vector<QLayoutItem*> items_;
    bool column_;
    int gap_;

    // Shared by measuring and placing: with apply false it only returns the extent across the
    // lines. Three items of 60 by 20 with gap 6 in a width of 130 put the second at x 66, ending
    // at 126; the third would end at 192, so it wraps to y 26 and the height is 46.
    int place(const QRect& r, bool apply) const {
        int x = r.x(), y = r.y(), line = 0;
        for (auto* it : items_) {
            if (it->isEmpty()) continue;
            QSize s = it->sizeHint();
            if (!column_) {
                // The line > 0 test lets an item wider than the row stay on its own line instead
                // of leaving an empty line above it.
                if (x + s.width() > r.right() + 1 && line > 0) {
                    x = r.x();
                    y += line + gap_;
                    line = 0;
                }
                if (apply) it->setGeometry(QRect(QPoint(x, y), s));
                x += s.width() + gap_;
                line = qMax(line, s.height());
            } else {
                if (y + s.height() > r.bottom() + 1 && line > 0) {
                    y = r.y();
                    x += line + gap_;
                    line = 0;
                }
                if (apply) it->setGeometry(QRect(QPoint(x, y), s));
                y += s.height() + gap_;
                line = qMax(line, s.width());
            }
        }
        return column_ ? x + line - r.x() : y + line - r.y();
    }
};

// Flex settings and members of one object, kept as its child.
class FlexInfo : public QObject {
public:
    explicit FlexInfo(QWidget* owner) : QObject(owner) {}
    FlexFlow flow = FLEX_COLUMN;
    FlexPlace main_place = FLEX_START;
    FlexPlace cross_place = FLEX_START;
    int gap = 0;
    std::vector<QPointer<QWidget>> members;
};

FlexInfo* flex_of(QWidget* w) {
    if (!w) return nullptr;
    for (QObject* c : w->children())
        if (auto* f = dynamic_cast<FlexInfo*>(c)) return f;
    return nullptr;
}

enum SizeMode { SIZE_MODE_FIXED, SIZE_MODE_CONTENT, SIZE_MODE_FULL, SIZE_MODE_GROW };

SizeMode size_mode(QWidget* w, bool horizontal) {
    QVariant v = w->property(horizontal ? "quvar_wmode" : "quvar_hmode");
    return v.isValid() ? SizeMode(v.toInt()) : SIZE_MODE_CONTENT;
}

Qt::Alignment cross_align(FlexPlace p, bool row) {
    switch (p) {
    case FLEX_CENTER: return row ? Qt::AlignVCenter : Qt::AlignHCenter;
    case FLEX_END: return row ? Qt::AlignBottom : Qt::AlignRight;
    default: return row ? Qt::AlignTop : Qt::AlignLeft;
    }
}

void relayout(QWidget* owner) {
    FlexInfo* f = flex_of(owner);
    if (!f) return;
    // setLayout does not replace an existing layout, so the old one has to go first. Deleting it
    // leaves the widgets alone.
    delete owner->layout();
    std::vector<QWidget*> ws;
    // Passes over members that were deleted or have moved to another parent.
    for (auto& m : f->members)
        if (m && m->parentWidget() == owner) ws.push_back(m);
    if (f->flow == FLEX_ROW_WRAP || f->flow == FLEX_COLUMN_WRAP) {
        auto* fl = new FlowLayout(f->flow == FLEX_COLUMN_WRAP, f->gap);
        for (QWidget* w : ws) fl->addWidget(w);
        owner->setLayout(fl);
        return;
    }
    bool row = f->flow == FLEX_ROW;
    auto* bl = new QBoxLayout(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(f->gap);
    FlexPlace mp = f->main_place;
    // Growing members take all free space, so the main alignment has nothing to place.
    const char* grow_key = row ? "quvar_grow_w" : "quvar_grow_h";
    for (QWidget* w : ws)
        if (w->property(grow_key).toInt() > 0) mp = FLEX_START;
    bool any_grow = false;
    for (QWidget* w : ws) any_grow = any_grow || w->property(grow_key).toInt() > 0;
    // Free space is placed with stretches of equal weight. Two members under FLEX_SPACE_EVENLY
    // give stretch, member, stretch, member, stretch; FLEX_SPACE_BETWEEN drops the outer two,
    // FLEX_END keeps only the leading one, and FLEX_SPACE_AROUND is handled like
    // FLEX_SPACE_EVENLY.
    bool between = mp == FLEX_SPACE_EVENLY || mp == FLEX_SPACE_AROUND || mp == FLEX_SPACE_BETWEEN;
    bool ends = mp == FLEX_CENTER || mp == FLEX_END || mp == FLEX_SPACE_EVENLY || mp == FLEX_SPACE_AROUND;
    if (ends) bl->addStretch(1);
    for (size_t i = 0; i < ws.size(); ++i) {
        QWidget* w = ws[i];
        if (between && i > 0) bl->addStretch(1);
        int grow = w->property(grow_key).toInt();
        // An aligned item keeps its size hint across the row or column, so a full-size one gets no
        // alignment and can fill that direction.
        bool cross_full = size_mode(w, !row) == SIZE_MODE_FULL;
        bl->addWidget(w, grow, cross_full ? Qt::Alignment() : cross_align(f->cross_place, row));
    }
    if (!any_grow && (mp == FLEX_START || mp == FLEX_CENTER || mp == FLEX_SPACE_EVENLY || mp == FLEX_SPACE_AROUND))
        bl->addStretch(1);
    owner->setLayout(bl);
}

void set_size(QWidget* obj, int v, bool horizontal) {
    SizeMode mode;
    QSizePolicy sp = obj->sizePolicy();
    auto policy = QSizePolicy::Fixed;
    int grow = 0;
    // A negative v is a grow weight: -2 becomes stretch factor 2. It has to be tested first,
    // because -1 has all its bits set and would also pass the flag test below. A value with the
    // flag means full size, whatever its other bits say.
    if (v < 0) {
        mode = SIZE_MODE_GROW;
        grow = -v;
        policy = QSizePolicy::Expanding;
    } else if (v == SIZE_CONTENT) {
        mode = SIZE_MODE_CONTENT;
    } else if (v & SIZE_PCT_FLAG) {
        mode = SIZE_MODE_FULL;
        policy = QSizePolicy::Expanding;
    } else {
        mode = SIZE_MODE_FIXED;
    }
    if (horizontal) {
        // A fixed size sets both limits, so the other modes must lift them again or the old size
        // would stick.
        if (mode == SIZE_MODE_FIXED) obj->setFixedWidth(v);
        else obj->setMinimumWidth(0), obj->setMaximumWidth(QWIDGETSIZE_MAX);
        sp.setHorizontalPolicy(policy);
        obj->setProperty("quvar_wmode", int(mode));
    } else {
        if (mode == SIZE_MODE_FIXED) obj->setFixedHeight(v);
        else obj->setMinimumHeight(0), obj->setMaximumHeight(QWIDGETSIZE_MAX);
        sp.setVerticalPolicy(policy);
        obj->setProperty("quvar_hmode", int(mode));
    }
    obj->setSizePolicy(sp);
    obj->setProperty(horizontal ? "quvar_grow_w" : "quvar_grow_h", grow);
    // Stretch and alignment are handed to the layout when a widget is added, so a change needs a
    // rebuild.
    if (obj->parentWidget() && flex_of(obj->parentWidget())) relayout(obj->parentWidget());
}

}  // namespace

void obj_set_width(QWidget* obj, int width) {
    if (obj) set_size(obj, width, true);
}

void obj_set_height(QWidget* obj, int height) {
    if (obj) set_size(obj, height, false);
}

void obj_set_pad(QWidget* obj, int left, int top, int right, int bottom) {
    if (obj) obj->setContentsMargins(left, top, right, bottom);
}

// Negative pad or radius keeps the current value, while a Box's background and border width are
// overwritten on each call. A widget that is not a Box gets only the margins and the size.
void obj_style_box(QWidget* obj, int width, int height, int pad, int bg_opa, uint16_t bg_color,
                   int radius, int border_width) {
    if (!obj) return;
    if (pad >= 0) obj->setContentsMargins(pad, pad, pad, pad);
    if (auto* b = dynamic_cast<Box*>(obj)) {
        b->style.bg = color_565(bg_color, uint8_t(qBound(0, bg_opa, 255)));
        if (radius >= 0) b->style.radius = radius;
        b->style.border_width = border_width;
        b->update();
    }
    set_size(obj, width, true);
    set_size(obj, height, false);
}

void obj_flex(QWidget* obj, FlexFlow flow, FlexPlace main_place, FlexPlace cross_place,
              FlexPlace track_place, int gap) {
    if (!obj) return;
    // A second call on the same widget keeps its members and only updates the settings; a negative
    // gap keeps the old one.
    FlexInfo* f = flex_of(obj);
    if (!f) {
        f = new FlexInfo(obj);
        // Children created before the layout switch join it in creation order.
        for (QObject* c : obj->children()) {
            auto* w = dynamic_cast<QWidget*>(c);
            if (w && !w->isWindow() && !w->property("quvar_floating").toBool()) f->members.push_back(w);
        }
    }
    f->flow = flow;
    f->main_place = main_place;
    f->cross_place = cross_place;
    if (gap >= 0) f->gap = gap;
    relayout(obj);
}

// Appends at the end, so the moment of the call decides the position. Attaching a widget that is
// already a member leaves the order as it is.
void obj_attach(QWidget* child) {
    if (!child) return;
    child->setProperty("quvar_floating", false);
    FlexInfo* f = flex_of(child->parentWidget());
    if (!f) return;
    for (auto& m : f->members)
        if (m == child) return;
    f->members.push_back(child);
    relayout(child->parentWidget());
}

// The flag is set even when the parent has no flex layout yet, so a later obj_flex leaves this
// child out. The widget keeps its parent.
void obj_detach(QWidget* child) {
    if (!child) return;
    child->setProperty("quvar_floating", true);
    FlexInfo* f = flex_of(child->parentWidget());
    if (!f) return;
    for (size_t i = 0; i < f->members.size(); ++i)
        if (f->members[i] == child) {
            f->members.erase(f->members.begin() + i);
            relayout(child->parentWidget());
            return;
        }
}
