// Text entry over the native edit box: a transparent overlay that ends the
// entry on a touch outside the box, and the hand-over of the typed text.
#pragma once
#include <QRect>
#include <QWidget>
#include <cstdint>

// (object, id, flags low byte, user data, text)
using TextEntryDone = void (*)(QWidget* obj, int id, uint8_t flags, void* user_data, const char* text);

inline constexpr uint16_t TEXT_ENTRY_OUTSIDE_ACCEPTS = 0x8000;
inline constexpr uint16_t TEXT_ENTRY_EMPTY_OK = 0x4000;
// Password: the box shows dots, and its text and the hand-over copies are
// wiped once the callback returned.
inline constexpr uint16_t TEXT_ENTRY_SECRET = 0x2000;
// The box takes keys while the mixer is locked (the lock screen's password):
// every other key is kept from the program then.
inline constexpr uint16_t TEXT_ENTRY_UNDER_LOCK = 0x1000;

// area: screen rectangle of the box; null = the object's own rectangle.
void text_entry_open(TextEntryDone done, const QRect* area, QWidget* obj, int id, uint16_t flags,
                     void* user_data, const char* initial);
void text_entry_accept();
void text_entry_cancel();
// Cancels the entry when it is open over obj (obj is going away or is no
// longer offered).
void text_entry_close_over(QWidget* obj);
QWidget* text_entry_overlay();
bool text_entry_pending();
// Whether keys now go to a box opened with TEXT_ENTRY_UNDER_LOCK.
bool text_entry_takes_keys_under_lock();
