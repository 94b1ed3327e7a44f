/*
 * Shows which DCA and mute groups hold the open channel and lets a click change that. A click goes
 * through clicked() straight to the membership setters, while changes from elsewhere reach
 * param_changed(), whose timer ends in refresh(). refresh() rereads the membership behind each
 * button instead of trusting what the button shows. Until set_slots() gives a slot of 0 or more,
 * clicks and refreshes do nothing.
 */
#include "pages/edit/edit_groups.h"

#include <QHBoxLayout>

#include "core/i18n.h"
#include "pages/page_util.h"
#include "param/param_desc.h"
#include "param/strips.h"
#include "widgets/button.h"

namespace {

constexpr ParamId kMuteGroupFirst = 5012, kMuteGroupLast = 5041;

Button* group_button(QWidget* parent, QHBoxLayout* row, int number) {
    auto* b = new Button(parent);
    b->set_text(QString::number(number));
    b->set_font_px(16);
    b->set_checkable(true);
    b->setFixedSize(36, 40);
    row->addWidget(b);
    return b;
}

PageLabel* caption(QWidget* parent, const char* text) {
    auto* l = new PageLabel(parent, QString::fromUtf8(::tr(text)), 14);
    l->set_padding(4);
    return l;
}

}  // namespace

// Both ends of each range count. Mute ids are matched by id alone; DCA words are matched by number
// in any DCA, so 242 passes and 243 does not.
bool edit_groups_concerns(ParamId id) {
    if (id >= kMuteGroupFirst && id <= kMuteGroupLast) return true;
    if (param_block(id) != BLOCK_DCA) return false;
    const int n = param_number(id);
    return n >= 239 && n <= 242;
}

EditGroupRows::EditGroupRows(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    row->addWidget(caption(this, "DCA GROUP"));
    for (int i = 0; i < EDIT_DCA_BUTTONS; ++i) {
        dca_[i] = group_button(this, row, i + 1);
        QObject::connect(dca_[i], &Button::clicked, this, [this, i] { clicked(true, i); });
    }
    row->addSpacing(10);
    row->addWidget(caption(this, "MUTE GROUP"));
    for (int i = 0; i < EDIT_MUTE_BUTTONS; ++i) {
        mute_[i] = group_button(this, row, i + 1);
        QObject::connect(mute_[i], &Button::clicked, this, [this, i] { clicked(false, i); });
    }
    timer_.setSingleShot(true);
    timer_.setInterval(EDIT_GROUPS_REFRESH_MS);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { refresh(); });
}

void EditGroupRows::set_slots(int slot, int second) {
    slot_ = slot;
    second_ = second;
}

void EditGroupRows::param_changed(ParamId id) {
    if (edit_groups_concerns(id)) timer_.start();
}

void EditGroupRows::refresh() {
    // A direct call also cancels a refresh that is still waiting, so the same work is not done
    // twice.
    timer_.stop();
    if (slot_ < 0) return;
    for (int i = 0; i < EDIT_DCA_BUTTONS; ++i) dca_[i]->set_checked(dca_member(i, slot_));
    for (int i = 0; i < EDIT_MUTE_BUTTONS; ++i) mute_[i]->set_checked(mute_member(i, slot_));
}

void EditGroupRows::clicked(bool dca, int index) {
    if (slot_ < 0) return;
    Button* b = dca ? dca_[index] : mute_[index];
    // The button's checked state is the state to write, and it goes to both slots so that the
    // halves of a pair agree. A second slot of -1 is skipped.
    const bool on = b->is_checked();
    for (int s : {slot_, second_}) {
        if (s < 0) continue;
        if (dca) set_dca_member(index, s, on);
        else set_mute_member(index, s, on);
    }
}
