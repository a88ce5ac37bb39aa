#pragma once
// Where the window system's events arrive, so that the window host can wait for them with the
// precision of the moment it waits for (SDL's own wait counts in whole milliseconds, which
// would cost a second, shorter sleep before every retrace).
struct SDL_Window;

namespace host {

// The file descriptor of the window's connection to its display, or -1 where SDL does not
// tell it (drivers other than X11).
int WindowEventFd(SDL_Window* window);

// The window's size as the window system has it, which is not always SDL's idea of it: SDL takes
// a window made full screen to have the screen's size, which only a window manager grants. False
// where it cannot be asked (drivers other than X11).
bool WindowSystemSize(SDL_Window* window, int& width, int& height);

}  // namespace host
