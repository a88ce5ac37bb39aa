#include "host/window/window_events.h"

// Kept apart from the rest of the window host: the X11 headers that come with SDL's system
// window information define macros (None, Bool, Status) that clash with ordinary names.
#include <SDL.h>
#include <SDL_syswm.h>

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

}  // namespace host
