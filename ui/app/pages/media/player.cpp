/*
 * Builds the media player page and keeps it in step with the mixer's media reports, which arrive
 * through the callbacks that pages_media_register installs. All page state sits in one Page object
 * behind g_page; the callbacks test it before they touch a widget, since they stay installed while
 * no page exists. Folder lists come in pairs of model and widget: a disk walk fills the visible
 * pair, while the standby pair holds a saved list until the mixer reports a matching song count.
 * Buttons mostly just send commands, and the display changes when the mixer reports back. A claim
 * timer renews the hold on the player while the page is shown or a walk runs.
 */
#include "pages/media/player.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>

#include "core/clock.h"
#include "core/i18n.h"
#include "core/log.h"
#include "media/media_status.h"
#include "media/media_text.h"
#include "media/player_claim.h"
#include "media/playlist.h"
#include "media/scanner.h"
#include "pages/page_util.h"
#include "pages/pages_internal.h"
#include "shell/page.h"
#include "pages/media/player_shell.h"
#include "widgets/button.h"
#include "widgets/disc.h"
#include "panel/panel_lamps.h"
#include "widgets/list_view.h"
#include "widgets/press_widget.h"
#include "widgets/widget_style.h"

namespace {

// After a source is selected here, source_follow leaves the view alone for this long, so that
// reports still naming the former device do not switch the page back.
constexpr uint32_t kSourceHoldMs = 3000;
// Each touch on a list restarts this time. When it runs out, browsing ends and the lists return to
// the playing file.
constexpr int kBrowseMs = 10000;
// Delay between choosing a file and sending it to the mixer; a further choice within this time
// replaces the earlier one.
constexpr int kPlayMs = 1000;
constexpr int kClaimMs = 1000;
// The file list follows playback at most this often: a mixer reporting
// files of ever other folders must not rebuild it on every report.
constexpr uint32_t kFollowMs = 250;
constexpr int kSpinMs = 80;
constexpr uint16_t kPressedTint = 0x2DBE;
constexpr uint32_t kNone = 0xFFFFFFFFu;

constexpr const char* kIconPlay = "res/media/png_icon_play.png";
constexpr const char* kIconPause = "res/media/png_icon_pause.png";
constexpr const char* kIconRepeatAll = "res/media/png_icon_repeat_all.png";
constexpr const char* kIconRepeatOne = "res/media/png_icon_repeat_one.png";

// The low byte of a kind names the source and the high byte the digital input. 0x20A is therefore
// source 10 with input 2, which send_select splits again.
struct Slot {
    int kind;
    const char* label;
};
constexpr Slot kSlots[PLAYER_SLOTS] = {{2, "Player"}, {5, "Recorder"}, {6, "Bluetooth"}, {0x20A, "Coax"}};
// Must keep the order in which player_create fills v.views, because show_kind uses the same index
// for both. Kinds 9 and 10 have a view but no entry in the dropdown.
constexpr int kViewKinds[6] = {2, 5, 6, 9, 10, 0x20A};

// An image that acts as a button: tinted while pressed, optionally turned.
class IconButton : public PressWidget {
public:
    IconButton(QWidget* parent, const char* path, int size) : PressWidget(parent) {
        setFixedSize(size, size);
        set_image(path);
    }
    void set_image(const char* path) {
        path_ = path;
        img_ = widget_image(path);
        update();
    }
    const QString& path() const { return path_; }
    // The angle is in tenths of a degree, so 150 turns the image by 15 degrees.
    void set_angle(int tenths) {
        angle_ = tenths;
        update();
    }

protected:
    void state_changed() override { update(); }
    void paintEvent(QPaintEvent*) override {
        if (img_.isNull()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Works on a copy, so the pressed tint below never reaches the stored image and is gone at
        // the next paint after release.
        QImage img = img_;
        if (is_pressed()) {
            QPainter t(&img);
            // SourceIn keeps the transparency of the image and replaces only its colour, so the
            // icon's shape is tinted and not its whole square.
            t.setCompositionMode(QPainter::CompositionMode_SourceIn);
            t.fillRect(img.rect(), rgb565(kPressedTint));
        }
        QSizeF s = QSizeF(img.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        // The origin moves to the middle of the button before the rotation, and the image is drawn
        // around it. Without this the icon would swing around the top left corner instead of
        // turning in place.
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(angle_ / 10.0);
        p.drawImage(QRectF(-s.width() / 2, -s.height() / 2, s.width(), s.height()), img);
    }

private:
    QString path_;
    QImage img_;
    int angle_ = 0;
};

// A text button with its icon at the left.
class IconTextButton : public Button {
public:
    IconTextButton(QWidget* parent, const char* icon) : Button(parent), icon_(widget_image(icon)) {}

protected:
    void paintEvent(QPaintEvent* e) override {
        Button::paintEvent(e);
        if (icon_.isNull()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Leaves 7 pixels above and below: in a button 52 high the icon is 38 square.
        int side = height() - 14;
        p.drawImage(QRect(6, 7, side, side), icon_);
    }

private:
    QImage icon_;
};

// Progress 0..100 as a bar.
class ProgressBar : public QWidget {
public:
    explicit ProgressBar(QWidget* parent) : QWidget(parent) { setFixedHeight(10); }
    void set_value(int v) {
        // Clamped here so that paintEvent can use the value directly as a share of the width: 25
        // on a bar 300 wide fills 75 pixels.
        value_ = v < 0 ? 0 : v > 100 ? 100 : v;
        update();
    }
    int value() const { return value_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(rgb565(0x39E8));
        p.drawRoundedRect(rect(), 5, 5);
        p.setBrush(rgb565(0x2DBE));
        p.drawRoundedRect(QRectF(0, 0, width() * value_ / 100.0, height()), 5, 5);
    }

private:
    int value_ = 0;
};

// State of one built page. The widgets it points to belong to their Qt parents and the timers are
// its own, so deleting it stops the timers but deletes no widget.
struct Page {
    PlayerView v{};
    PageLabel* path = nullptr;
    PageLabel* scanned = nullptr;
    PageLabel* current = nullptr;
    PageLabel* total = nullptr;
    PageLabel* format = nullptr;
    PageLabel* elapsed = nullptr;
    PageLabel* total_time = nullptr;
    ProgressBar* progress = nullptr;
    IconButton* refresh = nullptr;
    IconButton* repeat = nullptr;
    IconButton* play = nullptr;
    Button* leave = nullptr;
    Button* pgup = nullptr;
    Button* pgdn = nullptr;
    PageLabel* rec_state = nullptr;
    PageLabel* rec_time = nullptr;
    Button* rec_button = nullptr;
    PageLabel* bt_state = nullptr;
    IconButton* bt_play = nullptr;
    PageLabel* in_use_text = nullptr;
    QTimer browse_timer, play_timer, spin_timer;
    // lists[visible] always belongs to v.folders and the other one to v.standby; swap_lists
    // exchanges both together to keep that pairing.
    Playlist lists[2];  // models of the two folder lists
    int visible = 0;    // which model is the visible folder list
    int open_folder = -1;  // folder shown in the file list
    bool is_playing = false;
    int mixer_song_count = 0;
    int last_song = -1;
    uint32_t playing_id = kNone;
    // Makes the next position report count as a change of file even when its id is the same,
    // because the list it was selected in has been replaced.
    bool reselect = false;
    bool follow_pending = false;  // the playing file changed and is not selected yet
    uint32_t followed_ms = 0;
    bool followed = false;
    int walked_for = -1;     // the mixer's count the last walk was started for
    bool stopped_extra = false;  // the page itself stopped the walk (too many files)
    int elapsed_min = 0, elapsed_sec = 0, total_min = 0, total_sec = 0;
    // Seconds of the previous position report, needed to notice the step from 59 to 0.
    int prev_position = -1;
    // Number of files in the list last loaded or walked. on_progress compares it with the mixer's
    // count to decide whether a walk is needed.
    int playlist_count = 0;
    bool browsing = false;
    uint32_t pending_play_id = kNone;
    int spin_angle = 0;
    int current_kind = 2;
    bool repeat_one = false;
};

// Module state.
Page* g_page = nullptr;
// Counts every refill of the file list, including those that leave it empty.
int g_file_list_fills = 0;
// Set only in player_enter, when the player is free, and cleared when it is not or when the claim
// is lost. While it is false the buttons, list choices and automatic walks do nothing.
bool g_available = false;
QTimer* g_claim_timer = nullptr;
bool g_source_hold = false;
uint32_t g_source_hold_ms = 0;
// Keeps on_progress from starting a walk: set when a walk begins or the disk is pulled, and lifted
// by a disk plugged in or by the end of a walk with the disk still in.
bool g_scan_blocked = false;
bool g_disk_flag = false;
bool g_recording = false;
int g_last_format = -1;

QString qtr(const char* s) { return QString::fromUtf8(tr(s)); }
QString mmss(int m, int s) { return QString::asprintf("%02d:%02d", m, s); }

// Returns the model behind the visible folder list. The reference names the other pair's role
// after swap_lists, so do not keep it across a swap.
Playlist& model() { return g_page->lists[g_page->visible]; }
Playlist& standby_model() { return g_page->lists[1 - g_page->visible]; }

// ---- lists ----

QString folder_row(const Playlist& p, size_t index) {
    const PlaylistFolder& f = p.folders[index];
    // The count is formatted first because the label gets only what it leaves of 63 bytes: " (12)"
    // takes 5, so 58 remain for the label.
    char count[24];
    snprintf(count, sizeof count, " (%d)", static_cast<int>(f.files.size()));
    char name[64];
    // The count always shows; a shared name shows its parent folder.
    media_copy_cut(name, 63 - strlen(count), playlist_folder_label(p, index).c_str());
    return QString::fromUtf8(name) + QString::fromUtf8(count);
}

void fill_folder_list(ListView* l, const Playlist& p) {
    l->clear();
    // Row i stands for folder i of the model. Choosing and selecting use the row number directly
    // as the folder index, so both must stay in the same order.
    for (size_t i = 0; i < p.folders.size(); ++i)
        l->insert(-1, folder_row(p, i).toUtf8().constData(), reinterpret_cast<void*>(static_cast<intptr_t>(i)));
}

QString file_row(int number, const PlaylistFile& f) {
    return QString::number(number) + "." + QString::fromUtf8(f.name);
}

void fill_file_list(int folder) {
    Page& g = *g_page;
    ++g_file_list_fills;
    g.v.files->clear();
    // Recorded before the range check, so an invalid folder leaves an empty list with that index
    // noted as open.
    g.open_folder = folder;
    if (folder < 0 || folder >= static_cast<int>(model().folders.size())) return;
    const auto& files = model().folders[static_cast<size_t>(folder)].files;
    for (size_t j = 0; j < files.size(); ++j)
        g.v.files->insert(-1, file_row(static_cast<int>(j) + 1, files[j]).toUtf8().constData(), nullptr);
}

void show_folders() {
    Page& g = *g_page;
    g.v.files->hide();
    g.v.folders->show();
    g.path->set_text("/");
}

void show_files(int folder) {
    Page& g = *g_page;
    g.v.folders->hide();
    g.v.files->show();
    g.path->set_text(QString::fromUtf8(playlist_folder_label(model(), static_cast<size_t>(folder)).c_str()));
}

// Widget and model change places together. Only the new standby list is hidden here; showing the
// new visible one is left to the caller.
void swap_lists() {
    Page& g = *g_page;
    g.visible = 1 - g.visible;
    std::swap(g.v.folders, g.v.standby);
    g.v.standby->hide();
}

// The format badge names the loaded song's format: only while a song is
// playing or paused (the numbers beside it show only then too), never for
// an empty disk or an unknown format.
void format_badge_update() {
    Page& g = *g_page;
    const bool loaded = (media_play_state() == 2 || media_play_state() == 3) && g.mixer_song_count > 0;
    g.format->setVisible(loaded && !g.format->text().isEmpty());
}

// Empties the visible pair and the numbers but leaves the standby pair alone, so a cached list
// survives. Callers that want it gone clear it themselves.
void clear_display() {
    Page& g = *g_page;
    g.v.files->clear();
    g.v.folders->clear();
    model().folders.clear();
    g.open_folder = -1;
    show_folders();
    g.current->set_text("0");
    g.total->set_text("0");
    g.scanned->set_text("0");
    g.elapsed->set_text("00:00");
    g.total_time->set_text("00:00");
    g.progress->set_value(0);
    g.format->hide();
}

// Selects the playing file: its folder opens in the file list. The
// program's own selection: nothing is sent.
void select_playing() {
    Page& g = *g_page;
    // Cleared even when the file turns out not to be in the list yet. During a walk on_file_found
    // then selects it as soon as it appears.
    g.follow_pending = false;
    g.followed = true;
    g.followed_ms = clock_ms();
    if (g.playing_id == kNone) return;
    const auto& folders = model().folders;
    for (size_t i = 0; i < folders.size(); ++i) {
        for (size_t j = 0; j < folders[i].files.size(); ++j) {
            if (folders[i].files[j].id != g.playing_id) continue;
            int fi = static_cast<int>(i), fj = static_cast<int>(j);
            // The list is refilled only for another folder or when it is empty; a change of song
            // within the open folder just moves the selection.
            if (fi != g.open_folder || g.v.files->count() == 0) {
                g.v.folders->select(fi);
                fill_file_list(fi);
            }
            g.v.files->select(fj);
            show_files(fi);
            g.v.files->scroll_to(fj);
            return;
        }
    }
}

// Follows a change of the playing file unless the user is browsing, at
// most every kFollowMs; a change held back is taken up by a later report.
void follow_playing() {
    Page& g = *g_page;
    if (!g.follow_pending || g.browsing) return;
    // The followed flag lets the very first selection through whatever the clock reads. After a
    // selection at 1000 ms, a change reported at 1100 ms stays pending until a report at 1250 ms
    // or later.
    if (g.followed && clock_ms() - g.followed_ms < kFollowMs) return;
    select_playing();
}

void browse_touch() {
    g_page->browsing = true;
    g_page->browse_timer.start(kBrowseMs);
}

// ---- sources ----

int slot_of_kind(int kind) {
    for (int i = 0; i < PLAYER_SLOTS; ++i) {
        if (kSlots[i].kind == kind) return i;
    }
    return -1;
}

void show_kind(int kind) {
    Page& g = *g_page;
    for (int i = 0; i < 6; ++i) {
        // Matches the full kind, so Optical (10) and Coax (0x20A) get different views although
        // they share the low byte.
        if (kViewKinds[i] == kind) player_stack_show(g.v.stack, g.v.views[i]);
    }
    g.current_kind = kind;
    int slot = slot_of_kind(kind);
    if (slot >= 0 && g.v.source->currentIndex() != slot) {
        // Without the blocker, setting the index would raise currentIndexChanged and
        // source_changed would send a select command, turning a view that merely follows the mixer
        // into an order to it.
        QSignalBlocker b(g.v.source);
        g.v.source->setCurrentIndex(slot);
    }
}

void select_slot_view(int slot) {
    if (slot >= 0) show_kind(kSlots[slot].kind);
}

void source_hold_start() {
    g_source_hold = true;
    g_source_hold_ms = clock_ms();
}

// Sends the select command of a kind; false when the kind has none.
bool send_select(int kind) {
    // Only the low byte picks the command. For 0x20A that is 10, and the high byte 2 goes out as
    // the digital input; a kind such as 0x10A sends nothing and returns false.
    switch (kind & 0xFF) {
        case 2: media_command(MEDIA_OP_SELECT_PLAYER); return true;
        case 5: media_command(MEDIA_OP_SELECT_RECORDER); return true;
        case 6: media_command(MEDIA_OP_SELECT_BLUETOOTH); return true;
        case 9: media_command(MEDIA_OP_SELECT_USB_AUDIO); return true;
        case 10:
            if ((kind >> 8) == 0 || (kind >> 8) == 2) {
                media_select_digital_input(kind >> 8);
                return true;
            }
            return false;
        default: return false;
    }
}

void source_changed(int index) {
    if (!g_page || index < 0 || index >= PLAYER_SLOTS) return;
    int kind = kSlots[index].kind;
    // The view changes only once a command has gone out. The hold then covers the time until the
    // mixer reports the new source.
    if (!send_select(kind)) return;
    select_slot_view(index);
    source_hold_start();
}

void source_follow() {
    if (g_source_hold && clock_ms() - g_source_hold_ms < kSourceHoldMs) return;
    g_source_hold = false;
    int dev = media_play_device();
    if (dev == MEDIA_DEV_DIGITAL) {
        // For the digital device the play state tells the input, and 2 stands for Coax. With
        // another value the present view stays.
        if (media_play_state() == 2) select_slot_view(slot_of_kind(0x20A));
        return;
    }
    int slot = slot_of_kind(dev);
    // The device number is looked up directly as a kind. A device without a dropdown entry falls
    // back to the player view.
    select_slot_view(slot >= 0 ? slot : slot_of_kind(2));
}

// ---- claim ----

bool page_on_screen() {
    return g_page && g_page->v.page->isVisible() && pages_brief_shown_type() == PLAYER_PAGE_TYPE;
}

void show_in_use() {
    g_page->v.in_use->show();
    g_page->v.in_use->raise();
}

// ---- scan ----

void spin_tick() {
    Page& g = *g_page;
    // Each tick adds 15 degrees, so 24 ticks of 80 ms make a full turn in just under two seconds;
    // the remainder keeps the angle below 3600.
    g.spin_angle = (g.spin_angle + 150) % 3600;
    g.refresh->set_angle(g.spin_angle);
}

void start_scan() {
    Page& g = *g_page;
    // Blocks on_progress from starting another walk until on_scan_done lifts it.
    g_scan_blocked = true;
    // Remembers the count this walk answers, so that a result that differs from it does not start
    // the same walk again with the next report.
    g.walked_for = g.mixer_song_count;
    g.stopped_extra = false;
    clear_display();
    // The standby list is dropped as well. Left filled, it could replace the fresh result in
    // on_progress as soon as the counts match.
    standby_model().folders.clear();
    g.v.standby->clear();
    scanner_start();
    g.v.scan_box->show();
    g.spin_timer.start(kSpinMs);
}

// ---- callbacks ----

void on_disk_plugged() {
    if (!g_page) return;
    log_line("==== usb disk plug in ====");
    g_scan_blocked = false;
    g_page->walked_for = -1;  // a disk plugged in is walked again
    g_disk_flag = true;
}

void on_disk_pulled() {
    if (!g_page) return;
    log_line("==== usb disk pull out ====");
    g_scan_blocked = true;
    g_disk_flag = false;
    // The walk is stopped before the lists are swapped, because found files are added to whichever
    // model is visible.
    if (scanner_running()) scanner_stop(SCAN_STOPPED);
    Page& g = *g_page;
    // The swap has to come before clear_display, which empties the visible pair. With 120 files
    // cached, a disk that comes back and is reported with 120 songs gets its list from standby
    // without a new walk.
    if (g.playlist_count > 0 && g.v.folders->count() > 0) {
        swap_lists();  // the cached list waits in standby for the disk to return
        g.v.folders->show();
    }
    clear_display();
}

void on_play_device(int device) {
    if (!g_page) return;
    // Walking the disk is tied to the player being the selected device, so a change to another
    // source ends it. on_scan_done then lets the same count be walked again.
    if (device != MEDIA_DEV_PLAYER && scanner_running()) scanner_stop(SCAN_STOPPED);
    log_printf("play device: %s\n", media_device_name(device));
}

// Also called by player_create with the current state, so a page built during a recording shows
// it. Idle counts only after a recording was seen, which keeps other idle reports from resetting
// the button and time.
void on_record_state(int state) {
    if (!g_page) return;
    Page& g = *g_page;
    if (state == MEDIA_STATE_RECORDING) {
        g_recording = true;
        g.rec_button->set_text(qtr("stop"));
        g.rec_button->set_checked(true);  // red while recording
    } else if (state == MEDIA_STATE_IDLE && g_recording) {
        g_recording = false;
        g.rec_button->set_text(qtr("start"));
        g.rec_button->set_checked(false);
        g.rec_time->set_text("00:00");
    }
}

void on_bt_state(bool connected, bool playing) {
    if (!g_page) return;
    Page& g = *g_page;
    g.bt_play->set_image(playing ? kIconPause : kIconPlay);
    g.bt_state->set_text(qtr(connected ? "Connected" : "Disconnected"));
    g.bt_state->set_color(connected ? rgb565(0x07E0) : QColor(Qt::white));
}

void on_progress(int count, int current, int minutes, int seconds, int format, bool repeat_one) {
    if (!g_page) return;
    Page& g = *g_page;
    // While the recorder is selected the report only feeds the recording time. Returning here
    // keeps its numbers out of the song count, where they could start a walk.
    if (media_play_device() == MEDIA_DEV_RECORDER) {
        if (g_recording) g.rec_time->set_text(mmss(minutes, seconds));
        return;
    }
    // Taken in every play state, since the decision about a walk below needs the count even when
    // nothing plays.
    g.mixer_song_count = count;
    if (media_play_state() == 2 || media_play_state() == 3) {
        if (current != g.last_song) {
            g.last_song = current;
            log_printf("song change: %d\n", current);
        }
        g.current->set_text(QString::number(current));
        g.total->set_text(QString::number(count));
        g.scanned->set_text(QString::asprintf("%d/%d", media_songs_found(), count));
    }
    g.elapsed_min = minutes;
    g.elapsed_sec = seconds;
    g.elapsed->set_text(mmss(minutes, seconds));
    if (format != g_last_format) {
        static const char* kFormats[] = {"", "MP3", "WAV", "WMA", "APE", "FLAC"};
        // A format outside 1 to 5 gives an empty text, which format_badge_update treats as nothing
        // to show: 5 becomes FLAC, 9 hides the badge.
        g.format->set_text(format >= 1 && format <= 5 ? kFormats[format] : "");
        g_last_format = format;
    }
    format_badge_update();
    if (repeat_one != g.repeat_one) {
        g.repeat_one = repeat_one;
        g.repeat->set_image(repeat_one ? kIconRepeatOne : kIconRepeatAll);
    }
    // A count of 0 is no basis for a comparison, so neither a walk nor the cached list is
    // considered until the mixer reports songs.
    if (!g_available || g_scan_blocked || g.mixer_song_count == 0 || scanner_running()) return;
    // One walk per count of the mixer: a disk whose walk finds another
    // number of files than the mixer counts is not walked again and again.
    if (g.mixer_song_count != g.playlist_count) {
        // For example, with 100 reported and 98 in the list, a walk starts once and sets
        // walked_for to 100. If it again ends at 98, later reports of 100 do nothing, but a report
        // of 101 starts a new walk.
        if (g.mixer_song_count != g.walked_for) start_scan();
    } else if (!standby_model().folders.empty()) {
        // The counts agree and a cached list waits in standby. The visible pair is emptied before
        // the swap, so standby is empty afterwards and this branch does not run again on the next
        // report.
        g.v.folders->clear();
        model().folders.clear();
        g.v.files->clear();
        g.open_folder = -1;
        swap_lists();
        g.v.folders->show();
        show_folders();
        // Counts as browsing, so the folders just shown stay on screen until the browse time runs
        // out instead of jumping to the playing file at once.
        browse_touch();
        // Forgets the playing file so that the next position report sets it anew and marks it to
        // be followed in the list that was just taken over.
        g.playing_id = kNone;
        g.reselect = true;
        media_command(MEDIA_OP_ITEM_OP, MEDIA_ITEM_TAKE_LIST);
    }
}

void on_position(int seconds, int total_min, int total_sec, uint32_t id, uint32_t) {
    if (!g_page) return;
    Page& g = *g_page;
    if (g.reselect || id != g.playing_id) {
        g.reselect = false;
        g.playing_id = id;
        g.follow_pending = true;
    }
    follow_playing();
    // The minutes come from on_progress, the seconds from here. When the seconds wrap before the
    // next status report, the minute is advanced locally; otherwise the bar would fall back by a
    // minute. The next status report overwrites it.
    if (seconds == 0 && g.prev_position == 59) ++g.elapsed_min;
    g.prev_position = seconds;
    g.total_min = total_min;
    g.total_sec = total_sec;
    int total = total_sec + total_min * 60;
    // A song without a known length leaves the bar as it is and avoids a division by zero.
    if (total != 0) {
        // The elapsed minutes come from the status reports and may run ahead
        // of the song's length for a moment: the bar stops at its end.
        int pct = (seconds + g.elapsed_min * 60) * 100 / total;
        // At 1:15 of a 5:00 song the share is 75 * 100 / 300 = 25. If the minutes run ahead, as
        // with 4:59 of a 4:00 song, the result is 124 and is cut to 100.
        g.progress->set_value(pct > 100 ? 100 : pct);
    }
    g.total_time->set_text(mmss(total_min, total_sec));
}

void on_status(const uint8_t*, int) {
    // Comes before the page check, so the panel lamps are kept up to date while no page exists.
    panel_media_lamps();
    if (!g_page) return;
    Page& g = *g_page;
    bool playing = media_play_state() == 2;
    // Acts only on a change, so the disc is not started again by each report. is_playing also
    // decides whether the play button sends pause or play.
    if (playing != g.is_playing) {
        g.is_playing = playing;
        g.play->set_image(playing ? kIconPause : kIconPlay);
        if (playing) disc_play(g.v.disc);
        else disc_stop(g.v.disc);
    }
    // Takes up a file change that was held back by the time limit or by browsing, even if no new
    // position report arrives.
    follow_playing();
    source_follow();
}

void on_file_found(const MediaFolderNode* folder, const char* name, uint32_t id, uint16_t, bool first) {
    if (!g_page) return;
    Page& g = *g_page;
    // Folders at the disk's top have the scan's root as parent: no name to show.
    const MediaFolderNode* up = folder->parent;
    // Everything below takes the model's last folder and that folder's last file to be the one
    // just added.
    playlist_collect(model(), folder->name, id, name, first, up && up->parent ? up->name : nullptr);
    int fi = static_cast<int>(model().folders.size()) - 1;
    const PlaylistFolder& f = model().folders.back();
    if (g.v.folders->count() <= fi) {
        // The row goes in without text; the loop below writes it together with the rows that share
        // its name.
        g.v.folders->insert(-1, "", reinterpret_cast<void*>(static_cast<intptr_t>(fi)));
    }
    // A new folder may share its name with earlier ones: those rows now
    // show their parents too.
    for (int k = 0; k <= fi && k < g.v.folders->count(); ++k) {
        // With the folders Live, Mix and Live, a file in the third rewrites rows 0 and 2 and skips
        // row 1.
        if (k != fi && strcmp(model().folders[static_cast<size_t>(k)].name, f.name) != 0) continue;
        ListItem* it = g.v.folders->item(k);
        // The text is written straight into the item, cut to its buffer, so the list has to be
        // told to repaint afterwards.
        media_copy_cut(it->text, sizeof it->text - 1, folder_row(model(), static_cast<size_t>(k)).toUtf8().constData());
    }
    g.v.folders->update();
    int fj = static_cast<int>(f.files.size()) - 1;
    bool is_playing_file = id == g.playing_id;
    // The open folder is still growing, so the file is appended to the shown list. The selection
    // is marked even while the user browses, but the list does not scroll under their hand.
    if (fi == g.open_folder) {
        g.v.files->insert(-1, file_row(fj + 1, f.files.back()).toUtf8().constData(), nullptr);
        if (is_playing_file) {
            g.v.files->select(fj);
            if (!g.browsing) g.v.files->scroll_to(fj);
        }
    } else if (is_playing_file && !g.browsing) {
        // The model already holds the file, so select_playing finds it, opens its folder and fills
        // the file list with it.
        select_playing();
    }
    g.scanned->set_text(QString::asprintf("%d/%d", media_songs_found(), g.mixer_song_count));
    if (g.mixer_song_count != 0 && g.mixer_song_count < media_songs_found() && scanner_running()) {
        // Set before the stop because on_scan_done reads it. With 100 songs reported, the 101st
        // file ends the walk and walked_for stays at 100, so the next report does not start it
        // again.
        g.stopped_extra = true;
        scanner_stop(SCAN_STOPPED);
    }
}

void on_scan_done(int count, int code) {
    if (!g_page) return;
    Page& g = *g_page;
    log_printf("scan finished! count: %d    err: %d\n", count, code);
    // What the list holds is what is compared with the mixer's count.
    g.playlist_count = playlist_file_count(model());
    // A walk stopped from outside (source change, disk pulled) may run again.
    if (code == SCAN_STOPPED && !g.stopped_extra) g.walked_for = -1;
    g.stopped_extra = false;
    g.v.scan_box->hide();
    g.spin_timer.stop();
    g.spin_angle = 0;
    g.refresh->set_angle(0);
    // Saved after every walk, including a stopped one; player_create loads this file into standby.
    playlist_save(model(), playlist_path());
    // If the disk was pulled during the walk, the block stays until a disk is plugged in.
    if (g_disk_flag) g_scan_blocked = false;
}

// ---- buttons ----

bool inert() { return !g_page || !g_available; }

// Actions are matched by name, so the page's buttons and player_button take the same path. An
// unknown name does nothing.
void button_action(const char* which) {
    if (inert()) return;
    Page& g = *g_page;
    if (!strcmp(which, "refresh")) {
        if (scanner_running()) return;
        clear_display();
        standby_model().folders.clear();
        g.v.standby->clear();
        // No walk starts here. With the list count at 0 and walked_for reset, the next progress
        // report with songs sees a difference and starts one, provided walks are not blocked.
        g.playlist_count = 0;
        g.walked_for = -1;
    } else if (!strcmp(which, "back")) {
        show_folders();
        g.v.folders->scroll_to(g.v.folders->selected());
    } else if (!strcmp(which, "pgup") || !strcmp(which, "pgdn")) {
        // isVisible is false for both lists while the page itself is off screen. The isHidden test
        // then still finds the file list when the folder list was hidden explicitly.
        ListView* l = g.v.files->isVisible() || g.v.folders->isHidden() ? g.v.files : g.v.folders;
        if (!strcmp(which, "pgup")) l->page_up();
        else l->page_down();
        browse_touch();
    } else if (!strcmp(which, "repeat")) {
        media_command(MEDIA_OP_REPEAT_MODE);
    } else if (!strcmp(which, "prev") || !strcmp(which, "bt_prev")) {
        media_command(MEDIA_OP_PREVIOUS);
    } else if (!strcmp(which, "next") || !strcmp(which, "bt_next")) {
        media_command(MEDIA_OP_NEXT);
    } else if (!strcmp(which, "play")) {
        // The icon and is_playing do not change here; on_status switches them when the mixer
        // reports the new state.
        media_command(g.is_playing ? MEDIA_OP_PAUSE : MEDIA_OP_PLAY);
    } else if (!strcmp(which, "bt_play")) {
        media_command(MEDIA_OP_BT_PLAY_PAUSE);
    } else if (!strcmp(which, "record")) {
        media_command(MEDIA_OP_RECORD);
    }
}

void folder_chosen(int index) {
    if (inert() || index < 0) return;
    fill_file_list(index);
    Page& g = *g_page;
    const auto& files = model().folders[static_cast<size_t>(index)].files;
    // Marks the playing file if this folder holds it; otherwise the list opens without a selection
    // made here.
    for (size_t j = 0; j < files.size(); ++j) {
        if (files[j].id == g.playing_id) {
            g.v.files->select(static_cast<int>(j));
            g.v.files->scroll_to(static_cast<int>(j));
        }
    }
    show_files(index);
}

void file_chosen(int index) {
    if (inert() || index < 0 || g_page->open_folder < 0) return;
    const auto& files = model().folders[static_cast<size_t>(g_page->open_folder)].files;
    if (index >= static_cast<int>(files.size())) return;
    g_page->pending_play_id = files[static_cast<size_t>(index)].id;
    // Starting a running timer begins the wait again, so tapping through several files sends only
    // the last one, one second after the final tap.
    g_page->play_timer.start(kPlayMs);
}

// ---- building ----

PageLabel* label(QWidget* parent, const QString& text, int px) {
    auto* l = new PageLabel(parent, text, px);
    return l;
}

// The action pointer itself is captured, not a copy of the text, so it must outlive the button;
// the callers pass string literals.
IconButton* icon_button(QWidget* parent, const char* path, int size, const char* action) {
    auto* b = new IconButton(parent, path, size);
    QObject::connect(b, &PressWidget::clicked, b, [action] { button_action(action); });
    return b;
}

Button* text_button(QWidget* parent, const char* text, const char* icon, const char* action) {
    auto* b = new IconTextButton(parent, icon);
    b->set_text(qtr(text));
    b->set_font_px(18);
    b->setFixedHeight(52);
    b->setMinimumWidth(150);
    QObject::connect(b, &PressWidget::clicked, b, [action] { button_action(action); });
    return b;
}

ListView* make_list(QWidget* parent) {
    ListView* l = list_create(parent);
    l->set_row_height(44);
    l->set_font_px(20);
    l->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return l;
}

void watch_list(ListView* l) {
    // Any touch on a list counts as browsing.
    page_on_any_press(l, [](void*) { if (g_page) browse_touch(); }, nullptr);
}

QWidget* build_player_view(QWidget* stack) {
    Page& g = *g_page;
    auto* view = new PageBox(stack);
    auto* row = new QHBoxLayout(view);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(12);

    // Browser: tool row, path and the lists.
    auto* browser = new PageBox(view, 0x1106, 255, 6);
    auto* col = new QVBoxLayout(browser);
    col->setContentsMargins(8, 8, 8, 8);
    col->setSpacing(6);
    auto* tools = new QHBoxLayout();
    tools->setSpacing(6);
    g.leave = text_button(browser, "Back", "res/media/png_icon_leave_folder.png", "back");
    g.pgup = text_button(browser, "Pg Up", "res/media/png_icon_pageup.png", "pgup");
    g.pgdn = text_button(browser, "Pg Dn", "res/media/png_icon_pagedown.png", "pgdn");
    tools->addWidget(g.leave);
    tools->addWidget(g.pgup);
    tools->addWidget(g.pgdn);
    g.repeat = icon_button(browser, kIconRepeatAll, 52, "repeat");
    tools->addWidget(g.repeat);
    tools->addStretch(1);
    g.v.scan_box = new QWidget(browser);
    auto* scan_row = new QHBoxLayout(g.v.scan_box);
    scan_row->setContentsMargins(0, 0, 0, 0);
    g.scanned = label(g.v.scan_box, "0", 18);
    g.scanned->set_color(rgb565(0xFFE0));
    scan_row->addWidget(g.scanned);
    tools->addWidget(g.v.scan_box);
    g.v.scan_box->hide();
    g.refresh = icon_button(browser, "res/media/png_icon_refresh.png", 52, "refresh");
    tools->addWidget(g.refresh);
    col->addLayout(tools);
    g.path = label(browser, "/", 20);
    g.path->set_align(Qt::AlignLeft | Qt::AlignVCenter);
    g.path->set_padding(4);
    col->addWidget(g.path);
    g.v.folders = make_list(browser);
    g.v.standby = make_list(browser);
    g.v.files = make_list(browser);
    for (ListView* l : {g.v.folders, g.v.standby, g.v.files}) {
        // All three lists share one place in the column. Only one is shown at a time and hidden
        // widgets take no room, so the shown list gets the full height.
        col->addWidget(l, 1);
        watch_list(l);
    }
    g.v.standby->hide();
    g.v.files->hide();
    // Both folder lists choose through whichever is visible at the time.
    for (ListView* l : {g.v.folders, g.v.standby}) {
        // The role is checked when the choice is made, not when connecting, because swap_lists
        // lets either widget become v.folders later.
        QObject::connect(l, &ListView::chosen, l, [l](int i) {
            if (g_page && l == g_page->v.folders && l->isVisible()) folder_chosen(i);
        });
    }
    QObject::connect(g.v.files, &ListView::chosen, g.v.files, [](int i) {
        if (g_page && g_page->v.files->isVisible()) file_chosen(i);
    });
    row->addWidget(browser, 3);

    // Now playing: disc, numbers, times, progress, transport.
    auto* side = new PageBox(view, 0x1106, 255, 6);
    auto* sc = new QVBoxLayout(side);
    sc->setContentsMargins(12, 12, 12, 12);
    sc->setSpacing(8);
    g.v.disc = disc_create(side);
    g.v.disc->setFixedSize(320, 250);  // room for the tone arm at the right
    sc->addWidget(g.v.disc, 0, Qt::AlignHCenter);
    auto* nums = new QHBoxLayout();
    g.current = label(side, "0", 22);
    g.total = label(side, "0", 22);
    g.format = label(side, "MP3", 18);
    g.format->set_background(0x2DBE, 255);
    g.format->set_padding(4);
    // Hidden until a song is loaded; its place is kept so the numbers stay put.
    QSizePolicy keep = g.format->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    g.format->setSizePolicy(keep);
    g.format->hide();
    nums->addStretch(1);
    nums->addWidget(g.current);
    nums->addWidget(label(side, "/", 22));
    nums->addWidget(g.total);
    nums->addSpacing(16);
    nums->addWidget(g.format);
    nums->addStretch(1);
    sc->addLayout(nums);
    auto* times = new QHBoxLayout();
    g.elapsed = label(side, "00:00", 18);
    g.total_time = label(side, "00:00", 18);
    times->addWidget(g.elapsed);
    times->addStretch(1);
    times->addWidget(g.total_time);
    sc->addLayout(times);
    g.progress = new ProgressBar(side);
    sc->addWidget(g.progress);
    auto* transport = new QHBoxLayout();
    transport->addStretch(1);
    transport->addWidget(icon_button(side, "res/media/png_icon_prev_song.png", 88, "prev"));
    g.play = icon_button(side, kIconPlay, 104, "play");
    transport->addWidget(g.play);
    transport->addWidget(icon_button(side, "res/media/png_icon_next_song.png", 88, "next"));
    transport->addStretch(1);
    sc->addLayout(transport);
    sc->addStretch(1);
    row->addWidget(side, 2);
    return view;
}

QWidget* build_recorder_view(QWidget* stack) {
    Page& g = *g_page;
    auto* view = new PageBox(stack);
    auto* col = new QVBoxLayout(view);
    col->addStretch(1);
    g.rec_state = label(view, qtr("Ready"), 28);
    g.rec_time = label(view, "00:00", 48);
    g.rec_button = new Button(view);
    g.rec_button->set_variant(BUTTON_VARIANT_RED);
    g.rec_button->set_text(qtr("start"));
    g.rec_button->set_font_px(24);
    g.rec_button->setFixedSize(200, 80);
    QObject::connect(g.rec_button, &PressWidget::clicked, g.rec_button, [] { button_action("record"); });
    g.v.record_button = g.rec_button;
    col->addWidget(g.rec_state, 0, Qt::AlignHCenter);
    col->addWidget(g.rec_time, 0, Qt::AlignHCenter);
    col->addSpacing(16);
    col->addWidget(g.rec_button, 0, Qt::AlignHCenter);
    col->addStretch(1);
    return view;
}

QWidget* build_bt_view(QWidget* stack) {
    Page& g = *g_page;
    auto* view = new PageBox(stack);
    auto* col = new QVBoxLayout(view);
    col->addStretch(1);
    auto* img = new PageIcon(view);
    img->set_image("res/media/img_bluetooth.png", QColor());
    col->addWidget(img, 0, Qt::AlignHCenter);
    g.bt_state = label(view, qtr("Disconnected"), 24);
    col->addWidget(g.bt_state, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(icon_button(view, "res/media/png_icon_prev_song.png", 88, "bt_prev"));
    g.bt_play = icon_button(view, kIconPlay, 104, "bt_play");
    row->addWidget(g.bt_play);
    row->addWidget(icon_button(view, "res/media/png_icon_next_song.png", 88, "bt_next"));
    row->addStretch(1);
    col->addLayout(row);
    col->addStretch(1);
    return view;
}

// Without an image the view holds just its text, as for USB Audio.
QWidget* build_plain_view(QWidget* stack, const char* image, const char* text) {
    auto* view = new PageBox(stack);
    auto* col = new QVBoxLayout(view);
    col->addStretch(1);
    if (image) {
        auto* img = new PageIcon(view);
        img->set_image(image, QColor());
        col->addWidget(img, 0, Qt::AlignHCenter);
    }
    col->addWidget(label(view, qtr(text), 28), 0, Qt::AlignHCenter);
    col->addStretch(1);
    return view;
}

void rebuild_dropdown() {
    Page& g = *g_page;
    // Clearing and refilling changes the current index, which without the blocker would reach
    // source_changed and select a source. The entries are added again so that they appear in the
    // current language, and the former choice is restored.
    QSignalBlocker b(g.v.source);
    int keep = g.v.source->currentIndex();
    g.v.source->clear();
    for (const Slot& s : kSlots) g.v.source->addItem(qtr(s.label));
    g.v.source->setCurrentIndex(keep >= 0 ? keep : 0);
}

void claim_tick() {
    // A running walk keeps the claim after the user has left the page. Once neither reason holds,
    // the timer stops and the player is released; player_enter starts it again.
    if (page_on_screen() || scanner_running()) {
        media_player_claim();
        return;
    }
    if (g_claim_timer) g_claim_timer->stop();
    media_player_release();
}

void player_create(QWidget* page, int) {
    page_fill(page);
    // Drops the state of an earlier page together with its timers before the new one takes its
    // place.
    delete g_page;
    g_page = new Page();
    Page& g = *g_page;
    g.v.page = page;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    auto* top = new QHBoxLayout();
    top->setContentsMargins(8, 0, 8, 0);
    auto* back = new IconButton(page, "res/common/img_back.png", 40);
    back->hide();
    top->addWidget(back);
    g.v.source = new QComboBox(page);
    g.v.source->setFixedSize(240, 44);
    g.v.source->setFont(widget_font(20));
    g.v.source->setStyleSheet(
        "QComboBox{background:#3a3f4a;color:white;border:1px solid #6a7080;border-radius:4px;padding-left:10px}"
        "QComboBox QAbstractItemView{background:#2a2f38;color:white;selection-background-color:#3498f8}");
    QObject::connect(g.v.source, &QComboBox::currentIndexChanged, g.v.source, [](int i) { source_changed(i); });
    top->addWidget(g.v.source);
    top->addStretch(1);
    col->addLayout(top);
    g.v.stack = player_stack_create(page);
    g.v.stack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    col->addWidget(g.v.stack, 1);
    g.v.views[0] = build_player_view(g.v.stack);
    g.v.views[1] = build_recorder_view(g.v.stack);
    g.v.views[2] = build_bt_view(g.v.stack);
    g.v.views[3] = build_plain_view(g.v.stack, nullptr, "USB Audio");
    g.v.views[4] = build_plain_view(g.v.stack, "res/media/img_optical.png", "Optical");
    g.v.views[5] = build_plain_view(g.v.stack, "res/media/img_coaxial.png", "Coax");
    for (QWidget* v : g.v.views) player_stack_add(g.v.stack, v);
    // The dropdown needs its entries before show_kind picks one. Neither call sends a select
    // command, so building the page leaves the mixer's source unchanged.
    rebuild_dropdown();
    show_kind(2);

    // The in-use notice covers the whole page and takes every touch.
    auto* notice = new PageBox(page, 0x0000, 204, 0);
    g.v.in_use = notice;
    auto* nl = new QVBoxLayout(notice);
    g.in_use_text = label(notice, qtr("The multimedia player is currently being used by another client."), 24);
    g.in_use_text->set_color(rgb565(0xFFE0));
    g.in_use_text->set_background(0x2104, 255);
    g.in_use_text->set_padding(24);
    nl->addWidget(g.in_use_text, 0, Qt::AlignCenter);
    notice->hide();
    struct Cover : QObject {
        using QObject::QObject;
        bool eventFilter(QObject* o, QEvent* e) override {
            // The notice is not in the page's layout, so it is fitted to the page's size here on
            // every resize.
            if (e->type() == QEvent::Resize && g_page) g_page->v.in_use->setGeometry(g_page->v.page->rect());
            return QObject::eventFilter(o, e);
        }
    };
    // The filter has the page as parent and is deleted with it.
    page->installEventFilter(new Cover(page));

    g.browse_timer.setSingleShot(true);
    QObject::connect(&g.browse_timer, &QTimer::timeout, [] { player_browse_timer_fire(); });
    g.play_timer.setSingleShot(true);
    QObject::connect(&g.play_timer, &QTimer::timeout, [] { player_play_timer_fire(); });
    QObject::connect(&g.spin_timer, &QTimer::timeout, [] { if (g_page) spin_tick(); });
    // The widgets go with the page, so the state pointing to them goes too, and the null pointer
    // turns later reports away.
    QObject::connect(page, &QObject::destroyed, [] {
        delete g_page;
        g_page = nullptr;
    });

    // Reports may have come in before this page existed, so the current states are read once now
    // that the widgets are there.
    on_record_state(media_play_state());
    on_bt_state(media_bt_connected(), media_bt_playing());
    // The saved list goes to standby and stays out of sight until on_progress sees that the
    // mixer's count equals the number loaded here.
    g.playlist_count = playlist_load(standby_model(), playlist_path());
    fill_folder_list(g.v.standby, standby_model());
}

void player_enter(QWidget*) {
    if (!g_page) return;
    Page& g = *g_page;
    g.leave->set_text(qtr("Back"));
    g.pgup->set_text(qtr("Pg Up"));
    g.pgdn->set_text(qtr("Pg Dn"));
    rebuild_dropdown();
    player_toast_hide();
    if (media_play_device() == MEDIA_DEV_DIGITAL) {
        // Puts the kind together from source 10 and the input: state 2 gives 2 * 256 + 10 = 0x20A,
        // which is Coax. State 0 gives 10, which has no slot, so the view stays.
        select_slot_view(slot_of_kind(media_play_state() * 256 + 10));
    } else if (media_play_device() == MEDIA_DEV_NONE) {
        // With no source active, one is chosen on entry: the player if a disk is present,
        // otherwise Bluetooth. The hold keeps source_follow from showing the player view while the
        // mixer changes over.
        media_command(media_disk_present() ? MEDIA_OP_SELECT_PLAYER : MEDIA_OP_SELECT_BLUETOOTH);
        source_hold_start();
    }
    if (media_player_available()) {
        g.v.in_use->hide();
        g_available = true;
        media_player_claim();
        if (!g_claim_timer) {
            // Created once without a parent and then reused, so it outlives the page and can keep
            // the claim for a walk still running.
            g_claim_timer = new QTimer();
            QObject::connect(g_claim_timer, &QTimer::timeout, [] { claim_tick(); });
        }
        if (!g_claim_timer->isActive()) g_claim_timer->start(kClaimMs);
    } else {
        g_available = false;
        show_in_use();
    }
}

void player_set_argument(QWidget*, int32_t kind) {
    if (!g_page) return;
    // Replaced before the check for an empty argument, so with no device active even -1 selects
    // the player.
    if (media_play_device() == MEDIA_DEV_NONE) kind = 2;
    if (kind == -1 || kind == PAGE_NO_ARG) return;
    if ((kind & 0xFF) != 10) {
        int slot = slot_of_kind(kind);
        // USB audio (9) has no slot: its command is sent, but the view does not change here.
        if (slot >= 0) select_slot_view(slot);
        send_select(kind);
    } else if ((kind >> 8) == 0 || (kind >> 8) == 2) {
        // The view is not switched for a digital input; source_follow shows Coax when the hold is
        // over and the mixer reports that input.
        media_select_digital_input(kind >> 8);
    }
    source_hold_start();
}

void player_param_changed(QWidget*, ParamId id, uint16_t, int) {
    if (!g_page || id != MEDIA_CLAIM_ID) return;
    // Handles only the loss of the player. Getting it back is noticed at the next player_enter,
    // which also hides the notice.
    if (!media_player_available() && g_available) {
        g_available = false;
        show_in_use();
        if (g_claim_timer) g_claim_timer->stop();
    }
}


}  // namespace

void pages_media_register() {
    player_register_record(PlayerHooks{player_create, player_enter, player_set_argument, player_param_changed});
    MediaCallbacks cb{};
    cb.disk_plugged = on_disk_plugged;
    cb.disk_pulled = on_disk_pulled;
    cb.play_device = on_play_device;
    // Play state reports drive the recorder's button and time; the transport button gets its state
    // through on_status instead.
    cb.play_state = on_record_state;
    cb.bt_state = on_bt_state;
    cb.progress = on_progress;
    cb.position = on_position;
    cb.status = on_status;
    cb.file_found = on_file_found;
    cb.scan_done = on_scan_done;
    media_set_callbacks(cb);
    media_hooks_install();
}

int player_slot_kind(int slot) { return slot >= 0 && slot < PLAYER_SLOTS ? kSlots[slot].kind : -1; }

// Also names the kinds without a dropdown entry, USB Audio and Optical. The labels are returned
// untranslated.
const char* player_kind_label(int kind) {
    switch (kind) {
        case 2: return "Player";
        case 5: return "Recorder";
        case 6: return "Bluetooth";
        case 9: return "USB Audio";
        case 10: return "Optical";
        case 0x20A: return "Coax";
        default: return "undef";
    }
}

// Null while no page exists. The pointer leads into the page state and becomes invalid when the
// page is destroyed or built again, so fetch it anew for each use.
const PlayerView* player_view() { return g_page ? &g_page->v : nullptr; }

QString player_text(const char* w) {
    if (!g_page) return QString();
    Page& g = *g_page;
    if (!strcmp(w, "path")) return g.path->text();
    if (!strcmp(w, "current")) return g.current->text();
    if (!strcmp(w, "total")) return g.total->text();
    if (!strcmp(w, "scanned")) return g.scanned->text();
    if (!strcmp(w, "format")) return g.format->text();
    if (!strcmp(w, "elapsed")) return g.elapsed->text();
    if (!strcmp(w, "total_time")) return g.total_time->text();
    if (!strcmp(w, "record")) return g.rec_button->text();
    if (!strcmp(w, "record_time")) return g.rec_time->text();
    if (!strcmp(w, "bt_state")) return g.bt_state->text();
    if (!strcmp(w, "play_icon")) return g.play->path();
    if (!strcmp(w, "repeat_icon")) return g.repeat->path();
    if (!strcmp(w, "bt_icon")) return g.bt_play->path();
    return QString();
}

int player_progress() { return g_page ? g_page->progress->value() : -1; }
// Asks whether the badge itself was hidden, so the answer holds even while the page is not on
// screen.
bool player_format_shown() { return g_page && !g_page->format->isHidden(); }
int player_current_kind() { return g_page ? g_page->current_kind : -1; }
bool player_available_flag() { return g_available; }
int player_playlist_count() { return g_page ? g_page->playlist_count : 0; }

void player_claim_tick() { claim_tick(); }

void player_play_timer_fire() {
    if (!g_page) return;
    // This can also be called directly, and stopping the timer then prevents the same file from
    // being sent a second time when the time runs out.
    g_page->play_timer.stop();
    if (g_page->pending_play_id != kNone) media_play_file(g_page->pending_play_id);
}

void player_browse_timer_fire() {
    if (!g_page) return;
    g_page->browse_timer.stop();
    g_page->browsing = false;
    // Goes straight to the playing file without the kFollowMs limit, since this happens once at
    // the end of browsing.
    select_playing();
}

void player_button(const char* which) { button_action(which); }
void player_choose_folder(int index) {
    if (g_page) g_page->v.folders->choose(index);
}
void player_choose_file(int index) {
    if (g_page) g_page->v.files->choose(index);
}
int player_file_list_fills() { return g_file_list_fills; }
