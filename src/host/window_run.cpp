#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "host/run.h"

#if RETROVIEW_HAVE_SDL2
#include <SDL.h>

#include "host/stop_signals.h"
#include "host/window_host.h"
#endif

// Running the viewer in a window; without SDL2 there is never a window and the terminal is used.
namespace host {

#if RETROVIEW_HAVE_SDL2

namespace {

bool HaveDisplayVariable() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

// SDL would turn SIGINT and SIGTERM into a quit event; the host's own handlers end the program
// with the signal's status instead, like the terminal host.
void InitVideo() { SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); }

}  // namespace

bool WindowAvailable() {
  if (!HaveDisplayVariable()) return false;
  InitVideo();
  // Left initialised when it works: the window host comes next, and starting SDL's video (the
  // display connection, the input method, the keyboard tables) again would cost as much again.
  return SDL_Init(SDL_INIT_VIDEO) == 0;
}

int RunWindow(const Options& options) {
  platform::MachineConfig config;
  std::string error;
  if (!MakeMachineConfig(options, HostKind::Window, config, &error)) {
    SDL_Quit();  // a no-op unless WindowAvailable left the video started
    std::fprintf(stderr, "retroview: %s\n", error.c_str());
    return 2;
  }
  InitVideo();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return -1;
  int status = 0;
  std::string report;
  {
    WindowHost window;
    if (!window.Open(&error)) {
      SDL_Quit();
      return -1;
    }
    InstallStopSignals();
    try {
      status = RunViewer(config, window, &report);
    } catch (const platform::HostStop& stop) {
      status = stop.status;
    } catch (const std::exception& failure) {
      report = std::string("retroview: ") + failure.what();
      status = 1;
    }
    RemoveStopSignals();
  }
  SDL_Quit();
  if (!report.empty()) std::fprintf(stderr, "%s\n", report.c_str());
  return status;
}

#else

bool WindowAvailable() { return false; }
int RunWindow(const Options&) { return -1; }

#endif

}  // namespace host
