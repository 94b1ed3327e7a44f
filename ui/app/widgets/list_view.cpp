/*
 * Keeps a vector of text rows of equal height and shows them through one pixel offset, which is 0
 * at the top and negative once scrolled. Paging, dragging, the wheel and scroll_to() all work by
 * changing that offset, and painting and hit testing derive row positions from it. A press and
 * release without a drag ends in choose(), which selects the row and emits the signal, while
 * select() changes the mark silently.
 */
#include "widgets/list_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cstring>

#include "widgets/widget_style.h"

namespace {
// Pixels the pointer must move from the press before it counts as a drag instead of a tap.
constexpr int kDragThreshold = 6;

// Bounded copy that never ends inside a UTF-8 sequence.
void copy_utf8(char* dst, size_t size, const char* src) {
    size_t n = std::strlen(src);
    // With size 64, 62 ASCII bytes followed by a two-byte character make n 64. The cut at 63 falls
    // on the continuation byte, start steps back to 62, and the character is dropped whole.
    if (n >= size) {
        n = size - 1;
        size_t start = n;  // start of the sequence that straddles the cut
        while (start > 0 && (static_cast<unsigned char>(src[start]) & 0xC0) == 0x80) --start;
        n = start;
    }
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}
}  // namespace

ListView::ListView(QWidget* parent) : QWidget(parent) {}

// A position outside the existing rows, negative ones included, appends. Each item has its own
// allocation, so the returned pointer survives later inserts and stays valid until clear() or the
// list's destruction.
ListItem* ListView::insert(int position, const char* text, void* user) {
    auto it = std::make_unique<ListItem>();
    copy_utf8(it->text, sizeof it->text, text ? text : "");
    it->user = user;
    it->flag = 0;
    ListItem* raw = it.get();
    if (position < 0 || position >= count()) {
        items_.push_back(std::move(it));
    } else {
        items_.insert(items_.begin() + position, std::move(it));
        // Keeps the mark on the same item: with row 3 selected, an insert at 1 makes it row 4. No
        // selection (-1) is never shifted.
        if (selected_ >= position) ++selected_;
    }
    update();
    return raw;
}

ListItem* ListView::item(int index) const {
    return index >= 0 && index < count() ? items_[index].get() : nullptr;
}

// Linear search by address; gives null for the last item and for one that is not in the list.
ListItem* ListView::next(const ListItem* it) const {
    for (int i = 0; i + 1 < count(); ++i) {
        if (items_[i].get() == it) return items_[i + 1].get();
    }
    return nullptr;
}

void ListView::clear() {
    items_.clear();
    offset_ = 0;
    selected_ = -1;
    update();
}

void ListView::select(int index) {
    // -1 is accepted here and removes the selection; choose() refuses it.
    if (index < -1 || index >= count()) return;
    selected_ = index;
    update();
}

void ListView::choose(int index) {
    if (index < 0 || index >= count()) return;
    select(index);
    // Emitted after select(), so a handler that reads selected() gets the new row.
    emit chosen(index);
}

// Lowest offset for free scrolling: ten 48-pixel rows in a height of 200 give -280. It is 0 when
// everything fits, so it can serve as the lower bound of the clamps.
int ListView::min_offset() const { return std::min(0, height() - count() * row_h_); }

void ListView::scroll_by(int dy) {
    offset_ = std::clamp(offset_ + dy, min_offset(), 0);
    update();
}

void ListView::scroll_to(int index) {
    if (index < 0 || index >= count()) return;
    const int top = index * row_h_ + offset_;
    // A row that is already wholly in view leaves the offset alone; otherwise it moves to the top
    // edge.
    if (top < 0 || top + row_h_ > height()) {
        offset_ = -index * row_h_;
        update();
    }
}

// A page is the rows that fit whole; it starts on a row's top edge, so no
// row is left cut at the top (the last page may leave room at the bottom).
void ListView::page_to(int first) {
    const int shown = std::max(1, height() / std::max(1, row_h_));
    // Height 200 with 48-pixel rows shows 4, so ten rows give a last page starting at row 6 with
    // offset -288. Clamping to min_offset() (-280) would cut the top row.
    first = std::clamp(first, 0, std::max(0, count() - shown));
    offset_ = -first * row_h_;
    update();
}

void ListView::page_down() { page_to(first_visible() + std::max(1, height() / std::max(1, row_h_))); }
void ListView::page_up() { page_to(first_visible() - std::max(1, height() / std::max(1, row_h_))); }

void ListView::set_row_height(int px) {
    if (px < 1) return;
    row_h_ = px;
    offset_ = std::clamp(offset_, min_offset(), 0);
    update();
}

int ListView::row_at(int y) const {
    if (row_h_ <= 0) return -1;
    const int r = (y - offset_) / row_h_;
    // The distance is tested as well as r, because division truncates towards zero and would turn
    // a point just above the first row into row 0.
    return (y - offset_) >= 0 && r < count() ? r : -1;
}

void ListView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), rgb565(0x1988));
    const QFont f = widget_font(font_px_);
    p.setFont(f);
    const int first = std::max(0, first_visible());
    for (int i = first; i < count(); ++i) {
        const int y = i * row_h_ + offset_;
        if (y >= height()) break;
        const QRect row(0, y, width(), row_h_);
        if (i == selected_) p.fillRect(row.adjusted(2, 1, -2, -1), rgb565(0x34DF));
        p.fillRect(QRect(8, y + row_h_ - 1, width() - 16, 1), rgb565(0x3186));
        p.setPen(Qt::white);
        const QString text = QString::fromUtf8(items_[i]->text);
        p.drawText(row.adjusted(12, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(f).elidedText(text, Qt::ElideRight, width() - 24));
    }
    // Scroll position indicator when the content is taller than the view.
    const int content = count() * row_h_;
    if (content > height() && height() > 0) {
        // Height 200 and content 480 give a bar of 83 pixels, which reaches y 117 at offset -280
        // and so ends at the bottom edge.
        const int bar_h = std::max(16, height() * height() / content);
        const int bar_y = (height() - bar_h) * (-offset_) / std::max(1, content - height());
        p.fillRect(QRect(width() - 4, bar_y, 3, bar_h), QColor(255, 255, 255, 90));
    }
}

void ListView::mousePressEvent(QMouseEvent* e) {
    pressed_ = true;
    dragged_ = false;
    press_y_ = last_y_ = static_cast<int>(e->position().y());
}

void ListView::mouseMoveEvent(QMouseEvent* e) {
    if (!pressed_) return;
    const int y = static_cast<int>(e->position().y());
    if (!dragged_ && std::abs(y - press_y_) < kDragThreshold) return;
    dragged_ = true;
    // On the first move past the threshold last_y_ is still the press position, so the movement
    // held back until then is applied too: a press at 100 followed by moves to 103 and 108 scrolls
    // by 8.
    scroll_by(y - last_y_);
    last_y_ = y;
}

void ListView::mouseReleaseEvent(QMouseEvent* e) {
    if (!pressed_) return;
    pressed_ = false;
    // dragged_ stays set until the next press, so a drag that returns to its start still chooses
    // nothing.
    if (dragged_) return;
    const int r = row_at(static_cast<int>(e->position().y()));
    if (r >= 0) choose(r);
}

// One wheel notch is 120 units, so each notch scrolls by one row.
void ListView::wheelEvent(QWheelEvent* e) { scroll_by(e->angleDelta().y() / 120 * row_h_); }

ListView* list_create(QWidget* parent) { return new ListView(parent); }
ListItem* list_insert(ListView* l, int position, const char* text, void* user) { return l->insert(position, text, user); }
ListItem* list_item(ListView* l, int index) { return l->item(index); }
ListItem* list_next(ListView* l, const ListItem* item) { return l->next(item); }
void list_clear(ListView* l) { l->clear(); }
void list_select(ListView* l, int index) { l->select(index); }
void list_scroll_to(ListView* l, int index) { l->scroll_to(index); }
void list_page_up(ListView* l) { l->page_up(); }
void list_page_down(ListView* l) { l->page_down(); }
int list_selected(ListView* l) { return l->selected(); }
int list_count(ListView* l) { return l->count(); }
void list_set_row_height(ListView* l, int px) { l->set_row_height(px); }
