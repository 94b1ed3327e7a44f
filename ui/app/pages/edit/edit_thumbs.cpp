/*
 * Makes a captioned box behave as one push button: a press sets a flag that changes the
 * background, and the release clears it and runs the callback if the pointer is still inside. The
 * caption and the content ignore the mouse, so a press on them reaches the box.
 */
#include "pages/edit/edit_thumbs.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "core/i18n.h"
#include "pages/page_util.h"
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
    // Cleared before the callback runs, which therefore finds the box already released.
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

