/*
 * Lets the user open one of 32 inputs, rename it and see which recorder tracks are tied to it.
 * open stores the channel; source_refresh then looks up its record and playback tracks, keeps them
 * in rec_t_ and play_t_, and shows or hides the two rows to match. Later changes come in through
 * param_changed, which starts a short timer that ends in the same refresh. The level cards can
 * take over the strip's fader, so a refresh also gives the fader back when a card no longer
 * applies.
 */
#include "pages/edit/input_channel_panel.h"

#include <QGridLayout>
#include <algorithm>
#include <initializer_list>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "core/i18n.h"
#include "display/value_format.h"
#include "pages/edit/edit_frame.h"
#include "pages/page_util.h"
#include "param/param_table.h"
#include "shell/page.h"
#include "widgets/button.h"
#include "widgets/card.h"

namespace {

constexpr int kRefreshMs = 50;

// The table holds channels counted from one, so instance 4 is found by the value 5. If several
// tracks name the channel the lowest one wins; -1 means none does.
int track_routed_to(ParamId first, int instance) {
    for (int t = 0; t < REC_TRACKS; ++t)
        if (param_get(first + t) == instance + 1) return t;
    return -1;
}

// A card of the source area with one or two centred labels that let the
// card take the touch; a level card also has room for its bar.
Card* source_card(QWidget* parent, int variant, PageLabel** first, PageLabel** second = nullptr) {
    auto* c = new Card(parent);
    c->set_variant(variant);
    auto* col = new QVBoxLayout(c);
    col->setContentsMargins(4, 4, 4, 12);
    col->setSpacing(0);
    col->addStretch(1);
    for (PageLabel** l : {first, second}) {
        // A card with one label leaves the second pointer null.
        if (!l) continue;
        *l = new PageLabel(c, QString(), 16);
        (*l)->setAttribute(Qt::WA_TransparentForMouseEvents);
        col->addWidget(*l, 0, Qt::AlignCenter);
    }
    col->addStretch(1);
    return c;
}

// One row of the source area: cards and arrows left to right.
QWidget* source_row(QWidget* area, std::initializer_list<QWidget*> items) {
    auto* row = new QWidget(area);
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(8);
    for (QWidget* w : items) {
        w->setParent(row);
        // Cards take the row's full height; the arrows sit in its middle.
        if (dynamic_cast<PageIcon*>(w)) lay->addWidget(w, 0, Qt::AlignVCenter);
        else lay->addWidget(w);
    }
    lay->addStretch(1);
    return row;
}

// Switching a card off makes the mouse pass through it to its parent, without putting it into Qt's
// disabled state.
void set_clickable(QWidget* w, bool on) { w->setAttribute(Qt::WA_TransparentForMouseEvents, !on); }

// A translated caption with one track number in it.
QString track_text(const char* fmt, int t) {
    // Tracks count from zero inside and from one on screen, so t = 0 turns "REC%d\nIN" into
    // "REC1\nIN". A translation without the placeholder is shown as it is.
    return QString::fromUtf8(::tr(fmt)).replace(QStringLiteral("%d"), QString::number(t + 1));
}

}  // namespace

int input_record_track(int instance) { return track_routed_to(ID_REC_SOURCE, instance); }
int input_playback_track(int instance) { return track_routed_to(ID_PLAY_DEST, instance); }

InputChannelPanel::InputChannelPanel(QWidget* parent, EditFrame* frame)
    : QWidget(parent), frame_(frame), refresh_(new QTimer(this)) {
    // Starting a running timer begins its interval anew, so the refresh comes 50 ms after the last
    // change of a burst, not after the first.
    refresh_->setSingleShot(true);
    refresh_->setInterval(kRefreshMs);
    QObject::connect(refresh_, &QTimer::timeout, this, [this] { source_refresh(); });

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(6, 4, 6, 4);
    col->setSpacing(6);
    col->addWidget(new PageLabel(this, QString::fromUtf8(::tr("Input channel selection")), 18), 0, Qt::AlignLeft);

    auto* grid = new QGridLayout();
    grid->setSpacing(4);
    for (int i = 0; i < 32; ++i) {
        in_[i] = new Button(this);
        in_[i]->set_text(QStringLiteral("IN%1").arg(i + 1));
        in_[i]->set_font_px(14);
        in_[i]->setMinimumHeight(40);
        // The button's own width wish is ignored, so a long channel name cannot widen its column.
        in_[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
        // Eight buttons to a row: i = 10 lands in row 1, column 2.
        grid->addWidget(in_[i], i / 8, i % 8);
        // One IN button is checked: the open channel's; a click opens another.
        QObject::connect(in_[i], &PressWidget::clicked, this, [this, i] {
            // Puts the mark back on the open channel before anything else; it moves to another
            // button when open runs.
            in_[i]->set_checked(i == instance_);
            if (i != instance_) edit_channel(BLOCK_INPUT, i);
        });
    }
    col->addLayout(grid, 4);

    source_ = new QWidget(this);
    build_source(source_);
    col->addWidget(source_, 3);

    name_ = new Button(this);
    name_->set_font_px(16);
    name_->setFixedHeight(40);
    QObject::connect(name_, &PressWidget::clicked, this, [this] { frame_->rename_open(name_); });
    col->addWidget(name_);
}

void InputChannelPanel::build_source(QWidget* area) {
    auto* rows = new QVBoxLayout(area);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);

    // Record row: level card -> arrow -> "RECn IN".
    rec_level_ = source_card(area, 7, &rec_level_label_);
    rec_level_->set_progress(0);
    arrows_[0] = new PageIcon(area);
    rec_track_ = source_card(area, 5, &rec_track_label_);
    rec_track_->set_checked(true);
    // This card only names the track, so it takes no clicks.
    set_clickable(rec_track_, false);
    rec_row_ = source_row(area, {rec_level_, arrows_[0], rec_track_});
    rows->addWidget(rec_row_, 1);

    // Playback row: source toggle, level card -> arrow -> "GAIN".
    play_toggle_ = source_card(area, 5, &play_toggle_label_);
    QObject::connect(play_toggle_, &PressWidget::clicked, this, [this] { toggle_clicked(); });
    play_level_ = source_card(area, 7, &play_caption_, &play_percent_);
    play_level_->set_progress(0);
    arrows_[1] = new PageIcon(area);
    PageLabel* gain = nullptr;
    play_gain_ = source_card(area, 0, &gain);
    gain->set_text(QString::fromUtf8(::tr("GAIN")));
    set_clickable(play_gain_, false);
    play_row_ = source_row(area, {play_toggle_, play_level_, arrows_[1], play_gain_});
    rows->addWidget(play_row_, 1);
    rows->addStretch(0);

    for (PageIcon* a : arrows_) a->set_image("res/common/img_arrow_right.png", QColor());
    // The level cards bind the strip's fader to the track's level.
    frame_->add_id_control(rec_level_, [this] { return ParamId(ID_REC_LEVEL + std::max(rec_t_, 0)); }, DIAL_LINEAR);
    // The lambda reads the track each time it is called, so one card serves whichever track is
    // current. The lower limit of 0 keeps a missing track, -1, from yielding the identifier just
    // before the first level.
    frame_->add_id_control(play_level_, [this] { return ParamId(ID_PLAY_LEVEL + std::max(play_t_, 0)); },
                           DIAL_LINEAR);
    // Both rows stay hidden until source_refresh finds a track for them.
    rec_row_->hide();
    play_row_->hide();
}

void InputChannelPanel::open(int instance) {
    // Stored first, because both refreshes below read it.
    instance_ = instance;
    for (int i = 0; i < 32; ++i) in_[i]->set_checked(i == instance);
    play_toggle_label_->set_text(QString::fromUtf8(::tr("INPUT")));
    names_refresh();
    source_refresh();
}

void InputChannelPanel::names_refresh() {
    for (int i = 0; i < 32; ++i) in_[i]->set_text(QString::fromUtf8(channel_name(BLOCK_INPUT, i)));
    name_->set_text(QString::fromUtf8(::tr("Name:%s")).replace(QStringLiteral("%s"),
                                                              QString::fromUtf8(channel_name(BLOCK_INPUT, instance_))));
}

void InputChannelPanel::param_changed(ParamId id, uint16_t) {
    // The value is not needed, since the refresh reads the table again. Only the range matters,
    // from the record sources to the last recorder parameter.
    if (id < ID_REC_SOURCE || id > ID_REC_LAST) return;
    refresh_->start();  // a burst of routing words redraws once
}

bool InputChannelPanel::refresh_pending() const { return refresh_->isActive(); }

void InputChannelPanel::source_refresh() {
    // open and toggle_clicked call this directly, and a refresh still waiting on the timer would
    // only repeat the work.
    refresh_->stop();
    // An instance outside the 32 inputs counts as having no track, which hides both rows.
    const bool channel = instance_ >= 0 && instance_ < 32;
    rec_t_ = channel ? input_record_track(instance_) : -1;
    play_t_ = channel ? input_playback_track(instance_) : -1;

    rec_row_->setVisible(rec_t_ >= 0);
    if (rec_t_ >= 0) {
        const int level = param_get(ID_REC_LEVEL + rec_t_);
        // With a level of 75 and an untranslated caption the label reads "INPUT" over "75%". The
        // last percent sign has no digit after it, so arg leaves it in place.
        rec_level_label_->set_text(QStringLiteral("%1\n%2%").arg(QString::fromUtf8(::tr("INPUT"))).arg(level));
        rec_level_->set_progress(level);
        rec_track_label_->set_text(track_text("REC%d\nIN", rec_t_));
    }

    play_row_->setVisible(play_t_ >= 0);
    if (play_t_ >= 0) {
        // A switch value of 0 means the track's playback feeds the channel; any other value means
        // the mixer's own input does.
        const bool from_recorder = param_get(ID_PLAY_SWITCH + play_t_) == 0;
        const int level = param_get(ID_PLAY_LEVEL + play_t_);
        play_toggle_->set_checked(from_recorder);
        play_toggle_label_->set_text(from_recorder ? track_text("REC%d\nPLAY", play_t_)
                                                   : QString::fromUtf8(::tr("INPUT")));
        // The level can be picked for the fader only while playback is in use.
        set_clickable(play_level_, from_recorder);
        play_percent_->setVisible(from_recorder);
        play_percent_->set_text(QStringLiteral("%1%").arg(level));
        if (from_recorder) play_level_->set_progress(level);
        else play_level_->clear_progress();
        play_caption_->set_text(from_recorder ? track_text("REC%d", play_t_)
                                              : QStringLiteral("MIC/LINE %1")
                                                    .arg(QString::fromUtf8(short_name(BLOCK_INPUT, instance_))));
        // The mixer's own input feeds the channel: the playback level is
        // not in the signal path, so the fader goes back to the channel.
        if (!from_recorder && frame_->selected_control() == play_level_) frame_->bind_level();
        play_level_->update();
    }
    // A level card of a row that went away leaves the fader on the level.
    if ((rec_t_ < 0 && frame_->selected_control() == rec_level_) ||
        (play_t_ < 0 && frame_->selected_control() == play_level_))
        frame_->bind_level();
    // The cards' identifiers depend on rec_t_ and play_t_, which were assigned anew above, so a
    // card that is still selected is selected again.
    if (frame_->selected_control() == rec_level_ || frame_->selected_control() == play_level_)
        frame_->select_control(frame_->selected_control());  // the track may have changed
    cards_size();
}

void InputChannelPanel::toggle_clicked() {
    // Without a playback track the sum below would address the parameter before the first switch.
    if (play_t_ < 0) return;
    const ParamId id = ID_PLAY_SWITCH + play_t_;
    param_set(id, param_get(id) == 0 ? 1 : 0);
    // Updates the row at once and does not wait for the timer.
    source_refresh();
}

// Card widths follow the row height, 2.4 times for level cards and 1.2 times for the others: 60
// pixels give 144 and 72. The taller row sets the size for both, so their cards match even while
// one is hidden. Before the first layout the height can be zero, and the widths are then left
// alone.
void InputChannelPanel::cards_size() {
    const int h = std::max(rec_row_->height(), play_row_->height());
    if (h <= 0) return;
    for (Card* c : {rec_level_, play_level_}) c->setFixedWidth(h * 24 / 10);
    for (Card* c : {rec_track_, play_toggle_, play_gain_}) c->setFixedWidth(h * 12 / 10);
}

void InputChannelPanel::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Deferred to the next turn of the event loop, so that the nested layouts can give the rows
    // their new heights first. With the panel as context the call is dropped if the panel is
    // destroyed meanwhile.
    QTimer::singleShot(0, this, [this] { cards_size(); });
}

QString InputChannelPanel::record_level_text() const { return rec_level_label_->text(); }
QString InputChannelPanel::playback_caption() const { return play_caption_->text(); }
QString InputChannelPanel::playback_level_text() const {
    // Visibility is asked relative to the card, so the answer does not depend on whether the page
    // itself is on screen. While the mixer's input feeds the channel the percentage is hidden and
    // the result is empty.
    return play_percent_->isVisibleTo(play_level_) ? play_percent_->text() : QString();
}
QString InputChannelPanel::playback_toggle_text() const { return play_toggle_label_->text(); }
QString InputChannelPanel::record_track_text() const { return rec_track_label_->text(); }
