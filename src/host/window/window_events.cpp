#include "host/window/window_events.h"

// Kept apart from the rest of the window host: the X11 headers that come with SDL's system
// window information define macros (None, Bool, Status) that clash with ordinary names.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

namespace host {

int WindowEventFd(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    return ConnectionNumber(info.info.x11.display);
  }
#else
  (void)window;
#endif
  return -1;
}

bool WindowSystemSize(SDL_Window* window, int& width, int& height) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return false;
  }
  // Xlib as SDL loaded it: the module is not linked with it, so that it runs where SDL uses
  // another window system.
  using GetAttributes = int (*)(Display*, Window, XWindowAttributes*);
  static const auto get_attributes = []() -> GetAttributes {
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    return xlib != nullptr ? reinterpret_cast<GetAttributes>(dlsym(xlib, "XGetWindowAttributes")) : nullptr;
  }();
  XWindowAttributes attributes{};
  if (get_attributes == nullptr || get_attributes(info.info.x11.display, info.info.x11.window, &attributes) == 0) {
    return false;
  }
  width = attributes.width;
  height = attributes.height;
  return width > 0 && height > 0;
#else
  (void)window;
  (void)width;
  (void)height;
  return false;
#endif
}

}  // namespace host
