// Display driver: the program's window, its screen and the top layer.
#pragma once
#include <QIcon>
#include <QWidget>

#include "design_fit.h"

// The design size of the interface; the window shows it scaled uniformly.
inline constexpr int DISPLAY_WIDTH = 1280;
inline constexpr int DISPLAY_HEIGHT = 800;
// Below this the smallest texts would be unreadable.
inline constexpr int DRIVER_MIN_WIDTH = 640;
inline constexpr int DRIVER_MIN_HEIGHT = 400;

// Creates and shows the window with a client area of width x height logical
// pixels (maximised when asked). Needs a QApplication. False on failure.
bool driver_init(bool maximised, int width, int height);

struct WindowOptions {
    bool fullscreen = false;
    // Size and position are read from and saved to this file; null: the
    // window always opens fitted to the screen and nothing is saved.
    const char* geometry_file = nullptr;
};
// The program's window: the remembered geometry if it still fits a screen,
// otherwise the largest size of the design's aspect in the screen's
// available area. Needs a QApplication. False on failure.
bool driver_open(const WindowOptions& options);
void driver_shutdown();
// The design surface (1280 x 800; grab() gives the picture at scale 1).
QWidget* driver_window();
// The top-level window that shows the surface scaled.
QWidget* driver_frame();
// Where the surface lies in the top-level window and at what scale.
DesignFit driver_fit();
void driver_set_fullscreen(bool on);
// The window's size, place and full-screen state, saved to an ini file and
// read back; false when the file holds none or the saved window no longer
// lies in a screen's available area (the caller then opens it fitted).
void driver_save_geometry(const char* file);
bool driver_restore_geometry(const char* file);
void driver_set_title(const char* title);
// The program's icon: "quvar32" of the installed icon theme, so that it
// matches the menus and follows the theme, else the one built in.
QIcon driver_icon();
// Whether the primary screen is at least width x height.
bool driver_screen_fits(int width, int height);

// The active screen (parent of the root container and the screen overlays)
// and the top layer (overlays that stay above everything on the screen).
QWidget* screen_active();
QWidget* layer_top();
// Marks obj as an object of the top layer.
void layer_top_add(QWidget* obj);
// Moves obj to the front; top-layer objects stay in front of screen objects.
void obj_move_foreground(QWidget* obj);

// Asked when the user closes the window: false keeps it open (the
// program asks something first and quits itself later). Null: always close.
using CloseRequestFn = bool (*)();
void driver_on_close_request(CloseRequestFn fn);

// Called once when the first frame has been painted (start-up figures).
using FirstFrameFn = void (*)();
void driver_on_first_frame(FirstFrameFn fn);
