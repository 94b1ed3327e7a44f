/*
 * Shows the channels of one fader bank as a row of small strips and keeps them in step with the
 * parameter table. refresh assigns channels to strips and fills a map from slot to strip;
 * param_changed uses that map to route a changed value to its strip. In the other direction
 * strip_event turns touches into parameter writes. The strips are created once and reused, so
 * refresh must run before either path has anything to act on.
 */
#include "pages/edit/edit_bank_faders.h"

#include <QHBoxLayout>

#include "display/value_format.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/strips.h"
#include "widgets/button.h"
#include "widgets/fader.h"
#include "widgets/mini_strip.h"

namespace {

constexpr int kBusRight = 17;

// Context for one strip's handler, which has no captures and gets its panel and index through the
// user pointer.
struct StripHandlerData {
    EditBankFaders* panel;
    int index;
};

}  // namespace

ParamId edit_main_send_id(int block, int instance) {
    if (block == BLOCK_BUS && instance == kBusRight) return param_id_of(BLOCK_BUS, kBusRight, 85);
    return param_id_of(block, instance, PARAM_MAIN_SEND);
}

EditBankFaders::EditBankFaders(QWidget* parent, int count) : QWidget(parent) {
    // -1 marks a slot without a strip; 0 would point at the first strip.
    for (int& m : map_) m = -1;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    for (int i = 0; i < count; ++i) {
        Entry e;
        e.strip = new MiniStrip(this);
        e.strip->set_name(QStringLiteral("AUX%1").arg(i + 1));
        e.strip->add_db_label();  // the level in dB under each fader
        e.strip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        auto* data = new StripHandlerData{this, i};
        e.strip->set_handler(
            [](StripBase*, int element, void* user) {
                auto* d = static_cast<StripHandlerData*>(user);
                d->panel->strip_event(d->index, element);
            },
            data);
        // The context lives as long as its strip, since the handler may use it until then.
        QObject::connect(e.strip, &QObject::destroyed, [data] { delete data; });
        row->addWidget(e.strip, 1);
        strips_.push_back(e);
    }
    spacer_ = new QWidget(this);
    row->addWidget(spacer_, 1);
}

int EditBankFaders::strip_of_slot(int slot) const { return slot >= 0 && slot < 64 ? map_[slot] : -1; }

void EditBankFaders::refresh(int slot) {
    for (auto& e : strips_) {
        e.strip->hide();
        e.block = e.instance = 0;
    }
    spacer_->hide();
    // Cleared before filling, so that channels of the previous bank no longer reach a strip.
    for (int& m : map_) m = -1;
    shown_ = 0;
    const int bank = slot_bank(slot);
    StripRef r{};
    // k walks the bank's places while shown_ counts filled strips, so blank places are skipped and
    // the strips close up. With no bank the row stays empty.
    for (int k = 0; bank >= 0 && shown_ < int(strips_.size()) && bank_entry(bank, k, &r); ++k) {
        if (r.block == BLOCK_NONE) continue;
        Entry& e = strips_[shown_];
        e.block = r.block;
        e.instance = r.instance;
        e.strip->set_name(QString::fromUtf8(channel_name(r.block, r.instance)));
        e.strip->show();
        const int s = slot_of(r.block, r.instance);
        if (s >= 0 && s < 64) map_[s] = shown_;
        ++shown_;
    }
    // Fewer than eight strips keep the width they have in a row of eight.
    if (shown_ < 8) {
        auto* row = static_cast<QHBoxLayout*>(layout());
        // Each strip has stretch 1: with six shown the spacer gets 2, and a strip still takes one
        // eighth.
        row->setStretchFactor(spacer_, 8 - shown_);
        spacer_->show();
    }
    const int px = shown_ < 11 ? 16 : 10;
    for (int i = 0; i < shown_; ++i) {
        strips_[i].strip->set_font_px(px);
        // Sent after the map is complete, because param_changed finds the strip through it.
        param_notify(param_id_of(strips_[i].block, strips_[i].instance, PARAM_FADER));
        param_notify(param_id_of(strips_[i].block, strips_[i].instance, PARAM_ON));
        param_notify(edit_main_send_id(strips_[i].block, strips_[i].instance));
    }
}

void EditBankFaders::rename() {
    for (int i = 0; i < shown_; ++i)
        strips_[i].strip->set_name(QString::fromUtf8(channel_name(strips_[i].block, strips_[i].instance)));
}

bool EditBankFaders::param_changed(ParamId id, uint16_t value) {
    const int block = param_block(id), instance = param_instance(id);
    // Relies on the block constants being ordered from BLOCK_INPUT to BLOCK_BUS.
    if (block < BLOCK_INPUT || block > BLOCK_BUS) return false;
    const int i = strip_of_slot(slot_of(block, instance));
    if (i < 0) return false;
    MiniStrip* s = strips_[i].strip;
    if (id == param_id_of(block, instance, PARAM_FADER)) s->set_level(raw_to_display(15, value));
    else if (id == param_id_of(block, instance, PARAM_ON)) s->set_mute(value == 0);
    else if (id == edit_main_send_id(block, instance)) s->set_solo(level_is_live(value));
    else return false;
    return true;
}

void EditBankFaders::strip_event(int index, int element) {
    // Strips from shown_ on are hidden and hold no channel.
    if (index >= shown_) return;
    const Entry& e = strips_[index];
    switch (element) {
    case MINI_STRIP_MUTE: {
        const ParamId on = param_id_of(e.block, e.instance, PARAM_ON);
        param_set(on, param_get(on) == 0 ? 1 : 0);
        break;
    }
    // Takes the button's checked state as the wish, whereas MUTE inverts the stored switch.
    case MINI_STRIP_SOLO: set_main_send_on(e.block, e.instance, e.strip->solo_button()->is_checked()); break;
    case MINI_STRIP_FADER:
        param_set(param_id_of(e.block, e.instance, PARAM_FADER), uint16_t(display_to_raw(15, e.strip->fader()->value())));
        break;
    default: break;
    }
}
