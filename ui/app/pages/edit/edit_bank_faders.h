// Bank faders panel of the channel editor: the strips of the bank that holds
// the open channel, each with its fader, MUTE and SOLO.
#pragma once
#include <QWidget>
#include <vector>

#include "param/param_types.h"

class MiniStrip;

// On switch, level and main send of a strip; the main send of "RIGHT" is
// its own word (number 85).
ParamId edit_main_send_id(int block, int instance);

class EditBankFaders : public QWidget {
public:
    // count strips (14 for inputs and buses, 8 for FX returns).
    EditBankFaders(QWidget* parent, int count);
    // Shows the bank holding slot and pushes the shown channels' level, on
    // switch and main send.
    void refresh(int slot);
    // Updates a strip when id is the level, on switch or main send of a
    // shown channel; true when it did.
    bool param_changed(ParamId id, uint16_t value);
    // Names of the shown channels again (after a rename).
    void rename();
    int shown() const { return shown_; }
    int strip_of_slot(int slot) const;
    MiniStrip* strip(int i) const { return i >= 0 && i < int(strips_.size()) ? strips_[i].strip : nullptr; }
    QWidget* spacer() const { return spacer_; }

private:
    struct Entry {
        MiniStrip* strip = nullptr;
        int block = 0, instance = 0;
    };
    void strip_event(int index, int element);

    std::vector<Entry> strips_;
    QWidget* spacer_ = nullptr;
    int shown_ = 0;
    int map_[64];
};
