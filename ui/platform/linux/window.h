// Display driver: the program's window, its screen and the top layer.
#pragma once
#include <QIcon>
#include <QWidget>

inline constexpr int DISPLAY_WIDTH = 1280;
inline constexpr int DISPLAY_HEIGHT = 800;

// Creates and shows the window with a client area of width x height logical
// pixels (maximised when asked). Needs a QApplication. False on failure.
bool driver_init(bool maximised, int width, int height);
void driver_shutdown();
QWidget* driver_window();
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
