// The media player page ("player", page 14): source choice, the USB disk
// browser with transport and progress, recorder, Bluetooth and the digital
// inputs; the player is claimed while the page is on screen.
#pragma once
#include <QString>
#include <QWidget>
#include <cstdint>

class ListView;
class Disc;
class QComboBox;

// Registers the page record and fills the media callbacks; routes the
// dispatcher's media frames and step to the media module.
void pages_media_register();

// Source slots in drop-down order.
inline constexpr int PLAYER_SLOTS = 4;
int player_slot_kind(int slot);
const char* player_kind_label(int kind);

// Test access.
struct PlayerView {
    QWidget* page;
    QWidget* in_use;
    QComboBox* source;
    QWidget* stack;
    QWidget* views[6];  // kinds 2, 5, 6, 9, 10, 0x20A
    ListView* folders;  // the visible folder list
    ListView* standby;
    ListView* files;
    Disc* disc;
    QWidget* scan_box;
    QWidget* record_button;
};
const PlayerView* player_view();  // null before the page exists
QString player_text(const char* which);  // "path", "current", "total", "scanned", "format",
                                         // "elapsed", "total_time", "record", "record_time",
                                         // "bt_state", "play_icon", "repeat_icon", "bt_icon"
int player_progress();
bool player_format_shown();  // the format badge next to the song numbers
int player_current_kind();  // kind of the view on screen
bool player_available_flag();
int player_playlist_count();
// Timer work, run at once (tests drive time themselves).
void player_claim_tick();
void player_play_timer_fire();
void player_browse_timer_fire();
void player_button(const char* which);  // "refresh", "back", "pgup", "pgdn", "repeat", "prev",
                                        // "play", "next", "record", "bt_prev", "bt_play", "bt_next"
void player_choose_folder(int index);
void player_choose_file(int index);
// File list rebuilds since start-up.
int player_file_list_fills();
