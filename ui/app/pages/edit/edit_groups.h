// The "DCA GROUP" and "MUTE GROUP" rows of every channel edit page: the open
// channel's memberships, changed by a click and shown by a one-shot 50 ms
// refresh after any membership parameter changed.
#pragma once
#include <QTimer>
#include <QWidget>

#include "param/param_types.h"

class Button;

inline constexpr int EDIT_DCA_BUTTONS = 8;
inline constexpr int EDIT_MUTE_BUTTONS = 6;
inline constexpr int EDIT_GROUPS_REFRESH_MS = 50;

// DCA membership words (239..242 of any DCA) and every mute-group parameter
// (ids 5012..5041) start the refresh.
bool edit_groups_concerns(ParamId id);

class EditGroupRows : public QWidget {
public:
    explicit EditGroupRows(QWidget* parent);
    // The channel's strip slot, and the slot that moves with it (the second
    // half of the digital pair) or -1.
    void set_slots(int slot, int second);
    // Starts (or restarts) the one-shot refresh when id concerns memberships.
    void param_changed(ParamId id);
    // Checks each button whose group holds the channel.
    void refresh();
    bool refresh_pending() const { return timer_.isActive(); }
    Button* dca_button(int i) const { return i >= 0 && i < EDIT_DCA_BUTTONS ? dca_[i] : nullptr; }
    Button* mute_button(int i) const { return i >= 0 && i < EDIT_MUTE_BUTTONS ? mute_[i] : nullptr; }

private:
    void clicked(bool dca, int index);

    Button* dca_[EDIT_DCA_BUTTONS] = {};
    Button* mute_[EDIT_MUTE_BUTTONS] = {};
    int slot_ = -1, second_ = -1;
    QTimer timer_;
};
