// The input page's channel panel: "Input channel selection" with the 32 IN
// buttons, the source area (the recorder's record and playback routing of
// the open channel, with their level cards) and the "Name:" button.
#pragma once
#include <QWidget>
#include <cstdint>

#include "param/param_ids.h"
#include "param/param_types.h"

class Button;
class Card;
class EditFrame;
class PageLabel;
class PageIcon;


// Track whose record input (or playback destination) is this input, or -1.
int input_record_track(int instance);
int input_playback_track(int instance);

class InputChannelPanel : public QWidget {
public:
    InputChannelPanel(QWidget* parent, EditFrame* frame);

    // The open channel changed (inputs 0..31; the pair shows no routing).
    void open(int instance);
    void names_refresh();
    // Recorder routing words restart the 50 ms refresh of the rows.
    void param_changed(ParamId id, uint16_t value);
    void source_refresh();

    Button* in_button(int i) const { return i >= 0 && i < 32 ? in_[i] : nullptr; }
    Button* name_button() const { return name_; }
    QWidget* record_row() const { return rec_row_; }
    QWidget* playback_row() const { return play_row_; }
    Card* record_level() const { return rec_level_; }
    Card* playback_level() const { return play_level_; }
    Card* playback_toggle() const { return play_toggle_; }
    QString record_level_text() const;
    QString playback_caption() const;
    QString playback_level_text() const;
    QString playback_toggle_text() const;
    QString record_track_text() const;
    bool refresh_pending() const;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void build_source(QWidget* area);
    void toggle_clicked();
    void cards_size();

    EditFrame* frame_;
    int instance_ = 0;
    Button* in_[32] = {};
    Button* name_ = nullptr;
    QWidget* source_ = nullptr;
    QWidget* rec_row_ = nullptr;
    QWidget* play_row_ = nullptr;
    Card* rec_level_ = nullptr;
    Card* rec_track_ = nullptr;
    PageLabel* rec_level_label_ = nullptr;
    PageLabel* rec_track_label_ = nullptr;
    Card* play_toggle_ = nullptr;
    PageLabel* play_toggle_label_ = nullptr;
    Card* play_level_ = nullptr;
    PageLabel* play_caption_ = nullptr;
    PageLabel* play_percent_ = nullptr;
    Card* play_gain_ = nullptr;
    PageIcon* arrows_[2] = {};
    int rec_t_ = -1, play_t_ = -1;
    class QTimer* refresh_;
};
